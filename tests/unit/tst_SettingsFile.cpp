// SPDX-License-Identifier: MIT
#include "SettingsFile.h"
#include "SettingsFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

bool WriteRaw(const QString& strPath, const QByteArray& bytContent) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(bytContent) == bytContent.size();
}

QByteArray ReadRaw(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct LogLine {
    QtMsgType type;
    QString strCategory;
    QString strText;
};

// Every message logged while it lives.
class LogCatcher {
public:
    LogCatcher() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&Catch);
    }
    ~LogCatcher() { qInstallMessageHandler(m_previous); }
    const QList<LogLine>& Lines() const { return s_lines; }

private:
    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& strText) {
        s_lines.append({type, QString::fromUtf8(context.category), strText});
    }
    static inline QList<LogLine> s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class tst_SettingsFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void PathInWritableProgramFolder();
    void PathWhenProgramFolderIsUnusable_data();
    void PathWhenProgramFolderIsUnusable();
    void PathInExistingProgramFolder_data();
    void PathInExistingProgramFolder();
    void PathWithoutUserConfigFolder();

    void WriteThenRead();
    void WriteCreatesMissingFolders();
    void WriteReplacesWithoutLeftovers();
    void WriteFailsWhenFolderIsAFile();
    void WriteFailsWhenTargetIsAFolder();
    void FailedWriteKeepsOldFileWhole();
    void FailedWriteIsLogged_data();
    void FailedWriteIsLogged();

    void ReadMissingOrNotAFile();
    void ReadEmptyFile();
    void ReadOfMegabytesIsCapped();

    void CloseWritesOnlyThisCopysChanges_data();
    void CloseWritesOnlyThisCopysChanges();
    void CloseWaitsForAnotherCopysClose();
    void CloseGoesOnPastAStuckLock();

private:
    QTemporaryDir* m_dirTemp = nullptr;
    QString m_strRoot;
    QString m_strUserConfig;
};

void tst_SettingsFile::init() {
    m_dirTemp = new QTemporaryDir();
    QVERIFY(m_dirTemp->isValid());
    m_strRoot = m_dirTemp->path();
    m_strUserConfig = m_strRoot + u"/config/zoraki-j"_s;
}

