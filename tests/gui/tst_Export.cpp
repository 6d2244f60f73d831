// SPDX-License-Identifier: MIT
// The lap export: copy one and copy all through the clipboard, save one and save all through
// the save dialog into real files in a temporary folder.
#include "FakeServices.h"
#include "Files.h"
#include "GatedCommands.h"
#include "QtFileSaveDialog.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using fakes::Listing;
using fakes::MainRig;
using fakes::ReadFile;
using fakes::WriteFile;

namespace {

constexpr QChar NUL = QChar(u'\0');

// What RecordThreeLaps leaves in the list, with the times each lap froze.
const QStringList ENTRIES = {
    u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s,
    u"2 | Split 00:00'01\"500 | Lap 00:00'00\"500"_s,
    u"3 | Split 00:00'01\"750 | Lap 00:00'00\"250"_s,
};
const QStringList SPLITS = {u"00:00'01\"000"_s, u"00:00'01\"500"_s, u"00:00'01\"750"_s};
const QStringList LAPS = {u"00:00'01\"000"_s, u"00:00'00\"500"_s, u"00:00'00\"250"_s};

const QString SAVE_FAILED = u"ファイルを保存できませんでした"_s;
const QByteArray OLD_CONTENT = QByteArrayLiteral("old content, not ours\r\n");

QByteArray Bytes(const QString& strText) {
    return strText.toUtf8();
}

// Every entry and CR LF, as copy all builds it.
QByteArray AllLines(const QStringList& entries) {
    QByteArray bytText;
    for (const QString& strEntry : entries)
        bytText += Bytes(strEntry) + "\r\n";
    return bytText;
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Starts the stopwatch and marks three laps at known times (ENTRIES), each step after an
// update pass, then stops.
bool RecordThreeLaps(MainRig& rig) {
    frmMain& form = rig.Form();
    const bool bolRan = rig.RunScript({
        [&] { rig.clock.lngTick += 1000; },
        [&] { Click(form.cmdLap); },
        [&] { rig.clock.lngTick += 500; },
        [&] { Click(form.cmdLap); },
        [&] { rig.clock.lngTick += 250; },
        [&] { Click(form.cmdLap); },
    });
    return bolRan && form.lstLap->ListCount() == 3 && form.lstLap->List(0) == ENTRIES[0] &&
           form.lstLap->List(1) == ENTRIES[1] && form.lstLap->List(2) == ENTRIES[2];
}

// Steps for modal windows that open inside the command's own event loop: each step waits
// for the one before it and then for a visible modal widget of its type. Every step has a
// timer of its own, since a step may block inside the next modal window. A watchdog closes whatever
// is left open so that a failing test ends.
class ModalSteps {
public:
    ModalSteps() {
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, &m_watchdog, [this] {
            bolTimedOut = true;
            while (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        m_watchdog.start(20000);
    }

    template <typename T> void When(std::function<void(T*)> fnStep) {
        m_steps.push_back(std::make_unique<QTimer>());
        QTimer* tmrStep = m_steps.back().get();
        const int intIndex = int(m_steps.size()) - 1;
        tmrStep->setInterval(10);
        QObject::connect(tmrStep, &QTimer::timeout, tmrStep, [this, tmrStep, intIndex, fnStep] {
            if (intDone != intIndex)
                return;
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (widget == nullptr || !widget->isVisible())
                return;
            tmrStep->stop();
            ++intDone;
            fnStep(widget);
        });
        tmrStep->start();
    }

    bool bolTimedOut = false;
    int intDone = 0;

private:
    QTimer m_watchdog;
    std::vector<std::unique_ptr<QTimer>> m_steps;
};

// Types a name into the file dialog and presses Enter, with the completion popup hidden.
void TypeNameAndEnter(QFileDialog* dlg, const QString& strName) {
    auto* edit = dlg->findChild<QLineEdit*>(u"fileNameEdit"_s);
    if (edit == nullptr) {
        dlg->reject();
        return;
    }
    edit->clear();
    QTest::keyClicks(edit, strName);
    if (edit->completer() != nullptr && edit->completer()->popup() != nullptr)
        edit->completer()->popup()->hide();
    QTest::keyClick(edit, Qt::Key_Return);
}

// Lowers the file size limit of this process for its lifetime: a write past it fails with
// EFBIG (the signal it would raise is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t lngBytes) {
        m_fnOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        bolSet = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = lngBytes;
        bolSet = bolSet && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_fnOldHandler);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

    bool bolSet = false;

private:
    rlimit m_old{};
    void (*m_fnOldHandler)(int) = nullptr;
};

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void CancelledDialogGotTheRequestAndChangesNothing_data();
    void CancelledDialogGotTheRequestAndChangesNothing();
    void SaveOneWritesTheSelectedEntry_data();
    void SaveOneWritesTheSelectedEntry();
    void SaveAllWritesEveryEntryAndAnEmptyLine_data();
    void SaveAllWritesEveryEntryAndAnEmptyLine();
    void TxtRuleNamesTheFile_data();
    void TxtRuleNamesTheFile();
    void ExistingFileBehindTheTxtRuleIsAskedAbout_data();
    void ExistingFileBehindTheTxtRuleIsAskedAbout();
    void UnwritableTargetIsReported_data();
    void UnwritableTargetIsReported();
    void FailedWriteKeepsTheOldFile();
    void CopyOneTakesTheSelectedEntry_data();
    void CopyOneTakesTheSelectedEntry();
    void CopyAllWalksTheSelection_data();
    void CopyAllWalksTheSelection();
    void RealDialogWritesTheTypedNameWithTxt();
    void RealDialogAsksBeforeReplacing_data();
    void RealDialogAsksBeforeReplacing();
    void BusCommandsWaitForTheDialog();
    void AccessibleActionsWaitForTheDialog();
    void HeldLapKeepsItsArrivalWhileTheTickTimerRuns();

private:
    frmMain& Form() { return rig->Form(); }
    QString Out(const QString& strName) const { return dirOut->filePath(strName); }
    // A fresh window with Qt's own save dialog starting in dirOut, shown and active.
    frmMain& ShowWithRealDialog();

    std::unique_ptr<platform::QtFileSaveDialog> realDialog; // outlives the window using it
    std::unique_ptr<MainRig> rig;
    std::unique_ptr<QTemporaryDir> dirOut; // where the chosen files go
};

void TestExport::init() {
    rig = std::make_unique<MainRig>();
    dirOut = std::make_unique<QTemporaryDir>();
    QVERIFY(dirOut->isValid());
    rig->Create();
    rig->Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->Form()));
    rig->Form().activateWindow();
    QApplication::clipboard()->setText(u"left by someone else"_s);
}

