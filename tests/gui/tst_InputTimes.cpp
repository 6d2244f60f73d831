// SPDX-License-Identifier: MIT
// Every command takes the time of its own input: one tick per command, shared by both
// channels, while the clock moves inside the handlers (the sound call, an open dialog).
#include "FakeServices.h"
#include "FrameTicker.h"
#include "MainWindow.h"
#include "TimeText.h"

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
using fakes::timeText;

namespace {

// Milliseconds of a time text, -1 when it is none.
qint64 ms(const QString& text) {
    return fakes::timeTextMs(text).value_or(-1);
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
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text,
              quint64 rawStamp) {
    if (qt_sendShortcutOverrideEvent(widget, rawStamp, key, mods, text))
        return;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    press.setTimestamp(rawStamp);
    QApplication::sendEvent(widget, &press);
}

// A click whose release carries the server's timestamp.
void clickStamped(QWidget* widget, quint64 rawStamp) {
    const QPointF localPos = QPointF(widget->rect().center());
    const QPointF globalPos = QPointF(widget->mapToGlobal(widget->rect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, localPos, globalPos, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.setTimestamp(rawStamp > 80 ? rawStamp - 80 : 0);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, localPos, globalPos, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(rawStamp);
    QApplication::sendEvent(widget, &release);
}

// Lap or Stop by a stamped input, as its key or click arrives (a Start takes its own path).
void pressStampedInput(MainWindow& form, Stamped input, quint64 rawStamp) {
    switch (input) {
    case Stamped::LapByAltL:
        pressKey(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier, u"l"_s, rawStamp);
        break;
    case Stamped::LapByClick:
        clickStamped(form.lapButton, rawStamp);
        break;
    case Stamped::StopByEnter:
        pressKey(QApplication::focusWidget(), Qt::Key_Return, {}, u"\r"_s, rawStamp);
        break;
    case Stamped::StartByEnter:
        break;
    }
}

// A first run's Stop or Lap by that input took split: the read-outs froze there, or the one
// lap recorded it (the first lap's split is its lap).
void expectDatedAt(MainWindow& form, Stamped input, qint64 split) {
    if (input == Stamped::StopByEnter) {
        QCOMPARE(form.splitReadout->text(), timeText(split));
        QCOMPARE(form.lapReadout->text(), timeText(split));
        return;
    }
    QCOMPARE(int(form.lapSlots().lapCount), 1);
    QCOMPARE(form.lapSlots().splitAt[1], timeText(split));
    QCOMPARE(form.lapSlots().lapAt[1], timeText(split));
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
    void stopFreezesAtThePress();
    void stopAtTheStartOfAFrameKeepsThePress();
    void commandsShareTheTickOfTheirInput_data();
    void commandsShareTheTickOfTheirInput();
    void inputStampsTimeTheCommand_data();
    void inputStampsTimeTheCommand();
    void pressesDuringAStopKeepTheirTime_data();
    void pressesDuringAStopKeepTheirTime();
    void stampsOfAnotherClockWhileStopped_data();
    void stampsOfAnotherClockWhileStopped();

private:
    std::unique_ptr<MainRig> rig;
};

void TestInputTimes::init() {
    rig = std::make_unique<MainRig>();
    rig->create();
    rig->mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->mainWindow()));
    rig->mainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig->mainWindow()));
}

void TestInputTimes::cleanup() {
    rig.reset();
}

void TestInputTimes::stopFreezesAtThePress() {
    MainWindow& form = rig->mainWindow();
    rig->sound.whilePlaying = [this] { rig->clock.advance(SOUND_MS); };
    const qint64 startTick = rig->clock.nowTick;
    QString atStop;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick = startTick + 1000; },
        [&] {
            QTest::mouseClick(form.stopButton, Qt::LeftButton);
            atStop = form.splitReadout->text();
        },
    }));
    // The stop was pressed 1000 ms after the start; the sound took 7 ms more.
    QCOMPARE(atStop, timeText(1000));
    QCOMPARE(form.splitReadout->text(), timeText(1000));
    QCOMPARE(form.lapReadout->text(), timeText(1000));
    QCOMPARE(form.splitChannel().text, timeText(1000));

    // The next run goes on from the time shown.
    QString splitText;
    QString lapText;
    rig->clock.advance(60'000);
    QVERIFY(rig->runScript({
        [&] { rig->clock.advance(3); },
        [&] {
            splitText = form.splitReadout->text();
            lapText = form.lapReadout->text();
        },
    }));
    QCOMPARE(splitText, timeText(1000 + SOUND_MS + 3));
    QCOMPARE(lapText, timeText(1000 + SOUND_MS + 3));
}

