// SPDX-License-Identifier: MIT
#include "InputTime.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<qint64>)

class TestInputTime : public QObject {
    Q_OBJECT
private slots:
    void mapsTheStampOntoTheTick_data();
    void mapsTheStampOntoTheTick();
};

namespace {

constexpr qint64 TICK = 5'000'000;          // the tick now
constexpr qint64 OFFSET_US = 1'234'000'000; // the server clock 1234 s behind the tick
constexpr qint64 SERVER = TICK - 1'234'000; // the server clock now
constexpr qint64 FLOOR = TICK - 1000;       // the latest pass
constexpr qint64 WRAP = qint64(1) << 32;    // where 32-bit stamps wrap
constexpr qint64 WRAP_OFFSET_US = (TICK - (WRAP + 20)) * 1000; // server now 20 ms past a wrap

} // namespace

void TestInputTime::mapsTheStampOntoTheTick_data() {
    QTest::addColumn<quint64>("stamp");
    QTest::addColumn<qint64>("offsetUs");
    QTest::addColumn<qint64>("floor");
    QTest::addColumn<std::optional<qint64>>("tick");
    const std::optional<qint64> none;
    QTest::newRow("30 ms old") << quint64(SERVER - 30) << OFFSET_US << FLOOR
                               << std::optional(TICK - 30);
    QTest::newRow("now") << quint64(SERVER) << OFFSET_US << FLOOR << std::optional(TICK);
    QTest::newRow("1 ms in the future") << quint64(SERVER + 1) << OFFSET_US << FLOOR << none;
    QTest::newRow("no stamp") << quint64(0) << OFFSET_US << FLOOR << none;
    QTest::newRow("no stamp, no floor yet") << quint64(0) << OFFSET_US << qint64(0) << none;
    QTest::newRow("at the latest pass")
        << quint64(SERVER - 1000) << OFFSET_US << FLOOR << std::optional(FLOOR);
    QTest::newRow("1 ms before the latest pass")
        << quint64(SERVER - 1001) << OFFSET_US << FLOOR << none;
    // The stamp is the server's millisecond rounded down; its tick is the tick at its start.
    QTest::newRow("offset of a fraction of a millisecond")
        << quint64(SERVER - 31) << OFFSET_US + 600 << FLOOR << std::optional(TICK - 31);
    QTest::newRow("server clock ahead of the tick")
        << quint64(TICK + 777'000 - 30) << qint64(-777'000'000) << FLOOR
        << std::optional(TICK - 30);
    QTest::newRow("stamp from before a 32-bit wrap")
        << quint64(WRAP - 10) << WRAP_OFFSET_US << FLOOR << std::optional(TICK - 30);
    QTest::newRow("stamp after the wrap, in 32 bits")
        << quint64(10) << WRAP_OFFSET_US << FLOOR << std::optional(TICK - 10);
    QTest::newRow("stamp after the wrap, in 64 bits")
        << quint64(WRAP + 10) << WRAP_OFFSET_US << FLOOR << std::optional(TICK - 10);
    QTest::newRow("half the 32-bit range ahead")
        << quint64(SERVER + (WRAP / 2) + 5) << OFFSET_US << FLOOR << none;
    // Milliseconds since the program started, as Qt stamps events it makes up itself.
    QTest::newRow("a stamp of another clock") << quint64(5000) << OFFSET_US << FLOOR << none;
    QTest::newRow("no floor yet") << quint64(SERVER - 30) << OFFSET_US << qint64(0)
                                  << std::optional(TICK - 30);
}

void TestInputTime::mapsTheStampOntoTheTick() {
    QFETCH(quint64, stamp);
    QFETCH(qint64, offsetUs);
    QFETCH(qint64, floor);
    QFETCH(std::optional<qint64>, tick);
    QCOMPARE(platform::inputStampTick(stamp, TICK, offsetUs, floor), tick);
}

QTEST_GUILESS_MAIN(TestInputTime)
#include "tst_InputTime.moc"
