// SPDX-License-Identifier: MIT
// What assistive technology finds in the main window, beyond what the bus case
// (tests/e2e/accessibility.sh) hears: every control's name and role, the read-outs'
// exact times and character geometry under the fake clock, and the command buttons' press
// action.
#include "FakeServices.h"
#include "MainWindow.h"
#include "TimeText.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Every interface below the window, depth first.
void collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>& all) {
    for (int i = 0; i < iface->childCount(); ++i) {
        // A null child is skipped together with whatever lies below it.
        if (QAccessibleInterface* child = iface->child(i)) {
            // A parent comes before its children in the list, and the starting interface itself is
            // not added.
            all.append(child);
            collect(child, all);
        }
    }
}

} // namespace

// Compares what the main window exposes through QAccessible with fixed names, roles and times, and
// its command buttons with real QPushButtons. Each test gets its own MainRig, which creates the
// window and holds the fake clock, so elapsed times are exact to the millisecond. Where the
// stopwatch has to run, most tests hand their steps to runScript, note values inside the steps and
// check them afterwards. Press actions are sent through the action interface as a screen reader
// would send them, and are tested for when they take effect as well as for their result.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasNameAndRole_data();
    void everyControlHasNameAndRole();
    void readOutsAreDescribedText_data();
    void readOutsAreDescribedText();
    void readOutsReportTheirTime();
    void pressActionActsAtOnce_data();
    void pressActionActsAtOnce();
    void pressActionOnStartReturnsFirst();
    void commandButtonsAreQtPushButtons();
};

// Each row's tag is the control's object name, by which the test looks it up. Names are written
// without the access-key ampersand.
void TestAccessibility::everyControlHasNameAndRole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    // Held as int because the column is int: the type streamed into a row must match its column
    // exactly.
    const int button = QAccessible::Button;
    const int text = QAccessible::StaticText;
    const int check = QAccessible::CheckBox;
    QTest::newRow("startButton") << u"Start(S)"_s << button;
    QTest::newRow("stopButton") << u"Stop(D)"_s << button;
    QTest::newRow("resetButton") << u"Reset(R)"_s << button;
    QTest::newRow("lapButton") << u"Lap(L)"_s << button;
    QTest::newRow("copyButton") << u"コピー(C)"_s << button;
    QTest::newRow("copyAllButton") << u"全コピー(W)"_s << button;
    QTest::newRow("saveButton") << u"保存(F)"_s << button;
    QTest::newRow("saveAllButton") << u"全保存(Y)"_s << button;
    QTest::newRow("deleteButton") << u"削除(M)"_s << button;
    QTest::newRow("deleteAllButton") << u"全削除(D)"_s << button;
    QTest::newRow("aboutButton") << u"About"_s << button;
    QTest::newRow("searchButton") << u"検索"_s << button;
    QTest::newRow("showSplitOption") << u"Split表示"_s << check; // a push button that toggles
    QTest::newRow("showLapOption") << u"Lap表示"_s << check;
    QTest::newRow("useTimerOption") << u"タイマーコントロール使用"_s << check;
    QTest::newRow("playSoundOption") << u"音を鳴らす"_s << check;
    QTest::newRow("lapList") << u"ラップ一覧"_s << int(QAccessible::List);
    QTest::newRow("lapStepper") << u"ラップ選択"_s << int(QAccessible::ScrollBar);
    QTest::newRow("searchBox") << u"検索するラップ番号"_s << int(QAccessible::EditableText);
    QTest::newRow("recalledSplitCaption") << u"SPLIIT"_s << text;
    QTest::newRow("lapListLabel") << u"Lap(K)"_s << text;
}

void TestAccessibility::everyControlHasNameAndRole() {
    QFETCH(QString, name);
    QFETCH(int, role);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QList<QAccessibleInterface*> all;
    // The control is looked for by walking down from the window, and not by asking for its
    // interface directly, so the test also shows that it can be reached through the tree.
    collect(window, all);
    const QString object = QString::fromUtf8(QTest::currentDataTag());
    QAccessibleInterface* found = nullptr;
    for (QAccessibleInterface* iface : all) {
        // An interface need not stand for a QObject, so object() is tested before its name is
        // read.
        if (iface->object() && iface->object()->objectName() == object)
            found = iface;
    }
    QVERIFY2(found, qPrintable(object));
    // Access-key ampersands are not read out.
    QCOMPARE(found->text(QAccessible::Name).remove(u'&'), name);
    QCOMPARE(int(found->role()), role);
}

