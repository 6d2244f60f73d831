// SPDX-License-Identifier: MIT
// The lap export: copy one and copy all through the clipboard, save one and save all through
// the save dialog into real files in a temporary folder.
#include "FakeServices.h"
#include "Files.h"
#include "GatedCommands.h"
#include "MainWindow.h"
#include "QtFileSaveDialog.h"
#include "TimeText.h"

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
using fakes::listing;
using fakes::MainRig;
using fakes::readFile;
using fakes::writeFile;

namespace {

constexpr QChar NUL = QChar(u'\0');

// What recordThreeLaps leaves in the list, with the times each lap froze.
const QStringList ENTRIES = {
    u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s,
    u"2 | Split 00:00'01\"500 | Lap 00:00'00\"500"_s,
    u"3 | Split 00:00'01\"750 | Lap 00:00'00\"250"_s,
};
const QStringList SPLITS = {u"00:00'01\"000"_s, u"00:00'01\"500"_s, u"00:00'01\"750"_s};
const QStringList LAPS = {u"00:00'01\"000"_s, u"00:00'00\"500"_s, u"00:00'00\"250"_s};

const QString SAVE_FAILED = u"ファイルを保存できませんでした"_s;
const QByteArray OLD_CONTENT = QByteArrayLiteral("old content, not ours\r\n");

QByteArray bytesOf(const QString& text) {
    return text.toUtf8();
}

// Every entry and CR LF, as copy all builds it.
QByteArray allLines(const QStringList& entries) {
    QByteArray textBytes;
    for (const QString& entry : entries)
        textBytes += bytesOf(entry) + "\r\n";
    return textBytes;
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Starts the stopwatch and marks three laps at known times (ENTRIES), each step after an
// update pass, then stops.
bool recordThreeLaps(MainRig& rig) {
    MainWindow& form = rig.mainWindow();
    const bool ran = rig.runScript({
        [&] { rig.clock.nowTick += 1000; },
        [&] { click(form.lapButton); },
        [&] { rig.clock.nowTick += 500; },
        [&] { click(form.lapButton); },
        [&] { rig.clock.nowTick += 250; },
        [&] { click(form.lapButton); },
    });
    return ran && form.lapList->entryCount() == 3 && form.lapList->entryText(0) == ENTRIES[0] &&
           form.lapList->entryText(1) == ENTRIES[1] && form.lapList->entryText(2) == ENTRIES[2];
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
            timedOut = true;
            while (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        m_watchdog.start(20000);
    }

    template <typename T> void when(std::function<void(T*)> step) {
        m_steps.push_back(std::make_unique<QTimer>());
        QTimer* stepTimer = m_steps.back().get();
        const int index = int(m_steps.size()) - 1;
        stepTimer->setInterval(10);
        QObject::connect(stepTimer, &QTimer::timeout, stepTimer, [this, stepTimer, index, step] {
            if (done != index)
                return;
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (widget == nullptr || !widget->isVisible())
                return;
            stepTimer->stop();
            ++done;
            step(widget);
        });
        stepTimer->start();
    }

    bool timedOut = false;
    int done = 0;

private:
    QTimer m_watchdog;
    std::vector<std::unique_ptr<QTimer>> m_steps;
};

// Types a name into the file dialog and presses Enter, with the completion popup hidden.
void typeNameAndEnter(QFileDialog* dlg, const QString& name) {
    auto* edit = dlg->findChild<QLineEdit*>(u"fileNameEdit"_s);
    if (edit == nullptr) {
        dlg->reject();
        return;
    }
    edit->clear();
    QTest::keyClicks(edit, name);
    if (edit->completer() != nullptr && edit->completer()->popup() != nullptr)
        edit->completer()->popup()->hide();
    QTest::keyClick(edit, Qt::Key_Return);
}

// Lowers the file size limit of this process for its lifetime: a write past it fails with
// EFBIG (the signal it would raise is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        set = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        set = set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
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

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cancelledDialogGotTheRequestAndChangesNothing_data();
    void cancelledDialogGotTheRequestAndChangesNothing();
    void saveOneWritesTheSelectedEntry_data();
    void saveOneWritesTheSelectedEntry();
    void saveAllWritesEveryEntryAndAnEmptyLine_data();
    void saveAllWritesEveryEntryAndAnEmptyLine();
    void textFileRuleNamesTheFile_data();
    void textFileRuleNamesTheFile();
    void existingFileBehindTheTxtRuleIsAskedAbout_data();
    void existingFileBehindTheTxtRuleIsAskedAbout();
    void unwritableTargetIsReported_data();
    void unwritableTargetIsReported();
    void failedWriteKeepsTheOldFile();
    void copyOneTakesTheSelectedEntry_data();
    void copyOneTakesTheSelectedEntry();
    void copyAllWalksTheSelection_data();
    void copyAllWalksTheSelection();
    void realDialogWritesTheTypedNameWithTxt();
    void realDialogAsksBeforeReplacing_data();
    void realDialogAsksBeforeReplacing();
    void busCommandsWaitForTheDialog();
    void accessibleActionsWaitForTheDialog();
    void heldLapKeepsItsArrivalWhileTheTickTimerRuns();

private:
    MainWindow& mainWindow() { return rig->mainWindow(); }
    QString out(const QString& name) const { return dirOut->filePath(name); }
    // A fresh window with Qt's own save dialog starting in dirOut, shown and active.
    MainWindow& showWithRealDialog();

    std::unique_ptr<platform::QtFileSaveDialog> realDialog; // outlives the window using it
    std::unique_ptr<MainRig> rig;
    std::unique_ptr<QTemporaryDir> dirOut; // where the chosen files go
};

void TestExport::init() {
    rig = std::make_unique<MainRig>();
    dirOut = std::make_unique<QTemporaryDir>();
    QVERIFY(dirOut->isValid());
    rig->create();
    rig->mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->mainWindow()));
    rig->mainWindow().activateWindow();
    QApplication::clipboard()->setText(u"left by someone else"_s);
}

