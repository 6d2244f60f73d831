// SPDX-License-Identifier: MIT
#include "HistoryFile.h"
#include "HistorySchema.h"
#include "HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using history::KeptLap;
using history::KeptRun;
using history::WriteTrouble;

namespace {

// Drives history::HistoryWriter against real SQLite files and reads them back through a separate
// reader. The usual path is keep(), which returns a ticket and leaves the run in unkept(), then
// flush(), then a look at the file, the signals and unkept(). A true flush() doesn't mean the runs
// landed: the tests for later versions, closed folders and full disks get true and still find them
// in unkept(). The other tests cover removal by ticket, repeated runs, two writers at once and
// damaged files.
constexpr int Deadline = 30'000;

// Builds a run whose figures follow from its start and lap count, so an equal one can be made
// again for comparing. For makeRun(1000, 2) the laps last 1001 and 1002, their splits are 1001 and
// 2003, they end at 2001 and 3003, and the run has splitMs 2010 and endedMs 3010. The 7 added
// after the last lap gives even a run without laps a length. The id isn't set.
KeptRun makeRun(qint64 startedMs, int laps) {
    KeptRun run;
    run.startedMs = startedMs;
    run.utcOffsetS = 9 * 3600;
    qint64 split = 0;
    for (int n = 1; n <= laps; ++n) {
        const qint64 lapMs = 1000 + n;
        split += lapMs;
        run.laps.append({n, split, lapMs, startedMs + split});
    }
    run.splitMs = split + 7;
    run.endedMs = startedMs + run.splitMs;
    return run;
}

// Lowers the file size limit of this process (every thread) for its lifetime: a write past
// it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Ignored before the limit drops: the default action of SIGXFSZ ends the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        set = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        // The soft limit alone is lowered; the hard one stays, so the destructor may raise it
        // again without privileges.
        limit.rlim_cur = bytes;
        set = set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back up before the old handler is put back, so no write meets the low
        // limit with the signal's default action in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)
    bool set = false;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class tst_HistoryWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static QList<KeptRun> readRuns(const QString& path) { return testing::readHistoryRuns(path); }
    static QList<KeptRun> withoutIds(const QList<KeptRun>& runs) {
        return testing::withoutIds(runs);
    }

