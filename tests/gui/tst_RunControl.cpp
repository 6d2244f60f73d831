// SPDX-License-Identifier: MIT
// Start, Stop, Reset and Lap, the update loop and its timers, driven through real input.
#include "FakeServices.h"
#include "FrameTicker.h"
#include "ProgramIcon.h"
#include "Timer.h"
#include "MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using fakes::MainRig;

namespace {

const QString ZERO = u"00:00'00\"000"_s;

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}
void Click(platform::CheckBox* box) {
    QTest::mouseClick(box->Widget(), Qt::LeftButton);
}

// The column "esp": the tick timer option on and off.
void TickTimerRows() {
    QTest::addColumn<int>("esp");
    QTest::newRow("tick timer on") << 1;
    QTest::newRow("tick timer off") << 0;
}

} // namespace

class TestRunControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void OpensStoppedWithZeroTexts();
    void EnterStartsAndStopsTheRun();
    void ShowsTrueTimeAndResumesAfterStop();
    void ResetWhileRunningAndStopped();
    void LapByKeyRecordsTheTimeOfThePress();
    void LapChecksItsGuards();
    void StopThenStartInOnePumpLeavesOneLoop();
    void ClosingDuringARunEndsWithoutAnotherPass();
    void SoundsOnlyAtValueOne_data();
    void SoundsOnlyAtValueOne();
    void TickTimerFollowsTheOption();
    void FramesStopWithTheRun_data();
    void FramesStopWithTheRun();
    void HiddenWindowRestsAndCatchesUpWhenShown_data();
    void HiddenWindowRestsAndCatchesUpWhenShown();
    void MinimizedRunShowsTheSplitInTheTitle();
    void ASleepingTimerAsksForNoFrame();
    void ClockTimerWakesOnceASecondWhileRunning();
    void MinimizedStoppedWindowRests();
    void OnePassPerFrame_data();
    void OnePassPerFrame();
    void AccessKeysPressTheirButtons();
    void TabWalksTheTabSequence();
    void FastScreenShowsTheFinalTimes_data();
    void FastScreenShowsTheFinalTimes();

private:
    std::unique_ptr<MainRig> rig;
};

void TestRunControl::init() {
    rig = std::make_unique<MainRig>();
    rig->Create();
    rig->Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->Form()));
    rig->Form().activateWindow();
}

void TestRunControl::OpensStoppedWithZeroTexts() {
    frmMain& form = rig->Form();
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.Running(), 0);
    QCOMPARE(form.picSplit->Text(), ZERO);
    QCOMPARE(form.picLap->Text(), ZERO);
    QVERIFY(form.cmdOn->IsDefault());
    QVERIFY(!form.tmrTikor->Enabled());
    QVERIFY(form.tmrTime->Enabled());
    QCOMPARE(form.windowTitle(), u"ゾラキ-J\u3000"_s + QString::fromLatin1(ZJ_TEST_VERSION));
    // The icon is set once the window is up; it is the program's own.
    QTRY_VERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.windowIcon().availableSizes(), about::ProgramIcon().availableSizes());
    // The clock read-out shows the time of day with seconds, and follows it when the
    // second changes.
    QTRY_VERIFY(form.picTime->Text().contains(u"34:56"_s));
    rig->clock.timeOfDay = QTime(12, 34, 57, 5);
    rig->clock.lngTick += 1000;
    QTRY_VERIFY(form.picTime->Text().contains(u"34:57"_s));
}

void TestRunControl::EnterStartsAndStopsTheRun() {
    frmMain& form = rig->Form();
    form.cmdReset->setFocus(); // Enter presses the default button, not the focused one
    QString strDuring;
    bool bolStopDefault = false;
    QTimer::singleShot(0, &form, [&] {
        bolStopDefault = form.cmdStop->IsDefault();
        rig->clock.lngTick += 1234;
        QTest::keyClick(form.cmdReset, Qt::Key_Return); // Stop, with the pass before it
        strDuring = form.picSplit->Text();
    });
    QTest::keyClick(form.cmdReset, Qt::Key_Return); // Start; returns when the run ends
    QVERIFY(bolStopDefault);
    QCOMPARE(strDuring, u"00:00'01\"234"_s);
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.LoopDepth(), 0);
    QVERIFY(form.cmdOn->IsDefault());
    QCOMPARE(form.picSplit->Text(), u"00:00'01\"234"_s);
    QCOMPARE(form.picLap->Text(), u"00:00'01\"234"_s);
}