void TestExport::cleanup() {
    rig.reset();
    realDialog.reset();
    dirOut.reset();
}

MainWindow& TestExport::showWithRealDialog() {
    rig = std::make_unique<MainRig>();
    rig->paths.currentDirectoryText = dirOut->path();
    realDialog = std::make_unique<platform::QtFileSaveDialog>();
    MainWindow& form = rig->create(realDialog.get());
    form.show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(&form)); }();
    form.activateWindow();
    return form;
}

void TestExport::cancelledDialogGotTheRequestAndChangesNothing_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("title");
    QTest::newRow("save one") << false << u"一部保存"_s;
    QTest::newRow("save all") << true << u"全部保存"_s;
}

void TestExport::cancelledDialogGotTheRequestAndChangesNothing() {
    QFETCH(bool, all);
    QFETCH(QString, title);
    MainWindow& form = mainWindow();
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(form.lapList->setSelectedIndex(0));
    // The initial folder is the current directory at the time of the command.
    rig->paths.currentDirectoryText = dirOut->path();
    // The laps' run record is written by a thread of its own: on disk before the listing.
    form.flushRunRecord();
    const QStringList programFolder = listing(rig->programFolder());

    rig->fileDialog.queueCancel();
    click(all ? form.saveAllButton : form.saveButton);

    QCOMPARE(rig->fileDialog.requests.size(), 1);
    const platform::FileDialogRequest& request = rig->fileDialog.requests.first();
    QCOMPARE(request.action, 2);
    QCOMPARE(request.ownerObject, static_cast<QObject*>(&form));
    QCOMPARE(request.title, title);
    QCOMPARE(request.filter, u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s + NUL + u"*.txt"_s + NUL + u"All Files (*.*)"_s +
                                 NUL + u"*.*"_s + NUL);
    QCOMPARE(request.filterIndex, 1);
    QCOMPARE(request.flags, 2623494);
    QCOMPARE(request.initialDir, dirOut->path());

    // The cancel: no file, no message, no question, the selection where it was.
    QCOMPARE(listing(dirOut->path()), QStringList());
    QCOMPARE(listing(rig->programFolder()), programFolder);
    QVERIFY(rig->messages.shown.isEmpty());
    QVERIFY(rig->messages.askedTexts.isEmpty());
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(form.recalledSplit->text(), SPLITS[0]);
    QCOMPARE(form.recalledLap->text(), LAPS[0]);
}

