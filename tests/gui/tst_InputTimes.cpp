// SPDX-License-Identifier: MIT
// Every command takes the time of its own input: one tick per command, shared by both
// channels, while the clock moves inside the handlers (the sound call, an open dialog).
#include "FakeServices.h"
#include "FrameTicker.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <QAbstractEventDispatcher>
#include <QSignalSpy>

#include <csignal>
#include <utility>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::Time;

namespace {

// Milliseconds of a time text, -1 when it is none.
qint64 Ms(const QString& strText) {
    return fakes::TimeTextMs(strText).value_or(-1);
}

enum class Input {
    LapByClick,
    LapByAltL,
    LapBySpace,       // Space on the focused Lap button
    StopByClick,      // ends the run; the next input starts a new one
    StopByEnter,      // Enter presses the default button, Stop while running
    StopByEnterOnLap, // Enter with the focus on Lap still presses Stop
    ResetByClick,
    SaveHeldOpen, // the save dialog stays open for two seconds, then is cancelled
};

enum class Stamped { LapByAltL, LapByClick, StopByEnter, StartByEnter };

// Delivers a key as the display server's platform plugin does: the shortcut override first,
// then, unless a shortcut took it, the press; both with the server's timestamp.
void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& strText,
              quint64 ulngStamp) {
    if (qt_sendShortcutOverrideEvent(widget, ulngStamp, key, mods, strText))
        return;
    QKeyEvent press(QEvent::KeyPress, key, mods, strText);
    press.setTimestamp(ulngStamp);
    QApplication::sendEvent(widget, &press);
}

// A click whose release carries the server's timestamp.
void ClickStamped(QWidget* widget, quint64 ulngStamp) {
    const QPointF ptLocal = QPointF(widget->rect().center());
    const QPointF ptGlobal = QPointF(widget->mapToGlobal(widget->rect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, ptLocal, ptGlobal, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.setTimestamp(ulngStamp > 80 ? ulngStamp - 80 : 0);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, ptLocal, ptGlobal, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    release.setTimestamp(ulngStamp);
    QApplication::sendEvent(widget, &release);
}

// Lap or Stop by a stamped input, as its key or click arrives (a Start takes its own path).
void PressStampedInput(frmMain& form, Stamped input, quint64 ulngStamp) {
    switch (input) {
    case Stamped::LapByAltL:
        PressKey(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier, u"l"_s, ulngStamp);
        break;
    case Stamped::LapByClick:
        ClickStamped(form.cmdLap, ulngStamp);
        break;
    case Stamped::StopByEnter:
        PressKey(QApplication::focusWidget(), Qt::Key_Return, {}, u"\r"_s, ulngStamp);
        break;
    case Stamped::StartByEnter:
        break;
    }
}

// A first run's Stop or Lap by that input took split: the read-outs froze there, or the one
// lap recorded it (the first lap's split is its lap).
void ExpectDatedAt(frmMain& form, Stamped input, qint64 split) {
    if (input == Stamped::StopByEnter) {
        QCOMPARE(form.picSplit->Text(), Time(split));
        QCOMPARE(form.picLap->Text(), Time(split));
        return;
    }
    QCOMPARE(int(form.LapSlots().bytLapCount), 1);
    QCOMPARE(form.LapSlots().strSplitAt[1], Time(split));
    QCOMPARE(form.LapSlots().strLapAt[1], Time(split));
}

// Uneven gaps between the inputs.
constexpr qint64 GAPS[] = {130, 250, 90, 410, 1000, 60, 333};
// How long the sound call takes.
constexpr qint64 SOUND_MS = 7;

} // namespace

Q_DECLARE_METATYPE(QList<Input>)
Q_DECLARE_METATYPE(Stamped)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestInputTimes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void StopFreezesAtThePress();
    void StopAtTheStartOfAFrameKeepsThePress();
    void CommandsShareTheTickOfTheirInput_data();
    void CommandsShareTheTickOfTheirInput();
    void InputStampsTimeTheCommand_data();
    void InputStampsTimeTheCommand();
    void PressesDuringAStopKeepTheirTime_data();
    void PressesDuringAStopKeepTheirTime();
    void StampsOfAnotherClockWhileStopped_data();
    void StampsOfAnotherClockWhileStopped();

private:
    std::unique_ptr<MainRig> rig;
};

