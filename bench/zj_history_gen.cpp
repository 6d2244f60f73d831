// SPDX-License-Identifier: MIT
// Makes a history file of RUNS runs of LAPS laps each, for the history window's scale figures
// and its tests:
//
//   zj_history_gen FILE RUNS LAPS [SEED]
//
// FILE is made (or added to, when it is a history file already). The runs start one hour
// apart, the newest an hour before now; each lap lasts 20 to 80 s, drawn from SEED (default
// 1), so the same arguments make the same runs. Prints the file's size in bytes.
#include "HistorySchema.h"
#include "HistoryStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeZone>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "zj_history_gen: %s\n", qPrintable(text));
    return 1;
}

bool readCount(const QString& text, qint64 low, qint64 high, qint64* value) {
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value >= low && *value <= high;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    qint64 runs = 0;
    qint64 laps = 0;
    qint64 seed = 1;
    if (args.size() < 4 || args.size() > 5 || !readCount(args[2], 0, 100'000'000, &runs) ||
        !readCount(args[3], 0, 255, &laps) ||
        (args.size() == 5 && !readCount(args[4], 0, 0xffffffffLL, &seed)))
        return fail(u"usage: zj_history_gen FILE RUNS(0..) LAPS(0..255) [SEED]"_s);

    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s);
    db.setDatabaseName(args[1]);
    if (!db.open())
        return fail(u"cannot open %1: %2"_s.arg(args[1], db.lastError().text()));
    QString error;
    if (history::prepareSchema(db, &error) != history::SchemaOutcome::Ready)
        return fail(u"%1 is not a writable history file: %2"_s.arg(args[1], error));

    QRandomGenerator random{quint32(seed)};
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const qint64 newestStart = now.toMSecsSinceEpoch() - 3'600'000;
    history::RunStatements statements(db);
    QSqlQuery transaction(db);
    constexpr qint64 RunsPerCommit = 1000;
    for (qint64 r = 0; r < runs; ++r) {
        if (r % RunsPerCommit == 0 && !transaction.exec(u"BEGIN IMMEDIATE"_s))
            return fail(transaction.lastError().text());
        history::KeptRun run;
        run.startedMs = newestStart - (runs - 1 - r) * 3'600'000;
        run.utcOffsetS = offset;
        qint64 split = 0;
        for (int n = 1; n <= laps; ++n) {
            const qint64 lapMs = 20'000 + qint64(random.bounded(60'001));
            split += lapMs;
            run.laps.append({n, split, lapMs, run.startedMs + split});
        }
        run.splitMs = split + qint64(random.bounded(10'000));
        run.endedMs = run.startedMs + run.splitMs;
        if (statements.insert(run) == 0)
            return fail(statements.lastError().text());
        if ((r + 1) % RunsPerCommit == 0 || r + 1 == runs) {
            if (!transaction.exec(u"COMMIT"_s))
                return fail(transaction.lastError().text());
        }
    }
    // Fold the write-ahead log into the file, so that the size printed is the file's.
    QSqlQuery(db).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    db.close();
    std::printf("%lld\n", static_cast<long long>(QFileInfo(args[1]).size()));
    return 0;
}