// The Stop arrives as a new frame begins, before that frame's pass, and is delivered a
// little after its press: its own pass shows the press, and no pass of the new frame follows.
void TestInputTimes::stopAtTheStartOfAFrameKeepsThePress() {
    MainWindow& form = rig->mainWindow();
    rig->clock.inputOffsetUs = 0; // stamps on the tick's own clock
    rig->sound.whilePlaying = [this] { rig->clock.advance(SOUND_MS); };
    platform::FrameTicker& ticker = platform::FrameTicker::instance();
    const qint64 startTick = rig->clock.nowTick;
    qint64 passesAtStop = -1;
    qint64 frameAtStop = -1;
    QString atStop;
    int watch = 0;
    // Without the tick timer the loop's pass is the only one a frame makes; the timer's
    // would run before the Stop in the frame and leave no frame pass to come.
    QVERIFY(form.useTimerOption->setValue(0));
    QVERIFY(rig->runScript({
        [&] { QTRY_VERIFY(!form.tickTimer->isEnabled()); },
        [&] {
            rig->clock.advance(1000);
            watch = ticker.subscribe([&] {
                ticker.unsubscribe(watch);
                const qint64 press = rig->clock.nowTick;
                rig->clock.advance(5); // delivered after the press
                clickStamped(form.stopButton, rig->clock.stamp(press));
                atStop = form.splitReadout->text();
                passesAtStop = form.passCount();
                frameAtStop = ticker.frame();
            });
        },
    }));
    // Start's own sound took SOUND_MS after its tick: the press is that much later.
    QVERIFY(!atStop.isEmpty()); // the Stop came from the frame
    const QString pressed = timeText(SOUND_MS + 1000);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(atStop, pressed);
    // Let every frame that was due tick: none may make a pass.
    QTRY_VERIFY(ticker.frame() > frameAtStop || !ticker.ticking());
    QCOMPARE(form.passCount(), passesAtStop);
    QCOMPARE(form.splitReadout->text(), pressed);
    QCOMPARE(form.lapReadout->text(), pressed);
    QCOMPARE(form.splitChannel().text, pressed);
    // The clock did move after the press: by the delivery and the Stop's sound.
    QCOMPARE(rig->clock.nowTick, startTick + SOUND_MS + 1000 + 5 + SOUND_MS);
}

void TestInputTimes::commandsShareTheTickOfTheirInput_data() {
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
    for (const auto& [nameText, inputs] : rows) {
        QTest::addRow("%s, clock moves in the handlers", nameText) << inputs << false;
        QTest::addRow("%s, clock moves at every reading", nameText) << inputs << true;
    }
}