void TestExport::cleanup() {
    rig.reset();
    realDialog.reset();
    dirOut.reset();
}

frmMain& TestExport::ShowWithRealDialog() {
    rig = std::make_unique<MainRig>();
    rig->paths.strCurrentDirectory = dirOut->path();
    realDialog = std::make_unique<platform::QtFileSaveDialog>();
    frmMain& form = rig->Create(realDialog.get());
    form.show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(&form)); }();
    form.activateWindow();
    return form;
}

void TestExport::CancelledDialogGotTheRequestAndChangesNothing_data() {
    QTest::addColumn<bool>("bolAll");
    QTest::addColumn<QString>("strTitle");
    QTest::newRow("save one") << false << u"一部保存"_s;
    QTest::newRow("save all") << true << u"全部保存"_s;
}

void TestExport::CancelledDialogGotTheRequestAndChangesNothing() {
    QFETCH(bool, bolAll);
    QFETCH(QString, strTitle);
    frmMain& form = Form();
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(form.lstLap->SetListIndex(0));
    // The initial folder is the current directory at the time of the command.
    rig->paths.strCurrentDirectory = dirOut->path();
    // The laps' run record is written by a thread of its own: on disk before the listing.
    form.FlushRunRecord();
    const QStringList colProgramFolder = Listing(rig->ProgramFolder());

    rig->fileDialog.QueueCancel();
    Click(bolAll ? form.cmdASave : form.cmdSave);

    QCOMPARE(rig->fileDialog.lstRequests.size(), 1);
    const platform::FileDialogRequest& request = rig->fileDialog.lstRequests.first();
    QCOMPARE(request.intAction, 2);
    QCOMPARE(request.objOwner, static_cast<QObject*>(&form));
    QCOMPARE(request.strTitle, strTitle);
    QCOMPARE(request.strFilter, u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s + NUL + u"*.txt"_s + NUL +
                                    u"All Files (*.*)"_s + NUL + u"*.*"_s + NUL);
    QCOMPARE(request.lngFilterIndex, 1);
    QCOMPARE(request.lngFlags, 2623494);
    QCOMPARE(request.strInitialDir, dirOut->path());

    // The cancel: no file, no message, no question, the selection where it was.
    QCOMPARE(Listing(dirOut->path()), QStringList());
    QCOMPARE(Listing(rig->ProgramFolder()), colProgramFolder);
    QVERIFY(rig->messages.lstShown.isEmpty());
    QVERIFY(rig->messages.lstAsked.isEmpty());
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(form.picLLap->Text(), SPLITS[0]);
    QCOMPARE(form.picLSplit->Text(), LAPS[0]);
}