void TestAccessibility::readOutsAreDescribedText_data() {
    QTest::addColumn<QString>("description");
    QTest::newRow("splitReadout") << u"スプリット時間"_s;
    QTest::newRow("lapReadout") << u"ラップ時間"_s;
    QTest::newRow("clockReadout") << u"現在時刻"_s;
    QTest::newRow("recalledSplit") << u"記録したスプリット時間"_s;
    QTest::newRow("recalledLap") << u"記録したラップ時間"_s;
}

void TestAccessibility::readOutsAreDescribedText() {
    QFETCH(QString, description);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* readout =
        form.findChild<platform::PictureBox*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(readout);
    // Replaces whatever the window drew at the start with a known text of twelve characters.
    readout->clear();
    readout->print(u"12:34'56\"789"_s);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(readout);
    QCOMPARE(int(iface->role()), int(QAccessible::StaticText));
    QCOMPARE(iface->text(QAccessible::Description), description);
    QCOMPARE(iface->text(QAccessible::Name), u"12:34'56\"789"_s);
    QVERIFY(iface->state().readOnly);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 12);
    QCOMPARE(text->text(0, -1), u"12:34'56\"789"_s);
    // The end offset is exclusive: 9 to 12 gives the three characters 9, 10 and 11, the
    // milliseconds.
    QCOMPARE(text->text(9, 12), u"789"_s);
    // Each character has its own place on the screen, left to right, and a point inside it
    // finds it again (a screen reader's mouse review).
    int lastRight = -1;
    for (int i = 0; i < 12; ++i) {
        const QRect charRect = text->characterRect(i);
        QVERIFY2(!charRect.isEmpty(), qPrintable(QString::number(i)));
        // QRect::right() is the last column inside, so a character right next to the previous one
        // starts at lastRight + 1. A small overlap is allowed: after one that ends at column 20,
        // the next may start at 19.
        QVERIFY(charRect.left() >= lastRight - 1);
        // Character rectangles are in screen coordinates, so the read-out's own rectangle is moved
        // there before the two are compared.
        QVERIFY(readout->rect().translated(readout->mapToGlobal(QPoint())).intersects(charRect));
        QCOMPARE(text->offsetAtPoint(charRect.center()), i);
        lastRight = charRect.right();
    }
    // Offset 12 is just past the last character and has no place on the screen.
    QVERIFY(text->characterRect(12).isEmpty());
    // A point in the read-out's top right corner lies beside the text and must not be taken for
    // the nearest character.
    QCOMPARE(text->offsetAtPoint(readout->mapToGlobal(QPoint(readout->width() - 2, 1))), -1);
    readout->clear();
    // The same interface is asked again after clearing, so it has to read the current text and not
    // one kept from its creation.
    QCOMPARE(iface->text(QAccessible::Name), QString());
    QCOMPARE(text->characterCount(), 0);
}

void TestAccessibility::readOutsReportTheirTime() {
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* split = QAccessible::queryAccessibleInterface(form.splitReadout);
    QAccessibleInterface* lap = QAccessible::queryAccessibleInterface(form.lapReadout);
    QCOMPARE(split->text(QAccessible::Name), u"00:00'00\"000"_s);
    QStringList seen;
    // The clock moves in one step and the read-outs are read in a later one, which leaves the
    // running stopwatch the time between to show the new value.
    QVERIFY(rig.runScript({
        [&] { rig.clock.nowTick += 2345; },
        [&] {
            seen << split->text(QAccessible::Name) << split->textInterface()->text(0, -1)
                 << lap->text(QAccessible::Name);
            QTest::mouseClick(form.lapButton, Qt::LeftButton);
        },
        [&] { rig.clock.nowTick += 1000; },
        [&] { seen << split->text(QAccessible::Name) << lap->text(QAccessible::Name); },
    }));
    // At 2345 ms no lap has been taken, so split and lap agree. The lap click restarts the lap
    // count there: 1000 ms later the split is 3345 and the lap 3345 - 2345 = 1000.
    QCOMPARE(seen, (QStringList{u"00:00'02\"345"_s, u"00:00'02\"345"_s, u"00:00'02\"345"_s,
                                u"00:00'03\"345"_s, u"00:00'01\"000"_s}));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.recalledSplit)->text(QAccessible::Name),
             u"00:00'02\"345"_s);
}

void TestAccessibility::pressActionActsAtOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Lap") << u"lapButton"_s;
    QTest::newRow("Stop") << u"stopButton"_s;
}

