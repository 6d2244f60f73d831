// SPDX-License-Identifier: MIT
// What a screen reader is given beyond the controls' names (tests/e2e/orca.sh hears it
// from Orca itself): the read-outs labelled by their captions, one confirmation per
// command, keypad Enter left to the screen reader, text read as one attribute run, menu
// items that return before their handlers run, and a restored run said to be running.
#include "Announcer.h"
#include "CommandSpeech.h"
#include "FakeServices.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The window shown and active: a message given to an inactive window waits for it.
void ShowActive(frmMain& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

QStringList Told(const QSignalSpy& spy) {
    QStringList told;
    for (const QList<QVariant>& args : spy)
        told << args.at(0).toString();
    return told;
}

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void ReadOutsAreLabelledByTheirCaptions_data();
    void ReadOutsAreLabelledByTheirCaptions();
    void RunCommandsAreToldOnce();
    void ListCommandsAreToldOnce_data();
    void ListCommandsAreToldOnce();
    void ForcedShowOptionIsTold();
    void KeypadEnterPressesNothingWhileListened_data();
    void KeypadEnterPressesNothingWhileListened();
    void TextIsOneAttributeRun_data();
    void TextIsOneAttributeRun();
    void NoticeCarriesTheMessage();
    void MessageWaitsForTheWindow();
    void EachMessageAppearsWhileListened();
    void MenuItemReturnsBeforeItsHandler();
    void RestoredRunSaysItRuns();
};

void TestScreenReader::ReadOutsAreLabelledByTheirCaptions_data() {
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QString>("caption");
    QTest::newRow("split") << u"picSplit"_s << u"Split"_s;
    QTest::newRow("lap") << u"picLap"_s << u"Lap"_s;
    QTest::newRow("time") << u"picTime"_s << u"Time"_s;
    QTest::newRow("upper recall") << u"picLLap"_s << u"SPLIIT"_s;
    QTest::newRow("lower recall") << u"picLSplit"_s << u"LAP"_s;
}

void TestScreenReader::ReadOutsAreLabelledByTheirCaptions() {
    QFETCH(QString, readout);
    QFETCH(QString, caption);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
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

void TestScreenReader::RunCommandsAreToldOnce() {
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    ShowActive(form);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->Announcer(),
                   &accessibility::Announcer::Announced);
    QVERIFY(rig.RunScript({
        [&] { rig.clock.Advance(1200); },
        [&] { form.cmdLap->click(); },
        [&] { rig.clock.Advance(800); },
        [&] { form.cmdLap->click(); },
        [&] { rig.clock.Advance(300); },
        [&] { form.cmdStop->click(); },
    }));
    QCOMPARE(Told(spy),
             (QStringList{u"Start"_s, u"Lap 1 "_s + fakes::Time(1200),
                          u"Lap 2 "_s + fakes::Time(800), u"Stop "_s + fakes::Time(2300)}));
    // Stop again, stopped, changes nothing and says nothing; Reset says so.
    form.cmdStop->click();
    form.cmdReset->click();
    QCOMPARE(Told(spy).mid(4), QStringList{u"Reset"_s});
    // Its undo and redo are told as well.
    form.mnuUndo->trigger();
    form.mnuRedo->trigger();
    QCOMPARE(Told(spy).mid(5),
             (QStringList{u"リセットを元に戻しました"_s, u"リセットをやり直しました"_s}));
}

void TestScreenReader::ListCommandsAreToldOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("delete") << u"cmdDel"_s << 1 << QStringList{u"削除 2"_s};
    QTest::newRow("delete, nothing selected") << u"cmdDel"_s << -1 << QStringList{};
    QTest::newRow("delete all") << u"cmdAdel"_s << 1 << QStringList{u"全削除"_s};
    QTest::newRow("copy") << u"cmdCopy"_s << 0 << QStringList{u"コピー"_s};
    QTest::newRow("copy all") << u"cmdAC"_s << 0 << QStringList{u"全コピー"_s};
}