void TestExport::SaveOneWritesTheSelectedEntry_data() {
    QTest::addColumn<int>("intSelected");
    QTest::addColumn<QByteArray>("bytFile");
    QTest::newRow("first entry") << 0 << Bytes(ENTRIES[0]) + "\r\n";
    QTest::newRow("last entry") << 2 << Bytes(ENTRIES[2]) + "\r\n";
    QTest::newRow("nothing selected") << -1 << QByteArrayLiteral("\r\n");
}

void TestExport::SaveOneWritesTheSelectedEntry() {
    QFETCH(int, intSelected);
    QFETCH(QByteArray, bytFile);
    frmMain& form = Form();
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(form.lstLap->SetListIndex(intSelected));

    rig->fileDialog.QueueChoice(Out(u"one.txt"_s));
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);

    QCOMPARE(rig->fileDialog.lstRequests.size(), 1);
    QCOMPARE(ReadFile(Out(u"one.txt"_s)), bytFile);
    QCOMPARE(Listing(dirOut->path()), QStringList{u"one.txt"_s});
    QVERIFY(rig->messages.lstShown.isEmpty());
    QCOMPARE(form.lstLap->ListIndex(), intSelected); // save one does not walk
}

void TestExport::SaveAllWritesEveryEntryAndAnEmptyLine_data() {
    QTest::addColumn<bool>("bolLaps");
    QTest::addColumn<int>("intDeleted"); // list position removed before saving, or -1
    QTest::addColumn<QByteArray>("bytFile");
    QTest::addColumn<int>("intSelectedAfter");

    QTest::newRow("three entries") << true << -1 << AllLines(ENTRIES) + "\r\n" << 2;
    QTest::newRow("middle entry deleted")
        << true << 1 << AllLines({ENTRIES[0], ENTRIES[2]}) + "\r\n"
        << 1;
    QTest::newRow("empty list") << false << -1 << QByteArrayLiteral("\r\n") << -1;
}

void TestExport::SaveAllWritesEveryEntryAndAnEmptyLine() {
    QFETCH(bool, bolLaps);
    QFETCH(int, intDeleted);
    QFETCH(QByteArray, bytFile);
    QFETCH(int, intSelectedAfter);
    frmMain& form = Form();
    if (bolLaps) {
        QVERIFY(RecordThreeLaps(*rig));
        QVERIFY(form.lstLap->SetListIndex(0)); // the walk must move away from here
        if (intDeleted >= 0) {
            QVERIFY(form.lstLap->SetListIndex(intDeleted));
            Click(form.cmdDel);
            QCOMPARE(form.lstLap->ListCount(), 2);
        }
    }

    rig->fileDialog.QueueChoice(Out(u"all"_s));
    QTest::keyClick(&form, Qt::Key_Y, Qt::AltModifier);

    QCOMPARE(rig->fileDialog.lstRequests.size(), 1);
    QCOMPARE(ReadFile(Out(u"all.txt"_s)), bytFile);
    QCOMPARE(Listing(dirOut->path()), QStringList{u"all.txt"_s});
    QVERIFY(rig->messages.lstShown.isEmpty());
    QCOMPARE(form.lstLap->ListIndex(), intSelectedAfter);
    if (bolLaps) {
        // The walk ends on the entry of lap 3, whichever position it has now.
        QCOMPARE(form.picLLap->Text(), SPLITS[2]);
        QCOMPARE(form.picLSplit->Text(), LAPS[2]);
        QCOMPARE(form.vscLap->Value(), intSelectedAfter);
    }
}

