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

record::RunRecord withLaps(int lapCount) {
    record::RunRecord rec;
    rec.lapCount = lapCount;
    for (int n = 1; n <= lapCount; ++n) {
        const QString entry = u"%1 | Split 00:00'0%1\"000"_s.arg(n % 10);
        rec.entries.append({n, entry});
        rec.lapSlots[size_t(n)] = {entry, u"00:00'01\"000"_s, u"00:00'0%1\"000"_s.arg(n % 10),
                                   std::nullopt};
    }
    rec.selected = lapCount - 1;
    rec.scrollMax = lapCount > 0 ? lapCount - 1 : 1;
    rec.scrollValue = lapCount > 0 ? lapCount - 1 : 0;
    return rec;
}

bool writeRaw(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

constexpr uid_t NOBODY = 65534;

// Runs check in a child process as a user other than root (root opens any file and writes
// into any folder, which hides what these checks are about), with the folder handed to that
// user. True when every check in the child held.
bool asPlainUser(const QString& folder, const std::function<bool()>& check) {
    const bool root = geteuid() == 0;
    if (root && chown(QFile::encodeName(folder).constData(), NOBODY, NOBODY) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (root && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process that holds record number's lock (and keeps running) until it is killed.
pid_t liveCopy(const QString& settingsText, int number) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<std::unique_ptr<record::RecordFile>> files;
        do
            files.push_back(std::make_unique<record::RecordFile>());
        while (files.back()->claim(settingsText) && files.back()->number() < number);
        const char readyChar = files.back()->number() == number ? 'y' : 'n';
        if (::write(fds[1], &readyChar, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    ::close(fds[1]);
    char readyChar = 0;
    const bool ready = pid > 0 && ::read(fds[0], &readyChar, 1) == 1 && readyChar == 'y';
    ::close(fds[0]);
    if (!ready && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void endCopy(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

class tst_RecordFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void namedBesideSettings();
    void writeReadRemove();
    void badFiles_data();
    void badFiles();
    void secondCopyTakesTheNextRecord();
    void lockOfADeadCopyIsTakenOver();
    void killedWriterLeavesOldOrNew();
    void writeLaterKeepsTheNewest();
    void writeLaterCompletesOnTheWriter();
    void brokenLockOfADeadCopy_data();
    void brokenLockOfADeadCopy();
    void liveCopyKeepsItsRecord();
    void everyLeftRecordIsOfferedOnce();
    void readOnlyFolderStillReads();
    void leftTemporariesRemoved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(u"data.ini"_s); }
};

void tst_RecordFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_RecordFile::namedBesideSettings() {
    const QString settingsText = u"/home/u/.config/zoraki-j/data.ini"_s;
    QCOMPARE(record::recordFilePath(settingsText, 1),
             u"/home/u/.config/zoraki-j/run-record.json"_s);
    QCOMPARE(record::recordFilePath(settingsText, 3),
             u"/home/u/.config/zoraki-j/run-record-3.json"_s);
}

void tst_RecordFile::writeReadRemove() {
    // The settings folder does not exist yet (a first start of an installed copy).
    const QString settingsText = m_dir->filePath(u"config/zoraki-j/data.ini"_s);
    record::RecordFile file;
    QVERIFY(file.claim(settingsText));
    QCOMPARE(file.read().outcome, ReadOutcome::None);
    QVERIFY(file.write(withLaps(3)));
    const record::RecordRead read = file.read();
    QCOMPARE(read.outcome, ReadOutcome::Good);
    QVERIFY(read.rec == withLaps(3));
    QVERIFY(file.remove());
    QVERIFY(!QFileInfo::exists(file.path()));
    QCOMPARE(file.read().outcome, ReadOutcome::None);
    QVERIFY(!QFileInfo::exists(settingsText)); // never data.ini itself
}

void tst_RecordFile::badFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated") << u"truncated"_s;
    QTest::newRow("foreign") << u"foreign"_s;
    QTest::newRow("newer version") << u"newer"_s;
    QTest::newRow("1 MB of junk") << u"junk"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("fifo") << u"fifo"_s;
    QTest::newRow("dangling link") << u"link"_s;
    QTest::newRow("unreadable") << u"unreadable"_s;
}

void tst_RecordFile::badFiles() {
    QFETCH(QString, kind);
    record::RecordFile file;
    QVERIFY(file.claim(settingsPath()));
    const QString path = file.path();
    const QByteArray pathBytes = QFile::encodeName(path);
    const QByteArray good = record::formatRecord(withLaps(2));
    if (kind == u"truncated"_s) {
        QVERIFY(writeRaw(path, good.left(good.size() / 2)));
    } else if (kind == u"foreign"_s) {
        QVERIFY(writeRaw(path, QByteArray(good).replace("zoraki-j run record", "other")));
    } else if (kind == u"newer"_s) {
        const QByteArray version = "\"version\":" + QByteArray::number(record::RECORD_VERSION);
        const QByteArray newer = "\"version\":" + QByteArray::number(record::RECORD_VERSION + 1);
        QVERIFY(good.contains(version));
        QVERIFY(writeRaw(path, QByteArray(good).replace(version, newer)));
    } else if (kind == u"junk"_s) {
        QVERIFY(writeRaw(path, QByteArray(1024 * 1024, '\x7b')));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path + u"/inside"_s));
    } else if (kind == u"fifo"_s) {
        QCOMPARE(mkfifo(pathBytes.constData(), 0600), 0);
    } else if (kind == u"link"_s) {
        QCOMPARE(symlink("/nonexistent/zoraki-j-record", pathBytes.constData()), 0);
    } else if (kind == u"unreadable"_s) {
        if (geteuid() == 0)
            QSKIP("root reads any file");
        QVERIFY(writeRaw(path, good));
        QCOMPARE(chmod(pathBytes.constData(), 0), 0);
    }
    QCOMPARE(file.read().outcome, ReadOutcome::Bad);
    QVERIFY(file.moveAside());
    QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
    const QFileInfo aside(path + u".bad"_s);
    QVERIFY(aside.exists() || aside.isSymLink());
    if (kind == u"folder"_s)
        QVERIFY(QFileInfo::exists(path + u".bad/inside"_s));
    // The next bad record goes beside the first one, which stays.
    QVERIFY(writeRaw(path, "junk"));
    QCOMPARE(file.read().outcome, ReadOutcome::Bad);
    QVERIFY(file.moveAside());
    QVERIFY(QFileInfo::exists(path + u".bad.2"_s));
    QCOMPARE(file.read().outcome, ReadOutcome::None);
    QVERIFY(file.write(withLaps(1)));
    QCOMPARE(file.read().outcome, ReadOutcome::Good);
}

void tst_RecordFile::secondCopyTakesTheNextRecord() {
    record::RecordFile first;
    record::RecordFile second;
    QVERIFY(first.claim(settingsPath()));
    QVERIFY(first.write(withLaps(1)));
    // The lock is held by a live process: QLockFile also refuses a second lock from the
    // same process.
    QVERIFY(second.claim(settingsPath()));
    QCOMPARE(first.number(), 1);
    QCOMPARE(second.number(), 2);
    QVERIFY(second.write(withLaps(2)));
    QVERIFY(first.read().rec == withLaps(1));
    QVERIFY(second.read().rec == withLaps(2));
    QCOMPARE(second.path(), record::recordFilePath(settingsPath(), 2));

    // Every record taken: the next copy keeps none.
    std::vector<std::unique_ptr<record::RecordFile>> more;
    for (int n = 3; n <= record::MAX_RECORD_FILES; ++n) {
        more.push_back(std::make_unique<record::RecordFile>());
        QVERIFY(more.back()->claim(settingsPath()));
    }
    record::RecordFile last;
    QVERIFY(!last.claim(settingsPath()));
    QVERIFY(!last.write(withLaps(1)));

    // Once the first copy has ended, its record is left to offer, and its number is free.
    first.release();
    QVERIFY(!last.claim(settingsPath()));
    QCOMPARE(last.takeLeftRecords(), QList<int>{1});
    QVERIFY(last.adopt(1));
    QCOMPARE(last.number(), 1);
    QVERIFY(last.read().rec == withLaps(1));
}

void tst_RecordFile::lockOfADeadCopyIsTakenOver() {
    // A child takes the lock and dies without releasing it, as a killed program does.
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        record::RecordFile file;
        _exit(file.claim(settingsPath()) && file.write(withLaps(4)) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFileInfo::exists(m_dir->filePath(u"run-record.lock"_s)));
    record::RecordFile file;
    QVERIFY(file.claim(settingsPath()));
    QCOMPARE(file.number(), 2); // 1 holds a record to offer
    QCOMPARE(file.takeLeftRecords(), QList<int>{1});
    QVERIFY(file.adopt(1));
    QCOMPARE(file.number(), 1);
    QVERIFY(file.read().rec == withLaps(4));
}

void tst_RecordFile::killedWriterLeavesOldOrNew() {
    // A writer that replaces the record over and over, killed at many points of a write:
    // what is left is always a whole record, the old one or the new one.
    record::RecordFile file;
    QVERIFY(file.claim(settingsPath()));
    const record::RunRecord oldRecord = withLaps(255);
    const record::RunRecord newRecord = withLaps(254);
    QVERIFY(file.write(oldRecord));
    const QByteArray old = record::formatRecord(oldRecord);
    const QByteArray newBytes = record::formatRecord(newRecord);
    int kills = 0;
    for (int i = 0; i < 300; ++i) {
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            for (;;) {
                platform::writeFileAtomically(file.path(), newBytes);
                platform::writeFileAtomically(file.path(), old);
            }
        }
        // Spread the kills over the first writes, one write being a few hundred µs.
        usleep(useconds_t(i * 7 % 1500));
        kill(pid, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        kills += WIFSIGNALED(status) ? 1 : 0;
        const record::RecordRead read = file.read();
        QCOMPARE(read.outcome, ReadOutcome::Good);
        QVERIFY(read.rec == oldRecord || read.rec == newRecord);
    }
    QCOMPARE(kills, 300);
}

void tst_RecordFile::writeLaterKeepsTheNewest() {
    QList<bool> outcomes;
    QObject context;
    {
        record::RecordFile file;
        QVERIFY(file.claim(settingsPath()));
        file.setReport(&context, [&](bool written, const QString&) { outcomes << written; });
        for (int n = 1; n <= 50; ++n)
            file.writeLater(withLaps(n));
        file.flush();
        QVERIFY(file.read().rec == withLaps(50));
        QCoreApplication::processEvents();
        QVERIFY(!outcomes.isEmpty() && outcomes.size() <= 50);
        QVERIFY(!outcomes.contains(false));
        // Remove drops what still waits: nothing comes back after it.
        file.writeLater(withLaps(3));
        QVERIFY(file.remove());
        file.flush();
        QCOMPARE(file.read().outcome, ReadOutcome::None);
        // Gone without Remove, as a killed window: what was handed over is written.
        file.writeLater(withLaps(7));
    }
    record::RecordFile again;
    QVERIFY(again.claim(settingsPath()));
    QCOMPARE(again.takeLeftRecords(), QList<int>{1});
    QVERIFY(again.readNumber(1).rec == withLaps(7));
}

// What the window leaves to the writer thread is in the file, and only with its own record:
// a newer record replaces a waiting one with its completion, and Remove drops both.
void tst_RecordFile::writeLaterCompletesOnTheWriter() {
    const auto unkeptRun = [](int lapCount) {
        record::UnkeptRunRecord run{1766246400000, 32400, 1766246460000, 60000, {}};
        for (int n = 1; n <= lapCount; ++n)
            run.laps.append({n, n * 1000, 1000, 1766246400000 + n * 1000});
        return run;
    };
    const auto adding = [&](int lapCount) {
        return [=](record::RunRecord& rec) { rec.unkept.append(unkeptRun(lapCount)); };
    };
    record::RecordFile file;
    QVERIFY(file.claim(settingsPath()));
    std::thread::id idCompleted;
    file.writeLater(withLaps(2), [&](record::RunRecord& rec) {
        idCompleted = std::this_thread::get_id();
        rec.unkept.append(unkeptRun(255));
    });
    file.flush();
    record::RunRecord expected = withLaps(2);
    expected.unkept = {unkeptRun(255)};
    QVERIFY(file.read().rec == expected);
    QVERIFY(idCompleted != std::thread::id() && idCompleted != std::this_thread::get_id());

    for (int n = 1; n <= 30; ++n)
        file.writeLater(withLaps(n), adding(n));
    file.writeLater(withLaps(4)); // no completion: no run of an earlier record
    file.flush();
    QVERIFY(file.read().rec == withLaps(4));

    file.writeLater(withLaps(5), adding(5));
    QVERIFY(file.remove());
    file.flush();
    QCOMPARE(file.read().outcome, ReadOutcome::None);
}

void tst_RecordFile::brokenLockOfADeadCopy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("0 bytes (power cut)") << u"empty"_s << false;
    QTest::newRow("random bytes") << u"garbage"_s << false;
    QTest::newRow("folder") << u"folder"_s << true;
    QTest::newRow("mode 000") << u"mode000"_s << true;
    QTest::newRow("dangling link") << u"link"_s << true;
    QTest::newRow("fifo") << u"fifo"_s << true;
}

void tst_RecordFile::brokenLockOfADeadCopy() {
    QFETCH(QString, kind);
    QFETCH(bool, setAside);
    // The record a killed copy left, and its lock in a state no live copy leaves it in.
    const QString settingsText = settingsPath();
    QVERIFY(writeRaw(record::recordFilePath(settingsText, 1), record::formatRecord(withLaps(3))));
    const QString lock = m_dir->filePath(u"run-record.lock"_s);
    const QByteArray lockBytes = QFile::encodeName(lock);
    if (kind == u"empty"_s) {
        QVERIFY(writeRaw(lock, {}));
    } else if (kind == u"garbage"_s) {
        QVERIFY(writeRaw(lock, QByteArray("\xff\x00\x13garbage\n\n\x80", 13)));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(lock));
    } else if (kind == u"mode000"_s) {
        QVERIFY(writeRaw(lock, "12345\nzoraki-j\nhost\n"));
        QCOMPARE(chmod(lockBytes.constData(), 0), 0);
    } else if (kind == u"link"_s) {
        QCOMPARE(symlink("/nonexistent/zoraki-j-lock", lockBytes.constData()), 0);
    } else if (kind == u"fifo"_s) {
        QCOMPARE(mkfifo(lockBytes.constData(), 0600), 0);
    }
    QVERIFY(asPlainUser(m_dir->path(), [&] {
        record::RecordFile file;
        return file.claim(settingsText) && file.number() == 2 &&
               file.takeLeftRecords() == QList<int>{1} && file.readNumber(1).rec == withLaps(3) &&
               file.adopt(1) && file.read().rec == withLaps(3);
    }));
    const QFileInfo aside(lock + u".bad"_s);
    QCOMPARE(aside.exists() || aside.isSymLink(), setAside);
}

void tst_RecordFile::liveCopyKeepsItsRecord() {
    const QString settingsText = settingsPath();
    const pid_t pid = liveCopy(settingsText, 1);
    QVERIFY(pid > 0);
    QVERIFY(writeRaw(record::recordFilePath(settingsText, 1), record::formatRecord(withLaps(2))));
    // Whatever its file says, a lock a running process holds is not taken or offered.
    QVERIFY(writeRaw(m_dir->filePath(u"run-record.lock"_s), "garbage"));
    record::RecordFile file;
    QVERIFY(file.claim(settingsText));
    QCOMPARE(file.number(), 2);
    QCOMPARE(file.takeLeftRecords(), QList<int>{});
    endCopy(pid);
    QCOMPARE(file.takeLeftRecords(), QList<int>{1});
    QVERIFY(file.readNumber(1).rec == withLaps(2));
}

void tst_RecordFile::everyLeftRecordIsOfferedOnce() {
    // Three copies killed: records 1, 2 and 5 are left (2 without its lock file).
    const QString settingsText = settingsPath();
    for (int n : {1, 2, 5})
        QVERIFY(
            writeRaw(record::recordFilePath(settingsText, n), record::formatRecord(withLaps(n))));
    QVERIFY(writeRaw(m_dir->filePath(u"run-record.lock"_s), "1\n"));
    QVERIFY(writeRaw(m_dir->filePath(u"run-record-5.lock"_s), {}));
    record::RecordFile first;
    QVERIFY(first.claim(settingsText));
    QCOMPARE(first.number(), 3); // never a number with a record left on it
    QCOMPARE(first.takeLeftRecords(), (QList<int>{1, 2, 5}));
    QVERIFY(first.readNumber(5).rec == withLaps(5));
    // A copy started while the first one asks offers none of them.
    record::RecordFile second;
    QVERIFY(second.claim(settingsText));
    QCOMPARE(second.number(), 4);
    QCOMPARE(second.takeLeftRecords(), QList<int>{});
    // The first copy goes on with record 2; the others are offered at the next start.
    QVERIFY(first.adopt(2));
    QCOMPARE(first.number(), 2);
    QCOMPARE(first.path(), record::recordFilePath(settingsText, 2));
    QVERIFY(first.read().rec == withLaps(2));
    QCOMPARE(second.takeLeftRecords(), (QList<int>{1, 5}));
    // Record 1 answered No: its number is free, and lower than the second copy's.
    QVERIFY(second.removeNumber(1));
    QVERIFY(second.moveTo(1));
    QCOMPARE(second.number(), 1);
    second.releaseLeft();
    QVERIFY(!QFileInfo::exists(record::recordFilePath(settingsText, 1)));
    record::RecordFile third;
    QVERIFY(third.claim(settingsText));
    QCOMPARE(third.number(), 3);
    QCOMPARE(third.takeLeftRecords(), QList<int>{5});
}

void tst_RecordFile::readOnlyFolderStillReads() {
    // A folder that takes no new file (read-only, or full): no lock to be had, but the
    // record a killed copy left is read all the same.
    const QString settingsText = settingsPath();
    QVERIFY(writeRaw(record::recordFilePath(settingsText, 2), record::formatRecord(withLaps(4))));
    const QByteArray folderBytes = QFile::encodeName(m_dir->path());
    QVERIFY(asPlainUser(m_dir->path(), [&] {
        if (chmod(folderBytes.constData(), 0555) != 0)
            return false;
        record::RecordFile file;
        const bool claimed = file.claim(settingsText);
        const QList<int> left = file.takeLeftRecords();
        const bool read = file.readNumber(2).rec == withLaps(4);
        return !claimed && left == QList<int>{2} && read && !file.adopt(2) &&
               !file.write(withLaps(1));
    }));
    QCOMPARE(chmod(folderBytes.constData(), 0700), 0);
}

void tst_RecordFile::leftTemporariesRemoved() {
    const QString settingsText = settingsPath();
    const pid_t pid = liveCopy(settingsText, 1);
    QVERIFY(pid > 0);
    const QStringList left{u"run-record-2.json.Ab3xY9"_s, u"run-record-4.json.q1w2e3"_s};
    // A live copy's write in progress, and names that are not a killed write's.
    const QStringList kept{u"run-record.json.Zz9Zz9"_s, u"run-record-2.json.bad"_s,
                           u"run-record-2.json.Ab3xY"_s, u"run-record-2.json.Ab3xY9.txt"_s,
                           u"data.ini"_s};
    for (const QString& name : left + kept)
        QVERIFY(writeRaw(m_dir->filePath(name), "{"));
    QVERIFY(writeRaw(record::recordFilePath(settingsText, 4), record::formatRecord(withLaps(1))));
    record::RecordFile file;
    QVERIFY(file.claim(settingsText));
    QCOMPARE(file.number(), 2);
    QCOMPARE(file.takeLeftRecords(), QList<int>{4});
    for (const QString& name : left)
        QVERIFY2(!QFileInfo::exists(m_dir->filePath(name)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(m_dir->filePath(name)), qPrintable(name));
    endCopy(pid);
}

QTEST_GUILESS_MAIN(tst_RecordFile)
#include "tst_RecordFile.moc"
