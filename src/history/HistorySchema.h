// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QSqlDatabase;

namespace history {

// The history file: history.sqlite beside the settings file.
//
// Schema version 1 (PRAGMA user_version = 1):
//   run(id INTEGER PRIMARY KEY,
//       started_ms INTEGER NOT NULL,   -- wall-clock start, ms since 1970-01-01 UTC
//       utc_offset_s INTEGER NOT NULL, -- the local offset from UTC at the start, seconds
//       ended_ms INTEGER NOT NULL,     -- wall-clock end (Reset, close), ms since 1970 UTC
//       split_ms INTEGER NOT NULL,     -- the split when the run ended
//       lap_count INTEGER NOT NULL,    -- rows in lap for this run
//       fastest_lap_ms INTEGER,        -- NULL without laps; kept so the run list needs
//       laps_total_ms INTEGER NOT NULL --   no walk over the laps (mean = total / count)
//   )
//   lap(run_id INTEGER NOT NULL REFERENCES run(id) ON DELETE CASCADE,
//       number INTEGER NOT NULL,       -- 1..255, the lap's number in the run
//       split_ms INTEGER NOT NULL,
//       lap_ms INTEGER NOT NULL,
//       marked_ms INTEGER,             -- wall-clock time of the mark, ms since 1970 UTC
//       PRIMARY KEY(run_id, number)) WITHOUT ROWID
//   index run_by_start on run(started_ms DESC, id DESC): the list is newest first.
// Version 0 is a file without the tables (a new or empty file).
constexpr int SchemaVersion = 1;

QString historyFilePath(const QString& settingsPath);

enum class SchemaOutcome {
    Ready,   // the tables are there at SchemaVersion (made now or found)
    TooNew,  // written by a later version: read it, never write it
    Damaged, // not a database, or its tables are not ours: move it aside
    Failed,  // the database could not be written (read-only folder, full disk)
};

// Brings an open connection's file to SchemaVersion inside one transaction: a version 0
// file gets the tables; a failure leaves the file as it was. Also sets the connection up
// for several writers (WAL, a busy timeout, foreign keys). *error gets SQLite's text.
SchemaOutcome prepareSchema(QSqlDatabase& db, QString* error = nullptr);

} // namespace history
