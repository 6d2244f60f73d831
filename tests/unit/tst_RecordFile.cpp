// SPDX-License-Identifier: MIT
#include "AtomicFile.h"
#include "RecordFile.h"
#include "RunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using record::ReadOutcome;

namespace {

record::RunRecord WithLaps(int intLaps) {
    record::RunRecord rec;
    rec.intLapCount = intLaps;
    for (int n = 1; n <= intLaps; ++n) {
        const QString strEntry = u"%1 | Split 00:00'0%1\"000"_s.arg(n % 10);
        rec.entries.append({n, strEntry});
        rec.lapSlots[size_t(n)] = {strEntry, u"00:00'01\"000"_s, u"00:00'0%1\"000"_s.arg(n % 10),
                                   std::nullopt};
    }
    rec.intSelected = intLaps - 1;
    rec.intScrollMax = intLaps > 0 ? intLaps - 1 : 1;
    rec.intScrollValue = intLaps > 0 ? intLaps - 1 : 0;
    return rec;
}

bool WriteRaw(const QString& strPath, const QByteArray& bytContent) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(bytContent) == bytContent.size();
}

constexpr uid_t NOBODY = 65534;

// Runs fnCheck in a child process as a user other than root (root opens any file and writes
// into any folder, which hides what these checks are about), with the folder handed to that
// user. True when every check in the child held.
bool AsPlainUser(const QString& strFolder, const std::function<bool()>& fnCheck) {
    const bool bolRoot = geteuid() == 0;
    if (bolRoot && chown(QFile::encodeName(strFolder).constData(), NOBODY, NOBODY) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (bolRoot && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(2);
        _exit(fnCheck() ? 0 : 1);
    }
    int intStatus = 0;
    return waitpid(pid, &intStatus, 0) == pid && WIFEXITED(intStatus) &&
           WEXITSTATUS(intStatus) == 0;
}

// A process that holds record intNumber's lock (and keeps running) until it is killed.
pid_t LiveCopy(const QString& strSettings, int intNumber) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<std::unique_ptr<record::cRecordFile>> files;
        do
            files.push_back(std::make_unique<record::cRecordFile>());
        while (files.back()->Claim(strSettings) && files.back()->Number() < intNumber);
        const char chReady = files.back()->Number() == intNumber ? 'y' : 'n';
        if (::write(fds[1], &chReady, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    ::close(fds[1]);
    char chReady = 0;
    const bool bolReady = pid > 0 && ::read(fds[0], &chReady, 1) == 1 && chReady == 'y';
    ::close(fds[0]);
    if (!bolReady && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void EndCopy(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

class tst_RecordFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void NamedBesideSettings();
    void WriteReadRemove();
    void BadFiles_data();
    void BadFiles();
    void SecondCopyTakesTheNextRecord();
    void LockOfADeadCopyIsTakenOver();
    void KilledWriterLeavesOldOrNew();
    void WriteLaterKeepsTheNewest();
    void WriteLaterCompletesOnTheWriter();
    void BrokenLockOfADeadCopy_data();
    void BrokenLockOfADeadCopy();
    void LiveCopyKeepsItsRecord();
    void EveryLeftRecordIsOfferedOnce();
    void ReadOnlyFolderStillReads();
    void LeftTemporariesRemoved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString SettingsPath() const { return m_dir->filePath(u"data.ini"_s); }
};

void tst_RecordFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_RecordFile::NamedBesideSettings() {
    const QString strSettings = u"/home/u/.config/zoraki-j/data.ini"_s;
    QCOMPARE(record::RecordFilePath(strSettings, 1), u"/home/u/.config/zoraki-j/run-record.json"_s);
    QCOMPARE(record::RecordFilePath(strSettings, 3),
             u"/home/u/.config/zoraki-j/run-record-3.json"_s);
}

void tst_RecordFile::WriteReadRemove() {
    // The settings folder does not exist yet (a first start of an installed copy).
    const QString strSettings = m_dir->filePath(u"config/zoraki-j/data.ini"_s);
    record::cRecordFile file;
    QVERIFY(file.Claim(strSettings));
    QCOMPARE(file.Read().outcome, ReadOutcome::None);
    QVERIFY(file.Write(WithLaps(3)));
    const record::RecordRead read = file.Read();
    QCOMPARE(read.outcome, ReadOutcome::Good);
    QVERIFY(read.rec == WithLaps(3));
    QVERIFY(file.Remove());
    QVERIFY(!QFileInfo::exists(file.Path()));
    QCOMPARE(file.Read().outcome, ReadOutcome::None);
    QVERIFY(!QFileInfo::exists(strSettings)); // never data.ini itself
}

void tst_RecordFile::BadFiles_data() {
    QTest::addColumn<QString>("strKind");
    QTest::newRow("truncated") << u"truncated"_s;
    QTest::newRow("foreign") << u"foreign"_s;
    QTest::newRow("newer version") << u"newer"_s;
    QTest::newRow("1 MB of junk") << u"junk"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("fifo") << u"fifo"_s;
    QTest::newRow("dangling link") << u"link"_s;
    QTest::newRow("unreadable") << u"unreadable"_s;
}

void tst_RecordFile::BadFiles() {
    QFETCH(QString, strKind);
    record::cRecordFile file;
    QVERIFY(file.Claim(SettingsPath()));
    const QString strPath = file.Path();
    const QByteArray bytPath = QFile::encodeName(strPath);
    const QByteArray bytGood = record::FormatRecord(WithLaps(2));
    if (strKind == u"truncated"_s) {
        QVERIFY(WriteRaw(strPath, bytGood.left(bytGood.size() / 2)));
    } else if (strKind == u"foreign"_s) {
        QVERIFY(WriteRaw(strPath, QByteArray(bytGood).replace("zoraki-j run record", "other")));
    } else if (strKind == u"newer"_s) {
        const QByteArray bytVersion = "\"version\":" + QByteArray::number(record::RECORD_VERSION);
        const QByteArray bytNewer = "\"version\":" + QByteArray::number(record::RECORD_VERSION + 1);
        QVERIFY(bytGood.contains(bytVersion));
        QVERIFY(WriteRaw(strPath, QByteArray(bytGood).replace(bytVersion, bytNewer)));
    } else if (strKind == u"junk"_s) {
        QVERIFY(WriteRaw(strPath, QByteArray(1024 * 1024, '\x7b')));
    } else if (strKind == u"folder"_s) {
        QVERIFY(QDir().mkpath(strPath + u"/inside"_s));
    } else if (strKind == u"fifo"_s) {
        QCOMPARE(mkfifo(bytPath.constData(), 0600), 0);
    } else if (strKind == u"link"_s) {
        QCOMPARE(symlink("/nonexistent/zoraki-j-record", bytPath.constData()), 0);
    } else if (strKind == u"unreadable"_s) {
        if (geteuid() == 0)
            QSKIP("root reads any file");
        QVERIFY(WriteRaw(strPath, bytGood));
        QCOMPARE(chmod(bytPath.constData(), 0), 0);
    }
    QCOMPARE(file.Read().outcome, ReadOutcome::Bad);
    QVERIFY(file.MoveAside());
    QVERIFY(!QFileInfo(strPath).exists() && !QFileInfo(strPath).isSymLink());
    const QFileInfo aside(strPath + u".bad"_s);
    QVERIFY(aside.exists() || aside.isSymLink());
    if (strKind == u"folder"_s)
        QVERIFY(QFileInfo::exists(strPath + u".bad/inside"_s));
    // The next bad record goes beside the first one, which stays.
    QVERIFY(WriteRaw(strPath, "junk"));
    QCOMPARE(file.Read().outcome, ReadOutcome::Bad);
    QVERIFY(file.MoveAside());
    QVERIFY(QFileInfo::exists(strPath + u".bad.2"_s));
    QCOMPARE(file.Read().outcome, ReadOutcome::None);
    QVERIFY(file.Write(WithLaps(1)));
    QCOMPARE(file.Read().outcome, ReadOutcome::Good);
}

void tst_RecordFile::SecondCopyTakesTheNextRecord() {
    record::cRecordFile first;
    record::cRecordFile second;
    QVERIFY(first.Claim(SettingsPath()));
    QVERIFY(first.Write(WithLaps(1)));
    // The lock is held by a live process: QLockFile also refuses a second lock from the
    // same process.
    QVERIFY(second.Claim(SettingsPath()));
    QCOMPARE(first.Number(), 1);
    QCOMPARE(second.Number(), 2);
    QVERIFY(second.Write(WithLaps(2)));
    QVERIFY(first.Read().rec == WithLaps(1));
    QVERIFY(second.Read().rec == WithLaps(2));
    QCOMPARE(second.Path(), record::RecordFilePath(SettingsPath(), 2));

    // Every record taken: the next copy keeps none.
    std::vector<std::unique_ptr<record::cRecordFile>> more;
    for (int n = 3; n <= record::MAX_RECORD_FILES; ++n) {
        more.push_back(std::make_unique<record::cRecordFile>());
        QVERIFY(more.back()->Claim(SettingsPath()));
    }
    record::cRecordFile last;
    QVERIFY(!last.Claim(SettingsPath()));
    QVERIFY(!last.Write(WithLaps(1)));

    // Once the first copy has ended, its record is left to offer, and its number is free.
    first.Release();
    QVERIFY(!last.Claim(SettingsPath()));
    QCOMPARE(last.TakeLeftRecords(), QList<int>{1});
    QVERIFY(last.Adopt(1));
    QCOMPARE(last.Number(), 1);
    QVERIFY(last.Read().rec == WithLaps(1));
}

void tst_RecordFile::LockOfADeadCopyIsTakenOver() {
    // A child takes the lock and dies without releasing it, as a killed program does.
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        record::cRecordFile file;
        _exit(file.Claim(SettingsPath()) && file.Write(WithLaps(4)) ? 0 : 1);
    }
    int intStatus = 0;
    QCOMPARE(waitpid(pid, &intStatus, 0), pid);
    QVERIFY(WIFEXITED(intStatus) && WEXITSTATUS(intStatus) == 0);
    QVERIFY(QFileInfo::exists(m_dir->filePath(u"run-record.lock"_s)));
    record::cRecordFile file;
    QVERIFY(file.Claim(SettingsPath()));
    QCOMPARE(file.Number(), 2); // 1 holds a record to offer
    QCOMPARE(file.TakeLeftRecords(), QList<int>{1});
    QVERIFY(file.Adopt(1));
    QCOMPARE(file.Number(), 1);
    QVERIFY(file.Read().rec == WithLaps(4));
}

void tst_RecordFile::KilledWriterLeavesOldOrNew() {
    // A writer that replaces the record over and over, killed at many points of a write:
    // what is left is always a whole record, the old one or the new one.
    record::cRecordFile file;
    QVERIFY(file.Claim(SettingsPath()));
    const record::RunRecord recOld = WithLaps(255);
    const record::RunRecord recNew = WithLaps(254);
    QVERIFY(file.Write(recOld));
    const QByteArray bytOld = record::FormatRecord(recOld);
    const QByteArray bytNew = record::FormatRecord(recNew);
    int intKills = 0;
    for (int i = 0; i < 300; ++i) {
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            for (;;) {
                platform::WriteFileAtomically(file.Path(), bytNew);
                platform::WriteFileAtomically(file.Path(), bytOld);
            }
        }
        // Spread the kills over the first writes, one write being a few hundred µs.
        usleep(useconds_t(i * 7 % 1500));
        kill(pid, SIGKILL);
        int intStatus = 0;
        QCOMPARE(waitpid(pid, &intStatus, 0), pid);
        intKills += WIFSIGNALED(intStatus) ? 1 : 0;
        const record::RecordRead read = file.Read();
        QCOMPARE(read.outcome, ReadOutcome::Good);
        QVERIFY(read.rec == recOld || read.rec == recNew);
    }
    QCOMPARE(intKills, 300);
}

void tst_RecordFile::WriteLaterKeepsTheNewest() {
    QList<bool> outcomes;
    QObject context;
    {
        record::cRecordFile file;
        QVERIFY(file.Claim(SettingsPath()));
        file.SetReport(&context, [&](bool bolWritten, const QString&) { outcomes << bolWritten; });
        for (int n = 1; n <= 50; ++n)
            file.WriteLater(WithLaps(n));
        file.Flush();
        QVERIFY(file.Read().rec == WithLaps(50));
        QCoreApplication::processEvents();
        QVERIFY(!outcomes.isEmpty() && outcomes.size() <= 50);
        QVERIFY(!outcomes.contains(false));
        // Remove drops what still waits: nothing comes back after it.
        file.WriteLater(WithLaps(3));
        QVERIFY(file.Remove());
        file.Flush();
        QCOMPARE(file.Read().outcome, ReadOutcome::None);
        // Gone without Remove, as a killed window: what was handed over is written.
        file.WriteLater(WithLaps(7));
    }
    record::cRecordFile again;
    QVERIFY(again.Claim(SettingsPath()));
    QCOMPARE(again.TakeLeftRecords(), QList<int>{1});
    QVERIFY(again.ReadNumber(1).rec == WithLaps(7));
}

// What the window leaves to the writer thread is in the file, and only with its own record:
// a newer record replaces a waiting one with its completion, and Remove drops both.
void tst_RecordFile::WriteLaterCompletesOnTheWriter() {
    const auto unkeptRun = [](int intLaps) {
        record::UnkeptRunRecord run{1766246400000, 32400, 1766246460000, 60000, {}};
        for (int n = 1; n <= intLaps; ++n)
            run.laps.append({n, n * 1000, 1000, 1766246400000 + n * 1000});
        return run;
    };
    const auto adding = [&](int intLaps) {
        return [=](record::RunRecord& rec) { rec.unkept.append(unkeptRun(intLaps)); };
    };
    record::cRecordFile file;
    QVERIFY(file.Claim(SettingsPath()));
    std::thread::id idCompleted;
    file.WriteLater(WithLaps(2), [&](record::RunRecord& rec) {
        idCompleted = std::this_thread::get_id();
        rec.unkept.append(unkeptRun(255));
    });
    file.Flush();
    record::RunRecord expected = WithLaps(2);
    expected.unkept = {unkeptRun(255)};
    QVERIFY(file.Read().rec == expected);
    QVERIFY(idCompleted != std::thread::id() && idCompleted != std::this_thread::get_id());

    for (int n = 1; n <= 30; ++n)
        file.WriteLater(WithLaps(n), adding(n));
    file.WriteLater(WithLaps(4)); // no completion: no run of an earlier record
    file.Flush();
    QVERIFY(file.Read().rec == WithLaps(4));

    file.WriteLater(WithLaps(5), adding(5));
    QVERIFY(file.Remove());
    file.Flush();
    QCOMPARE(file.Read().outcome, ReadOutcome::None);
}

void tst_RecordFile::BrokenLockOfADeadCopy_data() {
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<bool>("bolSetAside");
    QTest::newRow("0 bytes (power cut)") << u"empty"_s << false;
    QTest::newRow("random bytes") << u"garbage"_s << false;
    QTest::newRow("folder") << u"folder"_s << true;
    QTest::newRow("mode 000") << u"mode000"_s << true;
    QTest::newRow("dangling link") << u"link"_s << true;
    QTest::newRow("fifo") << u"fifo"_s << true;
}

void tst_RecordFile::BrokenLockOfADeadCopy() {
    QFETCH(QString, strKind);
    QFETCH(bool, bolSetAside);
    // The record a killed copy left, and its lock in a state no live copy leaves it in.
    const QString strSettings = SettingsPath();
    QVERIFY(WriteRaw(record::RecordFilePath(strSettings, 1), record::FormatRecord(WithLaps(3))));
    const QString strLock = m_dir->filePath(u"run-record.lock"_s);
    const QByteArray bytLock = QFile::encodeName(strLock);
    if (strKind == u"empty"_s) {
        QVERIFY(WriteRaw(strLock, {}));
    } else if (strKind == u"garbage"_s) {
        QVERIFY(WriteRaw(strLock, QByteArray("\xff\x00\x13garbage\n\n\x80", 13)));
    } else if (strKind == u"folder"_s) {
        QVERIFY(QDir().mkpath(strLock));
    } else if (strKind == u"mode000"_s) {
        QVERIFY(WriteRaw(strLock, "12345\nzoraki-j\nhost\n"));
        QCOMPARE(chmod(bytLock.constData(), 0), 0);
    } else if (strKind == u"link"_s) {
        QCOMPARE(symlink("/nonexistent/zoraki-j-lock", bytLock.constData()), 0);
    } else if (strKind == u"fifo"_s) {
        QCOMPARE(mkfifo(bytLock.constData(), 0600), 0);
    }
    QVERIFY(AsPlainUser(m_dir->path(), [&] {
        record::cRecordFile file;
        return file.Claim(strSettings) && file.Number() == 2 &&
               file.TakeLeftRecords() == QList<int>{1} && file.ReadNumber(1).rec == WithLaps(3) &&
               file.Adopt(1) && file.Read().rec == WithLaps(3);
    }));
    const QFileInfo aside(strLock + u".bad"_s);
    QCOMPARE(aside.exists() || aside.isSymLink(), bolSetAside);
}

void tst_RecordFile::LiveCopyKeepsItsRecord() {
    const QString strSettings = SettingsPath();
    const pid_t pid = LiveCopy(strSettings, 1);
    QVERIFY(pid > 0);
    QVERIFY(WriteRaw(record::RecordFilePath(strSettings, 1), record::FormatRecord(WithLaps(2))));
    // Whatever its file says, a lock a running process holds is not taken or offered.
    QVERIFY(WriteRaw(m_dir->filePath(u"run-record.lock"_s), "garbage"));
    record::cRecordFile file;
    QVERIFY(file.Claim(strSettings));
    QCOMPARE(file.Number(), 2);
    QCOMPARE(file.TakeLeftRecords(), QList<int>{});
    EndCopy(pid);
    QCOMPARE(file.TakeLeftRecords(), QList<int>{1});
    QVERIFY(file.ReadNumber(1).rec == WithLaps(2));
}

void tst_RecordFile::EveryLeftRecordIsOfferedOnce() {
    // Three copies killed: records 1, 2 and 5 are left (2 without its lock file).
    const QString strSettings = SettingsPath();
    for (int n : {1, 2, 5})
        QVERIFY(
            WriteRaw(record::RecordFilePath(strSettings, n), record::FormatRecord(WithLaps(n))));
    QVERIFY(WriteRaw(m_dir->filePath(u"run-record.lock"_s), "1\n"));
    QVERIFY(WriteRaw(m_dir->filePath(u"run-record-5.lock"_s), {}));
    record::cRecordFile first;
    QVERIFY(first.Claim(strSettings));
    QCOMPARE(first.Number(), 3); // never a number with a record left on it
    QCOMPARE(first.TakeLeftRecords(), (QList<int>{1, 2, 5}));
    QVERIFY(first.ReadNumber(5).rec == WithLaps(5));
    // A copy started while the first one asks offers none of them.
    record::cRecordFile second;
    QVERIFY(second.Claim(strSettings));
    QCOMPARE(second.Number(), 4);
    QCOMPARE(second.TakeLeftRecords(), QList<int>{});
    // The first copy goes on with record 2; the others are offered at the next start.
    QVERIFY(first.Adopt(2));
    QCOMPARE(first.Number(), 2);
    QCOMPARE(first.Path(), record::RecordFilePath(strSettings, 2));
    QVERIFY(first.Read().rec == WithLaps(2));
    QCOMPARE(second.TakeLeftRecords(), (QList<int>{1, 5}));
    // Record 1 answered No: its number is free, and lower than the second copy's.
    QVERIFY(second.RemoveNumber(1));
    QVERIFY(second.MoveTo(1));
    QCOMPARE(second.Number(), 1);
    second.ReleaseLeft();
    QVERIFY(!QFileInfo::exists(record::RecordFilePath(strSettings, 1)));
    record::cRecordFile third;
    QVERIFY(third.Claim(strSettings));
    QCOMPARE(third.Number(), 3);
    QCOMPARE(third.TakeLeftRecords(), QList<int>{5});
}

void tst_RecordFile::ReadOnlyFolderStillReads() {
    // A folder that takes no new file (read-only, or full): no lock to be had, but the
    // record a killed copy left is read all the same.
    const QString strSettings = SettingsPath();
    QVERIFY(WriteRaw(record::RecordFilePath(strSettings, 2), record::FormatRecord(WithLaps(4))));
    const QByteArray bytFolder = QFile::encodeName(m_dir->path());
    QVERIFY(AsPlainUser(m_dir->path(), [&] {
        if (chmod(bytFolder.constData(), 0555) != 0)
            return false;
        record::cRecordFile file;
        const bool bolClaimed = file.Claim(strSettings);
        const QList<int> lstLeft = file.TakeLeftRecords();
        const bool bolRead = file.ReadNumber(2).rec == WithLaps(4);
        return !bolClaimed && lstLeft == QList<int>{2} && bolRead && !file.Adopt(2) &&
               !file.Write(WithLaps(1));
    }));
    QCOMPARE(chmod(bytFolder.constData(), 0700), 0);
}

void tst_RecordFile::LeftTemporariesRemoved() {
    const QString strSettings = SettingsPath();
    const pid_t pid = LiveCopy(strSettings, 1);
    QVERIFY(pid > 0);
    const QStringList lstLeft{u"run-record-2.json.Ab3xY9"_s, u"run-record-4.json.q1w2e3"_s};
    // A live copy's write in progress, and names that are not a killed write's.
    const QStringList lstKept{u"run-record.json.Zz9Zz9"_s, u"run-record-2.json.bad"_s,
                              u"run-record-2.json.Ab3xY"_s, u"run-record-2.json.Ab3xY9.txt"_s,
                              u"data.ini"_s};
    for (const QString& strName : lstLeft + lstKept)
        QVERIFY(WriteRaw(m_dir->filePath(strName), "{"));
    QVERIFY(WriteRaw(record::RecordFilePath(strSettings, 4), record::FormatRecord(WithLaps(1))));
    record::cRecordFile file;
    QVERIFY(file.Claim(strSettings));
    QCOMPARE(file.Number(), 2);
    QCOMPARE(file.TakeLeftRecords(), QList<int>{4});
    for (const QString& strName : lstLeft)
        QVERIFY2(!QFileInfo::exists(m_dir->filePath(strName)), qPrintable(strName));
    for (const QString& strName : lstKept)
        QVERIFY2(QFileInfo::exists(m_dir->filePath(strName)), qPrintable(strName));
    EndCopy(pid);
}

QTEST_GUILESS_MAIN(tst_RecordFile)
#include "tst_RecordFile.moc"