void TestRunControl::ShowsTrueTimeAndResumesAfterStop() {
    frmMain& form = rig->Form();
    QStringList shown;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 500; },
        [&] {
            shown << form.picSplit->Text();
            rig->clock.lngTick += 4200;
        },
        [&] {
            shown << form.picSplit->Text();
            rig->clock.lngTick += 1000;
        },
        [&] { Click(form.cmdStop); },
    }));
    QCOMPARE(shown, (QStringList{u"00:00'00\"500"_s, u"00:00'04\"700"_s}));
    // Stop's own pass saw the last second.
    QCOMPARE(form.picSplit->Text(), u"00:00'05\"700"_s);

    rig->clock.lngTick += 60000; // stopped time does not count
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 3; },
        [&] { shown << form.picSplit->Text() << form.picLap->Text(); },
    }));
    QCOMPARE(shown.mid(2), (QStringList{u"00:00'05\"703"_s, u"00:00'05\"703"_s}));
}

void TestRunControl::ResetWhileRunningAndStopped() {
    frmMain& form = rig->Form();
    QString strAfterReset;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 2500; },
        [&] { Click(form.cmdReset); },
        [&] {
            strAfterReset = form.picSplit->Text();
            QVERIFY(form.cmdStop->IsDefault()); // Reset leaves the default button alone
            rig->clock.lngTick += 40;
        },
        [&] { Click(form.cmdStop); },
    }));
    QCOMPARE(strAfterReset, ZERO);
    QCOMPARE(form.picSplit->Text(), u"00:00'00\"040"_s);

    // A lap marked right after a Reset, before any pass, records zero times, not those
    // from before the Reset.
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 3000; },
        [&] {
            form.cmdReset->click();
            form.cmdLap->click();
        },
    }));
    QCOMPARE(form.LapSlots().strSplitAt[1], ZERO);
    QCOMPARE(form.LapSlots().strLapAt[1], ZERO);

    Click(form.cmdReset);
    QCOMPARE(form.picSplit->Text(), ZERO);
    QCOMPARE(form.picLap->Text(), ZERO);
    QCOMPARE(form.SplitChannel().strText, ZERO);
    QCOMPARE(form.LapChannel().strText, ZERO);
    QCOMPARE(form.Stopped(), 1);
    // The next Start counts from zero.
    QVERIFY(rig->RunScript({[&] { rig->clock.lngTick += 7; }, [] {}}));
    QCOMPARE(form.picSplit->Text(), u"00:00'00\"007"_s);
}

void TestRunControl::LapByKeyRecordsTheTimeOfThePress() {
    frmMain& form = rig->Form();
    QString strShownAtPress;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 1000; },
        [&] {
            strShownAtPress = form.picSplit->Text(); // the last frame pass
            // 15 ms after the last frame pass the user presses Alt+L.
            rig->clock.lngTick += 15;
            QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
        },
    }));
    // The lap is the press's own time, not that of the pass before it.
    QCOMPARE(strShownAtPress, u"00:00'01\"000"_s);
    QCOMPARE(form.LapSlots().bytLapCount, 1);
    QCOMPARE(form.LapSlots().strSplitAt[1], u"00:00'01\"015"_s);
    QCOMPARE(form.lstLap->List(0), u"1 | Split 00:00'01\"015 | Lap 00:00'01\"015"_s);
}

void TestRunControl::LapChecksItsGuards() {
    frmMain& form = rig->Form();
    Click(form.cmdLap); // stopped: only the sound
    QCOMPARE(form.LapSlots().bytLapCount, 0);
    QCOMPARE(rig->sound.lstPlayed.size(), 1);
    QCOMPARE(form.lstLap->ListCount(), 0);
}

void TestRunControl::StopThenStartInOnePumpLeavesOneLoop() {
    frmMain& form = rig->Form();
    int intDepthNested = 0;
    QVERIFY(rig->RunScript({
        [&] {
            // Two clicks handled in the same run of the pump.
            QTimer::singleShot(0, &form, [&] {
                QTimer::singleShot(0, &form, [&] {
                    intDepthNested = form.LoopDepth();
                    rig->clock.lngTick += 100;
                    QTimer::singleShot(0, &form, [&] { Click(form.cmdStop); });
                });
                form.cmdStop->click();
                form.cmdOn->click(); // runs the nested loop until the Stop above
            });
        },
    }));
    QCOMPARE(intDepthNested, 2);
    QCOMPARE(form.LoopDepth(), 0);
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.Running(), 0);
}