void TestInputTimes::init() {
    rig = std::make_unique<MainRig>();
    rig->Create();
    rig->Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->Form()));
    rig->Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig->Form()));
}

void TestInputTimes::cleanup() {
    rig.reset();
}

void TestInputTimes::StopFreezesAtThePress() {
    frmMain& form = rig->Form();
    rig->sound.fnWhilePlaying = [this] { rig->clock.Advance(SOUND_MS); };
    const qint64 lngStart = rig->clock.lngTick;
    QString strAtStop;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick = lngStart + 1000; },
        [&] {
            QTest::mouseClick(form.cmdStop, Qt::LeftButton);
            strAtStop = form.picSplit->Text();
        },
    }));
    // The stop was pressed 1000 ms after the start; the sound took 7 ms more.
    QCOMPARE(strAtStop, Time(1000));
    QCOMPARE(form.picSplit->Text(), Time(1000));
    QCOMPARE(form.picLap->Text(), Time(1000));
    QCOMPARE(form.SplitChannel().strText, Time(1000));

    // The next run goes on from the time shown.
    QString strSplit;
    QString strLap;
    rig->clock.Advance(60'000);
    QVERIFY(rig->RunScript({
        [&] { rig->clock.Advance(3); },
        [&] {
            strSplit = form.picSplit->Text();
            strLap = form.picLap->Text();
        },
    }));
    QCOMPARE(strSplit, Time(1000 + SOUND_MS + 3));
    QCOMPARE(strLap, Time(1000 + SOUND_MS + 3));
}

// The Stop arrives as a new frame begins, before that frame's pass, and is delivered a
// little after its press: its own pass shows the press, and no pass of the new frame follows.
void TestInputTimes::StopAtTheStartOfAFrameKeepsThePress() {
    frmMain& form = rig->Form();
    rig->clock.lngInputOffsetUs = 0; // stamps on the tick's own clock
    rig->sound.fnWhilePlaying = [this] { rig->clock.Advance(SOUND_MS); };
    platform::FrameTicker& ticker = platform::FrameTicker::Instance();
    const qint64 lngStart = rig->clock.lngTick;
    qint64 lngPassesAtStop = -1;
    qint64 lngFrameAtStop = -1;
    QString strAtStop;
    int intWatch = 0;
    // Without the tick timer the loop's pass is the only one a frame makes; the timer's
    // would run before the Stop in the frame and leave no frame pass to come.
    QVERIFY(form.chkEsp->SetValue(0));
    QVERIFY(rig->RunScript({
        [&] { QTRY_VERIFY(!form.tmrTikor->Enabled()); },
        [&] {
            rig->clock.Advance(1000);
            intWatch = ticker.Subscribe([&] {
                ticker.Unsubscribe(intWatch);
                const qint64 lngPress = rig->clock.lngTick;
                rig->clock.Advance(5); // delivered after the press
                ClickStamped(form.cmdStop, rig->clock.Stamp(lngPress));
                strAtStop = form.picSplit->Text();
                lngPassesAtStop = form.PassCount();
                lngFrameAtStop = ticker.Frame();
            });
        },
    }));
    // Start's own sound took SOUND_MS after its tick: the press is that much later.
    QVERIFY(!strAtStop.isEmpty()); // the Stop came from the frame
    const QString strPressed = Time(SOUND_MS + 1000);
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(strAtStop, strPressed);
    // Let every frame that was due tick: none may make a pass.
    QTRY_VERIFY(ticker.Frame() > lngFrameAtStop || !ticker.Ticking());
    QCOMPARE(form.PassCount(), lngPassesAtStop);
    QCOMPARE(form.picSplit->Text(), strPressed);
    QCOMPARE(form.picLap->Text(), strPressed);
    QCOMPARE(form.SplitChannel().strText, strPressed);
    // The clock did move after the press: by the delivery and the Stop's sound.
    QCOMPARE(rig->clock.lngTick, lngStart + SOUND_MS + 1000 + 5 + SOUND_MS);
}

