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

const QString ZERO = u"00:00'00\"000"_s;
const QString SAVE_FAILED = u"データを保存できませんでした"_s;

QByteArray ReadAll(const QString& strPath) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + QFile::encodeName(strPath) + ">";
    return file.readAll();
}

bool WriteAll(const QString& strPath, const QByteArray& bytContent) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(bytContent) == bytContent.size();
}

QByteArray Record(int s, int l, int e, int u) {
    return u"%1,%2,%3,%4\r\n"_s.arg(s).arg(l).arg(e).arg(u).toLatin1();
}

QStringList Entries(const QString& strFolder) {
    return QDir(strFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void Click(platform::CheckBox* box) {
    QWidget* widget = box->Widget();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Holds writes of this process to at most a few bytes per file while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t lngBytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = lngBytes;
        m_bolSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool IsSet() const { return m_bolSet; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_bolSet = false;
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void StartUp_data();
    void StartUp();
    void StartUpDoesNotHangOnHugeOrJunkFiles_data();
    void StartUpDoesNotHangOnHugeOrJunkFiles();
    void ExitWritesTheOptionsInForce_data();
    void ExitWritesTheOptionsInForce();
    void ClosingDuringARunSavesAndEnds();
    void FailedSaveShowsTheMessageAndKeepsTheOldFile_data();
    void FailedSaveShowsTheMessageAndKeepsTheOldFile();
    void ProgramFolderDataIniWins();
    void UserConfigFolderWhenProgramFolderIsUnusable_data();
    void UserConfigFolderWhenProgramFolderIsUnusable();
    void InstalledCopyKeepsItsProgramFolderClean_data();
    void InstalledCopyKeepsItsProgramFolderClean();

private:
    frmMain& Open();
    void VerifyOptions(int s, int l, int e, int u);

    std::unique_ptr<MainRig> rig;
};

void TestSettings::init() {
    rig = std::make_unique<MainRig>();
}

void TestSettings::cleanup() {
    rig.reset();
}

frmMain& TestSettings::Open() {
    frmMain& form = rig->Create();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qWarning("the main window was not exposed");
    return form;
}

void TestSettings::VerifyOptions(int s, int l, int e, int u) {
    frmMain& form = rig->Form();
    QCOMPARE(form.chkSplit->Value(), s);
    QCOMPARE(form.chkLap->Value(), l);
    QCOMPARE(form.chkEsp->Value(), e);
    QCOMPARE(form.chkUS->Value(), u);
}

void TestSettings::StartUp_data() {
    QTest::addColumn<bool>("bolFile");
    QTest::addColumn<QByteArray>("bytFile");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("u");
    // How many times the zero text stands in each read-out: the first print of start-up,
    // a second one from the rule, more from handlers raised on the way.
    QTest::addColumn<int>("intSplitLines");
    QTest::addColumn<int>("intLapLines");

    // The handler chain of the first two fields.
    QTest::newRow("1,1") << true << QByteArray("1,1,1,1\r\n") << 1 << 1 << 1 << 1 << 2 << 2;
    QTest::newRow("1,0") << true << QByteArray("1,0,1,1\r\n") << 1 << 0 << 1 << 1 << 2 << 0;
    QTest::newRow("0,1") << true << QByteArray("0,1,1,1\r\n") << 0 << 1 << 1 << 1 << 0 << 2;
    QTest::newRow("0,0 swaps") << true << QByteArray("0,0,1,1\r\n") << 1 << 0 << 1 << 1 << 2 << 0;
    // A 2 differs from the design value 1: its handler prints once more.
    QTest::newRow("2,1") << true << QByteArray("2,1,1,1\r\n") << 2 << 1 << 1 << 1 << 3 << 2;
    QTest::newRow("1,2") << true << QByteArray("1,2,1,1\r\n") << 1 << 2 << 1 << 1 << 2 << 3;
    QTest::newRow("2,0") << true << QByteArray("2,0,1,1\r\n") << 2 << 0 << 1 << 1 << 3 << 0;
    QTest::newRow("0,2") << true << QByteArray("0,2,0,0\r\n") << 0 << 2 << 0 << 0 << 0 << 3;
    QTest::newRow("2,2,2,2") << true << QByteArray("2,2,2,2\r\n") << 2 << 2 << 2 << 2 << 3 << 3;

    // Forms the field reader and the conversion accept; all read as 1,0,1,0.
    const auto row1010 = [](const char* strName, const QByteArray& bytFile) {
        QTest::newRow(strName) << true << bytFile << 1 << 0 << 1 << 0 << 2 << 0;
    };
    row1010("one value a line", "1\r\n0\r\n1\r\n0\r\n");
    row1010("LF line ends", "1\n0\n1\n0\n");
    row1010("no line end", "1,0,1,0");
    row1010("blanks around", "  1 , 0,   1 ,0  \r\n");
    row1010("quoted", "\"1\",\"0\", \"1\",\"0\"\r\n");
    row1010("further fields", "1,0,1,0,2,junk,\"x\r\n");
    row1010("further lines", "1,0,1,0\r\n0,0,0,0\r\n");
    row1010("byte-order mark", "\xEF\xBB\xBF"
                               "1,0,1,0\r\n");
    row1010("sign and fraction", "+1,-0.4,1.4,0.5\r\n");
    // Halves go to the even neighbour: 2.5 and 1.5 give 2, 0.5 gives 0.
    QTest::newRow("halves to even")
        << true << QByteArray("2.5,0.5,1.5,1\r\n") << 2 << 0 << 2 << 1 << 3 << 0;

    // Every failure leaves the defaults, except what was set before the failing field.
    const auto failure = [](const char* strName, bool bolFile, const QByteArray& bytFile, int e,
                            int intSplitLines) {
        QTest::newRow(strName) << bolFile << bytFile << 1 << 1 << e << 1 << intSplitLines << 2;
    };
    failure("missing", false, QByteArray(), 1, 2);
    failure("empty", true, QByteArray(), 1, 2);
    failure("only a line end", true, "\r\n", 1, 2);
    failure("two fields", true, "0,0\r\n", 1, 2);
    failure("three fields", true, "0,0,0\r\n", 1, 2);
    failure("empty line first", true, "\r\n0,0,0,0\r\n", 1, 2);
    failure("field 1 is 3", true, "3,0,0,0\r\n", 1, 2);
    failure("field 1 empty", true, ",0,0,0\r\n", 1, 2);
    failure("field 1 not a number", true, "x,0,0,0\r\n", 1, 2);
    failure("field 1 past 16 bits", true, "65537,0,0,0\r\n", 1, 2);
    failure("field 1 is -1", true, "-1,0,0,0\r\n", 1, 2);
    failure("field 2 refused", true, "0,x,0,0\r\n", 1, 2);
    failure("field 2 is 2.6", true, "1,2.6,0,0\r\n", 1, 2);
    failure("field 3 refused", true, "0,0,,0\r\n", 1, 2);
    failure("field 3 is 1e9", true, "1,1,1000000000,0\r\n", 1, 2);
    // The third field is applied and the rule has run once before the fourth is looked at.
    failure("field 4 refused", true, "1,0,0,x\r\n", 0, 3);
    failure("field 4 refused after 0,0", true, "0,0,0,7\r\n", 0, 3);
    failure("field 4 missing", true, "1,0,2,\r\n", 2, 3);
}

void TestSettings::StartUp() {
    QFETCH(bool, bolFile);
    QFETCH(QByteArray, bytFile);
    QFETCH(int, s);
    QFETCH(int, l);
    QFETCH(int, e);
    QFETCH(int, u);
    QFETCH(int, intSplitLines);
    QFETCH(int, intLapLines);
    if (bolFile)
        QVERIFY(WriteAll(rig->SettingsFile(), bytFile));
    frmMain& form = Open();

    VerifyOptions(s, l, e, u);
    QCOMPARE(form.picSplit->Lines(), QStringList(intSplitLines, ZERO));
    QCOMPARE(form.picLap->Lines(), QStringList(intLapLines, ZERO));
    QCOMPARE(form.chkSplit->Widget()->isChecked(), s != 0);
    QCOMPARE(form.chkLap->Widget()->isChecked(), l != 0);
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.Running(), 0);
    QCOMPARE(form.SplitChannel().strText, ZERO);
    QCOMPARE(form.LapChannel().strText, ZERO);
    QVERIFY(rig->messages.lstShown.isEmpty());

    // Closing writes one complete record of what is in force, whatever the file held.
    form.close();
    QCOMPARE(rig->programEnd.intEnded, 1);
    QVERIFY(rig->messages.lstShown.isEmpty());
    QCOMPARE(ReadAll(rig->SettingsFile()), Record(s, l, e, u));
}

void TestSettings::StartUpDoesNotHangOnHugeOrJunkFiles_data() {
    QTest::addColumn<QByteArray>("bytFile");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("u");

    QTest::newRow("megabytes after the fields")
        << ("0,1,0,1," + QByteArray(8 * 1024 * 1024, 'z')) << 0 << 1 << 0 << 1;
    QTest::newRow("megabytes of digits without an end")
        << QByteArray(8 * 1024 * 1024, '1') << 1 << 1 << 1 << 1;
    QTest::newRow("megabytes of commas") << QByteArray(8 * 1024 * 1024, ',') << 1 << 1 << 1 << 1;
    QTest::newRow("an open quote") << QByteArray("\"1,0,1,0\r\n") << 1 << 1 << 1 << 1;
    QByteArray bytJunk(1024 * 1024, '\0');
    QRandomGenerator random(20240601);
    for (char& ch : bytJunk)
        ch = char(random.bounded(256));
    bytJunk[0] = '\xFF'; // not a digit, so the first field is refused whatever follows
    QTest::newRow("binary junk") << bytJunk << 1 << 1 << 1 << 1;
    QTest::newRow("NUL bytes") << QByteArray(64, '\0') << 1 << 1 << 1 << 1;
}

void TestSettings::StartUpDoesNotHangOnHugeOrJunkFiles() {
    QFETCH(QByteArray, bytFile);
    QFETCH(int, s);
    QFETCH(int, l);
    QFETCH(int, e);
    QFETCH(int, u);
    QVERIFY(WriteAll(rig->SettingsFile(), bytFile));
    frmMain& form = Open();
    VerifyOptions(s, l, e, u);
    QCOMPARE(form.SplitChannel().strText, ZERO);
    QCOMPARE(form.picSplit->Text(), s != 0 ? ZERO : QString());
    QVERIFY(rig->messages.lstShown.isEmpty());
    form.close();
    QCOMPARE(ReadAll(rig->SettingsFile()), Record(s, l, e, u));
}

void TestSettings::ExitWritesTheOptionsInForce_data() {
    QTest::addColumn<QStringList>("lstClicks");
    QTest::addColumn<QString>("strHow");
    QTest::addColumn<QByteArray>("bytExpected");

    QTest::newRow("all on, closed by the program")
        << QStringList() << u"widget"_s << QByteArray::fromHex("312C312C312C310D0A");
    QTest::newRow("all on, closed by the window system")
        << QStringList() << u"window"_s << QByteArray::fromHex("312C312C312C310D0A");
    QTest::newRow("lap and sounds off")
        << QStringList{u"lap"_s, u"us"_s} << u"widget"_s << QByteArray("1,0,1,0\r\n");
    QTest::newRow("split off, timer off")
        << QStringList{u"split"_s, u"esp"_s} << u"window"_s << QByteArray("0,1,0,1\r\n");
    QTest::newRow("swap through the rule")
        << QStringList{u"lap"_s, u"split"_s} << u"widget"_s << QByteArray("0,1,1,1\r\n");
    QTest::newRow("toggled back") << QStringList{u"us"_s, u"us"_s, u"esp"_s, u"esp"_s}
                                  << u"window"_s << QByteArray("1,1,1,1\r\n");
}

void TestSettings::ExitWritesTheOptionsInForce() {
    QFETCH(QStringList, lstClicks);
    QFETCH(QString, strHow);
    QFETCH(QByteArray, bytExpected);
    QVERIFY(WriteAll(rig->SettingsFile(), "0,0,0,0,and an old tail that must go\r\nmore\r\n"));
    frmMain& form = Open();
    VerifyOptions(1, 0, 0, 0);
    // Back to all on, then the clicks of the row.
    for (platform::CheckBox* box : {form.chkLap, form.chkEsp, form.chkUS})
        Click(box);
    VerifyOptions(1, 1, 1, 1);
    for (const QString& strBox : lstClicks) {
        platform::CheckBox* box = strBox == u"split"_s ? form.chkSplit
                                  : strBox == u"lap"_s ? form.chkLap
                                  : strBox == u"esp"_s ? form.chkEsp
                                                       : form.chkUS;
        Click(box);
    }
    // Nothing is written before the window closes.
    QCOMPARE(ReadAll(rig->SettingsFile()),
             QByteArray("0,0,0,0,and an old tail that must go\r\nmore\r\n"));

    if (strHow == u"window"_s) {
        QVERIFY(form.windowHandle());
        form.windowHandle()->close();
    } else {
        form.close();
    }
    QCOMPARE(rig->programEnd.intEnded, 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(ReadAll(rig->SettingsFile()), bytExpected);
    QCOMPARE(Entries(rig->ProgramFolder()), QStringList{u"data.ini"_s}); // no temporary left
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestSettings::ClosingDuringARunSavesAndEnds() {
    frmMain& form = Open();
    qint64 lngPassesAtClose = -1;
    int intEndedAtClose = -1;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 1500; },
        [&] {
            // Options changed during the run live only in the boxes until the close.
            Click(form.chkLap);
            Click(form.chkUS);
            QVERIFY(!QFileInfo::exists(rig->SettingsFile()));
            form.close();
            lngPassesAtClose = form.PassCount();
            intEndedAtClose = rig->programEnd.intEnded;
            rig->clock.lngTick += 1000;
        },
    }));
    QCOMPARE(intEndedAtClose, 1);
    QCOMPARE(form.PassCount(), lngPassesAtClose); // the loop did not resume
    QCOMPARE(form.LoopDepth(), 0);
    QVERIFY(!form.tmrTikor->Enabled());
    QVERIFY(!form.tmrTime->Enabled());
    QCOMPARE(ReadAll(rig->SettingsFile()), QByteArray("1,0,1,0\r\n"));
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestSettings::FailedSaveShowsTheMessageAndKeepsTheOldFile_data() {
    QTest::addColumn<QString>("strHow");
    QTest::newRow("data.ini replaced by a folder") << u"folder"_s;
    QTest::newRow("write cut short by the file size limit") << u"limit"_s;
    QTest::newRow("program folder replaced by a file") << u"file"_s;
}

void TestSettings::FailedSaveShowsTheMessageAndKeepsTheOldFile() {
    QFETCH(QString, strHow);
    const QString strProgram = rig->ProgramFolder() + u"/prog"_s;
    QVERIFY(QDir().mkpath(strProgram));
    rig->paths.strProgramFolder = strProgram;
    const QString strIni = strProgram + u"/data.ini"_s;
    const QByteArray bytOld = "0,1,0,1\r\n";
    QVERIFY(WriteAll(strIni, bytOld));
    frmMain& form = Open();
    QCOMPARE(form.SettingsPath(), strIni);
    VerifyOptions(0, 1, 0, 1);
    Click(form.chkEsp); // something new to write

    if (strHow == u"folder"_s) {
        QVERIFY(QFile::remove(strIni));
        QVERIFY(QDir().mkpath(strIni + u"/inside"_s));
    } else if (strHow == u"file"_s) {
        QVERIFY(QDir(strProgram).removeRecursively());
        QVERIFY(WriteAll(strProgram, "not a folder"));
    }
    int intEndedWhileShown = -1;
    rig->messages.fnWhileOpen = [&] { intEndedWhileShown = rig->programEnd.intEnded; };
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (strHow == u"limit"_s) {
            limit = std::make_unique<FileSizeLimit>(4);
            QVERIFY(limit->IsSet());
        }
        form.close();
    }

    if (strHow == u"limit"_s) {
        // The cut-off record must never replace the old file.
        QCOMPARE(ReadAll(strIni), bytOld);
    }
    QCOMPARE(rig->messages.lstShown.size(), 1);
    QCOMPARE(rig->messages.lstShown[0].strText, SAVE_FAILED);
    QCOMPARE(rig->messages.lstShown[0].icon, platform::MessageIcon::Critical);
    QCOMPARE(intEndedWhileShown, 0); // the message comes first, then the end
    QCOMPARE(rig->programEnd.intEnded, 1);
    if (strHow == u"folder"_s) {
        QVERIFY(QFileInfo(strIni + u"/inside"_s).isDir());
        QCOMPARE(Entries(strProgram), QStringList{u"data.ini"_s});
    } else if (strHow == u"file"_s) {
        QCOMPARE(ReadAll(strProgram), QByteArray("not a folder"));
    } else {
        QCOMPARE(ReadAll(strIni), bytOld);
        QCOMPARE(Entries(strProgram), QStringList{u"data.ini"_s});
        // The next start reads the old file.
        rig->messages.fnWhileOpen = nullptr;
        Open();
        VerifyOptions(0, 1, 0, 1);
    }
}

