// SPDX-License-Identifier: MIT
#pragma once

#include "HistoryWriter.h"
#include "KeptRun.h"
#include "RunModel.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace history {

// The wall-clock start of a run: the Start that began it at zero, or the Reset of a running
// run (which goes on from zero at once).
struct RunStart {
    qint64 wallMs = 0;
    int utcOffsetS = 0;
    bool operator==(const RunStart&) const = default;
};

// The run as the history keeps it, at tick (its split then) and ended at endedAt: the laps
// of the list in list order, numbered as the log numbers them. Without a known start, the
// start is taken as the end less the split.
KeptRun makeKeptRun(const run::RunModel& model, qint64 tick, const std::optional<RunStart>& start,
                    const QDateTime& endedAt);
// A run worth keeping: a lap in the list or time on the split.
bool isWorthKeeping(const run::RunModel& model, qint64 tick);

// A run not yet in the file, as the run record keeps it, and back.
record::UnkeptRunRecord toUnkeptRecord(const KeptRun& run);
// The latest runs of unkept (oldest first), as many as a record holds, for the record.
QList<record::UnkeptRunRecord> toUnkeptRecords(const QList<KeptRun>& unkept);
KeptRun fromUnkeptRecord(const record::UnkeptRunRecord& rec);
// The start a record keeps, and the record's fields for a start.
std::optional<RunStart> recordedStart(const record::RunRecord& rec);
void recordStart(record::RunRecord& rec, const std::optional<RunStart>& start);

// The history's side of the run commands: when a run began, which run each Reset kept (so
// that its undo takes it out again and its redo keeps it again), and the hand-over to the
// writer. Only hands structs over: nothing here waits for the file.
class RunKeeper {
public:
    explicit RunKeeper(HistoryWriter& writer) : m_writer(writer) {}

    // Before a Start: a run that begins now takes now as its start.
    void starting(const run::RunModel& model, const QDateTime& now);
    // Before a Reset at tick: keeps the run that ends; one step per Reset the model makes
    // undoable, in the same order.
    void resetting(const run::RunModel& model, qint64 tick, const QDateTime& now);
    // The run ends without a Reset (a close, a record not taken back): kept when worth it.
    void ending(const run::RunModel& model, qint64 tick, const QDateTime& now);
    // After the model undid or redid a Reset.
    void resetUndone();
    void resetRedone();
    // After any command: steps the model can no longer redo are forgotten.
    void forgetRedo(const run::RunModel& model);

    std::optional<RunStart> start() const { return m_start; }
    void setStart(const std::optional<RunStart>& start) { m_start = start; }

    // Names in each Reset step of rec the run that Reset kept, so that a restart can still
    // take it out again.
    void recordTo(record::RunRecord& rec) const;
    // After a restore from rec: its Reset steps become this keeper's again. The runs of those
    // to undo are handed over again (a run already in the file is found, not added), so
    // that their undo takes them out.
    void restoreFrom(const record::RunRecord& rec);

private:
    struct Step {
        quint64 ticket = 0; // 0: not in the file (undone, or nothing to keep)
        bool worth = false; // run is one to keep
        KeptRun run;
        std::optional<RunStart> start;      // the reset run's start, given back by undo
        std::optional<RunStart> laterStart; // the start of the run since, for redo
    };
    HistoryWriter& m_writer;
    std::optional<RunStart> m_start;
    QList<Step> m_undo;
    QList<Step> m_redo;
};

} // namespace history
