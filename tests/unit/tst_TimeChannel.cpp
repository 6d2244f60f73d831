// SPDX-License-Identifier: MIT
#include "TimeChannel.h"

#include <QTest>

using namespace Qt::StringLiterals;
using engine::formatTimeText;
using engine::TimeChannel;

// Checks how elapsed milliseconds become the time text, and how a channel keeps its time across
// stops and restarts. The formatter is tested alone with ready-made fields; the other tests drive
// a channel with made-up ticks, so no test waits for a real clock. A channel is given a start tick
// by resume or restart, and each updateChannel then works out the time from the tick it gets.
// Stopping has no call of its own: a gap before the next resume is the pause.
class TestTimeChannel : public QObject {
    Q_OBJECT
private slots:
    void formatsEveryField_data();
    void formatsEveryField();
    void showsTrueElapsedTime_data();
    void showsTrueElapsedTime();
    void resumesFromTheLastShownTime();
    void restartStartsFromZeroAndKeepsText();
    void runsPastThe32BitRange();
};

// Minutes and seconds take two digits and milliseconds three, padded with zeros. Hours take at
// least two and grow as needed, so 7 gives "07" and 123 stays "123".
void TestTimeChannel::formatsEveryField_data() {
    QTest::addColumn<qint64>("h");
    QTest::addColumn<qint64>("m");
    QTest::addColumn<qint64>("s");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("45 ms") << 0LL << 0LL << 0LL << 45LL << u"00:00'00\"045"_s;
    QTest::newRow("1 s 5 ms") << 0LL << 0LL << 1LL << 5LL << u"00:00'01\"005"_s;
    QTest::newRow("before the hour") << 0LL << 59LL << 59LL << 999LL << u"00:59'59\"999"_s;
    QTest::newRow("one hour") << 1LL << 0LL << 0LL << 0LL << u"01:00'00\"000"_s;
    QTest::newRow("one-digit fields") << 0LL << 10LL << 5LL << 4LL << u"00:10'05\"004"_s;
    QTest::newRow("two-digit hours") << 42LL << 34LL << 51LL << 4LL << u"42:34'51\"004"_s;
    QTest::newRow("two-digit ms") << 42LL << 34LL << 51LL << 45LL << u"42:34'51\"045"_s;
    QTest::newRow("three-digit hours") << 123LL << 0LL << 0LL << 0LL << u"123:00'00\"000"_s;
    // These fields add up to 9223372036854775807 ms, the largest qint64, so no longer time can
    // come from a millisecond count.
    QTest::newRow("thirteen-digit hours")
        << 2562047788015LL << 12LL << 55LL << 807LL << u"2562047788015:12'55\"807"_s;
    QTest::newRow("seven hours") << 7LL << 7LL << 7LL << 777LL << u"07:07'07\"777"_s;
    QTest::newRow("zero") << 0LL << 0LL << 0LL << 0LL << QString::fromUtf16(engine::ZERO_TEXT);
}

void TestTimeChannel::formatsEveryField() {
    QFETCH(qint64, h);
    QFETCH(qint64, m);
    QFETCH(qint64, s);
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(formatTimeText(h, m, s, ms), text);
}

void TestTimeChannel::showsTrueElapsedTime_data() {
    QTest::addColumn<QList<qint64>>("updates"); // elapsed ms at each update of a fresh run
    QTest::addColumn<QString>("text");          // after the last one
    QTest::newRow("0 ms") << QList<qint64>{0} << u"00:00'00\"000"_s;
    QTest::newRow("1005 ms") << QList<qint64>{1005} << u"00:00'01\"005"_s;
    // A stretch without updates is shown right at the next one.
    QTest::newRow("500 then 4700") << QList<qint64>{500, 4700} << u"00:00'04\"700"_s;
    // 3599999 ms is 59 min 59 s 999 ms, so one more millisecond must carry through all the fields.
    QTest::newRow("hour boundary") << QList<qint64>{3599999, 3600000} << u"01:00'00\"000"_s;
    QTest::newRow("10 hours") << QList<qint64>{36000000} << u"10:00'00\"000"_s;
    QTest::newRow("123 hours") << QList<qint64>{442800000} << u"123:00'00\"000"_s;
    QTest::newRow("61 999 ms") << QList<qint64>{61999} << u"00:01'01\"999"_s;
}

void TestTimeChannel::showsTrueElapsedTime() {
    QFETCH(QList<qint64>, updates);
    QFETCH(QString, text);
    TimeChannel channel;
    // A start other than 0 exposes code that takes the tick itself for the elapsed time.
    const qint64 startTick = 777;
    channel.resume(startTick);
    for (qint64 elapsedMs : updates)
        channel.updateChannel(startTick + elapsedMs);
    QCOMPARE(channel.text, text);
}

void TestTimeChannel::resumesFromTheLastShownTime() {
    TimeChannel channel;
    channel.resume(1000);
    channel.updateChannel(1000 + 5700);
    // Stopped for a while: the pause does not count.
    channel.resume(50000);
    // 5700 ms were shown before the pause and 3 ms have passed since resume, giving 5703. The next
    // update gives 5700 + 999 = 6699; adding the 999 to the 5703 already shown would give 6702.
    channel.updateChannel(50003);
    QCOMPARE(channel.text, u"00:00'05\"703"_s);
    channel.updateChannel(50000 + 999);
    QCOMPARE(channel.text, u"00:00'06\"699"_s);

    // The same with less than a second to carry over, where only the milliseconds hold the earlier
    // time: 700 + 3 = 703.
    TimeChannel brief;
    brief.resume(0);
    brief.updateChannel(700);
    brief.resume(10000);
    brief.updateChannel(10003);
    QCOMPARE(brief.text, u"00:00'00\"703"_s);
}

void TestTimeChannel::restartStartsFromZeroAndKeepsText() {
    TimeChannel channel;
    channel.resume(0);
    channel.updateChannel(65432);
    channel.restart(70000);
    QCOMPARE(channel.text, u"00:01'05\"432"_s); // until the next update
    // One sum checks all four fields, since none of them is meant to be negative.
    QCOMPARE(channel.sec + channel.min + channel.hour + channel.ms, 0);
    channel.updateChannel(70045);
    QCOMPARE(channel.text, u"00:00'00\"045"_s);
    // A later Start carries nothing from before the restart.
    channel.resume(90000);
    channel.updateChannel(90010);
    QCOMPARE(channel.text, u"00:00'00\"055"_s);
}

void TestTimeChannel::runsPastThe32BitRange() {
    TimeChannel channel;
    const qint64 startTick = (qint64(1) << 32) - 1000; // a tick near the old 32-bit wrap
    channel.resume(startTick);
    // 2^32 + 123 cut to 32 bits would leave 123 ms. The cast comes before the shift because
    // shifting a 32-bit int by 32 is undefined.
    const qint64 elapsedMs = (qint64(1) << 32) + 123; // 49.7 days
    channel.updateChannel(startTick + elapsedMs);
    QCOMPARE(channel.elapsedMs, elapsedMs);
    // 4294967419 ms = 1193 h 2 min 47 s 419 ms
    QCOMPARE(channel.text, u"1193:02'47\"419"_s);
}

QTEST_GUILESS_MAIN(TestTimeChannel)
#include "tst_TimeChannel.moc"