void TestInputTimes::CommandsShareTheTickOfTheirInput_data() {
    QTest::addColumn<QList<Input>>("inputs");
    QTest::addColumn<bool>("stepPerRead"); // the clock moves on at every reading
    using I = Input;
    const QList<std::pair<const char*, QList<Input>>> rows = {
        {"Lap by Alt+L, Stop by click",
         {I::LapByAltL, I::LapByAltL, I::LapByAltL, I::StopByClick, I::LapByAltL, I::StopByClick}},
        {"Lap by click, Stop by Enter",
         {I::LapByClick, I::LapByClick, I::StopByEnter, I::LapByClick, I::LapByClick,
          I::StopByEnter}},
        {"Lap by Space, Stop by Enter on Lap",
         {I::LapBySpace, I::LapBySpace, I::StopByEnterOnLap, I::LapBySpace, I::StopByEnterOnLap}},
        {"Reset while running",
         {I::LapByClick, I::ResetByClick, I::LapByClick, I::LapByAltL, I::StopByClick,
          I::ResetByClick, I::LapByClick, I::StopByClick}},
        {"Stop with no lap, then laps",
         {I::StopByClick, I::StopByEnter, I::LapByClick, I::StopByClick}},
        {"a save dialog held open",
         {I::LapByClick, I::SaveHeldOpen, I::LapByAltL, I::SaveHeldOpen, I::StopByEnter}},
    };
    for (const auto& [szName, inputs] : rows) {
        QTest::addRow("%s, clock moves in the handlers", szName) << inputs << false;
        QTest::addRow("%s, clock moves at every reading", szName) << inputs << true;
    }
}

