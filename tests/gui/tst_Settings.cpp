// SPDX-License-Identifier: MIT
// Start-up from data.ini, the exit that writes it back, and where the file lives.
#include "FakeServices.h"
#include "MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using fakes::MainRig;

namespace {

// Text of a zero time. Read-out lines and channel texts are compared with it character by
// character.
const QString ZERO = u"00:00'00\"000"_s;
const QString SAVE_FAILED = u"データを保存できませんでした"_s;

// A file that cannot be opened yields a marker with its path instead of empty bytes, so a failed
// comparison names the file and a missing file cannot pass for an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + QFile::encodeName(path) + ">";
    return file.readAll();
}

// WriteOnly truncates, so the content replaces whatever the file held. The local QFile closes on
// return, which puts the bytes on disk before the window under test reads them.
bool writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds the line the program is expected to save, in the field order split, lap, timer, sound
// that verifyOptions() also uses: (1,0,1,0) gives "1,0,1,0" and a CR LF.
QByteArray settingsRecord(int s, int l, int e, int u) {
    return u"%1,%2,%3,%4\r\n"_s.arg(s).arg(l).arg(e).arg(u).toLatin1();
}

// Hidden entries are included so that a leftover temporary file with a leading dot would show up
// in the comparison too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Aims 8 pixels from the left edge at half height, where the box itself is drawn. The centre of
// the widget could lie beyond the label, where a Qt check box does not react.
void click(platform::CheckBox* box) {
    QWidget* widget = box->widget();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Holds writes of this process to at most a few bytes per file while it lives.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered: by default SIGXFSZ ends the process,
    // while ignored it lets the write fail with an error the program can handle.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit changes. An unprivileged process may raise that again up to the hard
        // limit, which the destructor depends on.
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the constructor in reverse order, so there is no moment at which the low limit is in
    // force while the signal could end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // False when the system refused the limit. The test checks this first, as its save would
    // otherwise simply succeed.
    bool isSet() const { return m_set; }

private:
    // The whole previous limit, soft and hard, as read before the change.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

// Tests the way from data.ini into the option boxes and back. A test prepares files and paths on
// the rig, calls open() to start the window, checks or clicks options, closes the window and
// compares the bytes on disk. Files and paths must be in place before open(), because start-up
// reads them there.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUp_data();
    void startUp();
    void startUpDoesNotHangOnHugeOrJunkFiles_data();
    void startUpDoesNotHangOnHugeOrJunkFiles();
    void exitWritesTheOptionsInForce_data();
    void exitWritesTheOptionsInForce();
    void closingDuringARunSavesAndEnds();
    void failedSaveShowsTheMessageAndKeepsTheOldFile_data();
    void failedSaveShowsTheMessageAndKeepsTheOldFile();
    void programFolderDataIniWins();
    void userConfigFolderWhenProgramFolderIsUnusable_data();
    void userConfigFolderWhenProgramFolderIsUnusable();
    void installedCopyKeepsItsProgramFolderClean_data();
    void installedCopyKeepsItsProgramFolderClean();

private:
    MainWindow& open();
    void verifyOptions(int s, int l, int e, int u);

    // Made anew by init() and dropped by cleanup(). The tests reach the window, the paths and the
    // fake services through it.
    std::unique_ptr<MainRig> rig;
};

// Qt Test calls this before each data row. The "missing" row of startUp() needs that, since the
// rows before it have already written a data.ini on closing.
void TestSettings::init() {
    rig = std::make_unique<MainRig>();
}

// Runs after a failed row as well. Without it the old rig would stay alive while init() builds the
// next one, because the assignment there destroys the old object last.
void TestSettings::cleanup() {
    rig.reset();
}

MainWindow& TestSettings::open() {
    MainWindow& form = rig->create();
    form.show();
    // A warning instead of QVERIFY: that macro leaves the function with a plain return, which does
    // not compile in a function returning a reference.
    if (!QTest::qWaitForWindowExposed(&form))
        qWarning("the main window was not exposed");
    return form;
}

// A failed QCOMPARE leaves this helper, not the test that called it. The failure is recorded and
// the caller goes on with its next line.
void TestSettings::verifyOptions(int s, int l, int e, int u) {
    MainWindow& form = rig->mainWindow();
    QCOMPARE(form.showSplitOption->value(), s);
    QCOMPARE(form.showLapOption->value(), l);
    QCOMPARE(form.useTimerOption->value(), e);
    QCOMPARE(form.playSoundOption->value(), u);
}