// Runs the inputs, each after a gap on the clock, and checks after every one of them:
// lap n = split n - split n-1; the lap read-out = the split read-out - the split of the last
// lap; at Stop the read-outs freeze at the time of the press and the next run goes on from
// there. With a clock that moves only in the gaps and in the sound call, the times are also
// checked exactly against the clock at each input; with one that moves at every reading the
// relations alone are checked (no two readings may stand where one tick is meant).
void TestInputTimes::commandsShareTheTickOfTheirInput() {
    QFETCH(QList<Input>, inputs);
    QFETCH(bool, stepPerRead);
    MainWindow& form = rig->mainWindow();
    rig->sound.whilePlaying = [this] { rig->clock.advance(SOUND_MS); };
    rig->clock.stepPerRead = stepPerRead ? 1 : 0;

    qint64 runStart = 0;  // tick of the Start of the current run
    qint64 carriedMs = 0; // split time of the runs before it
    qint64 lastSplit = 0; // split time of the last lap mark, 0 after a Start from zero or Reset
    const auto split = [&](qint64 tick) { return carriedMs + tick - runStart; };
    // The read-outs after a pass: the split at the tick of the pass, and the lap that follows.
    const auto checkReadOuts = [&](const char* when) {
        const qint64 splitMs = ms(form.splitReadout->text());
        const qint64 lap = ms(form.lapReadout->text());
        QVERIFY2(lap == splitMs - lastSplit,
                 qPrintable(u"%1: lap read-out %2, split read-out %3, split of the last lap %4"_s
                                .arg(QLatin1StringView(when))
                                .arg(form.lapReadout->text(), form.splitReadout->text(),
                                     timeText(lastSplit))));
        if (!stepPerRead)
            QCOMPARE(form.splitReadout->text(), timeText(split(rig->clock.nowTick)));
    };

    qsizetype next = 0;
    int gap = 0;
    while (next < inputs.size()) {
        std::vector<std::function<void()>> steps;
        bool stopped = false;
        QStringList frozen;
        for (; next < inputs.size() && !stopped; ++next) {
            const Input input = inputs[next];
            stopped = input == Input::StopByClick || input == Input::StopByEnter ||
                      input == Input::StopByEnterOnLap;
            const qint64 gapMs = GAPS[gap++ % std::size(GAPS)];
            steps.push_back([&, input, gapMs] {
                checkReadOuts("before the input");
                rig->clock.advance(gapMs);
                const qint64 tick = rig->clock.nowTick; // the time of the input
                const int lapCount = form.lapSlots().lapCount;
                switch (input) {
                case Input::LapByClick:
                    QTest::mouseClick(form.lapButton, Qt::LeftButton);
                    break;
                case Input::LapByAltL:
                    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
                    break;
                case Input::LapBySpace:
                    form.lapButton->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.lapButton, Qt::Key_Space);
                    break;
                case Input::StopByClick:
                    QTest::mouseClick(form.stopButton, Qt::LeftButton);
                    break;
                case Input::StopByEnter:
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    break;
                case Input::StopByEnterOnLap:
                    form.lapButton->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.lapButton, Qt::Key_Return);
                    break;
                case Input::ResetByClick:
                    QTest::mouseClick(form.resetButton, Qt::LeftButton);
                    break;
                case Input::SaveHeldOpen:
                    rig->fileDialog.whileOpen = [this] { rig->clock.advance(2000); };
                    rig->fileDialog.queueCancel();
                    QTest::mouseClick(form.saveButton, Qt::LeftButton);
                    rig->fileDialog.whileOpen = nullptr;
                    break;
                }
                switch (input) {
                case Input::LapByClick:
                case Input::LapByAltL:
                case Input::LapBySpace: {
                    const laps::LapSlots& lapSlots = form.lapSlots();
                    QCOMPARE(int(lapSlots.lapCount), lapCount + 1);
                    const int n = lapSlots.lapCount;
                    const qint64 splitMs = ms(lapSlots.splitAt[size_t(n)]);
                    const qint64 splitBefore = std::exchange(lastSplit, splitMs);
                    QCOMPARE(ms(lapSlots.lapAt[size_t(n)]), splitMs - splitBefore);
                    if (!stepPerRead)
                        QCOMPARE(lapSlots.splitAt[size_t(n)], timeText(split(tick)));
                    break;
                }
                case Input::StopByClick:
                case Input::StopByEnter:
                case Input::StopByEnterOnLap: {
                    frozen = QStringList{form.splitReadout->text(), form.lapReadout->text()};
                    QCOMPARE(form.isRunning(), false);
                    QCOMPARE(ms(form.lapReadout->text()),
                             ms(form.splitReadout->text()) - lastSplit);
                    if (!stepPerRead)
                        QCOMPARE(form.splitReadout->text(), timeText(split(tick)));
                    break;
                }
                case Input::ResetByClick:
                    carriedMs = 0;
                    runStart = tick;
                    lastSplit = 0;
                    QCOMPARE(form.splitReadout->text(), timeText(0));
                    QCOMPARE(form.lapReadout->text(), timeText(0));
                    break;
                case Input::SaveHeldOpen:
                    break;
                }
            });
        }
        if (!stopped)
            steps.push_back([&] { checkReadOuts("at the end"); });
        runStart = rig->clock.nowTick; // runScript's Start comes without an input event
        QVERIFY(rig->runScript(std::move(steps)));
        if (QTest::currentTestFailed())
            return;
        if (stopped) {
            // Nothing after the press changed what the read-outs show.
            QCOMPARE((QStringList{form.splitReadout->text(), form.lapReadout->text()}), frozen);
            carriedMs = ms(frozen[0]);
            rig->clock.advance(5000); // stopped time does not count
        }
    }
}