void tst_SettingsFile::cleanup() {
    // A folder left read-only by a test would stop the temporary folder's removal.
    QFile::setPermissions(m_strRoot + u"/prog"_s,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    delete m_dirTemp;
    m_dirTemp = nullptr;
}

void tst_SettingsFile::PathInWritableProgramFolder() {
    const QString strProgram = m_strRoot + u"/prog"_s;
    QVERIFY(QDir().mkpath(strProgram));
    QCOMPARE(settings::SettingsFilePath(strProgram, m_strUserConfig, false),
             strProgram + u"/data.ini"_s);
    QVERIFY(WriteRaw(strProgram + u"/data.ini"_s, "1,1,1,1\r\n"));
    QCOMPARE(settings::SettingsFilePath(strProgram, m_strUserConfig, false),
             strProgram + u"/data.ini"_s);
}

void tst_SettingsFile::PathWhenProgramFolderIsUnusable_data() {
    QTest::addColumn<QString>("strKind");
    QTest::newRow("folder does not exist") << u"missing"_s;
    QTest::newRow("folder is a regular file") << u"file"_s;
}

void tst_SettingsFile::PathWhenProgramFolderIsUnusable() {
    QFETCH(QString, strKind);
    const QString strProgram = m_strRoot + u"/prog"_s;
    if (strKind == u"file"_s)
        QVERIFY(WriteRaw(strProgram, "not a folder"));
    for (const bool bolInstalled : {false, true})
        QCOMPARE(settings::SettingsFilePath(strProgram, m_strUserConfig, bolInstalled),
                 m_strUserConfig + u"/data.ini"_s);
}

void tst_SettingsFile::PathInExistingProgramFolder_data() {
    QTest::addColumn<bool>("bolInstalled");
    QTest::addColumn<bool>("bolWritable");
    QTest::addColumn<QString>("strBeside"); // what lies at <program folder>/data.ini
    QTest::addColumn<bool>("bolExpectProgramFolder");
    // A build folder or a portable copy.
    QTest::newRow("writable, no data.ini") << false << true << u"none"_s << true;
    QTest::newRow("writable, holds a data.ini") << false << true << u"file"_s << true;
    QTest::newRow("read-only, holds a data.ini") << false << false << u"file"_s << true;
    QTest::newRow("read-only, no data.ini") << false << false << u"none"_s << false;
    // An installed copy (/usr/bin, which root can write).
    QTest::newRow("installed, writable, no data.ini") << true << true << u"none"_s << false;
    QTest::newRow("installed, writable, holds a data.ini") << true << true << u"file"_s << true;
    QTest::newRow("installed, writable, a folder named data.ini")
        << true << true << u"folder"_s << false;
    QTest::newRow("installed, read-only, holds a data.ini") << true << false << u"file"_s << true;
    QTest::newRow("installed, read-only, no data.ini") << true << false << u"none"_s << false;
}

void tst_SettingsFile::PathInExistingProgramFolder() {
    QFETCH(bool, bolInstalled);
    QFETCH(bool, bolWritable);
    QFETCH(QString, strBeside);
    QFETCH(bool, bolExpectProgramFolder);
    const QString strProgram = m_strRoot + u"/prog"_s;
    QVERIFY(QDir().mkpath(strProgram));
    if (strBeside == u"file"_s)
        QVERIFY(WriteRaw(strProgram + u"/data.ini"_s, "1,1,1,1\r\n"));
    else if (strBeside == u"folder"_s)
        QVERIFY(QDir().mkpath(strProgram + u"/data.ini"_s));
    if (!bolWritable) {
        QVERIFY(QFile::setPermissions(strProgram, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup));
        if (QFileInfo(strProgram).isWritable() && !bolInstalled && !bolExpectProgramFolder)
            QSKIP("permission bits do not stop this user (root): the folder stays writable");
    }
    const QString strExpected =
        bolExpectProgramFolder ? strProgram + u"/data.ini"_s : m_strUserConfig + u"/data.ini"_s;
    QCOMPARE(settings::SettingsFilePath(strProgram, m_strUserConfig, bolInstalled), strExpected);
}

void tst_SettingsFile::PathWithoutUserConfigFolder() {
    // No configuration folder known: stay with the program folder rather than the current
    // directory, so that the failure shows up when writing.
    const QString strProgram = m_strRoot + u"/missing"_s;
    for (const bool bolInstalled : {false, true})
        QCOMPARE(settings::SettingsFilePath(strProgram, QString(), bolInstalled),
                 strProgram + u"/data.ini"_s);
}

void tst_SettingsFile::WriteThenRead() {
    const QString strPath = m_strRoot + u"/data.ini"_s;
    const QByteArray bytRecord = settings::FormatSettingsRecord(1, 0, 2, 0);
    QVERIFY(settings::WriteSettingsFile(strPath, bytRecord));
    QCOMPARE(ReadRaw(strPath), QByteArray("1,0,2,0\r\n"));
    QCOMPARE(settings::ReadSettingsFile(strPath), std::optional(bytRecord));
}

void tst_SettingsFile::WriteCreatesMissingFolders() {
    const QString strPath = m_strUserConfig + u"/data.ini"_s;
    QVERIFY(!QFileInfo::exists(m_strUserConfig));
    QVERIFY(settings::WriteSettingsFile(strPath, "1,1,1,1\r\n"));
    QCOMPARE(ReadRaw(strPath), QByteArray("1,1,1,1\r\n"));
}

void tst_SettingsFile::WriteReplacesWithoutLeftovers() {
    const QString strPath = m_strRoot + u"/data.ini"_s;
    QVERIFY(WriteRaw(strPath, "0,0,0,0\r\nan old and much longer second line\r\n"));
    QVERIFY(settings::WriteSettingsFile(strPath, "1,1,1,1\r\n"));
    QCOMPARE(ReadRaw(strPath), QByteArray("1,1,1,1\r\n"));
    QCOMPARE(QDir(m_strRoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"data.ini"_s});
}

void tst_SettingsFile::WriteFailsWhenFolderIsAFile() {
    const QString strFile = m_strRoot + u"/prog"_s;
    QVERIFY(WriteRaw(strFile, "keep me"));
    QVERIFY(!settings::WriteSettingsFile(strFile + u"/data.ini"_s, "1,1,1,1\r\n"));
    QVERIFY(!settings::WriteSettingsFile(strFile + u"/sub/data.ini"_s, "1,1,1,1\r\n"));
    QCOMPARE(ReadRaw(strFile), QByteArray("keep me"));
}

void tst_SettingsFile::WriteFailsWhenTargetIsAFolder() {
    const QString strPath = m_strRoot + u"/data.ini"_s;
    QVERIFY(QDir().mkpath(strPath + u"/inside"_s));
    QVERIFY(!settings::WriteSettingsFile(strPath, "1,1,1,1\r\n"));
    QVERIFY(QFileInfo(strPath + u"/inside"_s).isDir());
}

void tst_SettingsFile::FailedWriteKeepsOldFileWhole() {
    // The longest name the file system allows: the file itself exists, but no temporary file
    // beside it can be named after it, so the write fails after the old file was found. A
    // write that truncated the target first would lose the old record here.
    const QString strPath = m_strRoot + u'/' + QString(255 - 4, u'd') + u".ini"_s;
    const QByteArray bytOld = "0,0,1,0\r\n";
    QVERIFY2(WriteRaw(strPath, bytOld), "the file system does not allow 255-character names");
    QVERIFY(!settings::WriteSettingsFile(strPath, "1,1,1,1\r\n"));
    QCOMPARE(ReadRaw(strPath), bytOld);
}

void tst_SettingsFile::FailedWriteIsLogged_data() {
    QTest::addColumn<QString>("strCase");
    QTest::newRow("folder is a file") << u"folder"_s;
    QTest::newRow("target is a folder") << u"target"_s;
    QTest::newRow("no room for the temporary name") << u"long"_s;
}

void tst_SettingsFile::FailedWriteIsLogged() {
    QFETCH(QString, strCase);
    QString strPath = m_strRoot + u"/data.ini"_s;
    if (strCase == u"folder"_s) {
        QVERIFY(WriteRaw(m_strRoot + u"/prog"_s, "keep me"));
        strPath = m_strRoot + u"/prog/data.ini"_s;
    } else if (strCase == u"target"_s) {
        QVERIFY(QDir().mkpath(strPath + u"/inside"_s));
    } else {
        strPath = m_strRoot + u'/' + QString(255 - 4, u'd') + u".ini"_s;
        QVERIFY(WriteRaw(strPath, "0,0,1,0\r\n"));
    }
    const LogCatcher log;
    QVERIFY(!settings::WriteSettingsFile(strPath, "1,1,1,1\r\n"));
    QCOMPARE(log.Lines().size(), 1);
    const LogLine& line = log.Lines().constFirst();
    QCOMPARE(line.type, QtWarningMsg);
    QCOMPARE(line.strCategory, u"zoraki-j.files"_s);
    const QString strLead = u"Cannot write "_s + strPath + u": "_s;
    QVERIFY2(line.strText.startsWith(strLead) && line.strText.size() > strLead.size(),
             qPrintable(line.strText));

    // A write that works says nothing.
    const LogCatcher quiet;
    QVERIFY(settings::WriteSettingsFile(m_strRoot + u"/ok/data.ini"_s, "1,1,1,1\r\n"));
    QVERIFY(quiet.Lines().isEmpty());
}

void tst_SettingsFile::ReadMissingOrNotAFile() {
    QCOMPARE(settings::ReadSettingsFile(m_strRoot + u"/data.ini"_s), std::nullopt);
    QVERIFY(QDir().mkpath(m_strRoot + u"/folder.ini"_s));
    QCOMPARE(settings::ReadSettingsFile(m_strRoot + u"/folder.ini"_s), std::nullopt);
    // A pipe would block the open until a writer came: start-up must not wait for one.
    const QString strFifo = m_strRoot + u"/fifo.ini"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(strFifo).constData(), 0600), 0);
    QCOMPARE(settings::ReadSettingsFile(strFifo), std::nullopt);
}