void TestSettings::startUp_data() {
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("u");
    // How many times the zero text stands in each read-out: the first print of start-up,
    // a second one from the rule, more from handlers raised on the way.
    QTest::addColumn<int>("splitLines");
    QTest::addColumn<int>("lapLines");

    // The handler chain of the first two fields.
    QTest::newRow("1,1") << true << QByteArray("1,1,1,1\r\n") << 1 << 1 << 1 << 1 << 2 << 2;
    // A read-out whose option is 0 is expected to end without lines, hence 0 for the lap here.
    QTest::newRow("1,0") << true << QByteArray("1,0,1,1\r\n") << 1 << 0 << 1 << 1 << 2 << 0;
    QTest::newRow("0,1") << true << QByteArray("0,1,1,1\r\n") << 0 << 1 << 1 << 1 << 0 << 2;
    // Both off is not a state the window may keep: split comes back on, so the expected pair is
    // 1,0 and the read-outs match the "1,0" row.
    QTest::newRow("0,0 swaps") << true << QByteArray("0,0,1,1\r\n") << 1 << 0 << 1 << 1 << 2 << 0;
    // A 2 differs from the design value 1: its handler prints once more.
    QTest::newRow("2,1") << true << QByteArray("2,1,1,1\r\n") << 2 << 1 << 1 << 1 << 3 << 2;
    QTest::newRow("1,2") << true << QByteArray("1,2,1,1\r\n") << 1 << 2 << 1 << 1 << 2 << 3;
    QTest::newRow("2,0") << true << QByteArray("2,0,1,1\r\n") << 2 << 0 << 1 << 1 << 3 << 0;
    QTest::newRow("0,2") << true << QByteArray("0,2,0,0\r\n") << 0 << 2 << 0 << 0 << 0 << 3;
    QTest::newRow("2,2,2,2") << true << QByteArray("2,2,2,2\r\n") << 2 << 2 << 2 << 2 << 3 << 3;

    // Forms the field reader and the conversion accept; all read as 1,0,1,0.
    const auto row1010 = [](const char* name, const QByteArray& fileBytes) {
        // The timer and sound values differ from the defaults of 1,1,1,1 only in the sound, and
        // the lap value differs too, so a row that fell back to the defaults would fail.
        QTest::newRow(name) << true << fileBytes << 1 << 0 << 1 << 0 << 2 << 0;
    };
    row1010("one value a line", "1\r\n0\r\n1\r\n0\r\n");
    row1010("LF line ends", "1\n0\n1\n0\n");
    row1010("no line end", "1,0,1,0");
    row1010("blanks around", "  1 , 0,   1 ,0  \r\n");
    row1010("quoted", "\"1\",\"0\", \"1\",\"0\"\r\n");
    row1010("further fields", "1,0,1,0,2,junk,\"x\r\n");
    row1010("further lines", "1,0,1,0\r\n0,0,0,0\r\n");
    // The literal is split after the mark because a hex escape takes all hex digits that follow:
    // joined, the "1" would become part of the last escape.
    row1010("byte-order mark", "\xEF\xBB\xBF"
                               "1,0,1,0\r\n");
    // Rounded field by field: +1 gives 1, -0.4 gives 0, 1.4 gives 1 and 0.5 gives 0.
    row1010("sign and fraction", "+1,-0.4,1.4,0.5\r\n");
    // Halves go to the even neighbour: 2.5 and 1.5 give 2, 0.5 gives 0.
    QTest::newRow("halves to even")
        << true << QByteArray("2.5,0.5,1.5,1\r\n") << 2 << 0 << 2 << 1 << 3 << 0;

    // Every failure leaves the defaults, except what was set before the failing field.
    const auto failure = [](const char* name, bool file, const QByteArray& fileBytes, int e,
                            int splitLines) {
        // Split, lap and sound are expected at their default 1 in all these rows. Just the timer
        // value and the number of split lines vary.
        QTest::newRow(name) << file << fileBytes << 1 << 1 << e << 1 << splitLines << 2;
    };
    failure("missing", false, QByteArray(), 1, 2);
    failure("empty", true, QByteArray(), 1, 2);
    failure("only a line end", true, "\r\n", 1, 2);
    failure("two fields", true, "0,0\r\n", 1, 2);
    // Without a comma after the third field its 0 is not applied and the timer stays 1. Compare
    // "field 4 missing" below, where the trailing comma is there and the timer value 2 stays.
    failure("three fields", true, "0,0,0\r\n", 1, 2);
    failure("empty line first", true, "\r\n0,0,0,0\r\n", 1, 2);
    failure("field 1 is 3", true, "3,0,0,0\r\n", 1, 2);
    failure("field 1 empty", true, ",0,0,0\r\n", 1, 2);
    failure("field 1 not a number", true, "x,0,0,0\r\n", 1, 2);
    // 65537 is 65536 + 1. Cut down to 16 bits it would read as a valid 1, and the zeros after it
    // would then be applied.
    failure("field 1 past 16 bits", true, "65537,0,0,0\r\n", 1, 2);
    failure("field 1 is -1", true, "-1,0,0,0\r\n", 1, 2);
    // The 0 of the first field leaves no trace either: split is expected at 1.
    failure("field 2 refused", true, "0,x,0,0\r\n", 1, 2);
    // 2.6 rounds to 3, which is out of range, whereas 2.5 in the row above rounds to an accepted
    // 2.
    failure("field 2 is 2.6", true, "1,2.6,0,0\r\n", 1, 2);
    failure("field 3 refused", true, "0,0,,0\r\n", 1, 2);
    failure("field 3 is 1e9", true, "1,1,1000000000,0\r\n", 1, 2);
    // The third field is applied and the rule has run once before the fourth is looked at.
    failure("field 4 refused", true, "1,0,0,x\r\n", 0, 3);
    failure("field 4 refused after 0,0", true, "0,0,0,7\r\n", 0, 3);
    failure("field 4 missing", true, "1,0,2,\r\n", 2, 3);
}

