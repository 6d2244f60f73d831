// SPDX-License-Identifier: MIT
// The frame ticker on screens of every refresh rate: one tick per frame up to 60 Hz, and no
// more than 60 ticks a second on faster screens.
#include "FrameTicker.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using platform::FrameTicker;

namespace {

// Subscribes until the tick numbered intTicks and returns the milliseconds from the
// subscription to it (nothing if it did not come in 30 s); fnTick sees each tick's number
// first.
std::optional<double> MsUntilTick(FrameTicker& ticker, int intTicks,
                                  const std::function<void(int)>& fnTick = {}) {
    int intSeen = 0;
    qint64 lngElapsedNs = 0;
    QElapsedTimer timer;
    timer.start();
    const int intId = ticker.Subscribe([&] {
        ++intSeen;
        if (fnTick)
            fnTick(intSeen);
        if (intSeen == intTicks)
            lngElapsedNs = timer.nsecsElapsed();
    });
    const bool bolCame = QTest::qWaitFor([&] { return intSeen >= intTicks; }, 30000);
    ticker.Unsubscribe(intId);
    if (!bolCame)
        return std::nullopt;
    return double(lngElapsedNs) / 1e6;
}

} // namespace

class TestFrameTicker : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void PeriodFollowsTheScreenUpTo60Hz_data();
    void PeriodFollowsTheScreenUpTo60Hz();
    void FastScreensTickAtMost60TimesASecond_data();
    void FastScreensTickAtMost60TimesASecond();
    void FollowsTheScreenAgainAfterAStandIn();
    void ARateChangeWhileTickingReachesTheNextDeadlines();
    void AStallFiresNoMissedFrames();
    void RestsWhenNobodyWantsTicks();
};

void TestFrameTicker::cleanup() {
    FrameTicker::Instance().SetRefreshRateSource({});
}

void TestFrameTicker::PeriodFollowsTheScreenUpTo60Hz_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("period");
    QTest::newRow("60 Hz") << 60.0 << 1000.0 / 60;
    QTest::newRow("59.94 Hz") << 59.94 << 1000.0 / 59.94;
    QTest::newRow("50 Hz") << 50.0 << 20.0;
    QTest::newRow("75 Hz") << 75.0 << 1000.0 / 60;
    QTest::newRow("120 Hz") << 120.0 << 1000.0 / 60;
    QTest::newRow("144 Hz") << 144.0 << 1000.0 / 60;
    QTest::newRow("240 Hz") << 240.0 << 1000.0 / 60;
    QTest::newRow("no rate reported (0)") << 0.0 << 1000.0 / 60;
    QTest::newRow("nonsense (NaN)") << std::nan("") << 1000.0 / 60;
}

void TestFrameTicker::PeriodFollowsTheScreenUpTo60Hz() {
    QFETCH(double, rate);
    QFETCH(double, period);
    FrameTicker::Instance().SetRefreshRateSource([rate] { return rate; });
    QCOMPARE(FrameTicker::Instance().PeriodMs(), period);
}

void TestFrameTicker::FastScreensTickAtMost60TimesASecond_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("120 Hz") << 120.0;
    QTest::newRow("144 Hz") << 144.0;
}

void TestFrameTicker::FastScreensTickAtMost60TimesASecond() {
    // The ticks are aimed at deadlines one period apart from the subscription: a busy machine
    // can only make them later, so n ticks take at least n periods (less the half
    // millisecond a deadline is rounded by).
    QFETCH(double, rate);
    FrameTicker& ticker = FrameTicker::Instance();
    ticker.SetRefreshRateSource([rate] { return rate; });
    constexpr int TICKS = 30;
    const std::optional<double> ms = MsUntilTick(ticker, TICKS);
    QVERIFY(ms);
    const double dblElapsedMs = *ms;
    QVERIFY2(dblElapsedMs >= TICKS * (1000.0 / 60) - 1.0,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(TICKS).arg(dblElapsedMs)));
    QTRY_VERIFY(!ticker.Ticking());
}

