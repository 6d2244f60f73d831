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

// Checks where the settings file is placed, how it is read and replaced, and how a closing program
// copy merges its changes with what another copy has written. init() gives every test and data row
// a fresh temporary folder and cleanup() removes it. The raw helpers prepare and inspect files
// with plain QFile calls, so a fault in the code under test cannot hide itself. LogCatcher records
// messages for the test of failed writes. The last tests hold a lock on the folder to play a
// second copy that is closing at the same time.
bool writeRaw(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readRaw(const QString& path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, so a comparison with
    // the expected bytes fails visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct LogLine {
    QtMsgType type;
    QString category;
    QString text;
};

// Every message logged while it lives.
class LogCatcher {
public:
    // The list is static and shared, so a new catcher also empties what an earlier one has
    // gathered. A test must finish with the first catcher's lines before it makes a second.
    LogCatcher() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&capture);
    }
    // Catchers may nest, since they are destroyed in reverse order: the inner one puts capture
    // back, and the outer one then restores the handler from before both.
    ~LogCatcher() { qInstallMessageHandler(m_previous); }
    const QList<LogLine>& lines() const { return s_lines; }

private:
    // Static because qInstallMessageHandler takes a plain function pointer, which has no object to
    // go with it; that is also why the lines are kept in a static member. The category is copied
    // into a QString because the context is only valid during the call.
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        s_lines.append({type, QString::fromUtf8(context.category), text});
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

    void pathInWritableProgramFolder();
    void pathWhenProgramFolderIsUnusable_data();
    void pathWhenProgramFolderIsUnusable();
    void pathInExistingProgramFolder_data();
    void pathInExistingProgramFolder();
    void pathWithoutUserConfigFolder();

    void writeThenRead();
    void writeCreatesMissingFolders();
    void writeReplacesWithoutLeftovers();
    void writeFailsWhenFolderIsAFile();
    void writeFailsWhenTargetIsAFolder();
    void failedWriteKeepsOldFileWhole();
    void failedWriteIsLogged_data();
    void failedWriteIsLogged();

    void readMissingOrNotAFile();
    void readEmptyFile();
    void readOfMegabytesIsCapped();

    void closeWritesOnlyThisCopysChanges_data();
    void closeWritesOnlyThisCopysChanges();
    void closeWaitsForAnotherCopysClose();
    void closeGoesOnPastAStuckLock();

private:
    // Made in init() and deleted in cleanup(), so that the folder's life matches one test run and
    // not that of the test object, which serves all of them.
    QTemporaryDir* m_dirTemp = nullptr;
    QString m_root;
    QString m_userConfig;
};

void tst_SettingsFile::init() {
    m_dirTemp = new QTemporaryDir();
    QVERIFY(m_dirTemp->isValid());
    m_root = m_dirTemp->path();
    // Only the path is set; neither config nor the folder in it is created. Tests that expect
    // missing folders rely on this.
    m_userConfig = m_root + u"/config/zoraki-j"_s;
}

void tst_SettingsFile::cleanup() {
    // A folder left read-only by a test would stop the temporary folder's removal.
    QFile::setPermissions(m_root + u"/prog"_s,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    delete m_dirTemp;
    m_dirTemp = nullptr;
}

void tst_SettingsFile::pathInWritableProgramFolder() {
    const QString program = m_root + u"/prog"_s;
    QVERIFY(QDir().mkpath(program));
    // Asked once without and once with a data.ini in place: the answer must not change once the
    // file has been written.
    QCOMPARE(settings::settingsFilePath(program, m_userConfig, false), program + u"/data.ini"_s);
    QVERIFY(writeRaw(program + u"/data.ini"_s, "1,1,1,1\r\n"));
    QCOMPARE(settings::settingsFilePath(program, m_userConfig, false), program + u"/data.ini"_s);
}

void tst_SettingsFile::pathWhenProgramFolderIsUnusable_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder does not exist") << u"missing"_s;
    QTest::newRow("folder is a regular file") << u"file"_s;
}