void tst_SettingsFile::ReadEmptyFile() {
    const QString strPath = m_strRoot + u"/data.ini"_s;
    QVERIFY(WriteRaw(strPath, QByteArray()));
    const std::optional<QByteArray> bytContent = settings::ReadSettingsFile(strPath);
    QVERIFY(bytContent.has_value());
    QVERIFY(bytContent->isEmpty());
}

void tst_SettingsFile::ReadOfMegabytesIsCapped() {
    const QString strPath = m_strRoot + u"/data.ini"_s;
    QByteArray bytContent = "2,0,1,0\r\n";
    bytContent += QByteArray(3 * 1024 * 1024, '\xA5');
    QVERIFY(WriteRaw(strPath, bytContent));
    const std::optional<QByteArray> bytRead = settings::ReadSettingsFile(strPath);
    QVERIFY(bytRead.has_value());
    QCOMPARE(bytRead->size(), settings::MAX_SETTINGS_BYTES);
    QVERIFY(*bytRead == bytContent.first(settings::MAX_SETTINGS_BYTES));
    const settings::SettingsRead read = settings::ParseSettings(*bytRead);
    QCOMPARE(read.values[0], std::optional(2));
    QCOMPARE(read.values[3], std::optional(0));
}

using Options = settings::OptionValues;
Q_DECLARE_METATYPE(Options)

