// SPDX-License-Identifier: MIT
#include "HistoryStore.h"

#include <QVariant>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace history {

// Stores runs in the run and lap tables and removes them, and tells SQLite errors that mean a
// broken file from the rest. insert asks find for an equal run first, then writes the run row and
// uses its new id for the lap rows. A failure part way leaves the rows written so far, so the
// caller must roll back. The last SQLite error stays in m_error and a later success does not clear
// it, so lastError() means something only right after a failed call.
bool isDamage(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code == u"26"_s || code == u"11"_s;
}

RunStatements::RunStatements(QSqlDatabase db)
    : m_db(db), m_run(db), m_lap(db), m_find(db), m_removeLaps(db), m_removeRun(db) {}

// Runs on first use, because SQLite refuses to prepare a statement on a missing table. The chain
// stops at the first failure, and since m_prepared then stays false, the next call prepares all of
// them again.
bool RunStatements::prepare() {
    if (m_prepared)
        return true;
    const auto prepareOne = [this](QSqlQuery& query, const QString& statement) {
        if (query.prepare(statement))
            return true;
        m_error = query.lastError();
        return false;
    };
    m_prepared =
        prepareOne(m_run,
                   u"INSERT INTO run (started_ms, utc_offset_s, ended_ms, split_ms, "
                   "lap_count, fastest_lap_ms, laps_total_ms) VALUES (?, ?, ?, ?, ?, ?, ?)"_s) &&
        prepareOne(m_lap, u"INSERT INTO lap (run_id, number, split_ms, lap_ms, marked_ms) "
                          "VALUES (?, ?, ?, ?, ?)"_s) &&
        prepareOne(m_find, u"SELECT id FROM run WHERE started_ms = ? AND ended_ms = ? AND "
                           "split_ms = ? AND lap_count = ?"_s) &&
        prepareOne(m_removeLaps, u"DELETE FROM lap WHERE run_id = ?"_s) &&
        prepareOne(m_removeRun, u"DELETE FROM run WHERE id = ?"_s);
    return m_prepared;
}

qint64 RunStatements::insert(const KeptRun& run) {
    if (!prepare())
        return 0;
    // Any lap replaces this start value. Without laps it would remain, which is why the column is
    // then bound as NULL.
    qint64 fastest = std::numeric_limits<qint64>::max();
    qint64 total = 0;
    for (const KeptLap& lap : run.laps) {
        fastest = std::min(fastest, lap.lapMs);
        total += lap.lapMs;
    }
    // A run handed over again (from a run record written before its first hand-over was
    // known to have landed) is there once.
    const qint64 found = find(run);
    // A failed lookup, -1, becomes 0, the failure value of insert. Going on without knowing could
    // store the run twice.
    if (found != 0)
        return std::max<qint64>(found, 0);
    m_run.bindValue(0, run.startedMs);
    m_run.bindValue(1, run.utcOffsetS);
    m_run.bindValue(2, run.endedMs);
    m_run.bindValue(3, run.splitMs);
    m_run.bindValue(4, int(run.laps.size()));
    m_run.bindValue(5, run.laps.isEmpty() ? QVariant() : QVariant(fastest));
    m_run.bindValue(6, total);
    if (!m_run.exec()) {
        m_error = m_run.lastError();
        return 0;
    }
    // Read before finish(), which makes the query inactive; the lap rows need this id.
    const qint64 id = m_run.lastInsertId().toLongLong();
    m_run.finish();
    for (const KeptLap& lap : run.laps) {
        m_lap.bindValue(0, id);
        m_lap.bindValue(1, lap.number);
        m_lap.bindValue(2, lap.splitMs);
        m_lap.bindValue(3, lap.lapMs);
        // A mark time of 0 is stored as NULL, and HistoryReader::run turns it back into 0.
        m_lap.bindValue(4, lap.markedMs != 0 ? QVariant(lap.markedMs) : QVariant());
        if (!m_lap.exec()) {
            m_error = m_lap.lastError();
            return 0;
        }
    }
    m_lap.finish();
    return id;
}

qint64 RunStatements::find(const KeptRun& run) {
    if (!prepare())
        return -1;
    m_find.bindValue(0, run.startedMs);
    m_find.bindValue(1, run.endedMs);
    m_find.bindValue(2, run.splitMs);
    m_find.bindValue(3, int(run.laps.size()));
    if (!m_find.exec()) {
        m_error = m_find.lastError();
        return -1;
    }
    // No match gives 0, which callers must keep apart from the -1 of a failed read.
    const qint64 found = m_find.next() ? m_find.value(0).toLongLong() : 0;
    m_find.finish();
    return found;
}

bool RunStatements::remove(qint64 id) {
    if (!prepare())
        return false;
    // The laps go by hand too: a connection without foreign keys on would leave them behind.
    for (QSqlQuery* query : {&m_removeLaps, &m_removeRun}) {
        query->bindValue(0, id);
        // If the second statement fails, the laps are already deleted, and only the caller's
        // rollback brings them back.
        if (!query->exec()) {
            m_error = query->lastError();
            return false;
        }
        query->finish();
    }
    return true;
}

} // namespace history