void tst_SettingsFile::pathWhenProgramFolderIsUnusable() {
    QFETCH(QString, kind);
    const QString program = m_root + u"/prog"_s;
    if (kind == u"file"_s)
        QVERIFY(writeRaw(program, "not a folder"));
    // With no usable program folder the installed flag must make no difference.
    for (const bool installed : {false, true})
        QCOMPARE(settings::settingsFilePath(program, m_userConfig, installed),
                 m_userConfig + u"/data.ini"_s);
}

void tst_SettingsFile::pathInExistingProgramFolder_data() {
    // In these rows a regular file named data.ini in the program folder always settles the matter
    // in that folder's favour, even if it is read-only. Without one, the program folder is chosen
    // only for a copy that is not installed and whose folder is writable.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("beside"); // what lies at <program folder>/data.ini
    QTest::addColumn<bool>("expectProgramFolder");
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

void tst_SettingsFile::pathInExistingProgramFolder() {
    QFETCH(bool, installed);
    QFETCH(bool, writable);
    QFETCH(QString, beside);
    QFETCH(bool, expectProgramFolder);
    const QString program = m_root + u"/prog"_s;
    QVERIFY(QDir().mkpath(program));
    if (beside == u"file"_s)
        QVERIFY(writeRaw(program + u"/data.ini"_s, "1,1,1,1\r\n"));
    else if (beside == u"folder"_s)
        QVERIFY(QDir().mkpath(program + u"/data.ini"_s));
    if (!writable) {
        // Must come after data.ini has been made, since no file can be created in the folder
        // afterwards. Read and execute remain, so the folder can still be entered and listed.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup));
        // Root ignores permission bits. Only the row for a read-only folder of a copy that is not
        // installed, without a data.ini, depends on them; the other read-only rows expect the same
        // path either way and still run.
        if (QFileInfo(program).isWritable() && !installed && !expectProgramFolder)
            QSKIP("permission bits do not stop this user (root): the folder stays writable");
    }
    const QString expected =
        expectProgramFolder ? program + u"/data.ini"_s : m_userConfig + u"/data.ini"_s;
    QCOMPARE(settings::settingsFilePath(program, m_userConfig, installed), expected);
}

void tst_SettingsFile::pathWithoutUserConfigFolder() {
    // No configuration folder known: stay with the program folder rather than the current
    // directory, so that the failure shows up when writing.
    const QString program = m_root + u"/missing"_s;
    for (const bool installed : {false, true})
        QCOMPARE(settings::settingsFilePath(program, QString(), installed),
                 program + u"/data.ini"_s);
}

void tst_SettingsFile::writeThenRead() {
    const QString path = m_root + u"/data.ini"_s;
    const QByteArray recordBytes = settings::formatSettingsRecord(1, 0, 2, 0);
    QVERIFY(settings::writeSettingsFile(path, recordBytes));
    // Looks at the bytes on disk without readSettingsFile, so that a writer and a reader sharing
    // the same mistake cannot pass together.
    QCOMPARE(readRaw(path), QByteArray("1,0,2,0\r\n"));
    QCOMPARE(settings::readSettingsFile(path), std::optional(recordBytes));
}

void tst_SettingsFile::writeCreatesMissingFolders() {
    const QString path = m_userConfig + u"/data.ini"_s;
    // Guards the precondition: if the folder were already there, the test would say nothing about
    // creating it. Two levels are missing, config and the folder inside it.
    QVERIFY(!QFileInfo::exists(m_userConfig));
    QVERIFY(settings::writeSettingsFile(path, "1,1,1,1\r\n"));
    QCOMPARE(readRaw(path), QByteArray("1,1,1,1\r\n"));
}

void tst_SettingsFile::writeReplacesWithoutLeftovers() {
    const QString path = m_root + u"/data.ini"_s;
    // The old content is longer than the new on purpose: overwriting in place without truncating
    // would leave a tail, which the byte comparison would show.
    QVERIFY(writeRaw(path, "0,0,0,0\r\nan old and much longer second line\r\n"));
    QVERIFY(settings::writeSettingsFile(path, "1,1,1,1\r\n"));
    QCOMPARE(readRaw(path), QByteArray("1,1,1,1\r\n"));
    // Hidden entries are listed as well, because a temporary file may have a name starting with a
    // dot and would otherwise go unnoticed.
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"data.ini"_s});
}