void TestRunControl::ClosingDuringARunEndsWithoutAnotherPass() {
    frmMain& form = rig->Form();
    qint64 lngPassesAtClose = -1;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 300; },
        [&] {
            form.close();
            lngPassesAtClose = form.PassCount();
        },
    }));
    QCOMPARE(rig->programEnd.intEnded, 1);
    QCOMPARE(form.PassCount(), lngPassesAtClose);
    QCOMPARE(form.LoopDepth(), 0);
    QFile file(rig->SettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("1,1,1,1\r\n"));
}

void TestRunControl::SoundsOnlyAtValueOne_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("plays");
    QTest::newRow("off") << 0 << 0;
    QTest::newRow("on") << 1 << 3; // Start, Lap, Stop; Reset never
    QTest::newRow("grayed") << 2 << 0;
}

void TestRunControl::SoundsOnlyAtValueOne() {
    QFETCH(int, value);
    QFETCH(int, plays);
    frmMain& form = rig->Form();
    QVERIFY(form.chkUS->SetValue(value));
    QVERIFY(rig->RunScript({
        [&] { Click(form.cmdLap); },
        [&] { Click(form.cmdReset); },
        [&] { Click(form.cmdStop); },
    }));
    QCOMPARE(rig->sound.lstPlayed.size(), plays);
    for (const QString& strPath : rig->sound.lstPlayed)
        QCOMPARE(strPath, rig->ProgramFolder() + u"/ss.wav"_s);
}

void TestRunControl::TickTimerFollowsTheOption() {
    frmMain& form = rig->Form();
    QList<bool> states;
    // The clock timer sleeps to the next second during a run: a change of the option wakes
    // it, so the rule holds from the next frame on.
    QList<bool> nextFrame;
    QVERIFY(rig->RunScript({
        [&] {
            states << form.tmrTikor->Enabled();
            Click(form.chkEsp);
        },
        [&] {
            nextFrame << form.tmrTikor->Enabled();
            QTRY_VERIFY(!form.tmrTikor->Enabled());
        },
        [&] { Click(form.chkEsp); },
        [&] {
            nextFrame << form.tmrTikor->Enabled();
            QTRY_VERIFY(form.tmrTikor->Enabled());
        },
    }));
    QCOMPARE(states, QList<bool>{true});
    QCOMPARE(nextFrame, (QList<bool>{false, true}));
    QVERIFY(!form.tmrTikor->Enabled());
    // The clock timer applies the tick timer's rule at each of its ticks: one now.
    emit form.tmrTime->TimerEvent();
    QVERIFY(!form.tmrTikor->Enabled()); // stays off while stopped
}

void TestRunControl::FramesStopWithTheRun_data() {
    TickTimerRows();
}

void TestRunControl::FramesStopWithTheRun() {
    // While stopped nothing wakes the program every frame: the clock sleeps to the next
    // second and the frame ticker rests.
    QFETCH(int, esp);
    frmMain& form = rig->Form();
    QVERIFY(form.chkEsp->SetValue(esp));
    QTRY_VERIFY(!platform::FrameTicker::Instance().Ticking());
    bool bolTickingDuring = false;
    QVERIFY(rig->RunScript({
        [&] { bolTickingDuring = platform::FrameTicker::Instance().Ticking(); },
        [&] { rig->clock.lngTick += 50; },
    }));
    QVERIFY(bolTickingDuring);
    QCOMPARE(form.Stopped(), 1);
    QTRY_VERIFY(!platform::FrameTicker::Instance().Ticking());
    const qint64 lngPasses = form.PassCount();
    // A window in which frames would arrive if anything still asked for them; a busy
    // machine can only lengthen it.
    QTest::qWait(100);
    QVERIFY(!platform::FrameTicker::Instance().Ticking());
    QCOMPARE(form.PassCount(), lngPasses);
}