// Runs the inputs, each after a gap on the clock, and checks after every one of them:
// lap n = split n - split n-1; the lap read-out = the split read-out - the split of the last
// lap; at Stop the read-outs freeze at the time of the press and the next run goes on from
// there. With a clock that moves only in the gaps and in the sound call, the times are also
// checked exactly against the clock at each input; with one that moves at every reading the
// relations alone are checked (no two readings may stand where one tick is meant).
void TestInputTimes::CommandsShareTheTickOfTheirInput() {
    QFETCH(QList<Input>, inputs);
    QFETCH(bool, stepPerRead);
    frmMain& form = rig->Form();
    rig->sound.fnWhilePlaying = [this] { rig->clock.Advance(SOUND_MS); };
    rig->clock.lngStepPerRead = stepPerRead ? 1 : 0;

    qint64 lngRunStart = 0;  // tick of the Start of the current run
    qint64 lngCarry = 0;     // split time of the runs before it
    qint64 lngLastSplit = 0; // split time of the last lap mark, 0 after a Start from zero or Reset
    const auto split = [&](qint64 lngTick) { return lngCarry + lngTick - lngRunStart; };
    // The read-outs after a pass: the split at the tick of the pass, and the lap that follows.
    const auto checkReadOuts = [&](const char* szWhen) {
        const qint64 lngSplit = Ms(form.picSplit->Text());
        const qint64 lngLap = Ms(form.picLap->Text());
        QVERIFY2(
            lngLap == lngSplit - lngLastSplit,
            qPrintable(u"%1: lap read-out %2, split read-out %3, split of the last lap %4"_s
                           .arg(QLatin1StringView(szWhen))
                           .arg(form.picLap->Text(), form.picSplit->Text(), Time(lngLastSplit))));
        if (!stepPerRead)
            QCOMPARE(form.picSplit->Text(), Time(split(rig->clock.lngTick)));
    };

    qsizetype intNext = 0;
    int intGap = 0;
    while (intNext < inputs.size()) {
        std::vector<std::function<void()>> steps;
        bool bolStopped = false;
        QStringList frozen;
        for (; intNext < inputs.size() && !bolStopped; ++intNext) {
            const Input input = inputs[intNext];
            bolStopped = input == Input::StopByClick || input == Input::StopByEnter ||
                         input == Input::StopByEnterOnLap;
            const qint64 lngGap = GAPS[intGap++ % std::size(GAPS)];
            steps.push_back([&, input, lngGap] {
                checkReadOuts("before the input");
                rig->clock.Advance(lngGap);
                const qint64 lngTick = rig->clock.lngTick; // the time of the input
                const int intLaps = form.LapSlots().bytLapCount;
                switch (input) {
                case Input::LapByClick:
                    QTest::mouseClick(form.cmdLap, Qt::LeftButton);
                    break;
                case Input::LapByAltL:
                    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
                    break;
                case Input::LapBySpace:
                    form.cmdLap->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.cmdLap, Qt::Key_Space);
                    break;
                case Input::StopByClick:
                    QTest::mouseClick(form.cmdStop, Qt::LeftButton);
                    break;
                case Input::StopByEnter:
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    break;
                case Input::StopByEnterOnLap:
                    form.cmdLap->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.cmdLap, Qt::Key_Return);
                    break;
                case Input::ResetByClick:
                    QTest::mouseClick(form.cmdReset, Qt::LeftButton);
                    break;
                case Input::SaveHeldOpen:
                    rig->fileDialog.fnWhileOpen = [this] { rig->clock.Advance(2000); };
                    rig->fileDialog.QueueCancel();
                    QTest::mouseClick(form.cmdSave, Qt::LeftButton);
                    rig->fileDialog.fnWhileOpen = nullptr;
                    break;
                }
                switch (input) {
                case Input::LapByClick:
                case Input::LapByAltL:
                case Input::LapBySpace: {
                    const laps::cLapSlots& lapSlots = form.LapSlots();
                    QCOMPARE(int(lapSlots.bytLapCount), intLaps + 1);
                    const int n = lapSlots.bytLapCount;
                    const qint64 lngSplit = Ms(lapSlots.strSplitAt[size_t(n)]);
                    const qint64 lngSplitBefore = std::exchange(lngLastSplit, lngSplit);
                    QCOMPARE(Ms(lapSlots.strLapAt[size_t(n)]), lngSplit - lngSplitBefore);
                    if (!stepPerRead)
                        QCOMPARE(lapSlots.strSplitAt[size_t(n)], Time(split(lngTick)));
                    break;
                }
                case Input::StopByClick:
                case Input::StopByEnter:
                case Input::StopByEnterOnLap: {
                    frozen = QStringList{form.picSplit->Text(), form.picLap->Text()};
                    QCOMPARE(form.Stopped(), 1);
                    QCOMPARE(Ms(form.picLap->Text()), Ms(form.picSplit->Text()) - lngLastSplit);
                    if (!stepPerRead)
                        QCOMPARE(form.picSplit->Text(), Time(split(lngTick)));
                    break;
                }
                case Input::ResetByClick:
                    lngCarry = 0;
                    lngRunStart = lngTick;
                    lngLastSplit = 0;
                    QCOMPARE(form.picSplit->Text(), Time(0));
                    QCOMPARE(form.picLap->Text(), Time(0));
                    break;
                case Input::SaveHeldOpen:
                    break;
                }
            });
        }
        if (!bolStopped)
            steps.push_back([&] { checkReadOuts("at the end"); });
        lngRunStart = rig->clock.lngTick; // RunScript's Start comes without an input event
        QVERIFY(rig->RunScript(std::move(steps)));
        if (QTest::currentTestFailed())
            return;
        if (bolStopped) {
            // Nothing after the press changed what the read-outs show.
            QCOMPARE((QStringList{form.picSplit->Text(), form.picLap->Text()}), frozen);
            lngCarry = Ms(frozen[0]);
            rig->clock.Advance(5000); // stopped time does not count
        }
    }
}