void TestExport::saveOneWritesTheSelectedEntry_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("first entry") << 0 << bytesOf(ENTRIES[0]) + "\r\n";
    QTest::newRow("last entry") << 2 << bytesOf(ENTRIES[2]) + "\r\n";
    QTest::newRow("nothing selected") << -1 << QByteArrayLiteral("\r\n");
}

void TestExport::saveOneWritesTheSelectedEntry() {
    QFETCH(int, selected);
    QFETCH(QByteArray, file);
    MainWindow& form = mainWindow();
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(form.lapList->setSelectedIndex(selected));

    rig->fileDialog.queueChoice(out(u"one.txt"_s));
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);

    QCOMPARE(rig->fileDialog.requests.size(), 1);
    QCOMPARE(readFile(out(u"one.txt"_s)), file);
    QCOMPARE(listing(dirOut->path()), QStringList{u"one.txt"_s});
    QVERIFY(rig->messages.shown.isEmpty());
    QCOMPARE(form.lapList->selectedIndex(), selected); // save one does not walk
}

void TestExport::saveAllWritesEveryEntryAndAnEmptyLine_data() {
    QTest::addColumn<bool>("withLaps");
    QTest::addColumn<int>("deleted"); // list position removed before saving, or -1
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("selectedAfter");

    QTest::newRow("three entries") << true << -1 << allLines(ENTRIES) + "\r\n" << 2;
    QTest::newRow("middle entry deleted")
        << true << 1 << allLines({ENTRIES[0], ENTRIES[2]}) + "\r\n"
        << 1;
    QTest::newRow("empty list") << false << -1 << QByteArrayLiteral("\r\n") << -1;
}

void TestExport::saveAllWritesEveryEntryAndAnEmptyLine() {
    QFETCH(bool, withLaps);
    QFETCH(int, deleted);
    QFETCH(QByteArray, file);
    QFETCH(int, selectedAfter);
    MainWindow& form = mainWindow();
    if (withLaps) {
        QVERIFY(recordThreeLaps(*rig));
        QVERIFY(form.lapList->setSelectedIndex(0)); // the walk must move away from here
        if (deleted >= 0) {
            QVERIFY(form.lapList->setSelectedIndex(deleted));
            click(form.deleteButton);
            QCOMPARE(form.lapList->entryCount(), 2);
        }
    }

    rig->fileDialog.queueChoice(out(u"all"_s));
    QTest::keyClick(&form, Qt::Key_Y, Qt::AltModifier);

    QCOMPARE(rig->fileDialog.requests.size(), 1);
    QCOMPARE(readFile(out(u"all.txt"_s)), file);
    QCOMPARE(listing(dirOut->path()), QStringList{u"all.txt"_s});
    QVERIFY(rig->messages.shown.isEmpty());
    QCOMPARE(form.lapList->selectedIndex(), selectedAfter);
    if (withLaps) {
        // The walk ends on the entry of lap 3, whichever position it has now.
        QCOMPARE(form.recalledSplit->text(), SPLITS[2]);
        QCOMPARE(form.recalledLap->text(), LAPS[2]);
        QCOMPARE(form.lapStepper->value(), selectedAfter);
    }
}

void TestExport::textFileRuleNamesTheFile_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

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

