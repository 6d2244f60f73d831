// SPDX-License-Identifier: MIT
// Start, Stop, Reset and Lap, the update loop and its timers, driven through real input.
#include "FakeServices.h"
#include "FrameTicker.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "Timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using fakes::MainRig;

namespace {

const QString ZERO = u"00:00'00\"000"_s;

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}
void click(platform::CheckBox* box) {
    QTest::mouseClick(box->widget(), Qt::LeftButton);
}

// The column "esp": the tick timer option on and off.
void tickTimerRows() {
    QTest::addColumn<int>("esp");
    QTest::newRow("tick timer on") << 1;
    QTest::newRow("tick timer off") << 0;
}

} // namespace

class TestRunControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void opensStoppedWithZeroTexts();
    void enterStartsAndStopsTheRun();
    void showsTrueTimeAndResumesAfterStop();
    void resetWhileRunningAndStopped();
    void lapByKeyRecordsTheTimeOfThePress();
    void lapChecksItsGuards();
    void stopThenStartInOnePumpLeavesOneLoop();
    void closingDuringARunEndsWithoutAnotherPass();
    void soundsOnlyAtValueOne_data();
    void soundsOnlyAtValueOne();
    void tickTimerFollowsTheOption();
    void framesStopWithTheRun_data();
    void framesStopWithTheRun();
    void hiddenWindowRestsAndCatchesUpWhenShown_data();
    void hiddenWindowRestsAndCatchesUpWhenShown();
    void minimizedRunShowsTheSplitInTheTitle();
    void aSleepingTimerAsksForNoFrame();
    void clockTimerWakesOnceASecondWhileRunning();
    void minimizedStoppedWindowRests();
    void onePassPerFrame_data();
    void onePassPerFrame();
    void accessKeysPressTheirButtons();
    void tabWalksTheTabSequence();
    void fastScreenShowsTheFinalTimes_data();
    void fastScreenShowsTheFinalTimes();

private:
    std::unique_ptr<MainRig> rig;
};

void TestRunControl::init() {
    rig = std::make_unique<MainRig>();
    rig->create();
    rig->mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->mainWindow()));
    rig->mainWindow().activateWindow();
}

void TestRunControl::opensStoppedWithZeroTexts() {
    MainWindow& form = rig->mainWindow();
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.splitReadout->text(), ZERO);
    QCOMPARE(form.lapReadout->text(), ZERO);
    QVERIFY(form.startButton->isFormDefault());
    QVERIFY(!form.tickTimer->isEnabled());
    QVERIFY(form.clockTimer->isEnabled());
    QCOMPARE(form.windowTitle(), u"ゾラキ-J\u3000"_s + QString::fromLatin1(ZJ_TEST_VERSION));
    // The icon is set once the window is up; it is the program's own.
    QTRY_VERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.windowIcon().availableSizes(), about::programIcon().availableSizes());
    // The clock read-out shows the time of day with seconds, and follows it when the
    // second changes.
    QTRY_VERIFY(form.clockReadout->text().contains(u"34:56"_s));
    rig->clock.shownTimeOfDay = QTime(12, 34, 57, 5);
    rig->clock.nowTick += 1000;
    QTRY_VERIFY(form.clockReadout->text().contains(u"34:57"_s));
}

void TestRunControl::enterStartsAndStopsTheRun() {
    MainWindow& form = rig->mainWindow();
    form.resetButton->setFocus(); // Enter presses the default button, not the focused one
    QString during;
    bool stopDefault = false;
    QTimer::singleShot(0, &form, [&] {
        stopDefault = form.stopButton->isFormDefault();
        rig->clock.nowTick += 1234;
        QTest::keyClick(form.resetButton, Qt::Key_Return); // Stop, with the pass before it
        during = form.splitReadout->text();
    });
    QTest::keyClick(form.resetButton, Qt::Key_Return); // Start; returns when the run ends
    QVERIFY(stopDefault);
    QCOMPARE(during, u"00:00'01\"234"_s);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.loopDepth(), 0);
    QVERIFY(form.startButton->isFormDefault());
    QCOMPARE(form.splitReadout->text(), u"00:00'01\"234"_s);
    QCOMPARE(form.lapReadout->text(), u"00:00'01\"234"_s);
}

