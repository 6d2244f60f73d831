// SPDX-License-Identifier: MIT
#include "HistoryReader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace history {

// Reads kept runs for the run list, for a single run with its laps and for comparisons, and
// deletes them, all over one connection. A RunSummary comes about in two ways: summaryOf works it
// out from laps in memory, while runsAfter takes the same figures from the stored columns. Newest
// first means descending by started_ms and then id, and both runsAfter and the Previous rule of
// comparisonRun step along that order, so they agree on which run comes next.
std::optional<qint64> RunSummary::meanLapMs() const {
    if (lapCount <= 0)
        return std::nullopt;
    // Adding half the count first rounds to the nearest millisecond instead of down: 11 ms over 4
    // laps gives (11 + 2) / 4 = 3, not 2.
    return (lapsTotalMs + lapCount / 2) / lapCount;
}

// A run without laps keeps fastestLapMs empty and lapsTotalMs 0, which matches the row
// RunStatements::insert writes for it.
RunSummary summaryOf(const KeptRun& run) {
    RunSummary summary;
    summary.id = run.id;
    summary.startedMs = run.startedMs;
    summary.utcOffsetS = run.utcOffsetS;
    summary.lapCount = int(run.laps.size());
    summary.splitMs = run.splitMs;
    for (const KeptLap& lap : run.laps) {
        summary.lapsTotalMs += lap.lapMs;
        if (!summary.fastestLapMs || lap.lapMs < *summary.fastestLapMs)
            summary.fastestLapMs = lap.lapMs;
    }
    return summary;
}

QList<RunSummary> HistoryReader::runsAfter(const std::optional<RunSummary>& after,
                                           int limit) const {
    // Keyset paging along run_by_start: each page costs the same, however deep.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString columns =
        u"SELECT id, started_ms, utc_offset_s, lap_count, split_ms, fastest_lap_ms, "
        u"laps_total_ms FROM run "_s;
    const QString order = u"ORDER BY started_ms DESC, id DESC LIMIT :limit"_s;
    // The pair comparison breaks ties on the start time by id. After run 8 started at 5000, run 7
    // started at 5000 still qualifies, since (5000, 7) < (5000, 8); comparing the start alone
    // would skip it.
    query.prepare(after ? columns + u"WHERE (started_ms, id) < (:started, :id) "_s + order
                        : columns + order);
    if (after) {
        query.bindValue(u":started"_s, after->startedMs);
        query.bindValue(u":id"_s, after->id);
    }
    // SQLite takes a negative limit as no limit; 0 gives an empty page.
    query.bindValue(u":limit"_s, limit);
    QList<RunSummary> runs;
    if (!query.exec())
        return runs;
    while (query.next()) {
        RunSummary summary;
        summary.id = query.value(0).toLongLong();
        summary.startedMs = query.value(1).toLongLong();
        summary.utcOffsetS = query.value(2).toInt();
        summary.lapCount = query.value(3).toInt();
        summary.splitMs = query.value(4).toLongLong();
        // The column is NULL for a run without laps. Converting it unchecked would give 0, a
        // fastest lap that was never run.
        if (!query.value(5).isNull())
            summary.fastestLapMs = query.value(5).toLongLong();
        summary.lapsTotalMs = query.value(6).toLongLong();
        runs.append(summary);
    }
    return runs;
}

std::optional<KeptRun> HistoryReader::run(qint64 id) const {
    // One read transaction, so the laps belong to the run row read.
    QSqlDatabase db = m_db;
    // False when no transaction could be begun, for instance because one is already open on this
    // connection. The reads go ahead anyway, and done() then commits nothing, as the transaction
    // is not its own.
    const bool inTransaction = db.transaction();
    const auto done = [&] {
        if (inTransaction)
            db.commit();
    };
    QSqlQuery head(db);
    head.setForwardOnly(true);
    head.prepare(u"SELECT started_ms, utc_offset_s, ended_ms, split_ms FROM run WHERE id = ?"_s);
    head.addBindValue(id);
    if (!head.exec() || !head.next()) {
        // An unfinished SELECT would hold its read open past the commit, so each query is finished
        // before done().
        head.finish();
        done();
        return std::nullopt;
    }
    KeptRun run;
    run.id = id;
    run.startedMs = head.value(0).toLongLong();
    run.utcOffsetS = head.value(1).toInt();
    run.endedMs = head.value(2).toLongLong();
    run.splitMs = head.value(3).toLongLong();
    head.finish();

    QSqlQuery laps(db);
    laps.setForwardOnly(true);
    laps.prepare(u"SELECT number, split_ms, lap_ms, marked_ms FROM lap WHERE run_id = ? "
                 u"ORDER BY number"_s);
    laps.addBindValue(id);
    if (laps.exec()) {
        while (laps.next()) {
            KeptLap lap;
            lap.number = laps.value(0).toInt();
            lap.splitMs = laps.value(1).toLongLong();
            lap.lapMs = laps.value(2).toLongLong();
            lap.markedMs = laps.value(3).toLongLong(); // NULL reads as 0, "unknown"
            run.laps.append(lap);
        }
    }
    laps.finish();
    done();
    return run;
}

// Each rule prepares a query for at most one id, and the shared end runs it. No matching row and a
// failed read both give nullopt.
std::optional<qint64> HistoryReader::comparisonRun(ComparisonRule rule, const RunSummary& of,
                                                   qint64 chosenId) const {
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    switch (rule) {
    case ComparisonRule::Chosen:
        // Looked up rather than returned as it is, so a chosen run that has since been deleted
        // gives none.
        query.prepare(u"SELECT id FROM run WHERE id = :chosen"_s);
        query.bindValue(u":chosen"_s, chosenId);
        break;
    case ComparisonRule::Previous:
        // The current run has no row to step back from, so the newest kept run is its predecessor.
        if (of.id == 0) {
            query.prepare(u"SELECT id FROM run ORDER BY started_ms DESC, id DESC LIMIT 1"_s);
        } else {
            query.prepare(u"SELECT id FROM run WHERE (started_ms, id) < (:started, :id) "
                          u"ORDER BY started_ms DESC, id DESC LIMIT 1"_s);
            query.bindValue(u":started"_s, of.startedMs);
            query.bindValue(u":id"_s, of.id);
        }
        break;
    case ComparisonRule::Fastest:
        // A tie goes to the earlier run: the one that set the time first.
        query.prepare(u"SELECT id FROM run WHERE lap_count >= :laps AND id <> :id "
                      u"ORDER BY split_ms, started_ms, id LIMIT 1"_s);
        // Shorter runs cannot win: against 5 laps, a run of 4 is left out however small its split.
        query.bindValue(u":laps"_s, of.lapCount);
        query.bindValue(u":id"_s, of.id);
        break;
    }
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// True means the statement ran, even if no row had this id. The laps follow only where foreign
// keys are on for the connection, which prepareSchema asks for.
bool HistoryReader::deleteRun(qint64 id, QString* error) {
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM run WHERE id = ?"_s);
    query.addBindValue(id);
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace history