void TestExport::textFileRuleNamesTheFile() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    MainWindow& form = mainWindow();
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(form.lapList->setSelectedIndex(1));
    // A command run by a shell would work in the current folder: make that the out folder.
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dirOut->path()));

    rig->fileDialog.queueChoice(out(chosen));
    click(form.saveButton);
    QDir::setCurrent(oldCurrent);

    QCOMPARE(listing(dirOut->path()), QStringList{written});
    QCOMPARE(readFile(out(written)), bytesOf(ENTRIES[1]) + "\r\n");
    QVERIFY(rig->messages.shown.isEmpty());
    QVERIFY(rig->messages.askedTexts.isEmpty());
}

void TestExport::existingFileBehindTheTxtRuleIsAskedAbout_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("name without .txt, yes") << u"old"_s << u"old.txt"_s << true << 1 << true;
    QTest::newRow("name without .txt, no") << u"old"_s << u"old.txt"_s << false << 1 << false;
    QTest::newRow(".TXT, no") << u"old.TXT"_s << u"old.TXT.txt"_s << false << 1 << false;
    // The dialog itself asked about a name it returned: no second question.
    QTest::newRow("the chosen name") << u"old.txt"_s << u"old.txt"_s << false << 0 << true;
    // The name the dialog asked about is not the one written.
    QTest::newRow("the chosen name exists, not its .txt")
        << u"old"_s << u"old"_s << false << 0 << false;
}

void TestExport::existingFileBehindTheTxtRuleIsAskedAbout() {
    QFETCH(QString, chosen);
    QFETCH(QString, existing);
    QFETCH(bool, answer);
    QFETCH(int, asked);
    QFETCH(bool, replaced);
    MainWindow& form = mainWindow();
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(writeFile(out(existing), OLD_CONTENT));
    rig->messages.answersYes = answer;

    rig->fileDialog.queueChoice(out(chosen));
    click(form.saveAllButton);

    QCOMPARE(rig->messages.askedTexts.size(), asked);
    QVERIFY(rig->messages.shown.isEmpty());
    const QString written = chosen.endsWith(u".txt"_s) ? chosen : chosen + u".txt"_s;
    if (existing != written) {
        QCOMPARE(readFile(out(existing)), OLD_CONTENT);
        QCOMPARE(readFile(out(written)), allLines(ENTRIES) + "\r\n");
        return;
    }
    QCOMPARE(readFile(out(written)), replaced ? allLines(ENTRIES) + "\r\n" : OLD_CONTENT);
    QCOMPARE(listing(dirOut->path()), QStringList{written}); // no temporary file left
}

void TestExport::unwritableTargetIsReported_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("one, inside a regular file") << false << u"file.txt/x.txt"_s;
    QTest::newRow("all, inside a regular file") << true << u"file.txt/x"_s;
    QTest::newRow("one, folder that does not exist") << false << u"missing/x"_s;
    QTest::newRow("all, folder that does not exist") << true << u"missing/x.txt"_s;
    QTest::newRow("all, a folder named like the file") << true << u"folder.txt"_s;
}

void TestExport::unwritableTargetIsReported() {
    QFETCH(bool, all);
    QFETCH(QString, chosen);
    MainWindow& form = mainWindow();
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(writeFile(out(u"file.txt"_s), OLD_CONTENT));
    QVERIFY(QDir(dirOut->path()).mkdir(u"folder.txt"_s));

    rig->fileDialog.queueChoice(out(chosen));
    click(all ? form.saveAllButton : form.saveButton);

    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown.first().text, SAVE_FAILED);
    QCOMPARE(rig->messages.shown.first().icon, platform::MessageIcon::Information);
    QCOMPARE(listing(dirOut->path()), (QStringList{u"file.txt"_s, u"folder.txt"_s}));
    QCOMPARE(readFile(out(u"file.txt"_s)), OLD_CONTENT);
    QCOMPARE(listing(out(u"folder.txt"_s)), QStringList());
}