void TestRunControl::showsTrueTimeAndResumesAfterStop() {
    MainWindow& form = rig->mainWindow();
    QStringList shown;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 500; },
        [&] {
            shown << form.splitReadout->text();
            rig->clock.nowTick += 4200;
        },
        [&] {
            shown << form.splitReadout->text();
            rig->clock.nowTick += 1000;
        },
        [&] { click(form.stopButton); },
    }));
    QCOMPARE(shown, (QStringList{u"00:00'00\"500"_s, u"00:00'04\"700"_s}));
    // Stop's own pass saw the last second.
    QCOMPARE(form.splitReadout->text(), u"00:00'05\"700"_s);

    rig->clock.nowTick += 60000; // stopped time does not count
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 3; },
        [&] { shown << form.splitReadout->text() << form.lapReadout->text(); },
    }));
    QCOMPARE(shown.mid(2), (QStringList{u"00:00'05\"703"_s, u"00:00'05\"703"_s}));
}

void TestRunControl::resetWhileRunningAndStopped() {
    MainWindow& form = rig->mainWindow();
    QString afterReset;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 2500; },
        [&] { click(form.resetButton); },
        [&] {
            afterReset = form.splitReadout->text();
            QVERIFY(form.stopButton->isFormDefault()); // Reset leaves the default button alone
            rig->clock.nowTick += 40;
        },
        [&] { click(form.stopButton); },
    }));
    QCOMPARE(afterReset, ZERO);
    QCOMPARE(form.splitReadout->text(), u"00:00'00\"040"_s);

    // A lap marked right after a Reset, before any pass, records zero times, not those
    // from before the Reset.
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 3000; },
        [&] {
            form.resetButton->click();
            form.lapButton->click();
        },
    }));
    QCOMPARE(form.lapSlots().splitAt[1], ZERO);
    QCOMPARE(form.lapSlots().lapAt[1], ZERO);

    click(form.resetButton);
    QCOMPARE(form.splitReadout->text(), ZERO);
    QCOMPARE(form.lapReadout->text(), ZERO);
    QCOMPARE(form.splitChannel().text, ZERO);
    QCOMPARE(form.lapChannel().text, ZERO);
    QCOMPARE(form.isRunning(), false);
    // The next Start counts from zero.
    QVERIFY(rig->runScript({[&] { rig->clock.nowTick += 7; }, [] {}}));
    QCOMPARE(form.splitReadout->text(), u"00:00'00\"007"_s);
}

void TestRunControl::lapByKeyRecordsTheTimeOfThePress() {
    MainWindow& form = rig->mainWindow();
    QString shownAtPress;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 1000; },
        [&] {
            shownAtPress = form.splitReadout->text(); // the last frame pass
            // 15 ms after the last frame pass the user presses Alt+L.
            rig->clock.nowTick += 15;
            QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
        },
    }));
    // The lap is the press's own time, not that of the pass before it.
    QCOMPARE(shownAtPress, u"00:00'01\"000"_s);
    QCOMPARE(form.lapSlots().lapCount, 1);
    QCOMPARE(form.lapSlots().splitAt[1], u"00:00'01\"015"_s);
    QCOMPARE(form.lapList->entryText(0), u"1 | Split 00:00'01\"015 | Lap 00:00'01\"015"_s);
}

void TestRunControl::lapChecksItsGuards() {
    MainWindow& form = rig->mainWindow();
    click(form.lapButton); // stopped: only the sound
    QCOMPARE(form.lapSlots().lapCount, 0);
    QCOMPARE(rig->sound.played.size(), 1);
    QCOMPARE(form.lapList->entryCount(), 0);
}

void TestRunControl::stopThenStartInOnePumpLeavesOneLoop() {
    MainWindow& form = rig->mainWindow();
    int depthNested = 0;
    QVERIFY(rig->runScript({
        [&] {
            // Two clicks handled in the same run of the pump.
            QTimer::singleShot(0, &form, [&] {
                QTimer::singleShot(0, &form, [&] {
                    depthNested = form.loopDepth();
                    rig->clock.nowTick += 100;
                    QTimer::singleShot(0, &form, [&] { click(form.stopButton); });
                });
                form.stopButton->click();
                form.startButton->click(); // runs the nested loop until the Stop above
            });
        },
    }));
    QCOMPARE(depthNested, 2);
    QCOMPARE(form.loopDepth(), 0);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.isRunning(), false);
}

