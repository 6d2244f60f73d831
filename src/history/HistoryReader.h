// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"
#include "RunComparison.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace history {

// A run as the run list shows it: the run table's row, without its laps.
struct RunSummary {
    qint64 id = 0; // 0 for the current run, which is not in the file
    qint64 startedMs = 0;
    int utcOffsetS = 0;
    int lapCount = 0;
    qint64 splitMs = 0; // the run's total
    std::optional<qint64> fastestLapMs;
    qint64 lapsTotalMs = 0;
    std::optional<qint64> meanLapMs() const;
    bool operator==(const RunSummary&) const = default;
};

RunSummary summaryOf(const KeptRun& run);

// Reads (and deletes) runs through one open connection to a prepared history file. Every
// query is finished before it returns, so no read transaction outlives a call and the
// writers' WAL can be checkpointed.
class HistoryReader {
public:
    explicit HistoryReader(const QSqlDatabase& db) : m_db(db) {}

    // Up to limit runs, newest first, that come after `after` in that order (from the
    // newest without one). Empty on a failed read.
    QList<RunSummary> runsAfter(const std::optional<RunSummary>& after, int limit) const;
    // A run with its laps; none when it is not (or no longer) in the file.
    std::optional<KeptRun> run(qint64 id) const;
    // The run that of's laps are compared with under rule (chosenId for Chosen); none when
    // there is no such run. of.id 0 is the current run, later than every kept run.
    std::optional<qint64> comparisonRun(ComparisonRule rule, const RunSummary& of,
                                        qint64 chosenId = 0) const;
    // Deletes a run in one statement; its laps go with it (ON DELETE CASCADE).
    bool deleteRun(qint64 id, QString* error = nullptr);

private:
    QSqlDatabase m_db;
};

} // namespace history