void TestExport::TxtRuleNamesTheFile_data() {
    QTest::addColumn<QString>("strChosen");
    QTest::addColumn<QString>("strWritten");

    QTest::newRow("no extension") << u"laps"_s << u"laps.txt"_s;
    QTest::newRow(".txt") << u"laps.txt"_s << u"laps.txt"_s;
    QTest::newRow(".TXT") << u"a.TXT"_s << u"a.TXT.txt"_s;
    QTest::newRow(".Txt") << u"a.Txt"_s << u"a.Txt.txt"_s;
    QTest::newRow(".csv") << u"laps.csv"_s << u"laps.csv.txt"_s;
    QTest::newRow("txt without the dot") << u"laptxt"_s << u"laptxt.txt"_s;
    QTest::newRow("only .txt") << u".txt"_s << u".txt"_s;
    QTest::newRow("Japanese name") << u"ラップ一覧"_s << u"ラップ一覧.txt"_s;
    // The path is a name only: a shell would run these and leave other files behind.
    QTest::newRow("shell characters") << u"a;touch b$(touch c)`touch d`|e>f 'g' \"h\" &i"_s
                                      << u"a;touch b$(touch c)`touch d`|e>f 'g' \"h\" &i.txt"_s;
}

void TestExport::TxtRuleNamesTheFile() {
    QFETCH(QString, strChosen);
    QFETCH(QString, strWritten);
    frmMain& form = Form();
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(form.lstLap->SetListIndex(1));
    // A command run by a shell would work in the current folder: make that the out folder.
    const QString strOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dirOut->path()));

    rig->fileDialog.QueueChoice(Out(strChosen));
    Click(form.cmdSave);
    QDir::setCurrent(strOldCurrent);

    QCOMPARE(Listing(dirOut->path()), QStringList{strWritten});
    QCOMPARE(ReadFile(Out(strWritten)), Bytes(ENTRIES[1]) + "\r\n");
    QVERIFY(rig->messages.lstShown.isEmpty());
    QVERIFY(rig->messages.lstAsked.isEmpty());
}

void TestExport::ExistingFileBehindTheTxtRuleIsAskedAbout_data() {
    QTest::addColumn<QString>("strChosen");
    QTest::addColumn<QString>("strExisting");
    QTest::addColumn<bool>("bolAnswer");
    QTest::addColumn<int>("intAsked");
    QTest::addColumn<bool>("bolReplaced");

    QTest::newRow("name without .txt, yes") << u"old"_s << u"old.txt"_s << true << 1 << true;
    QTest::newRow("name without .txt, no") << u"old"_s << u"old.txt"_s << false << 1 << false;
    QTest::newRow(".TXT, no") << u"old.TXT"_s << u"old.TXT.txt"_s << false << 1 << false;
    // The dialog itself asked about a name it returned: no second question.
    QTest::newRow("the chosen name") << u"old.txt"_s << u"old.txt"_s << false << 0 << true;
    // The name the dialog asked about is not the one written.
    QTest::newRow("the chosen name exists, not its .txt")
        << u"old"_s << u"old"_s << false << 0 << false;
}