void tst_SettingsFile::writeFailsWhenFolderIsAFile() {
    const QString fileText = m_root + u"/prog"_s;
    QVERIFY(writeRaw(fileText, "keep me"));
    QVERIFY(!settings::writeSettingsFile(fileText + u"/data.ini"_s, "1,1,1,1\r\n"));
    // Here a folder would have to be created beneath a regular file, so the failure comes while
    // making folders and not while opening the file.
    QVERIFY(!settings::writeSettingsFile(fileText + u"/sub/data.ini"_s, "1,1,1,1\r\n"));
    QCOMPARE(readRaw(fileText), QByteArray("keep me"));
}

void tst_SettingsFile::writeFailsWhenTargetIsAFolder() {
    const QString path = m_root + u"/data.ini"_s;
    QVERIFY(QDir().mkpath(path + u"/inside"_s));
    QVERIFY(!settings::writeSettingsFile(path, "1,1,1,1\r\n"));
    // The write must not clear the way by removing the folder, so what it holds has to survive.
    QVERIFY(QFileInfo(path + u"/inside"_s).isDir());
}

void tst_SettingsFile::failedWriteKeepsOldFileWhole() {
    // The longest name the file system allows: the file itself exists, but no temporary file
    // beside it can be named after it, so the write fails after the old file was found. A
    // write that truncated the target first would lose the old record here.
    const QString path = m_root + u'/' + QString(255 - 4, u'd') + u".ini"_s;
    const QByteArray old = "0,0,1,0\r\n";
    // Writing the file directly first proves that the name itself is allowed, so the failure below
    // cannot be put down to it.
    QVERIFY2(writeRaw(path, old), "the file system does not allow 255-character names");
    QVERIFY(!settings::writeSettingsFile(path, "1,1,1,1\r\n"));
    QCOMPARE(readRaw(path), old);
}

void tst_SettingsFile::failedWriteIsLogged_data() {
    QTest::addColumn<QString>("caseName");
    QTest::newRow("folder is a file") << u"folder"_s;
    QTest::newRow("target is a folder") << u"target"_s;
    QTest::newRow("no room for the temporary name") << u"long"_s;
}

void tst_SettingsFile::failedWriteIsLogged() {
    QFETCH(QString, caseName);
    QString path = m_root + u"/data.ini"_s;
    if (caseName == u"folder"_s) {
        QVERIFY(writeRaw(m_root + u"/prog"_s, "keep me"));
        path = m_root + u"/prog/data.ini"_s;
    } else if (caseName == u"target"_s) {
        QVERIFY(QDir().mkpath(path + u"/inside"_s));
    } else {
        // 251 letters and the 4 characters of .ini make 255, which leaves no room for anything a
        // temporary name would add.
        path = m_root + u'/' + QString(255 - 4, u'd') + u".ini"_s;
        QVERIFY(writeRaw(path, "0,0,1,0\r\n"));
    }
    // Made only after the files are set up, so that the one line expected below can come only from
    // the write.
    const LogCatcher log;
    QVERIFY(!settings::writeSettingsFile(path, "1,1,1,1\r\n"));
    QCOMPARE(log.lines().size(), 1);
    const LogLine& line = log.lines().constFirst();
    QCOMPARE(line.type, QtWarningMsg);
    QCOMPARE(line.category, u"zoraki-j.files"_s);
    const QString lead = u"Cannot write "_s + path + u": "_s;
    // The size check asks for something after the colon: a message with the path but no reason
    // would not be enough.
    QVERIFY2(line.text.startsWith(lead) && line.text.size() > lead.size(), qPrintable(line.text));

    // A write that works says nothing.
    const LogCatcher quiet;
    QVERIFY(settings::writeSettingsFile(m_root + u"/ok/data.ini"_s, "1,1,1,1\r\n"));
    QVERIFY(quiet.lines().isEmpty());
}

void tst_SettingsFile::readMissingOrNotAFile() {
    QCOMPARE(settings::readSettingsFile(m_root + u"/data.ini"_s), std::nullopt);
    QVERIFY(QDir().mkpath(m_root + u"/folder.ini"_s));
    QCOMPARE(settings::readSettingsFile(m_root + u"/folder.ini"_s), std::nullopt);
    // A pipe would block the open until a writer came: start-up must not wait for one.
    const QString fifo = m_root + u"/fifo.ini"_s;
    // The owner may read and write the pipe, so a refusal cannot come from its permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(settings::readSettingsFile(fifo), std::nullopt);
}