void TestInputTimes::inputStampsTimeTheCommand_data() {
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
void TestInputTimes::inputStampsTimeTheCommand() {
    QFETCH(Stamped, input);
    QFETCH(std::optional<qint64>, age);
    QFETCH(qint64, split);
    MainWindow& form = rig->mainWindow();
    // The server's clock runs 5000 s ahead of the tick.
    rig->clock.inputOffsetUs = -5'000'000'000LL;
    const auto stamp = [&] { return age ? rig->clock.stamp(rig->clock.nowTick - *age) : 0; };

    if (input == Stamped::StartByEnter) {
        rig->clock.advance(1000);
        QTimer::singleShot(0, &form, [&] {
            rig->clock.advance(50);
            form.stopButton->click();
        });
        pressKey(form.startButton, Qt::Key_Return, {}, u"\r"_s, stamp()); // returns after the Stop
        QCOMPARE(form.isRunning(), false);
        QCOMPARE(form.splitReadout->text(), timeText(split));
        QCOMPARE(form.lapReadout->text(), timeText(split));
        return;
    }
    QVERIFY(rig->runScript({
        [&] { rig->clock.advance(1000); },
        [&] {
            rig->clock.advance(100);
            pressStampedInput(form, input, stamp());
        },
    }));
    expectDatedAt(form, input, split);
}

namespace {

// Lets the event loop begin one wait for events, as it does between any two inputs.
bool letTheLoopWait() {
    QSignalSpy spyWait(QAbstractEventDispatcher::instance(),
                       &QAbstractEventDispatcher::aboutToBlock);
    return spyWait.wait(10'000);
}

} // namespace

void TestInputTimes::pressesDuringAStopKeepTheirTime_data() {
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
void TestInputTimes::pressesDuringAStopKeepTheirTime() {
    QFETCH(Stamped, input);
    QFETCH(bool, continued);
    QFETCH(qint64, pressedAfter);
    QFETCH(qint64, split);
    MainWindow& form = rig->mainWindow();
    rig->clock.inputOffsetUs = 0; // stamps on the tick's own clock
    qint64 stalled = 0;
    QVERIFY(rig->runScript({
        [&] { rig->clock.advance(1000); },
        [&] {
            QVERIFY(letTheLoopWait());
            stalled = rig->clock.nowTick;
            rig->clock.advance(3000); // stopped: nothing runs while the clock moves
            if (continued)
                std::raise(SIGCONT);
        },
        [&] {
            QVERIFY(letTheLoopWait()); // the loop has run and waited again since the continue
            rig->clock.advance(5);
            pressStampedInput(form, input, rig->clock.stamp(stalled + pressedAfter));
        },
    }));
    expectDatedAt(form, input, split);
}

void TestInputTimes::stampsOfAnotherClockWhileStopped_data() {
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
void TestInputTimes::stampsOfAnotherClockWhileStopped() {
    QFETCH(qint64, age);
    QFETCH(qint64, split);
    MainWindow& form = rig->mainWindow();
    rig->clock.inputOffsetUs = -5'000'000'000LL; // the server's clock 5000 s ahead
    rig->clock.advance(2 * 3'600'000 - 500);
    QVERIFY(letTheLoopWait());
    rig->clock.advance(500);
    QTimer::singleShot(0, &form, [&] {
        rig->clock.advance(50);
        form.stopButton->click();
    });
    pressKey(form.startButton, Qt::Key_Return, {}, u"\r"_s,
             rig->clock.stamp(rig->clock.nowTick - age));
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.splitReadout->text(), timeText(split));
}

QTEST_MAIN(TestInputTimes)
#include "tst_InputTimes.moc"