void TestSettings::startUp() {
    QFETCH(bool, file);
    QFETCH(QByteArray, fileBytes);
    QFETCH(int, s);
    QFETCH(int, l);
    QFETCH(int, e);
    QFETCH(int, u);
    QFETCH(int, splitLines);
    QFETCH(int, lapLines);
    // Rows with file set to false leave the folder without a data.ini, which is a different case
    // from an empty one.
    if (file)
        QVERIFY(writeAll(rig->settingsFile(), fileBytes));
    MainWindow& form = open();

    verifyOptions(s, l, e, u);
    // QStringList(n, ZERO) is a list of n copies, so this checks the number of prints as well as
    // their text; n = 0 demands an empty read-out.
    QCOMPARE(form.splitReadout->lines(), QStringList(splitLines, ZERO));
    QCOMPARE(form.lapReadout->lines(), QStringList(lapLines, ZERO));
    // A value of 2 counts as checked here, the same as 1.
    QCOMPARE(form.showSplitOption->widget()->isChecked(), s != 0);
    QCOMPARE(form.showLapOption->widget()->isChecked(), l != 0);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.splitChannel().text, ZERO);
    QCOMPARE(form.lapChannel().text, ZERO);
    QVERIFY(rig->messages.shown.isEmpty());

    // Closing writes one complete record of what is in force, whatever the file held.
    form.close();
    QCOMPARE(rig->programEnd.ended, 1);
    QVERIFY(rig->messages.shown.isEmpty());
    // The record follows the options in force, not the input: for "1,0,0,x" the file afterwards
    // reads 1,1,0,1.
    QCOMPARE(readAll(rig->settingsFile()), settingsRecord(s, l, e, u));
}

void TestSettings::startUpDoesNotHangOnHugeOrJunkFiles_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("u");

    QTest::newRow("megabytes after the fields")
        << ("0,1,0,1," + QByteArray(8 * 1024 * 1024, 'z')) << 0 << 1 << 0 << 1;
    // One field of eight million digits must be refused like any other number out of range,
    // leaving the defaults.
    QTest::newRow("megabytes of digits without an end")
        << QByteArray(8 * 1024 * 1024, '1') << 1 << 1 << 1 << 1;
    QTest::newRow("megabytes of commas") << QByteArray(8 * 1024 * 1024, ',') << 1 << 1 << 1 << 1;
    // The quote is never closed, so the line must not be taken for 1,0,1,0.
    QTest::newRow("an open quote") << QByteArray("\"1,0,1,0\r\n") << 1 << 1 << 1 << 1;
    QByteArray junk(1024 * 1024, '\0');
    // A fixed seed gives the same junk in each run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    for (char& ch : junk)
        ch = char(random.bounded(256));
    junk[0] = '\xFF'; // not a digit, so the first field is refused whatever follows
    QTest::newRow("binary junk") << junk << 1 << 1 << 1 << 1;
    QTest::newRow("NUL bytes") << QByteArray(64, '\0') << 1 << 1 << 1 << 1;
}