void tst_SettingsFile::readEmptyFile() {
    const QString path = m_root + u"/data.ini"_s;
    QVERIFY(writeRaw(path, QByteArray()));
    const std::optional<QByteArray> content = settings::readSettingsFile(path);
    // An empty file gives an optional that holds empty bytes, unlike a missing file, which gives
    // no value. Callers can tell the two apart.
    QVERIFY(content.has_value());
    QVERIFY(content->isEmpty());
}

void tst_SettingsFile::readOfMegabytesIsCapped() {
    const QString path = m_root + u"/data.ini"_s;
    QByteArray content = "2,0,1,0\r\n";
    content += QByteArray(3 * 1024 * 1024, '\xA5');
    QVERIFY(writeRaw(path, content));
    const std::optional<QByteArray> readBack = settings::readSettingsFile(path);
    QVERIFY(readBack.has_value());
    // The file is 3 MB plus 9 bytes, yet only the first MAX_SETTINGS_BYTES come back, so a huge
    // file cannot fill the memory at start-up.
    QCOMPARE(readBack->size(), settings::MAX_SETTINGS_BYTES);
    QVERIFY(*readBack == content.first(settings::MAX_SETTINGS_BYTES));
    // The cut leaves the first line whole, so its four values can still be read and the filler
    // after the line end does not disturb them.
    const settings::SettingsRead read = settings::parseSettings(*readBack);
    QCOMPARE(read.values[0], std::optional(2));
    QCOMPARE(read.values[3], std::optional(0));
}

using Options = settings::OptionValues;
// Makes the option values known to the meta-type system, which addColumn and QFETCH use to carry
// them from row to test.
Q_DECLARE_METATYPE(Options)

void tst_SettingsFile::closeWritesOnlyThisCopysChanges_data() {
    QTest::addColumn<QByteArray>("atClose"); // "<none>": no file at close, "<dir>": a folder
    QTest::addColumn<Options>("atStart");
    QTest::addColumn<Options>("now");
    QTest::addColumn<QByteArray>("expectedBytes"); // empty: the file is left as it is
    QTest::addColumn<bool>("saved");
    // The rows follow one rule: an option whose value now differs from the one at start is
    // written, and any other keeps what the file holds at close. If that merge leaves both show
    // options at 0, this copy's own pair is taken instead, as when 0,1 in the file meets 1,0 here.
    const Options all{1, 1, 1, 1};
    QTest::newRow("nothing changed") << QByteArray("1,0,1,1\r\n") << Options{1, 0, 1, 1}
                                     << Options{1, 0, 1, 1} << QByteArray() << true;
    // Another copy wrote its change since; this copy did not change that option.
    QTest::newRow("nothing changed, another copy wrote")
        << QByteArray("1,1,0,1\r\n") << all << all << QByteArray() << true;
    // Only the fourth option changed here, from 1 to 0. The 0 in third place came from the other
    // copy and stays, which gives 1,1,0,0.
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
    // No value differs, but the file is not laid out as one line, so it is written again in that
    // form.
    QTest::newRow("same values on four lines")
        << QByteArray("1\r\n0\r\n1\r\n0\r\n") << Options{1, 0, 1, 0} << Options{1, 0, 1, 0}
        << QByteArray("1,0,1,0\r\n") << true;
    // With no file there is nothing to merge with, so all of this copy's values are written even
    // though none has changed.
    QTest::newRow("missing at close")
        << QByteArray("<none>") << all << all << QByteArray("1,1,1,1\r\n") << true;
    QTest::newRow("empty at close")
        << QByteArray("") << all << Options{1, 1, 0, 1} << QByteArray("1,1,0,1\r\n") << true;
    // One unreadable field spoils the whole record: the valid 0 in second place is not kept, and
    // all four values come from this copy.
    QTest::newRow("damaged at close") << QByteArray("1,0,x,0\r\n") << all << Options{1, 1, 1, 0}
                                      << QByteArray("1,1,1,0\r\n") << true;
    QTest::newRow("a folder at close")
        << QByteArray("<dir>") << all << Options{1, 1, 1, 0} << QByteArray() << false;
}