void TestRunControl::closingDuringARunEndsWithoutAnotherPass() {
    MainWindow& form = rig->mainWindow();
    qint64 passesAtClose = -1;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 300; },
        [&] {
            form.close();
            passesAtClose = form.passCount();
        },
    }));
    QCOMPARE(rig->programEnd.ended, 1);
    QCOMPARE(form.passCount(), passesAtClose);
    QCOMPARE(form.loopDepth(), 0);
    QFile file(rig->settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("1,1,1,1\r\n"));
}

void TestRunControl::soundsOnlyAtValueOne_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("plays");
    QTest::newRow("off") << 0 << 0;
    QTest::newRow("on") << 1 << 3; // Start, Lap, Stop; Reset never
    QTest::newRow("grayed") << 2 << 0;
}

void TestRunControl::soundsOnlyAtValueOne() {
    QFETCH(int, value);
    QFETCH(int, plays);
    MainWindow& form = rig->mainWindow();
    QVERIFY(form.playSoundOption->setValue(value));
    QVERIFY(rig->runScript({
        [&] { click(form.lapButton); },
        [&] { click(form.resetButton); },
        [&] { click(form.stopButton); },
    }));
    QCOMPARE(rig->sound.played.size(), plays);
    for (const QString& path : rig->sound.played)
        QCOMPARE(path, rig->programFolder() + u"/ss.wav"_s);
}

void TestRunControl::tickTimerFollowsTheOption() {
    MainWindow& form = rig->mainWindow();
    QList<bool> states;
    // The clock timer sleeps to the next second during a run: a change of the option wakes
    // it, so the rule holds from the next frame on.
    QList<bool> nextFrame;
    QVERIFY(rig->runScript({
        [&] {
            states << form.tickTimer->isEnabled();
            click(form.useTimerOption);
        },
        [&] {
            nextFrame << form.tickTimer->isEnabled();
            QTRY_VERIFY(!form.tickTimer->isEnabled());
        },
        [&] { click(form.useTimerOption); },
        [&] {
            nextFrame << form.tickTimer->isEnabled();
            QTRY_VERIFY(form.tickTimer->isEnabled());
        },
    }));
    QCOMPARE(states, QList<bool>{true});
    QCOMPARE(nextFrame, (QList<bool>{false, true}));
    QVERIFY(!form.tickTimer->isEnabled());
    // The clock timer applies the tick timer's rule at each of its ticks: one now.
    emit form.clockTimer->timeout();
    QVERIFY(!form.tickTimer->isEnabled()); // stays off while stopped
}

void TestRunControl::framesStopWithTheRun_data() {
    tickTimerRows();
}

void TestRunControl::framesStopWithTheRun() {
    // While stopped nothing wakes the program every frame: the clock sleeps to the next
    // second and the frame ticker rests.
    QFETCH(int, esp);
    MainWindow& form = rig->mainWindow();
    QVERIFY(form.useTimerOption->setValue(esp));
    QTRY_VERIFY(!platform::FrameTicker::instance().ticking());
    bool tickingDuring = false;
    QVERIFY(rig->runScript({
        [&] { tickingDuring = platform::FrameTicker::instance().ticking(); },
        [&] { rig->clock.nowTick += 50; },
    }));
    QVERIFY(tickingDuring);
    QCOMPARE(form.isRunning(), false);
    QTRY_VERIFY(!platform::FrameTicker::instance().ticking());
    const qint64 passes = form.passCount();
    // A window in which frames would arrive if anything still asked for them; a busy
    // machine can only lengthen it.
    QTest::qWait(100);
    QVERIFY(!platform::FrameTicker::instance().ticking());
    QCOMPARE(form.passCount(), passes);
}