void TestScreenReader::ListCommandsAreToldOnce() {
    QFETCH(QString, button);
    QFETCH(int, selected);
    QFETCH(QStringList, told);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    ShowActive(form);
    QVERIFY(rig.RunScript({
        [&] { rig.clock.Advance(100); },
        [&] { form.cmdLap->click(); },
        [&] { form.cmdLap->click(); },
        [&] { form.cmdLap->click(); },
    }));
    form.lstLap->SetListIndex(selected);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->Announcer(),
                   &accessibility::Announcer::Announced);
    auto* cmd = form.findChild<QPushButton*>(button);
    QVERIFY(cmd);
    QTest::mouseClick(cmd, Qt::LeftButton);
    QCOMPARE(Told(spy), told);

    // A search that selects tells the entry; one that finds nothing tells nothing here (its
    // message box speaks).
    spy.clear();
    if (form.lstLap->ListCount() == 0)
        return;
    form.txtSea->SetText(u"1"_s);
    form.cmdSea->click();
    QCOMPARE(Told(spy), QStringList{form.lstLap->Text()});
    QVERIFY(form.lstLap->Text().startsWith(u"1 | Split "_s));
    spy.clear();
    form.txtSea->SetText(u"9"_s);
    form.cmdSea->click();
    QCOMPARE(rig.messages.lstShown.size(), 1);
    QCOMPARE(Told(spy), QStringList{});
}

void TestScreenReader::ForcedShowOptionIsTold() {
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    ShowActive(form);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->Announcer(),
                   &accessibility::Announcer::Announced);
    // Turning one off while the other is on: the screen reader speaks the box itself.
    QTest::mouseClick(form.chkLap->Widget(), Qt::LeftButton);
    QCOMPARE(form.chkLap->Value(), 0);
    QCOMPARE(Told(spy), QStringList{});
    // Turning off the last one turns the other on, unasked: that is told.
    QTest::mouseClick(form.chkSplit->Widget(), Qt::LeftButton);
    QCOMPARE(form.chkSplit->Value(), 0);
    QCOMPARE(form.chkLap->Value(), 1);
    QCOMPARE(Told(spy), QStringList{u"Lap表示 オン"_s});
}

void TestScreenReader::KeypadEnterPressesNothingWhileListened_data() {
    QTest::addColumn<bool>("listened");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("starts");
    QTest::newRow("keypad Enter, screen reader") << true << int(Qt::KeypadModifier) << false;
    QTest::newRow("keypad Enter, none") << false << int(Qt::KeypadModifier) << true;
    QTest::newRow("Return, screen reader") << true << int(Qt::NoModifier) << true;
}

void TestScreenReader::KeypadEnterPressesNothingWhileListened() {
    QFETCH(bool, listened);
    QFETCH(int, modifiers);
    QFETCH(bool, starts);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    ShowActive(form);
    platform::Form::s_fnListening = [listened] { return listened; };
    const Qt::Key key = modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
    bool bolStarted = false;
    // Start runs its loop inside the key's handler: stop it from within.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (form.Running() != 1)
            return;
        bolStarted = true;
        form.cmdStop->click();
    });
    poll.start();
    // On every control that takes the focus, Start among them.
    const QList<QWidget*> widgets = {form.cmdOn, form.lstLap, form.txtSea, form.chkSplit->Widget()};
    for (QWidget* widget : widgets) {
        widget->setFocus();
        QTest::keyClick(widget, key, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        if (starts)
            break;
        QCOMPARE(form.Running(), 0);
    }
    platform::Form::s_fnListening = nullptr;
    QTRY_COMPARE(bolStarted, starts);
}

void TestScreenReader::TextIsOneAttributeRun_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("search box") << u"txtSea"_s << u"12"_s;
    QTest::newRow("empty search box") << u"txtSea"_s << QString();
    QTest::newRow("read-out") << u"picSplit"_s << u"00:00'00\"000"_s;
}

void TestScreenReader::TextIsOneAttributeRun() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (object == u"txtSea"_s)
        form.txtSea->SetText(text);
    QAccessibleTextInterface* iface =
        QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(object))->textInterface();
    QVERIFY(iface);
    QCOMPARE(iface->text(0, iface->characterCount()), text);
    for (int i = 0; i <= text.size(); ++i) {
        int intStart = -2;
        int intEnd = -2;
        iface->attributes(i, &intStart, &intEnd);
        QCOMPARE(intStart, 0);
        QCOMPARE(intEnd, int(text.size()));
    }
    int intStart = 0;
    int intEnd = 0;
    iface->attributes(int(text.size()) + 1, &intStart, &intEnd);
    QCOMPARE(intStart, -1);
}