// A screen reader's press is a command: it acts as soon as the action has been answered (the
// events already posted, no timer), with the clock at the action, and only once.
void TestAccessibility::pressActionActsAtOnce() {
    QFETCH(QString, button);
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* cmd = form.findChild<platform::CommandButton*>(button);
    QVERIFY(cmd);
    QAccessibleActionInterface* action =
        QAccessible::queryAccessibleInterface(cmd)->actionInterface();
    QVERIFY(action);
    // -1 means that the step never ran, which neither expected value, 0 or 1, can be mistaken for.
    int lapsAtOnce = -1;
    int stoppedAtOnce = -1;
    QString splitAtOnce;
    // The action comes at 1000 + 100 = 1100 ms and the clock moves on to 1200 right after the
    // readings. A press handled late would therefore record 1200, not 1100.
    QVERIFY(rig.runScript({
        [&] { rig.clock.advance(1000); },
        [&] {
            rig.clock.advance(100);
            action->doAction(QAccessibleActionInterface::pressAction());
            // Delivers events already posted without running timers, so a press put off by a timer
            // would not have acted when the values are read below.
            QCoreApplication::sendPostedEvents();
            lapsAtOnce = form.lapSlots().lapCount;
            stoppedAtOnce = !form.isRunning();
            // Laps are counted from 1, so index 1 is the first lap. Stop records none, and the
            // split is then taken from the read-out.
            splitAtOnce = lapsAtOnce > 0 ? form.lapSlots().splitAt[1] : form.splitReadout->text();
            rig.clock.advance(100); // what a click raised later would take
        },
        [&] {},
    }));
    if (button == u"lapButton") {
        QCOMPARE(lapsAtOnce, 1);
        QCOMPARE(stoppedAtOnce, 0);
        QCOMPARE(splitAtOnce, fakes::timeText(1100));
        // Counted again after the script: a second click arriving late would have made it 2.
        QCOMPARE(int(form.lapSlots().lapCount), 1);
        QCOMPARE(form.lapSlots().lapAt[1], fakes::timeText(1100));
    } else {
        QCOMPARE(lapsAtOnce, 0);
        QCOMPARE(stoppedAtOnce, 1);
        QCOMPARE(splitAtOnce, fakes::timeText(1100));
        QCOMPARE(form.splitReadout->text(), fakes::timeText(1100));
        QCOMPARE(form.lapReadout->text(), fakes::timeText(1100));
    }
}

// Start runs the stopwatch inside its handler: the action returns before that, so that the
// screen reader gets its answer, and the run counts from the action.
void TestAccessibility::pressActionOnStartReturnsFirst() {
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool returned = false;
    bool ranBeforeReturn = false;
    // Stops the run 50 ms after its first pass.
    QTimer poll;
    poll.setInterval(1);
    // The handler of Start does not return while the stopwatch runs, so the run has to be ended
    // from a timer that fires within it. At least one pass is awaited to be sure that it really
    // got going.
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!form.isRunning() || form.passCount() == 0)
            return;
        // Stopped first so that the run is ended once. The inactive timer also tells the wait
        // below that this point was reached.
        poll.stop();
        // If doAction had run the stopwatch itself, returned would still be false here.
        ranBeforeReturn = !returned;
        rig.clock.advance(50);
        form.stopButton->click();
    });
    poll.start();
    QAccessible::queryAccessibleInterface(form.startButton)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    returned = true;
    // Both conditions are needed: before the run begins the stopwatch is not running either, and
    // only the stopped poll shows that it has been.
    QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive() && !form.isRunning(), 10000);
    QVERIFY(!ranBeforeReturn);
    // The fake clock moves just once, by 50 ms, so the run measures exactly that if it counts from
    // the action.
    QCOMPARE(form.splitReadout->text(), fakes::timeText(50));
    QCOMPARE(form.lapReadout->text(), fakes::timeText(50));
}