void TestRunControl::minimizedRunShowsTheSplitInTheTitle() {
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QSKIP("offscreen windows stay exposed when minimized: the xcb run covers this");
    MainWindow& form = rig->mainWindow();
    const QString seed = form.windowTitle();
    QVERIFY(seed.startsWith(u"ゾラキ-J　"_s));
    QStringList minimized;
    QString shownAgain;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 12 * 60'000 + 34'500; },
        [&] {
            form.showMinimized();
            QTRY_VERIFY(!form.windowHandle()->isExposed());
            QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != seed, 10'000);
            minimized << form.windowTitle();
            // The next second of the split, on the clock timer's next wake-up.
            rig->clock.nowTick += 1000;
            QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != minimized.first(), 10'000);
            minimized << form.windowTitle();
            form.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() == seed, 10'000);
            shownAgain = form.windowTitle();
        },
        [&] {},
    }));
    QCOMPARE(minimized, (QStringList{u"00:12'34 "_s + seed, u"00:12'35 "_s + seed}));
    QCOMPARE(shownAgain, seed);
    QCOMPARE(form.windowTitle(), seed);
}

void TestRunControl::hiddenWindowRestsAndCatchesUpWhenShown_data() {
    tickTimerRows();
}

void TestRunControl::hiddenWindowRestsAndCatchesUpWhenShown() {
    // Minimized while running: no passes and no frames; shown again, the read-outs are
    // right in the very first paint.
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QSKIP("offscreen windows stay exposed when minimized: the xcb run covers this");
    QFETCH(int, esp);
    MainWindow& form = rig->mainWindow();
    QVERIFY(form.useTimerOption->setValue(esp));
    qint64 passesHidden = -1;
    qint64 passesAfter = -1;
    bool rested = false;
    bool tikorHidden = true;
    // What the read-out shows when the window itself handles the expose, that is, once the
    // backing store is about to go to the screen.
    QString atExpose;
    qint64 paintsAtExpose = -1;
    struct ExposeWatch : QObject {
        std::function<void()> exposed;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Expose && exposed)
                exposed();
            return false;
        }
    } watch;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 50; },
        [&] {
            form.showMinimized();
            QTRY_VERIFY(!form.windowHandle()->isExposed());
            QTRY_VERIFY(!platform::FrameTicker::instance().ticking());
            passesHidden = form.passCount();
            // A window in which frames would arrive if anything still asked for them.
            QTest::qWait(200);
            rested =
                !platform::FrameTicker::instance().ticking() && form.passCount() == passesHidden;
            tikorHidden = form.tickTimer->isEnabled();
            // A lap given meanwhile takes the time it was given at.
            rig->clock.nowTick += 1000;
            form.lapButton->click();
            rig->clock.nowTick += 4000;
            const qint64 paintsHidden = form.splitReadout->paintCount();
            watch.exposed = [&] {
                if (!form.windowHandle()->isExposed() || paintsAtExpose >= 0)
                    return;
                atExpose = form.splitReadout->text();
                paintsAtExpose = form.splitReadout->paintCount() - paintsHidden;
            };
            form.windowHandle()->installEventFilter(&watch);
            form.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            passesAfter = form.passCount();
        },
        [&] {},
    }));
    QVERIFY(passesHidden > 0);
    QVERIFY(rested);
    QVERIFY(!tikorHidden);
    QCOMPARE(form.lapSlots().lapCount, 1);
    QCOMPARE(form.lapSlots().splitAt[1], u"00:00'01\"050"_s);
    // The lap's own pass, and the pass at the expose.
    QCOMPARE(passesAfter, passesHidden + 2);
    QCOMPARE(atExpose, u"00:00'05\"050"_s);
    QVERIFY(paintsAtExpose > 0);
}

void TestRunControl::aSleepingTimerAsksForNoFrame() {
    // Stopped, the clock timer wakes once a second and goes back to sleep: that wake must
    // not start the frame ticker, which would wake the program once more a frame later.
    QTRY_VERIFY(!platform::FrameTicker::instance().ticking());
    platform::Timer timer;
    timer.setInterval(1);
    int events = 0;
    QList<bool> ticking;
    connect(&timer, &platform::Timer::timeout, &timer, [&] {
        ++events;
        timer.sleepFor(20);
        ticking.append(platform::FrameTicker::instance().ticking());
    });
    timer.setEnabled(true); // the first event comes with a frame
    QTRY_VERIFY(events >= 3);
    timer.setEnabled(false);
    QCOMPARE(ticking.first(), true);
    QCOMPARE(ticking.mid(1), QList<bool>(ticking.size() - 1, false));
}

