// SPDX-License-Identifier: MIT
// What a screen reader is given beyond the controls' names (tests/e2e/orca.sh hears it
// from Orca itself): the read-outs labelled by their captions, one confirmation per
// command, keypad Enter left to the screen reader, text read as one attribute run, menu
// items that return before their handlers run, and a restored run said to be running.
#include "Announcer.h"
#include "CommandSpeech.h"
#include "FakeServices.h"
#include "MainWindow.h"
#include "TimeText.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The window shown and active: a message given to an inactive window waits for it.
void showActive(MainWindow& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

QStringList toldOf(const QSignalSpy& spy) {
    QStringList told;
    for (const QList<QVariant>& args : spy)
        told << args.at(0).toString();
    return told;
}

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void readOutsAreLabelledByTheirCaptions_data();
    void readOutsAreLabelledByTheirCaptions();
    void runCommandsAreToldOnce();
    void listCommandsAreToldOnce_data();
    void listCommandsAreToldOnce();
    void forcedShowOptionIsTold();
    void keypadEnterPressesNothingWhileListened_data();
    void keypadEnterPressesNothingWhileListened();
    void textIsOneAttributeRun_data();
    void textIsOneAttributeRun();
    void noticeCarriesTheMessage();
    void messageWaitsForTheWindow();
    void eachMessageAppearsWhileListened();
    void menuItemReturnsBeforeItsHandler();
    void restoredRunSaysItRuns();
};

void TestScreenReader::readOutsAreLabelledByTheirCaptions_data() {
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QString>("caption");
    QTest::newRow("split") << u"splitReadout"_s << u"Split"_s;
    QTest::newRow("lap") << u"lapReadout"_s << u"Lap"_s;
    QTest::newRow("time") << u"clockReadout"_s << u"Time"_s;
    QTest::newRow("upper recall") << u"recalledSplit"_s << u"SPLIIT"_s;
    QTest::newRow("lower recall") << u"recalledLap"_s << u"LAP"_s;
}

void TestScreenReader::readOutsAreLabelledByTheirCaptions() {
    QFETCH(QString, readout);
    QFETCH(QString, caption);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* pic = form.findChild<QWidget*>(readout);
    QVERIFY(pic);
    const auto labels = QAccessible::queryAccessibleInterface(pic)->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), caption);
    // A caption without an access key gains none: Alt with its first letter presses nothing
    // new (Alt+S is still Start).
    QCOMPARE(labels.first().first->text(QAccessible::Accelerator), QString());
}

void TestScreenReader::runCommandsAreToldOnce() {
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    showActive(form);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->announcer(),
                   &accessibility::Announcer::announced);
    QVERIFY(rig.runScript({
        [&] { rig.clock.advance(1200); },
        [&] { form.lapButton->click(); },
        [&] { rig.clock.advance(800); },
        [&] { form.lapButton->click(); },
        [&] { rig.clock.advance(300); },
        [&] { form.stopButton->click(); },
    }));
    QCOMPARE(toldOf(spy),
             (QStringList{u"Start"_s, u"Lap 1 "_s + fakes::timeText(1200),
                          u"Lap 2 "_s + fakes::timeText(800), u"Stop "_s + fakes::timeText(2300)}));
    // Stop again, stopped, changes nothing and says nothing; Reset says so.
    form.stopButton->click();
    form.resetButton->click();
    QCOMPARE(toldOf(spy).mid(4), QStringList{u"Reset"_s});
    // Its undo and redo are told as well.
    form.undoAction->trigger();
    form.redoAction->trigger();
    QCOMPARE(toldOf(spy).mid(5),
             (QStringList{u"リセットを元に戻しました"_s, u"リセットをやり直しました"_s}));
}

void TestScreenReader::listCommandsAreToldOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("delete") << u"deleteButton"_s << 1 << QStringList{u"削除 2"_s};
    QTest::newRow("delete, nothing selected") << u"deleteButton"_s << -1 << QStringList{};
    QTest::newRow("delete all") << u"deleteAllButton"_s << 1 << QStringList{u"全削除"_s};
    QTest::newRow("copy") << u"copyButton"_s << 0 << QStringList{u"コピー"_s};
    QTest::newRow("copy all") << u"copyAllButton"_s << 0 << QStringList{u"全コピー"_s};
}