void TestExport::ExistingFileBehindTheTxtRuleIsAskedAbout() {
    QFETCH(QString, strChosen);
    QFETCH(QString, strExisting);
    QFETCH(bool, bolAnswer);
    QFETCH(int, intAsked);
    QFETCH(bool, bolReplaced);
    frmMain& form = Form();
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(WriteFile(Out(strExisting), OLD_CONTENT));
    rig->messages.bolAnswer = bolAnswer;

    rig->fileDialog.QueueChoice(Out(strChosen));
    Click(form.cmdASave);

    QCOMPARE(rig->messages.lstAsked.size(), intAsked);
    QVERIFY(rig->messages.lstShown.isEmpty());
    const QString strWritten = strChosen.endsWith(u".txt"_s) ? strChosen : strChosen + u".txt"_s;
    if (strExisting != strWritten) {
        QCOMPARE(ReadFile(Out(strExisting)), OLD_CONTENT);
        QCOMPARE(ReadFile(Out(strWritten)), AllLines(ENTRIES) + "\r\n");
        return;
    }
    QCOMPARE(ReadFile(Out(strWritten)), bolReplaced ? AllLines(ENTRIES) + "\r\n" : OLD_CONTENT);
    QCOMPARE(Listing(dirOut->path()), QStringList{strWritten}); // no temporary file left
}

void TestExport::UnwritableTargetIsReported_data() {
    QTest::addColumn<bool>("bolAll");
    QTest::addColumn<QString>("strChosen");
    QTest::newRow("one, inside a regular file") << false << u"file.txt/x.txt"_s;
    QTest::newRow("all, inside a regular file") << true << u"file.txt/x"_s;
    QTest::newRow("one, folder that does not exist") << false << u"missing/x"_s;
    QTest::newRow("all, folder that does not exist") << true << u"missing/x.txt"_s;
    QTest::newRow("all, a folder named like the file") << true << u"folder.txt"_s;
}

void TestExport::UnwritableTargetIsReported() {
    QFETCH(bool, bolAll);
    QFETCH(QString, strChosen);
    frmMain& form = Form();
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(WriteFile(Out(u"file.txt"_s), OLD_CONTENT));
    QVERIFY(QDir(dirOut->path()).mkdir(u"folder.txt"_s));

    rig->fileDialog.QueueChoice(Out(strChosen));
    Click(bolAll ? form.cmdASave : form.cmdSave);

    QCOMPARE(rig->messages.lstShown.size(), 1);
    QCOMPARE(rig->messages.lstShown.first().strText, SAVE_FAILED);
    QCOMPARE(rig->messages.lstShown.first().icon, platform::MessageIcon::Information);
    QCOMPARE(Listing(dirOut->path()), (QStringList{u"file.txt"_s, u"folder.txt"_s}));
    QCOMPARE(ReadFile(Out(u"file.txt"_s)), OLD_CONTENT);
    QCOMPARE(Listing(Out(u"folder.txt"_s)), QStringList());
}

void TestExport::FailedWriteKeepsTheOldFile() {
    frmMain& form = Form();
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(WriteFile(Out(u"old.txt"_s), OLD_CONTENT));
    rig->fileDialog.QueueChoice(Out(u"old.txt"_s));
    {
        // The new text is longer than this: its write stops part way.
        const FileSizeLimit limit(rlim_t(OLD_CONTENT.size()));
        QVERIFY(limit.bolSet);
        Click(form.cmdASave);
    }
    // Qt 6.4's QSaveFile::commit() alone does not see that the flush of its buffer stopped
    // short: it would rename the cut temporary file over the old one and report success.
    QCOMPARE(ReadFile(Out(u"old.txt"_s)), OLD_CONTENT);
    QCOMPARE(rig->messages.lstShown.size(), 1);
    QCOMPARE(rig->messages.lstShown.first().strText, SAVE_FAILED);
    QCOMPARE(rig->messages.lstShown.first().icon, platform::MessageIcon::Information);
    QCOMPARE(Listing(dirOut->path()), QStringList{u"old.txt"_s});

    // Without the limit the same save goes through.
    rig->fileDialog.QueueChoice(Out(u"old.txt"_s));
    Click(form.cmdASave);
    QCOMPARE(rig->messages.lstShown.size(), 1);
    QCOMPARE(ReadFile(Out(u"old.txt"_s)), AllLines(ENTRIES) + "\r\n");
}