void TestScreenReader::NoticeCarriesTheMessage() {
    QWidget window;
    accessibility::Announcer announcer(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    announcer.Announce(u"Start"_s);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(announcer.Notice());
    QCOMPARE(int(iface->role()), int(QAccessible::Notification));
    QCOMPARE(iface->text(QAccessible::Name), u"Start"_s);
    QVERIFY(announcer.Notice()->isVisible());
    QCOMPARE(announcer.Notice()->focusPolicy(), Qt::NoFocus);
    announcer.Announce(u"Stop"_s);
    QCOMPARE(iface->text(QAccessible::Name), u"Stop"_s);
}

void TestScreenReader::MessageWaitsForTheWindow() {
    QWidget window;
    accessibility::Announcer announcer(&window);
    QSignalSpy spy(&announcer, &accessibility::Announcer::Announced);
    announcer.Announce(u"first"_s);
    announcer.Announce(u"計測中"_s);
    QCOMPARE(spy.size(), 0);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(Told(spy), QStringList{u"計測中"_s});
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
void TestScreenReader::EachMessageAppearsWhileListened() {
    QWidget window;
    accessibility::Announcer announcer(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    VisibilityLog log;
    announcer.Notice()->installEventFilter(&log);
    bool bolListening = true;
    accessibility::Announcer::s_fnListening = [&bolListening] { return bolListening; };
    announcer.Announce(u"Lap 1"_s);
    announcer.Announce(u"Lap 2"_s);
    const QList<QEvent::Type> listened = log.events;
    bolListening = false;
    log.events.clear();
    announcer.Announce(u"Lap 3"_s);
    announcer.Announce(u"Lap 4"_s);
    const QList<QEvent::Type> unheard = log.events;
    accessibility::Announcer::s_fnListening = nullptr;

    // The first message finds the notice hidden: no Hide before its Show.
    const QList<QEvent::Type> expected = {QEvent::Show, QEvent::Hide, QEvent::Show};
    QCOMPARE(listened, expected);
    QVERIFY(unheard.isEmpty());
    QVERIFY(announcer.Notice()->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(announcer.Notice())->text(QAccessible::Name),
             u"Lap 4"_s);
}

void TestScreenReader::MenuItemReturnsBeforeItsHandler() {
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    ShowActive(form);
    bool bolReturned = false;
    bool bolOpenedBeforeReturn = false;
    rig.fileDialog.fnWhileOpen = [&] { bolOpenedBeforeReturn = !bolReturned; };
    rig.fileDialog.QueueCancel();
    form.mnuCsvSave->trigger();
    bolReturned = true;
    QTRY_VERIFY(rig.fileDialog.lstRequests.size() == 1);
    QVERIFY(!bolOpenedBeforeReturn);
}

void TestScreenReader::RestoredRunSaysItRuns() {
    fakes::MainRig rig;
    frmMain& first = rig.Create();
    QByteArray bytRunning;
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1500); },
                           [&] {
                               first.FlushRunRecord();
                               QFile file(first.RunRecordPath());
                               QVERIFY(file.open(QIODevice::ReadOnly));
                               bytRunning = file.readAll();
                           }}));
    // Killed while running: the record of the running run is what is left.
    const QString strPath = first.RunRecordPath();
    rig.Drop();
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytRunning), bytRunning.size());
    file.close();
    rig.clock.Advance(500);

    rig.messages.bolAnswer = true;
    frmMain& form = rig.Create();
    QCOMPARE(form.Running(), 1);
    QSignalSpy spy(&form.findChild<CommandSpeech*>()->Announcer(),
                   &accessibility::Announcer::Announced);
    // Told once the window is active, with the focus where Start leaves a run. The run goes
    // on inside the update loop: it is looked at, and stopped, from within.
    QCOMPARE(spy.size(), 0);
    QWidget* focused = nullptr;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (spy.isEmpty() || form.LoopDepth() == 0)
            return;
        poll.stop();
        focused = QApplication::focusWidget();
        form.cmdStop->click();
    });
    poll.start();
    ShowActive(form);
    QTRY_COMPARE(form.Stopped(), 1);
    QTRY_COMPARE(form.LoopDepth(), 0);
    QCOMPARE(Told(spy).value(0), u"計測中 "_s + fakes::Time(2000));
    QCOMPARE(focused, form.cmdStop);
}

QTEST_MAIN(TestScreenReader)
#include "tst_ScreenReader.moc"