void TestSettings::ProgramFolderDataIniWins() {
    const QString strConfig = rig->paths.strUserConfigFolder;
    QVERIFY(QDir().mkpath(strConfig));
    QVERIFY(WriteAll(strConfig + u"/data.ini"_s, "1,0,1,0\r\n"));
    QVERIFY(WriteAll(rig->SettingsFile(), "0,1,0,1\r\n"));
    frmMain& form = Open();
    QCOMPARE(form.SettingsPath(), rig->SettingsFile());
    VerifyOptions(0, 1, 0, 1);
    Click(form.chkUS);
    form.close();
    QCOMPARE(ReadAll(rig->SettingsFile()), QByteArray("0,1,0,0\r\n"));
    QCOMPARE(ReadAll(strConfig + u"/data.ini"_s), QByteArray("1,0,1,0\r\n"));
}

void TestSettings::UserConfigFolderWhenProgramFolderIsUnusable_data() {
    QTest::addColumn<QString>("strProgramKind");
    QTest::addColumn<bool>("bolConfigFile");
    QTest::newRow("program folder missing, config file there") << u"missing"_s << true;
    QTest::newRow("program folder missing, first run") << u"missing"_s << false;
    QTest::newRow("read-only program folder, config file there") << u"readonly"_s << true;
    QTest::newRow("read-only program folder, first run") << u"readonly"_s << false;
}

