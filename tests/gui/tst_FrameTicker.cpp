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

// Subscribes until the tick numbered ticks and returns the milliseconds from the
// subscription to it (nothing if it did not come in 30 s); onTick sees each tick's number
// first.
std::optional<double> msUntilTick(FrameTicker& ticker, int ticks,
                                  const std::function<void(int)>& onTick = {}) {
    int seen = 0;
    qint64 elapsedNs = 0;
    QElapsedTimer timer;
    timer.start();
    const int id = ticker.subscribe([&] {
        ++seen;
        if (onTick)
            onTick(seen);
        if (seen == ticks)
            elapsedNs = timer.nsecsElapsed();
    });
    const bool came = QTest::qWaitFor([&] { return seen >= ticks; }, 30000);
    ticker.unsubscribe(id);
    if (!came)
        return std::nullopt;
    return double(elapsedNs) / 1e6;
}

} // namespace

class TestFrameTicker : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void periodFollowsTheScreenUpTo60Hz_data();
    void periodFollowsTheScreenUpTo60Hz();
    void fastScreensTickAtMost60TimesASecond_data();
    void fastScreensTickAtMost60TimesASecond();
    void followsTheScreenAgainAfterAStandIn();
    void aRateChangeWhileTickingReachesTheNextDeadlines();
    void aStallFiresNoMissedFrames();
    void restsWhenNobodyWantsTicks();
};

void TestFrameTicker::cleanup() {
    FrameTicker::instance().setRefreshRateSource({});
}

void TestFrameTicker::periodFollowsTheScreenUpTo60Hz_data() {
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

void TestFrameTicker::periodFollowsTheScreenUpTo60Hz() {
    QFETCH(double, rate);
    QFETCH(double, period);
    FrameTicker::instance().setRefreshRateSource([rate] { return rate; });
    QCOMPARE(FrameTicker::instance().periodMs(), period);
}

void TestFrameTicker::fastScreensTickAtMost60TimesASecond_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("120 Hz") << 120.0;
    QTest::newRow("144 Hz") << 144.0;
}

void TestFrameTicker::fastScreensTickAtMost60TimesASecond() {
    // The ticks are aimed at deadlines one period apart from the subscription: a busy machine
    // can only make them later, so n ticks take at least n periods (less the half
    // millisecond a deadline is rounded by).
    QFETCH(double, rate);
    FrameTicker& ticker = FrameTicker::instance();
    ticker.setRefreshRateSource([rate] { return rate; });
    constexpr int TICKS = 30;
    const std::optional<double> ms = msUntilTick(ticker, TICKS);
    QVERIFY(ms);
    const double elapsedMs = *ms;
    QVERIFY2(elapsedMs >= TICKS * (1000.0 / 60) - 1.0,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(TICKS).arg(elapsedMs)));
    QTRY_VERIFY(!ticker.ticking());
}

void TestFrameTicker::followsTheScreenAgainAfterAStandIn() {
    FrameTicker& ticker = FrameTicker::instance();
    ticker.setRefreshRateSource([] { return 50.0; });
    QCOMPARE(ticker.periodMs(), 20.0);
    ticker.setRefreshRateSource({});
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    QCOMPARE(ticker.periodMs(), FrameTicker::periodForRate(screen->refreshRate()));
}

void TestFrameTicker::aRateChangeWhileTickingReachesTheNextDeadlines() {
    // From 60 Hz to a 20 Hz screen at the first tick: the second tick keeps its deadline,
    // every one after it is 50 ms on. As above, lateness only adds: six ticks take at least
    // two short periods and four long ones from the subscription. Ticks that kept the old
    // period would take 100 ms.
    FrameTicker& ticker = FrameTicker::instance();
    ticker.setRefreshRateSource([] { return 60.0; });
    constexpr int TICKS = 6;
    const std::optional<double> ms = msUntilTick(ticker, TICKS, [&](int tickId) {
        if (tickId == 1)
            ticker.setRefreshRateSource([] { return 20.0; });
    });
    QVERIFY(ms);
    const double elapsedMs = *ms;
    QVERIFY2(elapsedMs >= 2 * (1000.0 / 60) + (TICKS - 2) * 50.0 - 1.0,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(TICKS).arg(elapsedMs)));
    QTRY_VERIFY(!ticker.ticking());
}

void TestFrameTicker::aStallFiresNoMissedFrames() {
    // A tick that holds the thread for six periods: the next tick is not followed at once by
    // the frames missed meanwhile, it starts a period of its own.
    FrameTicker& ticker = FrameTicker::instance();
    ticker.setRefreshRateSource([] { return 60.0; });
    int ticks = 0;
    QElapsedTimer timer;
    qint64 gapNs = -1;
    const int id = ticker.subscribe([&] {
        ++ticks;
        if (ticks == 1) {
            QElapsedTimer stall;
            stall.start();
            while (stall.elapsed() < 100) {
            }
        } else if (ticks == 2) {
            timer.start();
        } else if (ticks == 3) {
            gapNs = timer.nsecsElapsed();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 30000);
    ticker.unsubscribe(id);
    // Not at once: the frames missed meanwhile are not made up for, a period starts anew.
    const double gapMs = double(gapNs) / 1e6;
    QVERIFY2(gapMs >= 1000.0 / 60 - 1.0,
             qPrintable(QStringLiteral("%1 ms between the 2nd and 3rd tick").arg(gapMs)));
    QTRY_VERIFY(!ticker.ticking());
}

void TestFrameTicker::restsWhenNobodyWantsTicks() {
    // A resting ticker leaves the event loop asleep: a deadline still set, or one that
    // stayed readable, would wake it every frame or spin it.
    FrameTicker& ticker = FrameTicker::instance();
    ticker.setRefreshRateSource([] { return 60.0; });
    int ticks = 0;
    const int id = ticker.subscribe([&] { ++ticks; });
    QTRY_VERIFY(ticks >= 2);
    ticker.unsubscribe(id);
    QTRY_VERIFY(!ticker.ticking());
    const int ticksResting = ticks;
    int wakeCount = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto wakes =
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [&] { ++wakeCount; });
    bool done = false;
    QTimer::singleShot(200, this, [&] { done = true; }); // twelve frames at 60 Hz
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    disconnect(wakes);
    QCOMPARE(ticks, ticksResting);
    QVERIFY2(wakeCount < 10, qPrintable(QStringLiteral("%1 wake-ups in 200 ms").arg(wakeCount)));
    // And it starts again.
    const int again = ticker.subscribe([&] { ++ticks; });
    QTRY_VERIFY(ticks > ticksResting);
    ticker.unsubscribe(again);
}

QTEST_MAIN(TestFrameTicker)
#include "tst_FrameTicker.moc"