// There is no time check in the body. A start-up that hangs is ended by Qt Test's own limit on the
// duration of a test function.
void TestSettings::startUpDoesNotHangOnHugeOrJunkFiles() {
    QFETCH(QByteArray, fileBytes);
    QFETCH(int, s);
    QFETCH(int, l);
    QFETCH(int, e);
    QFETCH(int, u);
    QVERIFY(writeAll(rig->settingsFile(), fileBytes));
    MainWindow& form = open();
    verifyOptions(s, l, e, u);
    QCOMPARE(form.splitChannel().text, ZERO);
    QCOMPARE(form.splitReadout->text(), s != 0 ? ZERO : QString());
    QVERIFY(rig->messages.shown.isEmpty());
    form.close();
    QCOMPARE(readAll(rig->settingsFile()), settingsRecord(s, l, e, u));
}

void TestSettings::exitWritesTheOptionsInForce_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("all on, closed by the program")
        << QStringList() << u"widget"_s << QByteArray::fromHex("312C312C312C310D0A");
    QTest::newRow("all on, closed by the window system")
        << QStringList() << u"window"_s << QByteArray::fromHex("312C312C312C310D0A");
    QTest::newRow("lap and sounds off")
        << QStringList{u"lap"_s, u"us"_s} << u"widget"_s << QByteArray("1,0,1,0\r\n");
    QTest::newRow("split off, timer off")
        << QStringList{u"split"_s, u"esp"_s} << u"window"_s << QByteArray("0,1,0,1\r\n");
    // From 1,1 the first click gives 1,0 and the second would give 0,0, so the lap option is
    // switched back on: 0,1. At start-up the same rule settles 0,0 the other way, as 1,0.
    QTest::newRow("swap through the rule")
        << QStringList{u"lap"_s, u"split"_s} << u"widget"_s << QByteArray("0,1,1,1\r\n");
    QTest::newRow("toggled back") << QStringList{u"us"_s, u"us"_s, u"esp"_s, u"esp"_s}
                                  << u"window"_s << QByteArray("1,1,1,1\r\n");
}

void TestSettings::exitWritesTheOptionsInForce() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, how);
    QFETCH(QByteArray, expected);
    // The old file is longer than one record, so the final comparison also shows that saving
    // replaces the file instead of overwriting its beginning.
    QVERIFY(writeAll(rig->settingsFile(), "0,0,0,0,and an old tail that must go\r\nmore\r\n"));
    MainWindow& form = open();
    // The zeros in the file arrive as 1,0,0,0 because split and lap may not both be off.
    verifyOptions(1, 0, 0, 0);
    // Back to all on, then the clicks of the row.
    for (platform::CheckBox* box : {form.showLapOption, form.useTimerOption, form.playSoundOption})
        click(box);
    verifyOptions(1, 1, 1, 1);
    for (const QString& boxName : clicks) {
        // A name other than split, lap or esp falls through to the sound option; the rows use "us"
        // for it.
        platform::CheckBox* box = boxName == u"split"_s ? form.showSplitOption
                                  : boxName == u"lap"_s ? form.showLapOption
                                  : boxName == u"esp"_s ? form.useTimerOption
                                                        : form.playSoundOption;
        click(box);
    }
    // Nothing is written before the window closes.
    QCOMPARE(readAll(rig->settingsFile()),
             QByteArray("0,0,0,0,and an old tail that must go\r\nmore\r\n"));

    // Closing the QWindow takes the route of a close request from the window system, while close()
    // on the widget is a call from the program. Both must save once and end once.
    if (how == u"window"_s) {
        QVERIFY(form.windowHandle());
        form.windowHandle()->close();
    } else {
        form.close();
    }
    QCOMPARE(rig->programEnd.ended, 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(readAll(rig->settingsFile()), expected);
    QCOMPARE(entries(rig->programFolder()), QStringList{u"data.ini"_s}); // no temporary left
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestSettings::closingDuringARunSavesAndEnds() {
    MainWindow& form = open();
    // Neither start value can occur in a real run, so a script that never reached the close would
    // fail the comparisons below.
    qint64 passesAtClose = -1;
    int endedAtClose = -1;
    // The steps run while the stopwatch is running, so close() is called from inside the loop it
    // has to end.
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 1500; },
        [&] {
            // Options changed during the run live only in the boxes until the close.
            click(form.showLapOption);
            click(form.playSoundOption);
            QVERIFY(!QFileInfo::exists(rig->settingsFile()));
            form.close();
            // Taken right after close() returns. An equal count after the script proves that no
            // further pass took place.
            passesAtClose = form.passCount();
            endedAtClose = rig->programEnd.ended;
            // Time moves on after the close, which would give a loop that was still alive
            // something to show.
            rig->clock.nowTick += 1000;
        },
    }));
    QCOMPARE(endedAtClose, 1);
    QCOMPARE(form.passCount(), passesAtClose); // the loop did not resume
    QCOMPARE(form.loopDepth(), 0);
    QVERIFY(!form.tickTimer->isEnabled());
    QVERIFY(!form.clockTimer->isEnabled());
    // Lap and sound were clicked off from the defaults 1,1,1,1.
    QCOMPARE(readAll(rig->settingsFile()), QByteArray("1,0,1,0\r\n"));
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestSettings::failedSaveShowsTheMessageAndKeepsTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("data.ini replaced by a folder") << u"folder"_s;
    QTest::newRow("write cut short by the file size limit") << u"limit"_s;
    QTest::newRow("program folder replaced by a file") << u"file"_s;
}

