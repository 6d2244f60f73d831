// SPDX-License-Identifier: MIT
#include "HistorySchema.h"

#include "HistoryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace history {

QString historyFilePath(const QString& settingsPath) {
    return QFileInfo(settingsPath).dir().filePath(u"history.sqlite"_s);
}

namespace {

bool exec(QSqlDatabase& db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// WAL lets a reader (the history window) go on while another copy writes; it is set only on
// a file known to be ours, since it rewrites the file's header. A folder where it cannot be
// had keeps the rollback journal.
void useWal(QSqlDatabase& db) {
    exec(db, u"PRAGMA journal_mode = WAL"_s, nullptr);
}

const char* const CreateStatements[] = {
    "CREATE TABLE run (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, "
    "utc_offset_s INTEGER NOT NULL, ended_ms INTEGER NOT NULL, split_ms INTEGER NOT NULL, "
    "lap_count INTEGER NOT NULL, fastest_lap_ms INTEGER, laps_total_ms INTEGER NOT NULL)",
    "CREATE TABLE lap (run_id INTEGER NOT NULL REFERENCES run(id) ON DELETE CASCADE, "
    "number INTEGER NOT NULL, split_ms INTEGER NOT NULL, lap_ms INTEGER NOT NULL, "
    "marked_ms INTEGER, PRIMARY KEY (run_id, number)) WITHOUT ROWID",
    "CREATE INDEX run_by_start ON run (started_ms DESC, id DESC)",
};

} // namespace

SchemaOutcome prepareSchema(QSqlDatabase& db, QString* error) {
    // Read first: a file that is not a database fails here, before anything is written.
    QSqlQuery version(db);
    if (!version.exec(u"PRAGMA user_version"_s) || !version.next()) {
        if (error)
            *error = version.lastError().text();
        return isDamage(version.lastError()) ? SchemaOutcome::Damaged : SchemaOutcome::Failed;
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found > SchemaVersion)
        return SchemaOutcome::TooNew;

    exec(db, u"PRAGMA busy_timeout = 5000"_s, nullptr);
    exec(db, u"PRAGMA foreign_keys = ON"_s, nullptr);

    if (found == SchemaVersion) {
        const QStringList tables = db.tables();
        if (!tables.contains(u"run"_s) || !tables.contains(u"lap"_s)) {
            if (error)
                *error = u"version %1 without its tables"_s.arg(found);
            return SchemaOutcome::Damaged;
        }
        useWal(db);
        return SchemaOutcome::Ready;
    }

    // Version 0: an empty file, or one with tables that are not ours. Looked at under the
    // write lock: another copy may be making the tables right now, and until its commit
    // they would look like another program's.
    if (!exec(db, u"BEGIN IMMEDIATE"_s, error))
        return SchemaOutcome::Failed;
    QSqlQuery again(db);
    if (again.exec(u"PRAGMA user_version"_s) && again.next() &&
        again.value(0).toInt() == SchemaVersion) {
        again.finish();
        exec(db, u"COMMIT"_s, nullptr);
        useWal(db);
        return SchemaOutcome::Ready;
    }
    again.finish();
    if (!db.tables().isEmpty()) {
        exec(db, u"ROLLBACK"_s, nullptr);
        if (error)
            *error = u"tables of another program"_s;
        return SchemaOutcome::Damaged;
    }
    for (const char* statement : CreateStatements) {
        if (!exec(db, QString::fromLatin1(statement), error)) {
            exec(db, u"ROLLBACK"_s, nullptr);
            return SchemaOutcome::Failed;
        }
    }
    if (!exec(db, u"PRAGMA user_version = %1"_s.arg(SchemaVersion), error) ||
        !exec(db, u"COMMIT"_s, error)) {
        exec(db, u"ROLLBACK"_s, nullptr);
        return SchemaOutcome::Failed;
    }
    useWal(db);
    return SchemaOutcome::Ready;
}

} // namespace history