void TestExport::failedWriteKeepsTheOldFile() {
    MainWindow& form = mainWindow();
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(writeFile(out(u"old.txt"_s), OLD_CONTENT));
    rig->fileDialog.queueChoice(out(u"old.txt"_s));
    {
        // The new text is longer than this: its write stops part way.
        const FileSizeLimit limit(rlim_t(OLD_CONTENT.size()));
        QVERIFY(limit.set);
        click(form.saveAllButton);
    }
    // Qt 6.4's QSaveFile::commit() alone does not see that the flush of its buffer stopped
    // short: it would rename the cut temporary file over the old one and report success.
    QCOMPARE(readFile(out(u"old.txt"_s)), OLD_CONTENT);
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown.first().text, SAVE_FAILED);
    QCOMPARE(rig->messages.shown.first().icon, platform::MessageIcon::Information);
    QCOMPARE(listing(dirOut->path()), QStringList{u"old.txt"_s});

    // Without the limit the same save goes through.
    rig->fileDialog.queueChoice(out(u"old.txt"_s));
    click(form.saveAllButton);
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(readFile(out(u"old.txt"_s)), allLines(ENTRIES) + "\r\n");
}

void TestExport::copyOneTakesTheSelectedEntry_data() {
    QTest::addColumn<bool>("withLaps");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("middle entry") << true << 1 << ENTRIES[1];
    QTest::newRow("nothing selected") << true << -1 << QString();
    QTest::newRow("empty list") << false << -1 << QString();
}

void TestExport::copyOneTakesTheSelectedEntry() {
    QFETCH(bool, withLaps);
    QFETCH(int, selected);
    QFETCH(QString, clipboard);
    MainWindow& form = mainWindow();
    if (withLaps)
        QVERIFY(recordThreeLaps(*rig));
    QVERIFY(form.lapList->setSelectedIndex(selected));
    const QString splitShown = form.recalledSplit->text();

    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);

    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(form.lapList->selectedIndex(), selected);
    QCOMPARE(form.recalledSplit->text(), splitShown);
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestExport::copyAllWalksTheSelection_data() {
    QTest::addColumn<bool>("withLaps");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("selectedAfter");
    const QString allText = QString::fromUtf8(allLines(ENTRIES));
    QTest::newRow("first selected") << true << 0 << allText << 2;
    QTest::newRow("nothing selected") << true << -1 << allText << 2;
    QTest::newRow("empty list") << false << -1 << QString() << -1;
}