void tst_SettingsFile::CloseWritesOnlyThisCopysChanges_data() {
    QTest::addColumn<QByteArray>("bytAtClose"); // "<none>": no file at close, "<dir>": a folder
    QTest::addColumn<Options>("atStart");
    QTest::addColumn<Options>("now");
    QTest::addColumn<QByteArray>("bytExpected"); // empty: the file is left as it is
    QTest::addColumn<bool>("bolSaved");
    const Options all{1, 1, 1, 1};
    QTest::newRow("nothing changed") << QByteArray("1,0,1,1\r\n") << Options{1, 0, 1, 1}
                                     << Options{1, 0, 1, 1} << QByteArray() << true;
    // Another copy wrote its change since; this copy did not change that option.
    QTest::newRow("nothing changed, another copy wrote")
        << QByteArray("1,1,0,1\r\n") << all << all << QByteArray() << true;
    QTest::newRow("one option over another copy's")
        << QByteArray("1,1,0,1\r\n") << all << Options{1, 1, 1, 0} << QByteArray("1,1,0,0\r\n")
        << true;
    // Both changed the tick timer option: this later close wins for it, and the other copy's
    // show-lap change stays.
    QTest::newRow("same option, the later close wins")
        << QByteArray("1,0,0,1\r\n") << Options{1, 1, 2, 1} << Options{1, 1, 1, 1}
        << QByteArray("1,0,1,1\r\n") << true;
    // One copy turned show split off, this one show lap: never both off.
    QTest::newRow("show options never both off")
        << QByteArray("0,1,1,1\r\n") << all << Options{1, 0, 1, 1} << QByteArray("1,0,1,1\r\n")
        << true;
    // The rules turned a stored 0,0 into 1,0 at start: that is written back.
    QTest::newRow("start-up's rules change the file")
        << QByteArray("0,0,1,1\r\n") << Options{0, 0, 1, 1} << Options{1, 0, 1, 1}
        << QByteArray("1,0,1,1\r\n") << true;
    QTest::newRow("same values on four lines")
        << QByteArray("1\r\n0\r\n1\r\n0\r\n") << Options{1, 0, 1, 0} << Options{1, 0, 1, 0}
        << QByteArray("1,0,1,0\r\n") << true;
    QTest::newRow("missing at close")
        << QByteArray("<none>") << all << all << QByteArray("1,1,1,1\r\n") << true;
    QTest::newRow("empty at close")
        << QByteArray("") << all << Options{1, 1, 0, 1} << QByteArray("1,1,0,1\r\n") << true;
    QTest::newRow("damaged at close") << QByteArray("1,0,x,0\r\n") << all << Options{1, 1, 1, 0}
                                      << QByteArray("1,1,1,0\r\n") << true;
    QTest::newRow("a folder at close")
        << QByteArray("<dir>") << all << Options{1, 1, 1, 0} << QByteArray() << false;
}