void TestFrameTicker::FollowsTheScreenAgainAfterAStandIn() {
    FrameTicker& ticker = FrameTicker::Instance();
    ticker.SetRefreshRateSource([] { return 50.0; });
    QCOMPARE(ticker.PeriodMs(), 20.0);
    ticker.SetRefreshRateSource({});
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    QCOMPARE(ticker.PeriodMs(), FrameTicker::PeriodForRate(screen->refreshRate()));
}

void TestFrameTicker::ARateChangeWhileTickingReachesTheNextDeadlines() {
    // From 60 Hz to a 20 Hz screen at the first tick: the second tick keeps its deadline,
    // every one after it is 50 ms on. As above, lateness only adds: six ticks take at least
    // two short periods and four long ones from the subscription. Ticks that kept the old
    // period would take 100 ms.
    FrameTicker& ticker = FrameTicker::Instance();
    ticker.SetRefreshRateSource([] { return 60.0; });
    constexpr int TICKS = 6;
    const std::optional<double> ms = MsUntilTick(ticker, TICKS, [&](int intTick) {
        if (intTick == 1)
            ticker.SetRefreshRateSource([] { return 20.0; });
    });
    QVERIFY(ms);
    const double dblElapsedMs = *ms;
    QVERIFY2(dblElapsedMs >= 2 * (1000.0 / 60) + (TICKS - 2) * 50.0 - 1.0,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(TICKS).arg(dblElapsedMs)));
    QTRY_VERIFY(!ticker.Ticking());
}

void TestFrameTicker::AStallFiresNoMissedFrames() {
    // A tick that holds the thread for six periods: the next tick is not followed at once by
    // the frames missed meanwhile, it starts a period of its own.
    FrameTicker& ticker = FrameTicker::Instance();
    ticker.SetRefreshRateSource([] { return 60.0; });
    int intTicks = 0;
    QElapsedTimer timer;
    qint64 lngGapNs = -1;
    const int intId = ticker.Subscribe([&] {
        ++intTicks;
        if (intTicks == 1) {
            QElapsedTimer stall;
            stall.start();
            while (stall.elapsed() < 100) {
            }
        } else if (intTicks == 2) {
            timer.start();
        } else if (intTicks == 3) {
            lngGapNs = timer.nsecsElapsed();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(intTicks >= 3, 30000);
    ticker.Unsubscribe(intId);
    // Not at once: the frames missed meanwhile are not made up for, a period starts anew.
    const double dblGapMs = double(lngGapNs) / 1e6;
    QVERIFY2(dblGapMs >= 1000.0 / 60 - 1.0,
             qPrintable(QStringLiteral("%1 ms between the 2nd and 3rd tick").arg(dblGapMs)));
    QTRY_VERIFY(!ticker.Ticking());
}

void TestFrameTicker::RestsWhenNobodyWantsTicks() {
    // A resting ticker leaves the event loop asleep: a deadline still set, or one that
    // stayed readable, would wake it every frame or spin it.
    FrameTicker& ticker = FrameTicker::Instance();
    ticker.SetRefreshRateSource([] { return 60.0; });
    int intTicks = 0;
    const int intId = ticker.Subscribe([&] { ++intTicks; });
    QTRY_VERIFY(intTicks >= 2);
    ticker.Unsubscribe(intId);
    QTRY_VERIFY(!ticker.Ticking());
    const int intTicksResting = intTicks;
    int intWakes = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto wakes =
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [&] { ++intWakes; });
    bool bolDone = false;
    QTimer::singleShot(200, this, [&] { bolDone = true; }); // twelve frames at 60 Hz
    while (!bolDone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    disconnect(wakes);
    QCOMPARE(intTicks, intTicksResting);
    QVERIFY2(intWakes < 10, qPrintable(QStringLiteral("%1 wake-ups in 200 ms").arg(intWakes)));
    // And it starts again.
    const int intAgain = ticker.Subscribe([&] { ++intTicks; });
    QTRY_VERIFY(intTicks > intTicksResting);
    ticker.Unsubscribe(intAgain);
}

QTEST_MAIN(TestFrameTicker)
#include "tst_FrameTicker.moc"