    // An unreadable file and an empty one both give an empty array.
    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void keepsRunsWithTheirLapsAndTellsTheirIds() {
        const QString path = m_dir.filePath(u"keep.sqlite"_s);
        const QList<KeptRun> given = {makeRun(1'700'000'000'000, 3), makeRun(1'700'000'100'000, 0),
                                      makeRun(1'700'000'200'000, 255)};
        history::HistoryWriter writer(path);
        QSignalSpy kept(&writer, &history::HistoryWriter::kept);
        QSignalSpy changed(&writer, &history::HistoryWriter::changed);
        QList<quint64> tickets;
        for (const KeptRun& run : given)
            tickets.append(writer.keep(run));
        // Until the writer says they landed, they are the run record's to keep.
        QCOMPARE(writer.unkept(), given);
        QVERIFY(writer.flush(Deadline));

        const QList<KeptRun> inFile = readRuns(path);
        QCOMPARE(withoutIds(inFile), given);
        QCOMPARE(kept.size(), 3);
        // Signals come in the order of the keep() calls, each pairing a ticket with the id the run
        // got in the file.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(kept[i][0].value<quint64>(), tickets[i]);
            QCOMPARE(kept[i][1].value<qint64>(), inFile[i].id);
        }
        QCOMPARE(changed.size(), 3);
        QVERIFY(writer.unkept().isEmpty());
    }

    void removeTakesOnlyItsRunEvenBeforeItIsWritten() {
        const QString path = m_dir.filePath(u"remove.sqlite"_s);
        history::HistoryWriter writer(path);
        const quint64 first = writer.keep(makeRun(1000, 2));
        const quint64 second = writer.keep(makeRun(2000, 2));
        // Queued behind the keep it names: no id is known on this side yet.
        writer.remove(second);
        writer.keep(makeRun(3000, 1));
        QVERIFY(writer.flush(Deadline));
        QCOMPARE(withoutIds(readRuns(path)), (QList<KeptRun>{makeRun(1000, 2), makeRun(3000, 1)}));

        writer.remove(first);
        writer.remove(first); // twice, or an unknown ticket: nothing else goes
        writer.remove(999);
        QVERIFY(writer.flush(Deadline));
        QCOMPARE(withoutIds(readRuns(path)), QList<KeptRun>{makeRun(3000, 1)});
        // Its laps went with it.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery count(db);
        QVERIFY(count.exec(u"SELECT count(*) FROM lap"_s) && count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }

    // A run record written before the run was known to have landed hands it over again.
    void runHandedOverAgainIsThereOnce() {
        const QString path = m_dir.filePath(u"again.sqlite"_s);
        const KeptRun run = makeRun(77'000, 4);
        KeptRun other = run;
        // One millisecond in the end time makes it another run, though start and laps are the
        // same.
        other.endedMs += 1;
        // A fresh writer each round, so the repeat has to be recognised from what the file holds
        // and not from the writer's memory.
        for (int copy = 0; copy < 2; ++copy) {
            history::HistoryWriter writer(path);
            writer.keep(run);
            QVERIFY(writer.flush(Deadline));
        }
        history::HistoryWriter writer(path);
        writer.keep(other);
        QVERIFY(writer.flush(Deadline));
        QCOMPARE(withoutIds(readRuns(path)), (QList<KeptRun>{run, other}));
    }

    void twoWritersOnOneFileBothLand() {
        const QString path = m_dir.filePath(u"two.sqlite"_s);
        constexpr int PerWriter = 60;
        {
            history::HistoryWriter one(path);
            history::HistoryWriter two(path);
            // The starts are 1000 to 1059 and 100000 to 100059, without overlap, so 120 distinct
            // starts among 120 rows show that no run was lost or written twice.
            for (int i = 0; i < PerWriter; ++i) {
                one.keep(makeRun(1000 + i, 20));
                two.keep(makeRun(100'000 + i, 20));
            }
            QVERIFY(one.flush(Deadline));
            QVERIFY(two.flush(Deadline));
            QVERIFY(one.unkept().isEmpty());
            QVERIFY(two.unkept().isEmpty());
        }
        const QList<KeptRun> runs = readRuns(path);
        QCOMPARE(runs.size(), 2 * PerWriter);
        QSet<qint64> starts;
        for (const KeptRun& run : runs) {
            QVERIFY(run.id > 0); // figures agree with the laps
            QCOMPARE(run.laps.size(), 20);
            starts.insert(run.startedMs);
        }
        QCOMPARE(starts.size(), 2 * PerWriter);
    }

    // Another program writing the same file at the same time (the generator, as a second
    // copy of the program would): every run of both lands.
    void writerBesideAnotherProcessBothLand() {
        const QString generator = qEnvironmentVariable("ZJ_BUILD_DIR") + u"/zj_history_gen"_s;
        if (!QFile::exists(generator))
            QSKIP("zj_history_gen is not built");
        const QString path = m_dir.filePath(u"process.sqlite"_s);
        constexpr int Ours = 200;
        QProcess other;
        // The arguments after the path ask for 3000 runs of 30 laps, which the counts at the end
        // rely on.
        other.start(generator, {path, u"3000"_s, u"30"_s});
        QVERIFY(other.waitForStarted(Deadline));
        history::HistoryWriter writer(path);
        for (int i = 0; i < Ours; ++i) {
            writer.keep(makeRun(5'000'000 + i, 30));
            // True for i = 0, 20, ... 180, so ten times. The result is left aside here, since the
            // flush after the loop is checked.
            if (i % 20 == 0)
                writer.flush(Deadline); // interleaved with the other's commits
        }
        QVERIFY(writer.flush(Deadline));
        QVERIFY(other.waitForFinished(Deadline));
        QCOMPARE(other.exitCode(), 0);
        QVERIFY(writer.unkept().isEmpty());
        const QList<KeptRun> runs = readRuns(path);
        QCOMPARE(runs.size(), 3000 + Ours);
        for (const KeptRun& run : runs)
            QVERIFY(run.id > 0 && run.laps.size() == 30);
    }

    void damagedFileIsMovedAsideAndToldOnce_data() {
        QTest::addColumn<bool>("pagesOnly");
        QTest::newRow("not a database") << false;
        QTest::newRow("table pages overwritten") << true;
    }
    void damagedFileIsMovedAsideAndToldOnce() {
        QFETCH(bool, pagesOnly);
        // A folder per row, since both rows use the same file name and leave a .bad file beside
        // it.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"history.sqlite"_s);
        if (pagesOnly) {
            { // a sound file first, then everything after its first page overwritten
                history::HistoryWriter writer(path);
                writer.keep(makeRun(1000, 5));
                QVERIFY(writer.flush(Deadline));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 4096);
            // The first page keeps the database header, so this row tests damage that the start of
            // the file doesn't give away, unlike the other row.
            file.seek(4096);
            file.write(QByteArray(file.size() - 4096, 'x'));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        }
        const QByteArray damaged = bytesOf(path);

        history::HistoryWriter writer(path);
        QSignalSpy trouble(&writer, &history::HistoryWriter::trouble);
        writer.keep(makeRun(5000, 2));
        writer.keep(makeRun(6000, 1));
        QVERIFY(writer.flush(Deadline));
        // Two runs are kept, but one signal is expected: the first finding moves the file, and
        // both runs land in its replacement.
        QCOMPARE(trouble.size(), 1);
        QCOMPARE(trouble[0][0].value<WriteTrouble>(), WriteTrouble::Damaged);
        QCOMPARE(bytesOf(path + u".bad"_s), damaged);
        QCOMPARE(withoutIds(readRuns(path)), (QList<KeptRun>{makeRun(5000, 2), makeRun(6000, 1)}));
        QVERIFY(writer.unkept().isEmpty());
    }

    void laterVersionIsNeverWritten() {
        const QString path = m_dir.filePath(u"later.sqlite"_s);
        {
            // The inner scope ends the handle before removeDatabase, which needs the connection to
            // be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"later"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(u"PRAGMA user_version = 7"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"later"_s);
        const QByteArray before = bytesOf(path);
        history::HistoryWriter writer(path);
        QSignalSpy trouble(&writer, &history::HistoryWriter::trouble);
        writer.keep(makeRun(1000, 1));
        writer.keep(makeRun(2000, 1));
        // True although nothing is written: the queue was worked through, and unkept() below tells
        // the result.
        QVERIFY(writer.flush(Deadline));
        QCOMPARE(trouble.size(), 1);
        QCOMPARE(trouble[0][0].value<WriteTrouble>(), WriteTrouble::TooNew);
        QCOMPARE(bytesOf(path), before);
        QVERIFY(!QFile::exists(path + u".bad"_s));
        QCOMPARE(writer.unkept().size(), 2); // still the record's to keep
    }

    // A folder that takes no file: the runs wait, told once, and land once it does.
    void unwritableFolderKeepsTheRunsWaiting_data() {
        QTest::addColumn<bool>("modeBits");
        QTest::newRow("the folder is a file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void unwritableFolderKeepsTheRunsWaiting() {
        QFETCH(bool, modeBits);
        // Root isn't held back by mode bits, so the row couldn't produce its failure.
        if (modeBits && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"config"_s);
        const QString path = folder + u"/history.sqlite"_s;
        if (modeBits) {
            QVERIFY(QDir().mkdir(folder));
            { // the file is there, but the folder takes no log beside it
                history::HistoryWriter writer(path);
                writer.keep(makeRun(500, 1));
                QVERIFY(writer.flush(Deadline));
            }
            // Reading and entering stay allowed, so the existing file can be found, but no new
            // file can be made in the folder.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // A plain file takes the folder's name, so nothing can be created under that path, and
            // the writer can't make the folder either.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // What the file holds already; the waiting runs must be added after it.
        const QList<KeptRun> before = modeBits ? QList<KeptRun>{makeRun(500, 1)} : QList<KeptRun>{};

        history::HistoryWriter writer(path);
        QSignalSpy trouble(&writer, &history::HistoryWriter::trouble);
        QSignalSpy unkeptChanged(&writer, &history::HistoryWriter::unkeptChanged);
        writer.keep(makeRun(1000, 3));
        writer.keep(makeRun(2000, 0));
        QVERIFY(writer.flush(Deadline));
        QCOMPARE(trouble.size(), 1);
        QCOMPARE(trouble[0][0].value<WriteTrouble>(), WriteTrouble::Unwritten);
        QCOMPARE(writer.unkept(), (QList<KeptRun>{makeRun(1000, 3), makeRun(2000, 0)}));
        QVERIFY(unkeptChanged.size() >= 1);

        if (modeBits) {
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().mkdir(folder));
        }
        // No new run is handed over, so retry() alone has to get the waiting ones written.
        writer.retry();
        QVERIFY(writer.flush(Deadline));
        QVERIFY(writer.unkept().isEmpty());
        QCOMPARE(withoutIds(readRuns(path)),
                 before + (QList<KeptRun>{makeRun(1000, 3), makeRun(2000, 0)}));
    }

    // A full disk: the write fails part way; the file keeps every run it had, the run waits
    // and is told once, and lands at a later write once there is room.
    void fullDiskLosesNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"history.sqlite"_s);
        {
            // Written without a limit, so there is a run on disk that the failing writes could
            // harm.
            history::HistoryWriter writer(path);
            writer.keep(makeRun(1000, 10));
            QVERIFY(writer.flush(Deadline));
        }
        history::HistoryWriter writer(path);
        QSignalSpy trouble(&writer, &history::HistoryWriter::trouble);
        {
            // The limit covers the whole process, so it also reaches a writer working on another
            // thread. The 510 lap rows of the two runs don't fit under 8192 bytes.
            FileSizeLimit limit(8192);
            QVERIFY(limit.set);
            writer.keep(makeRun(2000, 255));
            writer.keep(makeRun(3000, 255));
            // Flushed while the limit holds; once it is lifted, a late write would succeed and the
            // trouble would never show.
            QVERIFY(writer.flush(Deadline));
        }
        QCOMPARE(trouble.size(), 1);
        QCOMPARE(trouble[0][0].value<WriteTrouble>(), WriteTrouble::Unwritten);
        QCOMPARE(writer.unkept().size(), 2);
        QCOMPARE(withoutIds(readRuns(path)), QList<KeptRun>{makeRun(1000, 10)});

        // No call of retry() this time: the write for this new run has to take the two waiting
        // ones along.
        writer.keep(makeRun(4000, 1));
        QVERIFY(writer.flush(Deadline));
        QVERIFY(writer.unkept().isEmpty());
        QCOMPARE(withoutIds(readRuns(path)),
                 (QList<KeptRun>{makeRun(1000, 10), makeRun(2000, 255), makeRun(3000, 255),
                                 makeRun(4000, 1)}));
    }
};

QTEST_GUILESS_MAIN(tst_HistoryWriter)
#include "tst_HistoryWriter.moc"