void TestSettings::UserConfigFolderWhenProgramFolderIsUnusable() {
    QFETCH(QString, strProgramKind);
    QFETCH(bool, bolConfigFile);
    const QString strProgram = rig->ProgramFolder() + u"/prog"_s;
    rig->paths.strProgramFolder = strProgram;
    const QString strConfig = rig->paths.strUserConfigFolder;
    const QString strConfigIni = strConfig + u"/data.ini"_s;
    if (strProgramKind == u"readonly"_s) {
        QVERIFY(QDir().mkpath(strProgram));
        QVERIFY(QFile::setPermissions(strProgram, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup));
        if (QFileInfo(strProgram).isWritable())
            QSKIP("permission bits do not stop this user (root): the folder stays writable");
    }
    if (bolConfigFile) {
        QVERIFY(QDir().mkpath(strConfig));
        QVERIFY(WriteAll(strConfigIni, "1,0,1,0\r\n"));
    }
    frmMain& form = Open();
    QCOMPARE(form.SettingsPath(), strConfigIni);
    if (bolConfigFile)
        VerifyOptions(1, 0, 1, 0);
    else
        VerifyOptions(1, 1, 1, 1);
    Click(form.chkEsp);
    form.close();
    QVERIFY(rig->messages.lstShown.isEmpty());
    QCOMPARE(ReadAll(strConfigIni), bolConfigFile ? QByteArray("1,0,0,0\r\n") : "1,1,0,1\r\n");
    QVERIFY(!QFileInfo::exists(strProgram + u"/data.ini"_s));
    QFile::setPermissions(strProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettings::InstalledCopyKeepsItsProgramFolderClean_data() {
    QTest::addColumn<bool>("bolBeside");
    QTest::newRow("first run: the configuration folder") << false;
    QTest::newRow("a data.ini beside the program is kept") << true;
}

void TestSettings::InstalledCopyKeepsItsProgramFolderClean() {
    // The program folder stays writable, as /usr/bin is for root.
    QFETCH(bool, bolBeside);
    rig->paths.bolInstalled = true;
    const QString strConfigIni = rig->paths.strUserConfigFolder + u"/data.ini"_s;
    if (bolBeside)
        QVERIFY(WriteAll(rig->SettingsFile(), "0,1,0,1\r\n"));
    frmMain& form = Open();
    const QString strUsed = bolBeside ? rig->SettingsFile() : strConfigIni;
    QCOMPARE(form.SettingsPath(), strUsed);
    Click(form.chkEsp);
    form.close();
    QVERIFY(rig->messages.lstShown.isEmpty());
    QCOMPARE(ReadAll(strUsed), bolBeside ? QByteArray("0,1,1,1\r\n") : "1,1,0,1\r\n");
    QCOMPARE(QFileInfo::exists(rig->SettingsFile()), bolBeside);
    QCOMPARE(QFileInfo::exists(strConfigIni), !bolBeside);
}

QTEST_MAIN(TestSettings)
#include "tst_Settings.moc"
