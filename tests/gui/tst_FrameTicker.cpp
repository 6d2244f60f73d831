// SPDX-License-Identifier: MIT
// The frame ticker on screens of every refresh rate: one tick per frame up to 60 Hz, and no
// more than 60 ticks a second on faster screens.
#include "FrameTicker.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using platform::FrameTicker;

class TestFrameTicker : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void PeriodFollowsTheScreenUpTo60Hz_data();
    void PeriodFollowsTheScreenUpTo60Hz();
    void FastScreensTickAtMost60TimesASecond_data();
    void FastScreensTickAtMost60TimesASecond();
    void FollowsTheScreenAgainAfterAStandIn();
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
    int intTicks = 0;
    qint64 lngElapsedNs = 0;
    QElapsedTimer timer;
    timer.start();
    const int intId = ticker.Subscribe([&] {
        if (++intTicks == TICKS)
            lngElapsedNs = timer.nsecsElapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(intTicks >= TICKS, 30000);
    ticker.Unsubscribe(intId);
    const double dblElapsedMs = double(lngElapsedNs) / 1e6;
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

QTEST_MAIN(TestFrameTicker)
#include "tst_FrameTicker.moc"