void TestRunControl::MinimizedRunShowsTheSplitInTheTitle() {
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QSKIP("offscreen windows stay exposed when minimized: the xcb run covers this");
    frmMain& form = rig->Form();
    const QString strSeed = form.windowTitle();
    QVERIFY(strSeed.startsWith(u"ゾラキ-J　"_s));
    QStringList colMinimized;
    QString strShownAgain;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 12 * 60'000 + 34'500; },
        [&] {
            form.showMinimized();
            QTRY_VERIFY(!form.windowHandle()->isExposed());
            QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != strSeed, 10'000);
            colMinimized << form.windowTitle();
            // The next second of the split, on the clock timer's next wake-up.
            rig->clock.lngTick += 1000;
            QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != colMinimized.first(), 10'000);
            colMinimized << form.windowTitle();
            form.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() == strSeed, 10'000);
            strShownAgain = form.windowTitle();
        },
        [&] {},
    }));
    QCOMPARE(colMinimized, (QStringList{u"00:12'34 "_s + strSeed, u"00:12'35 "_s + strSeed}));
    QCOMPARE(strShownAgain, strSeed);
    QCOMPARE(form.windowTitle(), strSeed);
}

void TestRunControl::HiddenWindowRestsAndCatchesUpWhenShown_data() {
    TickTimerRows();
}

void TestRunControl::HiddenWindowRestsAndCatchesUpWhenShown() {
    // Minimized while running: no passes and no frames; shown again, the read-outs are
    // right in the very first paint.
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QSKIP("offscreen windows stay exposed when minimized: the xcb run covers this");
    QFETCH(int, esp);
    frmMain& form = rig->Form();
    QVERIFY(form.chkEsp->SetValue(esp));
    qint64 lngPassesHidden = -1;
    qint64 lngPassesAfter = -1;
    bool bolRested = false;
    bool bolTikorHidden = true;
    // What the read-out shows when the window itself handles the expose, that is, once the
    // backing store is about to go to the screen.
    QString strAtExpose;
    qint64 lngPaintsAtExpose = -1;
    struct ExposeWatch : QObject {
        std::function<void()> fnExposed;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Expose && fnExposed)
                fnExposed();
            return false;
        }
    } watch;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 50; },
        [&] {
            form.showMinimized();
            QTRY_VERIFY(!form.windowHandle()->isExposed());
            QTRY_VERIFY(!platform::FrameTicker::Instance().Ticking());
            lngPassesHidden = form.PassCount();
            // A window in which frames would arrive if anything still asked for them.
            QTest::qWait(200);
            bolRested =
                !platform::FrameTicker::Instance().Ticking() && form.PassCount() == lngPassesHidden;
            bolTikorHidden = form.tmrTikor->Enabled();
            // A lap given meanwhile takes the time it was given at.
            rig->clock.lngTick += 1000;
            form.cmdLap->click();
            rig->clock.lngTick += 4000;
            const qint64 lngPaintsHidden = form.picSplit->PaintCount();
            watch.fnExposed = [&] {
                if (!form.windowHandle()->isExposed() || lngPaintsAtExpose >= 0)
                    return;
                strAtExpose = form.picSplit->Text();
                lngPaintsAtExpose = form.picSplit->PaintCount() - lngPaintsHidden;
            };
            form.windowHandle()->installEventFilter(&watch);
            form.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            lngPassesAfter = form.PassCount();
        },
        [&] {},
    }));
    QVERIFY(lngPassesHidden > 0);
    QVERIFY(bolRested);
    QVERIFY(!bolTikorHidden);
    QCOMPARE(form.LapSlots().bytLapCount, 1);
    QCOMPARE(form.LapSlots().strSplitAt[1], u"00:00'01\"050"_s);
    // The lap's own pass, and the pass at the expose.
    QCOMPARE(lngPassesAfter, lngPassesHidden + 2);
    QCOMPARE(strAtExpose, u"00:00'05\"050"_s);
    QVERIFY(lngPaintsAtExpose > 0);
}

