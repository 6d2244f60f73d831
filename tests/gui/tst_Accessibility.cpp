// SPDX-License-Identifier: MIT
// What assistive technology finds in the main window, beyond what the bus case
// (tests/e2e/accessibility.sh) hears: every control's name and role, the read-outs'
// exact times and character geometry under the fake clock, and the command buttons' press
// action.
#include "FakeServices.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Every interface below the window, depth first.
void Collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>& all) {
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i)) {
            all.append(child);
            Collect(child, all);
        }
    }
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void EveryControlHasNameAndRole_data();
    void EveryControlHasNameAndRole();
    void ReadOutsAreDescribedText_data();
    void ReadOutsAreDescribedText();
    void ReadOutsReportTheirTime();
    void PressActionActsAtOnce_data();
    void PressActionActsAtOnce();
    void PressActionOnStartReturnsFirst();
    void CommandButtonsAreQtPushButtons();
};

void TestAccessibility::EveryControlHasNameAndRole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    const int button = QAccessible::Button;
    const int text = QAccessible::StaticText;
    const int check = QAccessible::CheckBox;
    QTest::newRow("cmdOn") << u"Start(S)"_s << button;
    QTest::newRow("cmdStop") << u"Stop(D)"_s << button;
    QTest::newRow("cmdReset") << u"Reset(R)"_s << button;
    QTest::newRow("cmdLap") << u"Lap(L)"_s << button;
    QTest::newRow("cmdCopy") << u"コピー(C)"_s << button;
    QTest::newRow("cmdAC") << u"全コピー(W)"_s << button;
    QTest::newRow("cmdSave") << u"保存(F)"_s << button;
    QTest::newRow("cmdASave") << u"全保存(Y)"_s << button;
    QTest::newRow("cmdDel") << u"削除(M)"_s << button;
    QTest::newRow("cmdAdel") << u"全削除(D)"_s << button;
    QTest::newRow("cmdAbout") << u"About"_s << button;
    QTest::newRow("cmdSea") << u"検索"_s << button;
    QTest::newRow("chkSplit") << u"Split表示"_s << check; // a push button that toggles
    QTest::newRow("chkLap") << u"Lap表示"_s << check;
    QTest::newRow("chkEsp") << u"タイマーコントロール使用"_s << check;
    QTest::newRow("chkUS") << u"音を鳴らす"_s << check;
    QTest::newRow("lstLap") << u"ラップ一覧"_s << int(QAccessible::List);
    QTest::newRow("vscLap") << u"ラップ選択"_s << int(QAccessible::ScrollBar);
    QTest::newRow("txtSea") << u"検索するラップ番号"_s << int(QAccessible::EditableText);
    QTest::newRow("recalledSplitCaption") << u"SPLIIT"_s << text;
    QTest::newRow("Label1") << u"Lap(K)"_s << text;
}

void TestAccessibility::EveryControlHasNameAndRole() {
    QFETCH(QString, name);
    QFETCH(int, role);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QList<QAccessibleInterface*> all;
    Collect(window, all);
    const QString strObject = QString::fromUtf8(QTest::currentDataTag());
    QAccessibleInterface* found = nullptr;
    for (QAccessibleInterface* iface : all) {
        if (iface->object() && iface->object()->objectName() == strObject)
            found = iface;
    }
    QVERIFY2(found, qPrintable(strObject));
    // Access-key ampersands are not read out.
    QCOMPARE(found->text(QAccessible::Name).remove(u'&'), name);
    QCOMPARE(int(found->role()), role);
}

void TestAccessibility::ReadOutsAreDescribedText_data() {
    QTest::addColumn<QString>("description");
    QTest::newRow("picSplit") << u"スプリット時間"_s;
    QTest::newRow("picLap") << u"ラップ時間"_s;
    QTest::newRow("picTime") << u"現在時刻"_s;
    QTest::newRow("picLLap") << u"記録したスプリット時間"_s;
    QTest::newRow("picLSplit") << u"記録したラップ時間"_s;
}

