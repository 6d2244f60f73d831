// SPDX-License-Identifier: MIT
// The one rule for a command's tick: arrival, else the input's stamp, else delivery; never
// before the floor, never after now.
#include "CommandTime.h"

#include <QTest>

namespace {

// Stands still until the test moves it; the server clock of the stamps runs offsetUs behind.
class StillClock final : public platform::Clock {
public:
    qint64 Tick() override { return tick; }
    QTime TimeOfDay() override { return {}; }
    QDateTime WallClock() override { return {}; }
    std::optional<qint64> InputStampOffsetUs() override { return offsetUs; }
    qint64 tick = 500'000;
    std::optional<qint64> offsetUs;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_CommandTime : public QObject {
    Q_OBJECT

private slots:
    void Rule_data();
    void Rule();
    void NowNeverGoesBelowTheFloor();
};

void tst_CommandTime::Rule_data() {
    QTest::addColumn<qint64>("floor");                   // a pass at this tick first
    QTest::addColumn<std::optional<qint64>>("offsetUs"); // none: stamps of no known clock
    QTest::addColumn<quint64>("stamp");                  // 0: none
    QTest::addColumn<std::optional<qint64>>("arrival");
    QTest::addColumn<qint64>("expected");
    const std::optional<qint64> none;
    const std::optional<qint64> offset(7'000'250); // the tick 7000.25 ms ahead of the server
    // The tick now is 500 000; the server clock reads 492 999.75 then (492 999 in whole ms).
    QTest::newRow("no stamp, no arrival: delivery")
        << qint64(0) << offset << quint64(0) << none << qint64(500'000);
    QTest::newRow("a stamp 40 ms old")
        << qint64(0) << offset << quint64(492'959) << none << qint64(499'959);
    QTest::newRow("a stamp from before the floor: delivery")
        << qint64(499'990) << offset << quint64(492'959) << none << qint64(500'000);
    QTest::newRow("a stamp of no known clock: delivery")
        << qint64(0) << none << quint64(492'959) << none << qint64(500'000);
    QTest::newRow("a stamp in the future: delivery")
        << qint64(0) << offset << quint64(493'100) << none << qint64(500'000);
    QTest::newRow("arrival") << qint64(0) << offset << quint64(0) << std::optional<qint64>(499'700)
                             << qint64(499'700);
    QTest::newRow("arrival before the floor: the floor")
        << qint64(499'800) << offset << quint64(0) << std::optional<qint64>(499'700)
        << qint64(499'800);
    QTest::newRow("arrival after now: now")
        << qint64(0) << none << quint64(0) << std::optional<qint64>(500'300) << qint64(500'000);
    QTest::newRow("arrival wins over a stamp") << qint64(0) << offset << quint64(492'959)
                                               << std::optional<qint64>(499'900) << qint64(499'900);
}

void tst_CommandTime::Rule() {
    QFETCH(qint64, floor);
    QFETCH(std::optional<qint64>, offsetUs);
    QFETCH(quint64, stamp);
    QFETCH(std::optional<qint64>, arrival);
    QFETCH(qint64, expected);
    StillClock clock;
    clock.tick = 0;
    platform::CommandTime commandTime(clock);
    clock.tick = 500'000;
    clock.offsetUs = offsetUs;
    commandTime.passed(floor);
    QCOMPARE(commandTime.take(stamp, arrival), expected);
    // It is the floor of the next one.
    QCOMPARE(commandTime.floorTick(), std::max(floor, expected));
    QCOMPARE(commandTime.take(0, std::optional<qint64>(0)), std::max(floor, expected));
}

void tst_CommandTime::NowNeverGoesBelowTheFloor() {
    StillClock clock;
    platform::CommandTime commandTime(clock); // no input is older than its creation
    QCOMPARE(commandTime.floorTick(), 500'000);
    commandTime.passed(500'020);
    QCOMPARE(commandTime.now(), 500'020);
    clock.tick = 500'100;
    QCOMPARE(commandTime.now(), 500'100);
    QCOMPARE(commandTime.take(0, std::optional<qint64>(400'000)), 500'100);
}

QTEST_GUILESS_MAIN(tst_CommandTime)
#include "tst_CommandTime.moc"