void TestRunControl::ASleepingTimerAsksForNoFrame() {
    // Stopped, the clock timer wakes once a second and goes back to sleep: that wake must
    // not start the frame ticker, which would wake the program once more a frame later.
    QTRY_VERIFY(!platform::FrameTicker::Instance().Ticking());
    platform::Timer timer;
    timer.SetInterval(1);
    int intEvents = 0;
    QList<bool> ticking;
    connect(&timer, &platform::Timer::TimerEvent, &timer, [&] {
        ++intEvents;
        timer.SleepFor(20);
        ticking.append(platform::FrameTicker::Instance().Ticking());
    });
    timer.SetEnabled(true); // the first event comes with a frame
    QTRY_VERIFY(intEvents >= 3);
    timer.SetEnabled(false);
    QCOMPARE(ticking.first(), true);
    QCOMPARE(ticking.mid(1), QList<bool>(ticking.size() - 1, false));
}

void TestRunControl::ClockTimerWakesOnceASecondWhileRunning() {
    // Running and seen, the clock timer has nothing to do between two seconds of the time
    // of day: a wake-up per frame would cost a timer and its handler each frame.
    frmMain& form = rig->Form();
    QSignalSpy spyClock(form.tmrTime, &platform::Timer::TimerEvent);
    QElapsedTimer real;
    std::vector<std::function<void()>> steps;
    QString strClock;
    steps.push_back([&] {
        real.start();
        spyClock.clear();
    });
    for (int i = 0; i < 30; ++i)
        steps.push_back([&] { rig->clock.lngTick += 16; });
    steps.push_back([&] {
        // The time of day moves on: the read-out follows at its next second.
        rig->clock.timeOfDay = QTime(12, 35, 10);
        rig->clock.lngTick += 1000;
    });
    steps.push_back([&] {
        QTRY_VERIFY(form.picTime->Text().contains(u"35:10"_s));
        strClock = form.picTime->Text();
    });
    const qint64 lngPassesBefore = form.PassCount();
    QVERIFY(rig->RunScript(steps));
    const qint64 lngPasses = form.PassCount() - lngPassesBefore;
    QVERIFY(lngPasses >= 32);
    QVERIFY(strClock.contains(u"35:10"_s));
    // At most one wake-up for each second of the time of day that began, and one for the
    // read-out's own change; a frame each would be one a pass.
    QVERIFY2(spyClock.count() <= 2 + real.elapsed() / 1000,
             qPrintable(u"%1 clock ticks in %2 passes, %3 ms"_s.arg(spyClock.count())
                            .arg(lngPasses)
                            .arg(real.elapsed())));
}

void TestRunControl::MinimizedStoppedWindowRests() {
    // Minimized and stopped, nothing the window shows can change, the title included: the
    // clock timer waits for no time at all. Shown again, or started, it is back at once.
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QSKIP("offscreen windows stay exposed when minimized: the xcb run covers this");
    frmMain& form = rig->Form();
    const QString strSeed = form.windowTitle();
    form.showMinimized();
    QTRY_VERIFY(!form.windowHandle()->isExposed());
    QTRY_VERIFY(form.tmrTime->Resting());
    QTRY_VERIFY(!platform::FrameTicker::Instance().Ticking());
    QCOMPARE(form.windowTitle(), strSeed);

    // A Start while minimized: the title shows the split again.
    QString strRunningTitle;
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() != strSeed, 10'000);
        strRunningTitle = form.windowTitle();
        form.cmdStop->click();
    });
    form.cmdOn->click(); // returns when the run ends
    QCOMPARE(strRunningTitle, u"00:00'00 "_s + strSeed);
    QTRY_VERIFY_WITH_TIMEOUT(form.windowTitle() == strSeed, 10'000);
    QTRY_VERIFY(form.tmrTime->Resting());

    // Shown again: the clock read-out is up to date.
    rig->clock.timeOfDay = QTime(13, 2, 3);
    rig->clock.lngTick += 60'000;
    form.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.tmrTime->Resting());
    QTRY_VERIFY(form.picTime->Text().contains(u"02:03"_s));
}

void TestRunControl::OnePassPerFrame_data() {
    TickTimerRows();
}