void TestExport::copyAllWalksTheSelection() {
    QFETCH(bool, withLaps);
    QFETCH(int, selected);
    QFETCH(QString, clipboard);
    QFETCH(int, selectedAfter);
    MainWindow& form = mainWindow();
    if (withLaps)
        QVERIFY(recordThreeLaps(*rig));
    QVERIFY(form.lapList->setSelectedIndex(selected));

    QTest::keyClick(&form, Qt::Key_W, Qt::AltModifier);

    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(form.lapList->selectedIndex(), selectedAfter);
    if (withLaps) {
        QCOMPARE(form.recalledSplit->lines(), QStringList{SPLITS[2]});
        QCOMPARE(form.recalledLap->lines(), QStringList{LAPS[2]});
        QCOMPARE(form.lapStepper->value(), 2);
    } else {
        QCOMPARE(form.recalledSplit->text(), QString());
        QCOMPARE(form.recalledLap->text(), QString());
    }
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestExport::realDialogWritesTheTypedNameWithTxt() {
    MainWindow& form = showWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    MainRig& services = *rig;
    QVERIFY(recordThreeLaps(*rig));

    QString title;
    QString folder;
    QString filter;
    bool ownedByForm = false;
    ModalSteps steps;
    steps.when<QFileDialog>([&](QFileDialog* dlg) {
        title = dlg->windowTitle();
        folder = dlg->directory().absolutePath();
        filter = dlg->selectedNameFilter();
        ownedByForm = dlg->parentWidget() == &form;
        typeNameAndEnter(dlg, u"laps"_s);
    });
    click(form.saveAllButton); // returns when the dialog has closed

    QVERIFY(!steps.timedOut);
    QCOMPARE(steps.done, 1);
    QCOMPARE(title, u"全部保存"_s);
    QCOMPARE(folder, QDir(dirOut->path()).absolutePath());
    QVERIFY2(filter.startsWith(u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_s), qPrintable(filter));
    QVERIFY(ownedByForm);
    QCOMPARE(listing(dirOut->path()), QStringList{u"laps.txt"_s});
    QCOMPARE(readFile(out(u"laps.txt"_s)), allLines(ENTRIES) + "\r\n");
    QVERIFY(services.messages.shown.isEmpty());
    QVERIFY(services.messages.askedTexts.isEmpty());
}

void TestExport::busCommandsWaitForTheDialog() {
    // A Reset and a Lap from the bus while 全保存's dialog is open: the file holds the list as
    // it was when the dialog opened, and the commands run once it has closed, in order.
    MainWindow& form = showWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    GatedCommands commands;
    commands.attach(form);
    remote::CommandGate& gate = commands.gate();
    QVERIFY(recordThreeLaps(*rig));

    QSignalSpy spyStarted(&form, &MainWindow::runStarted);
    int waiting = -1;
    int listed = -1;
    ModalSteps steps;
    steps.when<QFileDialog>([&](QFileDialog* dlg) {
        gate.press(remote::Command::Reset, rig->clock.tick());
        gate.press(remote::Command::Toggle, rig->clock.tick());
        QCoreApplication::processEvents();
        waiting = gate.waiting();
        listed = form.lapList->entryCount();
        typeNameAndEnter(dlg, u"laps"_s);
    });
    click(form.saveAllButton); // returns when the dialog has closed
    QVERIFY(!steps.timedOut);
    QCOMPARE(waiting, 2);
    QCOMPARE(listed, 3);
    QCOMPARE(readFile(out(u"laps.txt"_s)), allLines(ENTRIES) + "\r\n");
    // Then the Reset empties the list and the Toggle starts a new run; a Stop ends it.
    QTimer::singleShot(0, &form,
                       [&] { QTimer::singleShot(50, &form, [&] { form.stopButton->click(); }); });
    QTRY_COMPARE(form.lapList->entryCount(), 0);
    QTRY_COMPARE(spyStarted.size(), 1);
    QTRY_COMPARE(form.isRunning(), false);
    QCOMPARE(gate.waiting(), 0);
}

namespace {

// The press action of assistive technology on a button, as Qt's bridge calls it.
void pressByAction(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

void TestExport::accessibleActionsWaitForTheDialog() {
    // A Reset and a Start by accessible actions while 全保存's dialog is open: the file holds
    // the list as it was when the dialog opened; once it has closed the Reset empties the
    // list and the Start runs, dated at its action, not at the dialog's close.
    MainWindow& form = showWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    GatedCommands commands;
    commands.attach(form);
    remote::CommandGate& gate = commands.gate();
    QVERIFY(recordThreeLaps(*rig));

    QSignalSpy spyStarted(&form, &MainWindow::runStarted);
    // The run is stopped 50 ms after the Start is carried out.
    connect(&form, &MainWindow::runStarted, &form, [&] {
        QTimer::singleShot(0, &form, [&] {
            rig->clock.advance(50);
            form.stopButton->click();
        });
    });
    int waiting = -1;
    int listed = -1;
    bool runInDialog = false;
    ModalSteps steps;
    steps.when<QFileDialog>([&](QFileDialog* dlg) {
        pressByAction(form.resetButton);
        pressByAction(form.startButton);
        QCoreApplication::processEvents();
        waiting = gate.waiting();
        listed = form.lapList->entryCount();
        runInDialog = spyStarted.size() > 0;
        rig->clock.advance(2000); // the dialog stays open two more seconds
        typeNameAndEnter(dlg, u"laps"_s);
    });
    click(form.saveAllButton); // returns when the dialog has closed
    QVERIFY(!steps.timedOut);
    QCOMPARE(waiting, 2);
    QCOMPARE(listed, 3);
    QVERIFY(!runInDialog);
    QCOMPARE(readFile(out(u"laps.txt"_s)), allLines(ENTRIES) + "\r\n");
    QTRY_COMPARE(spyStarted.size(), 1);
    QTRY_COMPARE(form.isRunning(), false);
    QCOMPARE(form.lapList->entryCount(), 0);
    QCOMPARE(form.splitReadout->text(), fakes::timeText(2000 + 50));
    QCOMPARE(gate.waiting(), 0);
}

void TestExport::heldLapKeepsItsArrivalWhileTheTickTimerRuns() {
    // A Lap by its accessible action while 全保存's dialog is open during a run: the tick
    // timer's passes go on showing later times meanwhile, and the Lap, carried out once the
    // dialog has closed, records the time of its action.
    MainWindow& form = showWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    GatedCommands commands;
    commands.attach(form);

    QString shownInDialog;
    int lapsInDialog = -1;
    ModalSteps steps;
    steps.when<QFileDialog>([&](QFileDialog* dlg) {
        pressByAction(form.lapButton); // 1000 ms into the run
        rig->clock.advance(2000);
        const qint64 passes = form.passCount();
        QTRY_VERIFY(form.passCount() > passes); // the tick timer's pass of the new time
        shownInDialog = form.splitReadout->text();
        lapsInDialog = form.lapList->entryCount();
        dlg->reject();
    });
    // The run is stopped once the held Lap has been carried out.
    connect(&form, &MainWindow::lapRecorded, &form,
            [&] { QTimer::singleShot(0, &form, [&] { form.stopButton->click(); }); });
    QTimer::singleShot(0, &form, [&] {
        rig->clock.advance(1000);
        click(form.saveAllButton); // returns when the dialog has closed
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &form, [&] { form.stopButton->click(); });
    watchdog.start(20000);
    form.startButton->click(); // returns when the run has stopped
    QVERIFY(watchdog.isActive());
    QVERIFY(!steps.timedOut);
    QCOMPARE(shownInDialog, fakes::timeText(3000));
    QCOMPARE(lapsInDialog, 0);
    QCOMPARE(form.lapList->entryCount(), 1);
    QCOMPARE(form.lapSlots().splitAt[1], fakes::timeText(1000));
    QCOMPARE(form.lapSlots().lapAt[1], fakes::timeText(1000));
}

void TestExport::realDialogAsksBeforeReplacing_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("yes replaces") << true;
    QTest::newRow("no keeps the file") << false;
}

void TestExport::realDialogAsksBeforeReplacing() {
    QFETCH(bool, replace);
    MainWindow& form = showWithRealDialog();
    QVERIFY(!QTest::currentTestFailed());
    MainRig& services = *rig;
    QVERIFY(recordThreeLaps(*rig));
    QVERIFY(form.lapList->setSelectedIndex(0));
    QVERIFY(writeFile(out(u"old.txt"_s), OLD_CONTENT));

    ModalSteps steps;
    steps.when<QFileDialog>([](QFileDialog* dlg) { typeNameAndEnter(dlg, u"old.txt"_s); });
    steps.when<QMessageBox>([replace](QMessageBox* box) {
        QAbstractButton* button = box->button(replace ? QMessageBox::Yes : QMessageBox::No);
        if (button == nullptr)
            box->reject();
        else
            click(button);
    });
    if (!replace) {
        // "No" returns to the dialog; the user then cancels it.
        steps.when<QFileDialog>([](QFileDialog* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    }
    click(form.saveButton);

    QVERIFY(!steps.timedOut);
    QCOMPARE(steps.done, replace ? 2 : 3);
    QCOMPARE(readFile(out(u"old.txt"_s)), replace ? bytesOf(ENTRIES[0]) + "\r\n" : OLD_CONTENT);
    QCOMPARE(listing(dirOut->path()), QStringList{u"old.txt"_s});
    // The dialog asked; the command does not ask a second time.
    QVERIFY(services.messages.askedTexts.isEmpty());
    QVERIFY(services.messages.shown.isEmpty());
}

QTEST_MAIN(TestExport)
#include "tst_Export.moc"