void TestSettings::failedSaveShowsTheMessageAndKeepsTheOldFile() {
    QFETCH(QString, how);
    // A folder of its own below the rig's folder, so it can be removed or replaced without
    // touching the rest of the rig.
    const QString program = rig->programFolder() + u"/prog"_s;
    QVERIFY(QDir().mkpath(program));
    rig->paths.programFolderText = program;
    const QString ini = program + u"/data.ini"_s;
    const QByteArray old = "0,1,0,1\r\n";
    QVERIFY(writeAll(ini, old));
    MainWindow& form = open();
    QCOMPARE(form.settingsPath(), ini);
    verifyOptions(0, 1, 0, 1);
    click(form.useTimerOption); // something new to write

    // The obstacle is put up after start-up, which had to read the old file and settle on this
    // path first.
    if (how == u"folder"_s) {
        QVERIFY(QFile::remove(ini));
        // The folder inside makes the obstacle non-empty, so a rename or a plain folder removal
        // cannot clear it away.
        QVERIFY(QDir().mkpath(ini + u"/inside"_s));
    } else if (how == u"file"_s) {
        QVERIFY(QDir(program).removeRecursively());
        QVERIFY(writeAll(program, "not a folder"));
    }
    int endedWhileShown = -1;
    // Reads the end counter while the message box is up, which is how the order of message and end
    // is observed.
    rig->messages.whileOpen = [&] { endedWhileShown = rig->programEnd.ended; };
    {
        // Declared inside the block so that the limit is lifted as soon as close() returns and
        // does not hit files the test itself writes later.
        std::unique_ptr<FileSizeLimit> limit;
        if (how == u"limit"_s) {
            // The record to be written, 0,1,1,1 with CR LF, has 9 bytes, so a limit of 4 cuts it
            // in the middle.
            limit = std::make_unique<FileSizeLimit>(4);
            QVERIFY(limit->isSet());
        }
        form.close();
    }

    if (how == u"limit"_s) {
        // The cut-off record must never replace the old file.
        QCOMPARE(readAll(ini), old);
    }
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown[0].text, SAVE_FAILED);
    QCOMPARE(rig->messages.shown[0].icon, platform::MessageIcon::Critical);
    QCOMPARE(endedWhileShown, 0); // the message comes first, then the end
    QCOMPARE(rig->programEnd.ended, 1);
    if (how == u"folder"_s) {
        QVERIFY(QFileInfo(ini + u"/inside"_s).isDir());
        QCOMPARE(entries(program), QStringList{u"data.ini"_s});
    } else if (how == u"file"_s) {
        QCOMPARE(readAll(program), QByteArray("not a folder"));
    } else {
        QCOMPARE(readAll(ini), old);
        QCOMPARE(entries(program), QStringList{u"data.ini"_s});
        // The next start reads the old file.
        rig->messages.whileOpen = nullptr;
        // Creates a second window on the same rig, which must come up with the old options and not
        // with the timer click that failed to be saved.
        open();
        verifyOptions(0, 1, 0, 1);
    }
}