void TestAccessibility::ReadOutsAreDescribedText() {
    QFETCH(QString, description);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* pic = form.findChild<platform::PictureBox*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(pic);
    pic->Cls();
    pic->Print(u"12:34'56\"789"_s);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pic);
    QCOMPARE(int(iface->role()), int(QAccessible::StaticText));
    QCOMPARE(iface->text(QAccessible::Description), description);
    QCOMPARE(iface->text(QAccessible::Name), u"12:34'56\"789"_s);
    QVERIFY(iface->state().readOnly);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 12);
    QCOMPARE(text->text(0, -1), u"12:34'56\"789"_s);
    QCOMPARE(text->text(9, 12), u"789"_s);
    // Each character has its own place on the screen, left to right, and a point inside it
    // finds it again (a screen reader's mouse review).
    int intLastRight = -1;
    for (int i = 0; i < 12; ++i) {
        const QRect rectChar = text->characterRect(i);
        QVERIFY2(!rectChar.isEmpty(), qPrintable(QString::number(i)));
        QVERIFY(rectChar.left() >= intLastRight - 1);
        QVERIFY(pic->rect().translated(pic->mapToGlobal(QPoint())).intersects(rectChar));
        QCOMPARE(text->offsetAtPoint(rectChar.center()), i);
        intLastRight = rectChar.right();
    }
    QVERIFY(text->characterRect(12).isEmpty());
    QCOMPARE(text->offsetAtPoint(pic->mapToGlobal(QPoint(pic->width() - 2, 1))), -1);
    pic->Cls();
    QCOMPARE(iface->text(QAccessible::Name), QString());
    QCOMPARE(text->characterCount(), 0);
}

void TestAccessibility::ReadOutsReportTheirTime() {
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* split = QAccessible::queryAccessibleInterface(form.picSplit);
    QAccessibleInterface* lap = QAccessible::queryAccessibleInterface(form.picLap);
    QCOMPARE(split->text(QAccessible::Name), u"00:00'00\"000"_s);
    QStringList seen;
    QVERIFY(rig.RunScript({
        [&] { rig.clock.lngTick += 2345; },
        [&] {
            seen << split->text(QAccessible::Name) << split->textInterface()->text(0, -1)
                 << lap->text(QAccessible::Name);
            QTest::mouseClick(form.cmdLap, Qt::LeftButton);
        },
        [&] { rig.clock.lngTick += 1000; },
        [&] { seen << split->text(QAccessible::Name) << lap->text(QAccessible::Name); },
    }));
    QCOMPARE(seen, (QStringList{u"00:00'02\"345"_s, u"00:00'02\"345"_s, u"00:00'02\"345"_s,
                                u"00:00'03\"345"_s, u"00:00'01\"000"_s}));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.picLLap)->text(QAccessible::Name),
             u"00:00'02\"345"_s);
}

void TestAccessibility::PressActionActsAtOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Lap") << u"cmdLap"_s;
    QTest::newRow("Stop") << u"cmdStop"_s;
}

// A screen reader's press is a command: it acts as soon as the action has been answered (the
// events already posted, no timer), with the clock at the action, and only once.
void TestAccessibility::PressActionActsAtOnce() {
    QFETCH(QString, button);
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* cmd = form.findChild<platform::CommandButton*>(button);
    QVERIFY(cmd);
    QAccessibleActionInterface* action =
        QAccessible::queryAccessibleInterface(cmd)->actionInterface();
    QVERIFY(action);
    int intLapsAtOnce = -1;
    int intStoppedAtOnce = -1;
    QString strSplitAtOnce;
    QVERIFY(rig.RunScript({
        [&] { rig.clock.Advance(1000); },
        [&] {
            rig.clock.Advance(100);
            action->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::sendPostedEvents();
            intLapsAtOnce = form.LapSlots().bytLapCount;
            intStoppedAtOnce = form.Stopped();
            strSplitAtOnce =
                intLapsAtOnce > 0 ? form.LapSlots().strSplitAt[1] : form.picSplit->Text();
            rig.clock.Advance(100); // what a click raised later would take
        },
        [&] {},
    }));
    if (button == u"cmdLap") {
        QCOMPARE(intLapsAtOnce, 1);
        QCOMPARE(intStoppedAtOnce, 0);
        QCOMPARE(strSplitAtOnce, fakes::Time(1100));
        QCOMPARE(int(form.LapSlots().bytLapCount), 1);
        QCOMPARE(form.LapSlots().strLapAt[1], fakes::Time(1100));
    } else {
        QCOMPARE(intLapsAtOnce, 0);
        QCOMPARE(intStoppedAtOnce, 1);
        QCOMPARE(strSplitAtOnce, fakes::Time(1100));
        QCOMPARE(form.picSplit->Text(), fakes::Time(1100));
        QCOMPARE(form.picLap->Text(), fakes::Time(1100));
    }
}