// Apart from when the press acts, a command button is what Qt makes of a push button with
// the same caption and state: name, role, states, access key, default button, actions and
// their key bindings. Checked at rest and while running (the default button moves to Stop),
// with a disabled and a held-down button among them.
void TestAccessibility::commandButtonsAreQtPushButtons() {
    fakes::MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<platform::CommandButton*> buttons = form.findChildren<platform::CommandButton*>();
    // An empty or short list would let the comparison pass with little compared; twelve is the
    // number of command buttons that everyControlHasNameAndRole names.
    QVERIFY(buttons.size() >= 12);
    QWidget refWindow;
    refWindow.resize(form.size());
    refWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&refWindow));

    // Differences are collected and judged once at the end. A failing QCOMPARE inside the lambda
    // would only leave the lambda, and later differences would be lost.
    QStringList mismatches;
    const auto compareAll = [&](const QString& when) {
        for (platform::CommandButton* cmd : buttons) {
            // Lives for one round of the loop, so there is one reference button at a time and its
            // access key does not clash with that of another.
            QPushButton ref(cmd->text(), &refWindow);
            ref.setAutoDefault(false);
            ref.setDefault(cmd->isDefault());
            ref.setEnabled(cmd->isEnabled());
            ref.setDown(cmd->isDown());
            ref.setFocusPolicy(cmd->focusPolicy());
            ref.setGeometry(cmd->geometry());
            ref.setShortcut(cmd->shortcut());
            // A child created after its window was shown stays hidden until told otherwise, and
            // the hidden state would show up as a difference.
            ref.setVisible(cmd->isVisible());
            QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(cmd);
            QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(&ref);
            const auto differ = [&](const char* what, const auto& mine, const auto& theirs) {
                if (mine != theirs)
                    mismatches << u"%1, %2: %3"_s.arg(when, cmd->objectName(),
                                                      QLatin1StringView(what));
            };
            differ("role", ours->role(), qts->role());
            for (const QAccessible::Text t :
                 {QAccessible::Name, QAccessible::Accelerator, QAccessible::Description,
                  QAccessible::Help, QAccessible::Value})
                differ("text", ours->text(t), qts->text(t));
            QAccessible::State stOurs = ours->state();
            QAccessible::State stQts = qts->state();
            stOurs.focused = stQts.focused = false; // only one of them can have the focus
            differ("state", stOurs, stQts);
            // Only the size can agree, as the two windows may lie at different places on the
            // screen.
            differ("rect size", ours->rect().size(), qts->rect().size());
            const QStringList actions = ours->actionInterface()->actionNames();
            differ("actions", actions, qts->actionInterface()->actionNames());
            // Going through one side's actions is enough, because a difference between the two
            // lists has been noted just before.
            for (const QString& action : actions)
                differ("key bindings", ours->actionInterface()->keyBindingsForAction(action),
                       qts->actionInterface()->keyBindingsForAction(action));
        }
    };

    const auto iface = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    const QString press = QAccessibleActionInterface::pressAction();
    // What the comparison stands on, spelled out for the run controls.
    QCOMPARE(iface(form.startButton)->text(QAccessible::Name), u"Start(S)"_s);
    QCOMPARE(int(iface(form.startButton)->role()), int(QAccessible::Button));
    QVERIFY(iface(form.startButton)->state().defaultButton);
    // For a default button Qt reports Enter as the accelerator in place of the access key. The
    // Alt+S of Start is therefore checked through its key bindings further down.
    QCOMPARE(iface(form.startButton)->text(QAccessible::Accelerator),
             QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText));
    QVERIFY(!iface(form.lapButton)->state().defaultButton);
    QCOMPARE(iface(form.lapButton)->text(QAccessible::Accelerator), u"Alt+L"_s);
    QCOMPARE(iface(form.lapButton)->actionInterface()->actionNames().value(0), press);
    QCOMPARE(iface(form.lapButton)->actionInterface()->keyBindingsForAction(press),
             QStringList{u"Alt+L"_s});
    QCOMPARE(iface(form.startButton)->actionInterface()->keyBindingsForAction(press),
             QStringList{u"Alt+S"_s});
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before Lap is focused.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.lapButton->setFocus(Qt::TabFocusReason);
    QVERIFY(iface(form.lapButton)->state().focused);

    compareAll(u"at rest"_s);
    // Remembered so that the button goes back to its own state before the stopwatch is started.
    const bool copyEnabled = form.copyButton->isEnabled();
    form.copyButton->setEnabled(false);
    QVERIFY(iface(form.copyButton)->state().disabled);
    // A disabled button offers no press action, so a screen reader cannot trigger it.
    QVERIFY(!iface(form.copyButton)->actionInterface()->actionNames().contains(press));
    form.resetButton->setDown(true); // held by the mouse
    QVERIFY(iface(form.resetButton)->state().pressed);
    compareAll(u"one disabled, one held down"_s);
    form.resetButton->setDown(false);
    form.copyButton->setEnabled(copyEnabled);
    bool stopDefault = false;
    QVERIFY(rig.runScript({[&] {
        // Kept in a variable and checked after the script, when the default button may already
        // have moved again.
        stopDefault = iface(form.stopButton)->state().defaultButton &&
                      !iface(form.startButton)->state().defaultButton;
        compareAll(u"running"_s);
    }}));
    QVERIFY(stopDefault);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
}

QTEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"