void TestRunControl::clockTimerWakesOnceASecondWhileRunning() {
    // Running and seen, the clock timer has nothing to do between two seconds of the time
    // of day: a wake-up per frame would cost a timer and its handler each frame.
    MainWindow& form = rig->mainWindow();
    QSignalSpy spyClock(form.clockTimer, &platform::Timer::timeout);
    QElapsedTimer real;
    std::vector<std::function<void()>> steps;
    QString clock;
    steps.push_back([&] {
        real.start();
        spyClock.clear();
    });
    for (int i = 0; i < 30; ++i)
        steps.push_back([&] { rig->clock.nowTick += 16; });
    steps.push_back([&] {
        // The time of day moves on: the read-out follows at its next second.
        rig->clock.shownTimeOfDay = QTime(12, 35, 10);
        rig->clock.nowTick += 1000;
    });
    steps.push_back([&] {
        QTRY_VERIFY(form.clockReadout->text().contains(u"35:10"_s));
        clock = form.clockReadout->text();
    });
    const qint64 passesBefore = form.passCount();
    QVERIFY(rig->runScript(steps));
    const qint64 passes = form.passCount() - passesBefore;
    QVERIFY(passes >= 32);
    QVERIFY(clock.contains(u"35:10"_s));
    // At most one wake-up for each second of the time of day that began, and one for the
    // read-out's own change; a frame each would be one a pass.
    QVERIFY2(spyClock.count() <= 2 + real.elapsed() / 1000,
             qPrintable(u"%1 clock ticks in %2 passes, %3 ms"_s.arg(spyClock.count())
                            .arg(passes)
                            .arg(real.elapsed())));
}

void TestRunControl::minimizedStoppedWindowRests() {
    // Minimized and stopped, nothing the window shows can change, the title included: the
    // clock timer waits for no time at all. Shown again, or started, it is back at once.
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QSKIP("offscreen windows stay exposed when minimized: the xcb run covers this");
    MainWindow& form = rig->mainWindow();
    const QString seed = form.windowTitle();
    form.showMinimized();
    QTRY_VERIFY(!form.windowHandle()->isExposed());
    QTRY_VERIFY(form.clockTimer->resting());
    QTRY_VERIFY(!platform::FrameTicker::instance().ticking());
    QCOMPARE(form.windowTitle(), seed);

    // A Start while minimized: the title shows the split again.
    QString runningTitle;
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != seed, 10'000);
        runningTitle = form.windowTitle();
        form.stopButton->click();
    });
    form.startButton->click(); // returns when the run ends
    QCOMPARE(runningTitle, u"00:00'00 "_s + seed);
    QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() == seed, 10'000);
    QTRY_VERIFY(form.clockTimer->resting());

    // Shown again: the clock read-out is up to date.
    rig->clock.shownTimeOfDay = QTime(13, 2, 3);
    rig->clock.nowTick += 60'000;
    form.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.clockTimer->resting());
    QTRY_VERIFY(form.clockReadout->text().contains(u"02:03"_s));
}

void TestRunControl::onePassPerFrame_data() {
    tickTimerRows();
}