// Start runs the stopwatch inside its handler: the action returns before that, so that the
// screen reader gets its answer, and the run counts from the action.
void TestAccessibility::PressActionOnStartReturnsFirst() {
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool bolReturned = false;
    bool bolRanBeforeReturn = false;
    // Stops the run 50 ms after its first pass.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (form.Running() != 1 || form.PassCount() == 0)
            return;
        poll.stop();
        bolRanBeforeReturn = !bolReturned;
        rig.clock.Advance(50);
        form.cmdStop->click();
    });
    poll.start();
    QAccessible::queryAccessibleInterface(form.cmdOn)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    bolReturned = true;
    QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive() && form.Stopped() == 1, 10000);
    QVERIFY(!bolRanBeforeReturn);
    QCOMPARE(form.picSplit->Text(), fakes::Time(50));
    QCOMPARE(form.picLap->Text(), fakes::Time(50));
}

// Apart from when the press acts, a command button is what Qt makes of a push button with
// the same caption and state: name, role, states, access key, default button, actions and
// their key bindings. Checked at rest and while running (the default button moves to Stop),
// with a disabled and a held-down button among them.
void TestAccessibility::CommandButtonsAreQtPushButtons() {
    fakes::MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<platform::CommandButton*> buttons = form.findChildren<platform::CommandButton*>();
    QVERIFY(buttons.size() >= 12);
    QWidget refWindow;
    refWindow.resize(form.size());
    refWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&refWindow));

    QStringList mismatches;
    const auto compareAll = [&](const QString& strWhen) {
        for (platform::CommandButton* cmd : buttons) {
            QPushButton ref(cmd->text(), &refWindow);
            ref.setAutoDefault(false);
            ref.setDefault(cmd->isDefault());
            ref.setEnabled(cmd->isEnabled());
            ref.setDown(cmd->isDown());
            ref.setFocusPolicy(cmd->focusPolicy());
            ref.setGeometry(cmd->geometry());
            ref.setShortcut(cmd->shortcut());
            ref.setVisible(cmd->isVisible());
            QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(cmd);
            QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(&ref);
            const auto differ = [&](const char* szWhat, const auto& mine, const auto& theirs) {
                if (mine != theirs)
                    mismatches << u"%1, %2: %3"_s.arg(strWhen, cmd->objectName(),
                                                      QLatin1StringView(szWhat));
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
            differ("rect size", ours->rect().size(), qts->rect().size());
            const QStringList actions = ours->actionInterface()->actionNames();
            differ("actions", actions, qts->actionInterface()->actionNames());
            for (const QString& strAction : actions)
                differ("key bindings", ours->actionInterface()->keyBindingsForAction(strAction),
                       qts->actionInterface()->keyBindingsForAction(strAction));
        }
    };

    const auto iface = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    const QString strPress = QAccessibleActionInterface::pressAction();
    // What the comparison stands on, spelled out for the run controls.
    QCOMPARE(iface(form.cmdOn)->text(QAccessible::Name), u"Start(S)"_s);
    QCOMPARE(int(iface(form.cmdOn)->role()), int(QAccessible::Button));
    QVERIFY(iface(form.cmdOn)->state().defaultButton);
    QCOMPARE(iface(form.cmdOn)->text(QAccessible::Accelerator),
             QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText));
    QVERIFY(!iface(form.cmdLap)->state().defaultButton);
    QCOMPARE(iface(form.cmdLap)->text(QAccessible::Accelerator), u"Alt+L"_s);
    QCOMPARE(iface(form.cmdLap)->actionInterface()->actionNames().value(0), strPress);
    QCOMPARE(iface(form.cmdLap)->actionInterface()->keyBindingsForAction(strPress),
             QStringList{u"Alt+L"_s});
    QCOMPARE(iface(form.cmdOn)->actionInterface()->keyBindingsForAction(strPress),
             QStringList{u"Alt+S"_s});
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.cmdLap->setFocus(Qt::TabFocusReason);
    QVERIFY(iface(form.cmdLap)->state().focused);

    compareAll(u"at rest"_s);
    const bool bolCopyEnabled = form.cmdCopy->isEnabled();
    form.cmdCopy->setEnabled(false);
    QVERIFY(iface(form.cmdCopy)->state().disabled);
    QVERIFY(!iface(form.cmdCopy)->actionInterface()->actionNames().contains(strPress));
    form.cmdReset->setDown(true); // held by the mouse
    QVERIFY(iface(form.cmdReset)->state().pressed);
    compareAll(u"one disabled, one held down"_s);
    form.cmdReset->setDown(false);
    form.cmdCopy->setEnabled(bolCopyEnabled);
    bool bolStopDefault = false;
    QVERIFY(rig.RunScript({[&] {
        bolStopDefault =
            iface(form.cmdStop)->state().defaultButton && !iface(form.cmdOn)->state().defaultButton;
        compareAll(u"running"_s);
    }}));
    QVERIFY(bolStopDefault);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
}

QTEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"