void tst_SettingsFile::CloseWritesOnlyThisCopysChanges() {
    QFETCH(QByteArray, bytAtClose);
    QFETCH(Options, atStart);
    QFETCH(Options, now);
    QFETCH(QByteArray, bytExpected);
    QFETCH(bool, bolSaved);
    const QString strPath = m_strRoot + u"/data.ini"_s;
    if (bytAtClose == "<dir>")
        QVERIFY(QDir().mkpath(strPath));
    else if (bytAtClose != "<none>")
        QVERIFY(WriteRaw(strPath, bytAtClose));
    struct stat before {};
    const bool bolBefore = ::stat(QFile::encodeName(strPath).constData(), &before) == 0;

    QCOMPARE(settings::SaveChangedSettings(strPath, atStart, now), bolSaved);

    if (!bytExpected.isEmpty()) {
        QCOMPARE(ReadRaw(strPath), bytExpected);
        return;
    }
    // Left as it is: not even written again with the same bytes (an atomic write is a new
    // file under the old name).
    struct stat after {};
    QVERIFY(bolBefore);
    QCOMPARE(::stat(QFile::encodeName(strPath).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (bytAtClose != "<dir>")
        QCOMPARE(ReadRaw(strPath), bytAtClose);
    QCOMPARE(QDir(m_strRoot).entryList(QDir::Files | QDir::Hidden).size(),
             bytAtClose == "<dir>" ? 0 : 1);
}

namespace {

int LockFolder(const QString& strFolder) {
    const int intFd = ::open(QFile::encodeName(strFolder).constData(), O_RDONLY | O_DIRECTORY);
    if (intFd >= 0 && ::flock(intFd, LOCK_EX) != 0) {
        ::close(intFd);
        return -1;
    }
    return intFd;
}

} // namespace

void tst_SettingsFile::CloseWaitsForAnotherCopysClose() {
    // Another copy is in the middle of its close: it has read the file and is about to write
    // its change. This close must read the file after that write, not before it.
    const QString strPath = m_strRoot + u"/data.ini"_s;
    QVERIFY(WriteRaw(strPath, "1,1,1,1\r\n"));
    std::promise<void> locked;
    std::thread other([&] {
        const int intFd = LockFolder(m_strRoot);
        locked.set_value();
        if (intFd < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        settings::WriteSettingsFile(strPath, "1,0,1,1\r\n");
        ::close(intFd);
    });
    locked.get_future().wait();
    const bool bolSaved = settings::SaveChangedSettings(strPath, {1, 1, 1, 1}, {1, 1, 1, 0});
    other.join();
    QVERIFY(bolSaved);
    QCOMPARE(ReadRaw(strPath), QByteArray("1,0,1,0\r\n"));
}

void tst_SettingsFile::CloseGoesOnPastAStuckLock() {
    // A copy stopped (SIGSTOP) inside its close holds the lock for good.
    const QString strPath = m_strRoot + u"/data.ini"_s;
    QVERIFY(WriteRaw(strPath, "1,1,1,1\r\n"));
    const int intFd = LockFolder(m_strRoot);
    QVERIFY(intFd >= 0);
    const bool bolSaved = settings::SaveChangedSettings(strPath, {1, 1, 1, 1}, {0, 1, 1, 1});
    ::close(intFd);
    QVERIFY(bolSaved);
    QCOMPARE(ReadRaw(strPath), QByteArray("0,1,1,1\r\n"));
}

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_SettingsFile.moc"