void TestExport::CopyOneTakesTheSelectedEntry_data() {
    QTest::addColumn<bool>("bolLaps");
    QTest::addColumn<int>("intSelected");
    QTest::addColumn<QString>("strClipboard");
    QTest::newRow("middle entry") << true << 1 << ENTRIES[1];
    QTest::newRow("nothing selected") << true << -1 << QString();
    QTest::newRow("empty list") << false << -1 << QString();
}

void TestExport::CopyOneTakesTheSelectedEntry() {
    QFETCH(bool, bolLaps);
    QFETCH(int, intSelected);
    QFETCH(QString, strClipboard);
    frmMain& form = Form();
    if (bolLaps)
        QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(form.lstLap->SetListIndex(intSelected));
    const QString strSplitShown = form.picLLap->Text();

    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);

    QCOMPARE(QApplication::clipboard()->text(), strClipboard);
    QCOMPARE(form.lstLap->ListIndex(), intSelected);
    QCOMPARE(form.picLLap->Text(), strSplitShown);
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestExport::CopyAllWalksTheSelection_data() {
    QTest::addColumn<bool>("bolLaps");
    QTest::addColumn<int>("intSelected");
    QTest::addColumn<QString>("strClipboard");
    QTest::addColumn<int>("intSelectedAfter");
    const QString strAll = QString::fromUtf8(AllLines(ENTRIES));
    QTest::newRow("first selected") << true << 0 << strAll << 2;
    QTest::newRow("nothing selected") << true << -1 << strAll << 2;
    QTest::newRow("empty list") << false << -1 << QString() << -1;
}