void TestInputTimes::InputStampsTimeTheCommand_data() {
    QTest::addColumn<Stamped>("input");
    // The stamp's age at delivery in ms, negative for a stamp from the future; none for 0.
    QTest::addColumn<std::optional<qint64>>("age");
    // Lap and Stop: the split recorded or frozen, delivered 1100 ms into the run and 100 ms
    // after the latest pass. Start: the split at a Stop 50 ms after it was delivered, 1000 ms
    // after the window opened.
    QTest::addColumn<qint64>("split");
    const std::optional<qint64> none;
    using S = Stamped;
    QTest::newRow("Lap by Alt+L, 30 ms old") << S::LapByAltL << std::optional<qint64>(30) << 1070LL;
    QTest::newRow("Lap by click, 30 ms old")
        << S::LapByClick << std::optional<qint64>(30) << 1070LL;
    QTest::newRow("Stop by Enter, 30 ms old")
        << S::StopByEnter << std::optional<qint64>(30) << 1070LL;
    QTest::newRow("Start by Enter, 30 ms old")
        << S::StartByEnter << std::optional<qint64>(30) << 80LL;
    QTest::newRow("Lap by Alt+L, at the latest pass")
        << S::LapByAltL << std::optional<qint64>(100) << 1000LL;
    // Each of these takes the clock at delivery.
    QTest::newRow("Lap by Alt+L, no stamp") << S::LapByAltL << none << 1100LL;
    QTest::newRow("Lap by click, no stamp") << S::LapByClick << none << 1100LL;
    QTest::newRow("Lap by Alt+L, 5 ms in the future")
        << S::LapByAltL << std::optional<qint64>(-5) << 1100LL;
    QTest::newRow("Lap by Alt+L, before the latest pass")
        << S::LapByAltL << std::optional<qint64>(101) << 1100LL;
    QTest::newRow("Lap by click, before the latest pass")
        << S::LapByClick << std::optional<qint64>(110) << 1100LL;
    QTest::newRow("Stop by Enter, before the latest pass")
        << S::StopByEnter << std::optional<qint64>(110) << 1100LL;
    QTest::newRow("Start by Enter, before the window opened")
        << S::StartByEnter << std::optional<qint64>(1010) << 50LL;
}

// Key and button events carry the display server's timestamp; the command takes the time
// the stamp gives, as long as it lies between the latest pass and now.
void TestInputTimes::InputStampsTimeTheCommand() {
    QFETCH(Stamped, input);
    QFETCH(std::optional<qint64>, age);
    QFETCH(qint64, split);
    frmMain& form = rig->Form();
    // The server's clock runs 5000 s ahead of the tick.
    rig->clock.lngInputOffsetUs = -5'000'000'000LL;
    const auto stamp = [&] { return age ? rig->clock.Stamp(rig->clock.lngTick - *age) : 0; };

    if (input == Stamped::StartByEnter) {
        rig->clock.Advance(1000);
        QTimer::singleShot(0, &form, [&] {
            rig->clock.Advance(50);
            form.cmdStop->click();
        });
        PressKey(form.cmdOn, Qt::Key_Return, {}, u"\r"_s, stamp()); // returns after the Stop
        QCOMPARE(form.Stopped(), 1);
        QCOMPARE(form.picSplit->Text(), Time(split));
        QCOMPARE(form.picLap->Text(), Time(split));
        return;
    }
    QVERIFY(rig->RunScript({
        [&] { rig->clock.Advance(1000); },
        [&] {
            rig->clock.Advance(100);
            PressStampedInput(form, input, stamp());
        },
    }));
    ExpectDatedAt(form, input, split);
}