// With a data.ini in both places the one beside the program is read and written, and the other
// must keep its bytes.
void TestSettings::programFolderDataIniWins() {
    const QString config = rig->paths.userConfigFolderText;
    QVERIFY(QDir().mkpath(config));
    QVERIFY(writeAll(config + u"/data.ini"_s, "1,0,1,0\r\n"));
    QVERIFY(writeAll(rig->settingsFile(), "0,1,0,1\r\n"));
    MainWindow& form = open();
    QCOMPARE(form.settingsPath(), rig->settingsFile());
    verifyOptions(0, 1, 0, 1);
    click(form.playSoundOption);
    form.close();
    QCOMPARE(readAll(rig->settingsFile()), QByteArray("0,1,0,0\r\n"));
    QCOMPARE(readAll(config + u"/data.ini"_s), QByteArray("1,0,1,0\r\n"));
}

void TestSettings::userConfigFolderWhenProgramFolderIsUnusable_data() {
    QTest::addColumn<QString>("programKind");
    QTest::addColumn<bool>("configFile");
    QTest::newRow("program folder missing, config file there") << u"missing"_s << true;
    QTest::newRow("program folder missing, first run") << u"missing"_s << false;
    QTest::newRow("read-only program folder, config file there") << u"readonly"_s << true;
    QTest::newRow("read-only program folder, first run") << u"readonly"_s << false;
}

void TestSettings::userConfigFolderWhenProgramFolderIsUnusable() {
    QFETCH(QString, programKind);
    QFETCH(bool, configFile);
    const QString program = rig->programFolder() + u"/prog"_s;
    rig->paths.programFolderText = program;
    const QString config = rig->paths.userConfigFolderText;
    const QString configIni = config + u"/data.ini"_s;
    if (programKind == u"readonly"_s) {
        // For the "missing" kind the folder is deliberately not created, and the path points
        // nowhere.
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup));
        if (QFileInfo(program).isWritable())
            QSKIP("permission bits do not stop this user (root): the folder stays writable");
    }
    if (configFile) {
        QVERIFY(QDir().mkpath(config));
        QVERIFY(writeAll(configIni, "1,0,1,0\r\n"));
    }
    MainWindow& form = open();
    QCOMPARE(form.settingsPath(), configIni);
    if (configFile)
        verifyOptions(1, 0, 1, 0);
    else
        verifyOptions(1, 1, 1, 1);
    click(form.useTimerOption);
    form.close();
    QVERIFY(rig->messages.shown.isEmpty());
    // The timer click turns 1,0,1,0 into 1,0,0,0, and the defaults of a first run into 1,1,0,1.
    QCOMPARE(readAll(configIni), configFile ? QByteArray("1,0,0,0\r\n") : "1,1,0,1\r\n");
    QVERIFY(!QFileInfo::exists(program + u"/data.ini"_s));
    // Gives the owner write permission again. For a missing folder the call fails, and its result
    // is ignored.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettings::installedCopyKeepsItsProgramFolderClean_data() {
    QTest::addColumn<bool>("beside");
    QTest::newRow("first run: the configuration folder") << false;
    QTest::newRow("a data.ini beside the program is kept") << true;
}

void TestSettings::installedCopyKeepsItsProgramFolderClean() {
    // The program folder stays writable, as /usr/bin is for root.
    QFETCH(bool, beside);
    // Must be set before open(), because the choice of folder is made during start-up.
    rig->paths.installedAnswer = true;
    const QString configIni = rig->paths.userConfigFolderText + u"/data.ini"_s;
    if (beside)
        QVERIFY(writeAll(rig->settingsFile(), "0,1,0,1\r\n"));
    MainWindow& form = open();
    const QString used = beside ? rig->settingsFile() : configIni;
    QCOMPARE(form.settingsPath(), used);
    click(form.useTimerOption);
    form.close();
    QVERIFY(rig->messages.shown.isEmpty());
    QCOMPARE(readAll(used), beside ? QByteArray("0,1,1,1\r\n") : "1,1,0,1\r\n");
    // Exactly one of the two files may exist at the end: the one that was used.
    QCOMPARE(QFileInfo::exists(rig->settingsFile()), beside);
    QCOMPARE(QFileInfo::exists(configIni), !beside);
}

QTEST_MAIN(TestSettings)
#include "tst_Settings.moc"