void TestRunControl::onePassPerFrame() {
    // The tick timer and the loop both want a pass each frame: one serves both. A lap adds
    // its own pass and no other.
    QFETCH(int, esp);
    MainWindow& form = rig->mainWindow();
    QVERIFY(form.useTimerOption->setValue(esp));
    qint64 frames = 0;
    const int frameId = platform::FrameTicker::instance().subscribe([&] { ++frames; });
    qint64 passes0 = 0, frames0 = 0, passes1 = 0, frames1 = 0;
    std::vector<std::function<void()>> steps;
    steps.push_back([&] {
        passes0 = form.passCount();
        frames0 = frames;
    });
    for (int i = 0; i < 30; ++i)
        steps.push_back([&] { rig->clock.nowTick += 5; });
    steps.push_back([&] { QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier); });
    for (int i = 0; i < 10; ++i)
        steps.push_back([&] { rig->clock.nowTick += 5; });
    steps.push_back([&] {
        passes1 = form.passCount();
        frames1 = frames;
    });
    QVERIFY(rig->runScript(steps));
    platform::FrameTicker::instance().unsubscribe(frameId);
    QCOMPARE(form.lapSlots().lapCount, 1);
    // Every step waits for a pass; the passes between the two counts are the frames plus
    // the lap's own.
    QVERIFY(frames1 - frames0 >= 41);
    QCOMPARE(passes1 - passes0, (frames1 - frames0) + 1);
}

void TestRunControl::accessKeysPressTheirButtons() {
    MainWindow& form = rig->mainWindow();
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 10; },
        [&] { QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier); },
        [&] { QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier); },
        [&] {
            QCOMPARE(form.lapList->entryCount(), 0);            // Reset emptied the list
            QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier); // Start during a run
            QCOMPARE(form.loopDepth(), 1);
            // Alt+D is shared by Stop and delete all: Qt moves the focus, presses nothing.
            QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
            QCOMPARE(form.isRunning(), true);
            QVERIFY(form.stopButton->hasFocus() || form.deleteAllButton->hasFocus());
            QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
            QVERIFY(form.lapList->hasFocus());
        },
    }));
    QCOMPARE(form.isRunning(), false);
}

void TestRunControl::tabWalksTheTabSequence() {
    MainWindow& form = rig->mainWindow();
    QTRY_VERIFY(form.startButton->hasFocus()); // where the window opens
    QStringList walked;
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    // Labels take no focus; the list comes after Stop, the read-outs where they stand.
    const QStringList expected = {
        u"lapReadout"_s,      u"resetButton"_s,   u"lapButton"_s,       u"stopButton"_s,
        u"lapList"_s,         u"splitReadout"_s,  u"copyButton"_s,      u"copyAllButton"_s,
        u"saveButton"_s,      u"saveAllButton"_s, u"clockReadout"_s,    u"showSplitOption"_s,
        u"showLapOption"_s,   u"deleteButton"_s,  u"deleteAllButton"_s, u"useTimerOption"_s,
        u"playSoundOption"_s, u"aboutButton"_s,   u"searchBox"_s,       u"searchButton"_s,
        u"recalledSplit"_s,   u"recalledLap"_s,   u"lapStepper"_s,      u"startButton"_s,
        u"lapReadout"_s};
    QCOMPARE(walked, expected);
}

void TestRunControl::fastScreenShowsTheFinalTimes_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("120 Hz") << 120.0;
    QTest::newRow("144 Hz") << 144.0;
}

void TestRunControl::fastScreenShowsTheFinalTimes() {
    // On a screen faster than the frame cadence, a Lap and a Stop still show their own time,
    // not the time of the last frame before them.
    QFETCH(double, rate);
    platform::FrameTicker& ticker = platform::FrameTicker::instance();
    ticker.setRefreshRateSource([rate] { return rate; });
    MainWindow& form = rig->mainWindow();
    QString lapAtLap;
    const bool ran = rig->runScript({
        [&] { rig->clock.nowTick += 1000; },
        [&] {
            rig->clock.nowTick += 7;
            QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
            lapAtLap = form.lapReadout->text();
        },
        [&] {
            rig->clock.nowTick += 5;
            click(form.stopButton);
        },
    });
    ticker.setRefreshRateSource({});
    QVERIFY(ran);
    QCOMPARE(form.lapSlots().splitAt[1], u"00:00'01\"007"_s);
    QCOMPARE(lapAtLap, u"00:00'01\"007"_s); // the lap just taken
    QCOMPARE(form.splitReadout->text(), u"00:00'01\"012"_s);
    QCOMPARE(form.lapReadout->text(), u"00:00'00\"005"_s);
}

QTEST_MAIN(TestRunControl)
#include "tst_RunControl.moc"
