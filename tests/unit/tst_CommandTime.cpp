// SPDX-License-Identifier: MIT
// The one rule for a command's tick: arrival, else the input's stamp, else delivery; commands
// in order, none after now, and a stamp trusted only as far back as the loop could not read it.
#include "CommandTime.h"

#include <QTest>

namespace {

// Stands still until the test moves it; the server clock of the stamps runs offsetUs behind.
class StillClock final : public platform::Clock {
public:
    qint64 tick() override { return stillTick; }
    QTime timeOfDay() override { return {}; }
    QDateTime wallClock() override { return {}; }
    std::optional<qint64> inputStampOffsetUs() override { return offsetUs; }
    qint64 stillTick = 500'000;
    std::optional<qint64> offsetUs;
};

constexpr qint64 HOUR = 3'600'000;

} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_CommandTime : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void stampsAfterAStop_data();
    void stampsAfterAStop();
    void nowNeverGoesBelowTheFloor();
};

void tst_CommandTime::rule_data() {
    QTest::addColumn<qint64>("command");                 // a command at this tick first
    QTest::addColumn<qint64>("pass");                    // then a pass at this tick
    QTest::addColumn<qint64>("wait");                    // then the loop waits from this tick
    QTest::addColumn<std::optional<qint64>>("offsetUs"); // none: stamps of no known clock
    QTest::addColumn<quint64>("stamp");                  // 0: none
    QTest::addColumn<std::optional<qint64>>("arrival");
    QTest::addColumn<qint64>("expected");
    const std::optional<qint64> none;
    const std::optional<qint64> offset(7'000'250); // the tick 7000.25 ms ahead of the server
    // The tick now is 500 000; the server clock reads 492 999.75 then (492 999 in whole ms).
    // Server stamp of tick t: t - 7001 for whole milliseconds.
    auto stampOf = [](qint64 tick) { return quint64(tick - 7001); };
    QTest::newRow("no stamp, no arrival: delivery")
        << qint64(0) << qint64(0) << qint64(499'900) << offset << quint64(0) << none
        << qint64(500'000);
    QTest::newRow("a fresh stamp, 40 ms old, within the wait")
        << qint64(0) << qint64(499'900) << qint64(499'950) << offset << stampOf(499'960) << none
        << qint64(499'959);
    QTest::newRow("a stamp older than the wait: delivery")
        << qint64(0) << qint64(0) << qint64(499'950) << offset << stampOf(499'900) << none
        << qint64(500'000);
    QTest::newRow("a stamp at the start of the wait")
        << qint64(0) << qint64(0) << qint64(499'950) << offset << stampOf(499'951) << none
        << qint64(499'950);
    // A pass run after the wait (an overdue timer) before the input was read does not count.
    QTest::newRow("a stamp within the wait, before a pass after it")
        << qint64(0) << qint64(499'990) << qint64(499'950) << offset << stampOf(499'971) << none
        << qint64(499'970);
    QTest::newRow("a stamp before the previous command: delivery")
        << qint64(499'980) << qint64(0) << qint64(499'950) << offset << stampOf(499'971) << none
        << qint64(500'000);
    // Stopped for hours: the last command long ago, the loop waking every second since.
    QTest::newRow("a stamp an hour old while stopped: delivery")
        << qint64(500'000 - 2 * HOUR) << qint64(0) << qint64(499'100) << offset
        << stampOf(500'000 - HOUR) << none << qint64(500'000);
    QTest::newRow("a stamp an hour ahead: delivery")
        << qint64(500'000 - 2 * HOUR) << qint64(0) << qint64(499'100) << offset
        << stampOf(500'000 + HOUR) << none << qint64(500'000);
    QTest::newRow("a stamp 10 ms in the future: delivery")
        << qint64(0) << qint64(0) << qint64(499'100) << offset << stampOf(500'011) << none
        << qint64(500'000);
    QTest::newRow("a stamp of no known clock: delivery")
        << qint64(0) << qint64(0) << qint64(499'100) << none << stampOf(499'960) << none
        << qint64(500'000);
    QTest::newRow("arrival") << qint64(0) << qint64(0) << qint64(499'900) << offset << quint64(0)
                             << std::optional<qint64>(499'700) << qint64(499'700);
    // Held while a dialog was open, the tick timer's passes going on meanwhile.
    QTest::newRow("arrival before the latest pass: the arrival")
        << qint64(0) << qint64(499'800) << qint64(499'900) << offset << quint64(0)
        << std::optional<qint64>(499'700) << qint64(499'700);
    QTest::newRow("arrival before the previous command: the command")
        << qint64(499'800) << qint64(0) << qint64(499'900) << offset << quint64(0)
        << std::optional<qint64>(499'700) << qint64(499'800);
    QTest::newRow("arrival after now: now")
        << qint64(0) << qint64(0) << qint64(0) << none << quint64(0)
        << std::optional<qint64>(500'300) << qint64(500'000);
    QTest::newRow("arrival wins over a stamp")
        << qint64(0) << qint64(0) << qint64(499'000) << offset << stampOf(499'960)
        << std::optional<qint64>(499'900) << qint64(499'900);
}

void tst_CommandTime::rule() {
    QFETCH(qint64, command);
    QFETCH(qint64, pass);
    QFETCH(qint64, wait);
    QFETCH(std::optional<qint64>, offsetUs);
    QFETCH(quint64, stamp);
    QFETCH(std::optional<qint64>, arrival);
    QFETCH(qint64, expected);
    StillClock clock;
    clock.stillTick = -3 * HOUR;
    platform::CommandTime commandTime(clock);
    clock.stillTick = command;
    commandTime.take(0, std::nullopt);
    commandTime.passed(pass);
    commandTime.loopWaits(wait);
    clock.stillTick = 500'000;
    clock.offsetUs = offsetUs;
    QCOMPARE(commandTime.take(stamp, arrival), expected);
    // It is the floor of the next command, whatever its arrival.
    QCOMPARE(commandTime.floorTick(), std::max(pass, expected));
    QCOMPARE(commandTime.take(stamp, std::optional<qint64>(0)), expected);
}

void tst_CommandTime::stampsAfterAStop_data() {
    QTest::addColumn<bool>("continued");   // a SIGCONT was counted
    QTest::addColumn<qint64>("stampAt");   // the input's tick by its stamp
    QTest::addColumn<qint64>("readAfter"); // read this long after the loop saw the continue
    QTest::addColumn<qint64>("expected");
    // The loop began to wait at 100 000 and was stopped; it saw the continue at 103 000, ran
    // the overdue passes, waited again at 103 005, and the input was delivered after that.
    QTest::newRow("pressed during the stop")
        << true << qint64(101'000) << qint64(10) << qint64(101'000);
    QTest::newRow("pressed right at the last wait before it")
        << true << qint64(100'000) << qint64(10) << qint64(100'000);
    QTest::newRow("stamped before the stall: delivery")
        << true << qint64(99'999) << qint64(10) << qint64(103'010);
    QTest::newRow("no continue: an ordinary wait, delivery")
        << false << qint64(101'000) << qint64(10) << qint64(103'010);
    QTest::newRow("read long after the stall: delivery")
        << true << qint64(101'000) << platform::CommandTime::STALL_READ_MS + 1
        << qint64(103'000 + platform::CommandTime::STALL_READ_MS + 1);
    QTest::newRow("read at the end of the reading time")
        << true << qint64(101'000) << platform::CommandTime::STALL_READ_MS << qint64(101'000);
}

void tst_CommandTime::stampsAfterAStop() {
    QFETCH(bool, continued);
    QFETCH(qint64, stampAt);
    QFETCH(qint64, readAfter);
    QFETCH(qint64, expected);
    StillClock clock;
    clock.stillTick = 90'000;
    clock.offsetUs = 0; // stamps on the tick's own clock
    quint64 continues = 4;
    platform::CommandTime commandTime(clock);
    commandTime.watchContinues([&] { return continues; });
    commandTime.loopWaits(100'000);
    if (continued)
        ++continues;
    clock.stillTick = 103'000;
    commandTime.passed(103'000); // the overdue pass
    commandTime.loopWaits(103'000);
    commandTime.loopWaits(103'005);
    clock.stillTick = 103'000 + readAfter;
    QCOMPARE(commandTime.take(quint64(stampAt), std::nullopt), expected);
}

void tst_CommandTime::nowNeverGoesBelowTheFloor() {
    StillClock clock;
    platform::CommandTime commandTime(clock); // no input is older than its creation
    QCOMPARE(commandTime.floorTick(), 500'000);
    commandTime.passed(500'020);
    QCOMPARE(commandTime.now(), 500'020);
    clock.stillTick = 500'100;
    QCOMPARE(commandTime.now(), 500'100);
    QCOMPARE(commandTime.take(0, std::optional<qint64>(400'000)), 500'100);
}

QTEST_GUILESS_MAIN(tst_CommandTime)
#include "tst_CommandTime.moc"