void tst_SettingsFile::closeWritesOnlyThisCopysChanges() {
    QFETCH(QByteArray, atClose);
    QFETCH(Options, atStart);
    QFETCH(Options, now);
    QFETCH(QByteArray, expectedBytes);
    QFETCH(bool, saved);
    const QString path = m_root + u"/data.ini"_s;
    if (atClose == "<dir>")
        QVERIFY(QDir().mkpath(path));
    else if (atClose != "<none>")
        QVERIFY(writeRaw(path, atClose));
    // Taken before the save, so that the file's identity and time can be compared afterwards in
    // the rows that expect no write.
    struct stat before {};
    const bool existedBefore = ::stat(QFile::encodeName(path).constData(), &before) == 0;

    QCOMPARE(settings::saveChangedSettings(path, atStart, now), saved);

    if (!expectedBytes.isEmpty()) {
        QCOMPARE(readRaw(path), expectedBytes);
        return;
    }
    // Left as it is: not even written again with the same bytes (an atomic write is a new
    // file under the old name).
    struct stat after {};
    QVERIFY(existedBefore);
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // An atomic replacement shows as a new inode. A rewrite in place would keep the inode, so the
    // modification time is compared as well.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (atClose != "<dir>")
        QCOMPARE(readRaw(path), atClose);
    // Finds leftovers of any kind, such as a temporary or lock file. In the folder row the count
    // is 0 because QDir::Files does not list folders.
    QCOMPARE(QDir(m_root).entryList(QDir::Files | QDir::Hidden).size(), atClose == "<dir>" ? 0 : 1);
}

namespace {

// Takes an exclusive lock on the folder itself and returns the descriptor, or -1 if that fails.
// The caller owns the descriptor, and closing it releases the lock. A flock lock belongs to the
// open descriptor and not to the process, so a second open of the same folder has to wait even
// within one program; that lets a thread stand in for another copy.
int lockFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void tst_SettingsFile::closeWaitsForAnotherCopysClose() {
    // Another copy is in the middle of its close: it has read the file and is about to write
    // its change. This close must read the file after that write, not before it.
    const QString path = m_root + u"/data.ini"_s;
    QVERIFY(writeRaw(path, "1,1,1,1\r\n"));
    std::promise<void> locked;
    std::thread other([&] {
        const int fd = lockFolder(m_root);
        // Signalled even if the lock failed, or the main thread would wait for ever. In that case
        // the other copy's change is missing and the last comparison fails.
        locked.set_value();
        if (fd < 0)
            return;
        // Holds the lock long enough for the save on the main thread to run into it. The write
        // follows while the lock is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        settings::writeSettingsFile(path, "1,0,1,1\r\n");
        ::close(fd);
    });
    locked.get_future().wait();
    // Changes only the fourth option. Read after the other write, 1,0,1,1 becomes 1,0,1,0; read
    // before it, the result would be 1,1,1,0 and the other copy's change would be lost.
    const bool saved = settings::saveChangedSettings(path, {1, 1, 1, 1}, {1, 1, 1, 0});
    // Joined before any check, because a failing QVERIFY returns at once, and destroying a thread
    // that can still be joined ends the program.
    other.join();
    QVERIFY(saved);
    QCOMPARE(readRaw(path), QByteArray("1,0,1,0\r\n"));
}

void tst_SettingsFile::closeGoesOnPastAStuckLock() {
    // A copy stopped (SIGSTOP) inside its close holds the lock for good.
    const QString path = m_root + u"/data.ini"_s;
    QVERIFY(writeRaw(path, "1,1,1,1\r\n"));
    const int fd = lockFolder(m_root);
    QVERIFY(fd >= 0);
    // The lock is held by this very thread and is released only after the call, so a save that
    // waited without limit would never return. It has to stop waiting and write all the same.
    const bool saved = settings::saveChangedSettings(path, {1, 1, 1, 1}, {0, 1, 1, 1});
    ::close(fd);
    QVERIFY(saved);
    QCOMPARE(readRaw(path), QByteArray("0,1,1,1\r\n"));
}

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_SettingsFile.moc"