void TestExport::CopyAllWalksTheSelection() {
    QFETCH(bool, bolLaps);
    QFETCH(int, intSelected);
    QFETCH(QString, strClipboard);
    QFETCH(int, intSelectedAfter);
    frmMain& form = Form();
    if (bolLaps)
        QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(form.lstLap->SetListIndex(intSelected));

    QTest::keyClick(&form, Qt::Key_W, Qt::AltModifier);

    QCOMPARE(QApplication::clipboard()->text(), strClipboard);
    QCOMPARE(form.lstLap->ListIndex(), intSelectedAfter);
    if (bolLaps) {
        QCOMPARE(form.picLLap->Lines(), QStringList{SPLITS[2]});
        QCOMPARE(form.picLSplit->Lines(), QStringList{LAPS[2]});
        QCOMPARE(form.vscLap->Value(), 2);
    } else {
        QCOMPARE(form.picLLap->Text(), QString());
        QCOMPARE(form.picLSplit->Text(), QString());
    }
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestExport::RealDialogWritesTheTypedNameWithTxt() {
    frmMain& form = ShowWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    MainRig& services = *rig;
    QVERIFY(RecordThreeLaps(*rig));

    QString strTitle;
    QString strFolder;
    QString strFilter;
    bool bolOwnedByForm = false;
    ModalSteps steps;
    steps.When<QFileDialog>([&](QFileDialog* dlg) {
        strTitle = dlg->windowTitle();
        strFolder = dlg->directory().absolutePath();
        strFilter = dlg->selectedNameFilter();
        bolOwnedByForm = dlg->parentWidget() == &form;
        TypeNameAndEnter(dlg, u"laps"_s);
    });
    Click(form.cmdASave); // returns when the dialog has closed

    QVERIFY(!steps.bolTimedOut);
    QCOMPARE(steps.intDone, 1);
    QCOMPARE(strTitle, u"全部保存"_s);
    QCOMPARE(strFolder, QDir(dirOut->path()).absolutePath());
    QVERIFY2(strFilter.startsWith(u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s), qPrintable(strFilter));
    QVERIFY(bolOwnedByForm);
    QCOMPARE(Listing(dirOut->path()), QStringList{u"laps.txt"_s});
    QCOMPARE(ReadFile(Out(u"laps.txt"_s)), AllLines(ENTRIES) + "\r\n");
    QVERIFY(services.messages.lstShown.isEmpty());
    QVERIFY(services.messages.lstAsked.isEmpty());
}

void TestExport::BusCommandsWaitForTheDialog() {
    // A Reset and a Lap from the bus while 全保存's dialog is open: the file holds the list as
    // it was when the dialog opened, and the commands run once it has closed, in order.
    frmMain& form = ShowWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    GatedCommands commands;
    commands.attach(form);
    remote::CommandGate& gate = commands.gate();
    QVERIFY(RecordThreeLaps(*rig));

    QSignalSpy spyStarted(&form, &frmMain::RunStarted);
    int intWaiting = -1;
    int intListed = -1;
    ModalSteps steps;
    steps.When<QFileDialog>([&](QFileDialog* dlg) {
        gate.Press(remote::Command::Reset, rig->clock.Tick());
        gate.Press(remote::Command::Toggle, rig->clock.Tick());
        QCoreApplication::processEvents();
        intWaiting = gate.Waiting();
        intListed = form.lstLap->ListCount();
        TypeNameAndEnter(dlg, u"laps"_s);
    });
    Click(form.cmdASave); // returns when the dialog has closed
    QVERIFY(!steps.bolTimedOut);
    QCOMPARE(intWaiting, 2);
    QCOMPARE(intListed, 3);
    QCOMPARE(ReadFile(Out(u"laps.txt"_s)), AllLines(ENTRIES) + "\r\n");
    // Then the Reset empties the list and the Toggle starts a new run; a Stop ends it.
    QTimer::singleShot(0, &form,
                       [&] { QTimer::singleShot(50, &form, [&] { form.cmdStop->click(); }); });
    QTRY_COMPARE(form.lstLap->ListCount(), 0);
    QTRY_COMPARE(spyStarted.size(), 1);
    QTRY_COMPARE(form.Stopped(), 1);
    QCOMPARE(gate.Waiting(), 0);
}

namespace {

// The press action of assistive technology on a button, as Qt's bridge calls it.
void PressByAction(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

void TestExport::AccessibleActionsWaitForTheDialog() {
    // A Reset and a Start by accessible actions while 全保存's dialog is open: the file holds
    // the list as it was when the dialog opened; once it has closed the Reset empties the
    // list and the Start runs, dated at its action, not at the dialog's close.
    frmMain& form = ShowWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    GatedCommands commands;
    commands.attach(form);
    remote::CommandGate& gate = commands.gate();
    QVERIFY(RecordThreeLaps(*rig));

    QSignalSpy spyStarted(&form, &frmMain::RunStarted);
    // The run is stopped 50 ms after the Start is carried out.
    connect(&form, &frmMain::RunStarted, &form, [&] {
        QTimer::singleShot(0, &form, [&] {
            rig->clock.Advance(50);
            form.cmdStop->click();
        });
    });
    int intWaiting = -1;
    int intListed = -1;
    bool bolRunInDialog = false;
    ModalSteps steps;
    steps.When<QFileDialog>([&](QFileDialog* dlg) {
        PressByAction(form.cmdReset);
        PressByAction(form.cmdOn);
        QCoreApplication::processEvents();
        intWaiting = gate.Waiting();
        intListed = form.lstLap->ListCount();
        bolRunInDialog = spyStarted.size() > 0;
        rig->clock.Advance(2000); // the dialog stays open two more seconds
        TypeNameAndEnter(dlg, u"laps"_s);
    });
    Click(form.cmdASave); // returns when the dialog has closed
    QVERIFY(!steps.bolTimedOut);
    QCOMPARE(intWaiting, 2);
    QCOMPARE(intListed, 3);
    QVERIFY(!bolRunInDialog);
    QCOMPARE(ReadFile(Out(u"laps.txt"_s)), AllLines(ENTRIES) + "\r\n");
    QTRY_COMPARE(spyStarted.size(), 1);
    QTRY_COMPARE(form.Stopped(), 1);
    QCOMPARE(form.lstLap->ListCount(), 0);
    QCOMPARE(form.picSplit->Text(), fakes::Time(2000 + 50));
    QCOMPARE(gate.Waiting(), 0);
}

void TestExport::HeldLapKeepsItsArrivalWhileTheTickTimerRuns() {
    // A Lap by its accessible action while 全保存's dialog is open during a run: the tick
    // timer's passes go on showing later times meanwhile, and the Lap, carried out once the
    // dialog has closed, records the time of its action.
    frmMain& form = ShowWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    GatedCommands commands;
    commands.attach(form);

    QString strShownInDialog;
    int intLapsInDialog = -1;
    ModalSteps steps;
    steps.When<QFileDialog>([&](QFileDialog* dlg) {
        PressByAction(form.cmdLap); // 1000 ms into the run
        rig->clock.Advance(2000);
        const qint64 lngPasses = form.PassCount();
        QTRY_VERIFY(form.PassCount() > lngPasses); // the tick timer's pass of the new time
        strShownInDialog = form.picSplit->Text();
        intLapsInDialog = form.lstLap->ListCount();
        dlg->reject();
    });
    // The run is stopped once the held Lap has been carried out.
    connect(&form, &frmMain::LapRecorded, &form,
            [&] { QTimer::singleShot(0, &form, [&] { form.cmdStop->click(); }); });
    QTimer::singleShot(0, &form, [&] {
        rig->clock.Advance(1000);
        Click(form.cmdASave); // returns when the dialog has closed
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &form, [&] { form.cmdStop->click(); });
    watchdog.start(20000);
    form.cmdOn->click(); // returns when the run has stopped
    QVERIFY(watchdog.isActive());
    QVERIFY(!steps.bolTimedOut);
    QCOMPARE(strShownInDialog, fakes::Time(3000));
    QCOMPARE(intLapsInDialog, 0);
    QCOMPARE(form.lstLap->ListCount(), 1);
    QCOMPARE(form.LapSlots().strSplitAt[1], fakes::Time(1000));
    QCOMPARE(form.LapSlots().strLapAt[1], fakes::Time(1000));
}

void TestExport::RealDialogAsksBeforeReplacing_data() {
    QTest::addColumn<bool>("bolReplace");
    QTest::newRow("yes replaces") << true;
    QTest::newRow("no keeps the file") << false;
}

void TestExport::RealDialogAsksBeforeReplacing() {
    QFETCH(bool, bolReplace);
    frmMain& form = ShowWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    MainRig& services = *rig;
    QVERIFY(RecordThreeLaps(*rig));
    QVERIFY(form.lstLap->SetListIndex(0));
    QVERIFY(WriteFile(Out(u"old.txt"_s), OLD_CONTENT));

    ModalSteps steps;
    steps.When<QFileDialog>([](QFileDialog* dlg) { TypeNameAndEnter(dlg, u"old.txt"_s); });
    steps.When<QMessageBox>([bolReplace](QMessageBox* box) {
        QAbstractButton* button = box->button(bolReplace ? QMessageBox::Yes : QMessageBox::No);
        if (button == nullptr)
            box->reject();
        else
            Click(button);
    });
    if (!bolReplace) {
        // "No" returns to the dialog; the user then cancels it.
        steps.When<QFileDialog>([](QFileDialog* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    }
    Click(form.cmdSave);

    QVERIFY(!steps.bolTimedOut);
    QCOMPARE(steps.intDone, bolReplace ? 2 : 3);
    QCOMPARE(ReadFile(Out(u"old.txt"_s)), bolReplace ? Bytes(ENTRIES[0]) + "\r\n" : OLD_CONTENT);
    QCOMPARE(Listing(dirOut->path()), QStringList{u"old.txt"_s});
    // The dialog asked; the command does not ask a second time.
    QVERIFY(services.messages.lstAsked.isEmpty());
    QVERIFY(services.messages.lstShown.isEmpty());
}

QTEST_MAIN(TestExport)
#include "tst_Export.moc"
