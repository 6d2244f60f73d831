// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace history {

// The statements that put runs into a prepared history file and take them out, prepared once
// per connection. The caller owns the transaction: insert does not begin or commit one.
class RunStatements {
public:
    explicit RunStatements(QSqlDatabase db);
    // Adds run (its id is ignored) and its laps; returns the new run's id, 0 on failure. A run
    // with the same start, end, split and lap count already there is not added again: its id
    // is returned.
    qint64 insert(const KeptRun& run);
    // The id of a run with the same start, end, split and lap count; 0 when there is none,
    // -1 when the file could not be read.
    qint64 find(const KeptRun& run);
    // Takes the run with id and its laps out; true also when there was no such run.
    bool remove(qint64 id);
    QSqlError lastError() const { return m_error; }

private:
    bool prepare();
    QSqlDatabase m_db;
    QSqlQuery m_run;
    QSqlQuery m_lap;
    QSqlQuery m_find;
    QSqlQuery m_removeLaps;
    QSqlQuery m_removeRun;
    bool m_prepared = false;
    QSqlError m_error;
};

// SQLite's "file is not a database" and "database disk image is malformed".
bool isDamage(const QSqlError& error);

} // namespace history