namespace {

// Lets the event loop begin one wait for events, as it does between any two inputs.
bool LetTheLoopWait() {
    QSignalSpy spyWait(QAbstractEventDispatcher::instance(),
                       &QAbstractEventDispatcher::aboutToBlock);
    return spyWait.wait(10'000);
}

} // namespace

void TestInputTimes::PressesDuringAStopKeepTheirTime_data() {
    QTest::addColumn<Stamped>("input");
    QTest::addColumn<bool>("continued"); // the stall ended with a SIGCONT
    // When the input was made, by its stamp, from the last step before the stall.
    QTest::addColumn<qint64>("pressedAfter");
    QTest::addColumn<qint64>("split"); // the split recorded or frozen
    // The run is 1000 ms old when the program stalls for 3000 ms; the overdue passes run,
    // and the input is delivered 5 ms later, 4005 ms into the run.
    using S = Stamped;
    QTest::newRow("Lap by Alt+L pressed during a stop")
        << S::LapByAltL << true << qint64(1000) << qint64(2000);
    QTest::newRow("Lap by click pressed during a stop")
        << S::LapByClick << true << qint64(2500) << qint64(3500);
    QTest::newRow("Stop by Enter pressed during a stop")
        << S::StopByEnter << true << qint64(1000) << qint64(2000);
    QTest::newRow("Lap by Alt+L, a stall no continue proves: delivery")
        << S::LapByAltL << false << qint64(1000) << qint64(4005);
    QTest::newRow("Lap by Alt+L stamped before the stop: delivery")
        << S::LapByAltL << true << qint64(-1) << qint64(4005);
}

// A stop of the process (SIGSTOP, then SIGCONT) while running: the program runs nothing, the
// clock moves on; after the continue the overdue passes run before the input is read, and
// the command still takes the time of the press.
void TestInputTimes::PressesDuringAStopKeepTheirTime() {
    QFETCH(Stamped, input);
    QFETCH(bool, continued);
    QFETCH(qint64, pressedAfter);
    QFETCH(qint64, split);
    frmMain& form = rig->Form();
    rig->clock.lngInputOffsetUs = 0; // stamps on the tick's own clock
    qint64 lngStalled = 0;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.Advance(1000); },
        [&] {
            QVERIFY(LetTheLoopWait());
            lngStalled = rig->clock.lngTick;
            rig->clock.Advance(3000); // stopped: nothing runs while the clock moves
            if (continued)
                std::raise(SIGCONT);
        },
        [&] {
            QVERIFY(LetTheLoopWait()); // the loop has run and waited again since the continue
            rig->clock.Advance(5);
            PressStampedInput(form, input, rig->clock.Stamp(lngStalled + pressedAfter));
        },
    }));
    ExpectDatedAt(form, input, split);
}

void TestInputTimes::StampsOfAnotherClockWhileStopped_data() {
    QTest::addColumn<qint64>("age");   // by the stamp, at delivery; negative: in the future
    QTest::addColumn<qint64>("split"); // at a Stop 50 ms after the Start was delivered
    constexpr qint64 HOUR = 3'600'000;
    QTest::newRow("an hour old: delivery") << HOUR << qint64(50);
    QTest::newRow("an hour ahead: delivery") << -HOUR << qint64(50);
    QTest::newRow("30 ms old, after the loop's last wait") << qint64(30) << qint64(80);
    QTest::newRow("1 s old, before the loop's last wait: delivery") << qint64(1000) << qint64(50);
}

// Stopped for two hours, the loop waking now and then: a Start whose stamp says it was made
// long before the loop last waited is dated at its delivery, not hours back.
void TestInputTimes::StampsOfAnotherClockWhileStopped() {
    QFETCH(qint64, age);
    QFETCH(qint64, split);
    frmMain& form = rig->Form();
    rig->clock.lngInputOffsetUs = -5'000'000'000LL; // the server's clock 5000 s ahead
    rig->clock.Advance(2 * 3'600'000 - 500);
    QVERIFY(LetTheLoopWait());
    rig->clock.Advance(500);
    QTimer::singleShot(0, &form, [&] {
        rig->clock.Advance(50);
        form.cmdStop->click();
    });
    PressKey(form.cmdOn, Qt::Key_Return, {}, u"\r"_s, rig->clock.Stamp(rig->clock.lngTick - age));
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.picSplit->Text(), Time(split));
}

QTEST_MAIN(TestInputTimes)
#include "tst_InputTimes.moc"