void TestRunControl::OnePassPerFrame() {
    // The tick timer and the loop both want a pass each frame: one serves both. A lap adds
    // its own pass and no other.
    QFETCH(int, esp);
    frmMain& form = rig->Form();
    QVERIFY(form.chkEsp->SetValue(esp));
    qint64 lngFrames = 0;
    const int intFrameId = platform::FrameTicker::Instance().Subscribe([&] { ++lngFrames; });
    qint64 lngPasses0 = 0, lngFrames0 = 0, lngPasses1 = 0, lngFrames1 = 0;
    std::vector<std::function<void()>> steps;
    steps.push_back([&] {
        lngPasses0 = form.PassCount();
        lngFrames0 = lngFrames;
    });
    for (int i = 0; i < 30; ++i)
        steps.push_back([&] { rig->clock.lngTick += 5; });
    steps.push_back([&] { QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier); });
    for (int i = 0; i < 10; ++i)
        steps.push_back([&] { rig->clock.lngTick += 5; });
    steps.push_back([&] {
        lngPasses1 = form.PassCount();
        lngFrames1 = lngFrames;
    });
    QVERIFY(rig->RunScript(steps));
    platform::FrameTicker::Instance().Unsubscribe(intFrameId);
    QCOMPARE(form.LapSlots().bytLapCount, 1);
    // Every step waits for a pass; the passes between the two counts are the frames plus
    // the lap's own.
    QVERIFY(lngFrames1 - lngFrames0 >= 41);
    QCOMPARE(lngPasses1 - lngPasses0, (lngFrames1 - lngFrames0) + 1);
}

void TestRunControl::AccessKeysPressTheirButtons() {
    frmMain& form = rig->Form();
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 10; },
        [&] { QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier); },
        [&] { QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier); },
        [&] {
            QCOMPARE(form.lstLap->ListCount(), 0);              // Reset emptied the list
            QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier); // Start during a run
            QCOMPARE(form.LoopDepth(), 1);
            // Alt+D is shared by Stop and delete all: Qt moves the focus, presses nothing.
            QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
            QCOMPARE(form.Stopped(), 0);
            QVERIFY(form.cmdStop->hasFocus() || form.cmdAdel->hasFocus());
            QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
            QVERIFY(form.lstLap->hasFocus());
        },
    }));
    QCOMPARE(form.Stopped(), 1);
}

void TestRunControl::TabWalksTheTabSequence() {
    frmMain& form = rig->Form();
    QTRY_VERIFY(form.cmdOn->hasFocus()); // where the window opens
    QStringList walked;
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    // Labels take no focus; the list comes after Stop, the read-outs where they stand.
    const QStringList expected = {
        u"picLap"_s,   u"cmdReset"_s,  u"cmdLap"_s,   u"cmdStop"_s, u"lstLap"_s,
        u"picSplit"_s, u"cmdCopy"_s,   u"cmdAC"_s,    u"cmdSave"_s, u"cmdASave"_s,
        u"picTime"_s,  u"chkSplit"_s,  u"chkLap"_s,   u"cmdDel"_s,  u"cmdAdel"_s,
        u"chkEsp"_s,   u"chkUS"_s,     u"cmdAbout"_s, u"txtSea"_s,  u"cmdSea"_s,
        u"picLLap"_s,  u"picLSplit"_s, u"vscLap"_s,   u"cmdOn"_s,   u"picLap"_s};
    QCOMPARE(walked, expected);
}

void TestRunControl::FastScreenShowsTheFinalTimes_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("120 Hz") << 120.0;
    QTest::newRow("144 Hz") << 144.0;
}

void TestRunControl::FastScreenShowsTheFinalTimes() {
    // On a screen faster than the frame cadence, a Lap and a Stop still show their own time,
    // not the time of the last frame before them.
    QFETCH(double, rate);
    platform::FrameTicker& ticker = platform::FrameTicker::Instance();
    ticker.SetRefreshRateSource([rate] { return rate; });
    frmMain& form = rig->Form();
    QString strLapAtLap;
    const bool bolRan = rig->RunScript({
        [&] { rig->clock.lngTick += 1000; },
        [&] {
            rig->clock.lngTick += 7;
            QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
            strLapAtLap = form.picLap->Text();
        },
        [&] {
            rig->clock.lngTick += 5;
            Click(form.cmdStop);
        },
    });
    ticker.SetRefreshRateSource({});
    QVERIFY(bolRan);
    QCOMPARE(form.LapSlots().strSplitAt[1], u"00:00'01\"007"_s);
    QCOMPARE(strLapAtLap, u"00:00'01\"007"_s); // the lap just taken
    QCOMPARE(form.picSplit->Text(), u"00:00'01\"012"_s);
    QCOMPARE(form.picLap->Text(), u"00:00'00\"005"_s);
}

QTEST_MAIN(TestRunControl)
#include "tst_RunControl.moc"