void TestScreenReader::listCommandsAreToldOnce() {
    QFETCH(QString, button);
    QFETCH(int, selected);
    QFETCH(QStringList, told);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    showActive(form);
    QVERIFY(rig.runScript({
        [&] { rig.clock.advance(100); },
        [&] { form.lapButton->click(); },
        [&] { form.lapButton->click(); },
        [&] { form.lapButton->click(); },
    }));
    form.lapList->setSelectedIndex(selected);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->announcer(),
                   &accessibility::Announcer::announced);
    auto* cmd = form.findChild<QPushButton*>(button);
    QVERIFY(cmd);
    QTest::mouseClick(cmd, Qt::LeftButton);
    QCOMPARE(toldOf(spy), told);

    // A search that selects tells the entry; one that finds nothing tells nothing here (its
    // message box speaks).
    spy.clear();
    if (form.lapList->entryCount() == 0)
        return;
    form.searchBox->setText(u"1"_s);
    form.searchButton->click();
    QCOMPARE(toldOf(spy), QStringList{form.lapList->selectedText()});
    QVERIFY(form.lapList->selectedText().startsWith(u"1 | Split "_s));
    spy.clear();
    form.searchBox->setText(u"9"_s);
    form.searchButton->click();
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(toldOf(spy), QStringList{});
}

void TestScreenReader::forcedShowOptionIsTold() {
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    showActive(form);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->announcer(),
                   &accessibility::Announcer::announced);
    // Turning one off while the other is on: the screen reader speaks the box itself.
    QTest::mouseClick(form.showLapOption->widget(), Qt::LeftButton);
    QCOMPARE(form.showLapOption->value(), 0);
    QCOMPARE(toldOf(spy), QStringList{});
    // Turning off the last one turns the other on, unasked: that is told.
    QTest::mouseClick(form.showSplitOption->widget(), Qt::LeftButton);
    QCOMPARE(form.showSplitOption->value(), 0);
    QCOMPARE(form.showLapOption->value(), 1);
    QCOMPARE(toldOf(spy), QStringList{u"Lap表示 オン"_s});
}

void TestScreenReader::keypadEnterPressesNothingWhileListened_data() {
    QTest::addColumn<bool>("listened");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("starts");
    QTest::newRow("keypad Enter, screen reader") << true << int(Qt::KeypadModifier) << false;
    QTest::newRow("keypad Enter, none") << false << int(Qt::KeypadModifier) << true;
    QTest::newRow("Return, screen reader") << true << int(Qt::NoModifier) << true;
}

void TestScreenReader::keypadEnterPressesNothingWhileListened() {
    QFETCH(bool, listened);
    QFETCH(int, modifiers);
    QFETCH(bool, starts);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    showActive(form);
    platform::Form::s_listening = [listened] { return listened; };
    const Qt::Key key = modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
    bool started = false;
    // Start runs its loop inside the key's handler: stop it from within.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!form.isRunning())
            return;
        started = true;
        form.stopButton->click();
    });
    poll.start();
    // On every control that takes the focus, Start among them.
    const QList<QWidget*> widgets = {form.startButton, form.lapList, form.searchBox,
                                     form.showSplitOption->widget()};
    for (QWidget* widget : widgets) {
        widget->setFocus();
        QTest::keyClick(widget, key, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        if (starts)
            break;
        QCOMPARE(form.isRunning(), false);
    }
    platform::Form::s_listening = nullptr;
    QTRY_COMPARE(started, starts);
}

void TestScreenReader::textIsOneAttributeRun_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("search box") << u"searchBox"_s << u"12"_s;
    QTest::newRow("empty search box") << u"searchBox"_s << QString();
    QTest::newRow("read-out") << u"splitReadout"_s << u"00:00'00\"000"_s;
}

void TestScreenReader::textIsOneAttributeRun() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (object == u"searchBox"_s)
        form.searchBox->setText(text);
    QAccessibleTextInterface* iface =
        QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(object))->textInterface();
    QVERIFY(iface);
    QCOMPARE(iface->text(0, iface->characterCount()), text);
    for (int i = 0; i <= text.size(); ++i) {
        int start = -2;
        int end = -2;
        iface->attributes(i, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(text.size()));
    }
    int start = 0;
    int end = 0;
    iface->attributes(int(text.size()) + 1, &start, &end);
    QCOMPARE(start, -1);
}

