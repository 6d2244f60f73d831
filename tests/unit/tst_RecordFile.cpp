// SPDX-License-Identifier: MIT
#include "AtomicFile.h"
#include "RecordFile.h"
#include "RunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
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

    // Once the first copy has ended, its record is free again.
    first.Release();
    QVERIFY(last.Claim(SettingsPath()));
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
    QCOMPARE(again.Number(), 1);
    QVERIFY(again.Read().rec == WithLaps(7));
}

QTEST_GUILESS_MAIN(tst_RecordFile)
#include "tst_RecordFile.moc"
