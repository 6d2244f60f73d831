// SPDX-License-Identifier: MIT
#pragma once

// Reads a history file the way another program would: its own read-only connection, SQL only.
#include "KeptRun.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace testing {

// Every run in the file at path with its laps, oldest first; a run whose own figures
// (lap_count, fastest_lap_ms, laps_total_ms) disagree with its laps comes back with a
// negative id.
inline QList<history::KeptRun> readHistoryRuns(const QString& path) {
    static int connections = 0;
    QList<history::KeptRun> runs;
    const QString name = QStringLiteral("history-reader-%1").arg(++connections);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery run(db);
            run.exec(
                QStringLiteral("SELECT id, started_ms, utc_offset_s, ended_ms, split_ms, "
                               "lap_count, fastest_lap_ms, laps_total_ms FROM run ORDER BY id"));
            while (run.next()) {
                history::KeptRun kept{run.value(0).toLongLong(), run.value(1).toLongLong(),
                                      run.value(2).toInt(),      run.value(3).toLongLong(),
                                      run.value(4).toLongLong(), {}};
                QSqlQuery lap(db);
                lap.exec(QStringLiteral("SELECT number, split_ms, lap_ms, marked_ms FROM lap "
                                        "WHERE run_id = %1 ORDER BY number")
                             .arg(kept.id));
                qint64 fastest = 0;
                qint64 total = 0;
                while (lap.next()) {
                    kept.laps.append({lap.value(0).toInt(), lap.value(1).toLongLong(),
                                      lap.value(2).toLongLong(), lap.value(3).toLongLong()});
                    const qint64 lapMs = kept.laps.last().lapMs;
                    fastest = fastest == 0 ? lapMs : std::min(fastest, lapMs);
                    total += lapMs;
                }
                if (run.value(5).toInt() != kept.laps.size() ||
                    run.value(6).toLongLong() != fastest ||
                    run.value(6).isNull() != kept.laps.isEmpty() ||
                    run.value(7).toLongLong() != total)
                    kept.id = -kept.id;
                runs.append(kept);
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return runs;
}

inline QList<history::KeptRun> withoutIds(QList<history::KeptRun> runs) {
    for (history::KeptRun& run : runs)
        run.id = 0;
    return runs;
}

} // namespace testing