void TestScreenReader::noticeCarriesTheMessage() {
    QWidget window;
    accessibility::Announcer announcer(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    announcer.announce(u"Start"_s);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(announcer.notice());
    QCOMPARE(int(iface->role()), int(QAccessible::Notification));
    QCOMPARE(iface->text(QAccessible::Name), u"Start"_s);
    QVERIFY(announcer.notice()->isVisible());
    QCOMPARE(announcer.notice()->focusPolicy(), Qt::NoFocus);
    announcer.announce(u"Stop"_s);
    QCOMPARE(iface->text(QAccessible::Name), u"Stop"_s);
}

void TestScreenReader::messageWaitsForTheWindow() {
    QWidget window;
    accessibility::Announcer announcer(&window);
    QSignalSpy spy(&announcer, &accessibility::Announcer::announced);
    announcer.announce(u"first"_s);
    announcer.announce(u"計測中"_s);
    QCOMPARE(spy.size(), 0);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(toldOf(spy), QStringList{u"計測中"_s});
}

namespace {
// The notice's Show and Hide events, in order.
class VisibilityLog : public QObject {
public:
    QList<QEvent::Type> events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events.append(event->type());
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

// With assistive technology listening, every message is a notification that appears anew
// (what Orca speaks); without it, the notice is shown once and only renamed.
void TestScreenReader::eachMessageAppearsWhileListened() {
    QWidget window;
    accessibility::Announcer announcer(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    VisibilityLog log;
    announcer.notice()->installEventFilter(&log);
    bool listening = true;
    accessibility::Announcer::s_listening = [&listening] { return listening; };
    announcer.announce(u"Lap 1"_s);
    announcer.announce(u"Lap 2"_s);
    const QList<QEvent::Type> listened = log.events;
    listening = false;
    log.events.clear();
    announcer.announce(u"Lap 3"_s);
    announcer.announce(u"Lap 4"_s);
    const QList<QEvent::Type> unheard = log.events;
    accessibility::Announcer::s_listening = nullptr;

    // The first message finds the notice hidden: no Hide before its Show.
    const QList<QEvent::Type> expected = {QEvent::Show, QEvent::Hide, QEvent::Show};
    QCOMPARE(listened, expected);
    QVERIFY(unheard.isEmpty());
    QVERIFY(announcer.notice()->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(announcer.notice())->text(QAccessible::Name),
             u"Lap 4"_s);
}

void TestScreenReader::menuItemReturnsBeforeItsHandler() {
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    showActive(form);
    bool returned = false;
    bool openedBeforeReturn = false;
    rig.fileDialog.whileOpen = [&] { openedBeforeReturn = !returned; };
    rig.fileDialog.queueCancel();
    form.saveCsvAction->trigger();
    returned = true;
    QTRY_VERIFY(rig.fileDialog.requests.size() == 1);
    QVERIFY(!openedBeforeReturn);
}

void TestScreenReader::restoredRunSaysItRuns() {
    fakes::MainRig rig;
    MainWindow& first = rig.create();
    QByteArray runningRecord;
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1500); },
                           [&] {
                               first.flushRunRecord();
                               QFile file(first.runRecordPath());
                               QVERIFY(file.open(QIODevice::ReadOnly));
                               runningRecord = file.readAll();
                           }}));
    // Killed while running: the record of the running run is what is left.
    const QString path = first.runRecordPath();
    rig.drop();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(runningRecord), runningRecord.size());
    file.close();
    rig.clock.advance(500);

    rig.messages.answersYes = true;
    MainWindow& form = rig.create();
    QCOMPARE(form.isRunning(), true);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->announcer(),
                   &accessibility::Announcer::announced);
    // Told once the window is active, with the focus where Start leaves a run. The run goes
    // on inside the update loop: it is looked at, and stopped, from within.
    QCOMPARE(spy.size(), 0);
    QWidget* focused = nullptr;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (spy.isEmpty() || form.loopDepth() == 0)
            return;
        poll.stop();
        focused = QApplication::focusWidget();
        form.stopButton->click();
    });
    poll.start();
    showActive(form);
    QTRY_COMPARE(form.isRunning(), false);
    QTRY_COMPARE(form.loopDepth(), 0);
    QCOMPARE(toldOf(spy).value(0), u"計測中 "_s + fakes::timeText(2000));
    QCOMPARE(focused, form.stopButton);
}

QTEST_MAIN(TestScreenReader)
#include "tst_ScreenReader.moc"
