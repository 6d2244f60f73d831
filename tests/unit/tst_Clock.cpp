// SPDX-License-Identifier: MIT
// The wall clock at a tick, read between two ticks: a preemption between the readings must
// not move a lap's mark by its length.
#include "Clock.h"

#include <QTest>
#include <deque>
#include <utility>

namespace {

const QDateTime WALL_AT_TICK_ZERO =
    QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::OffsetFromUTC, 9 * 3600);

// Plays back readings: per try the tick before, the tick at which the wall clock was read,
// and the tick after. Time between two readings is where a preemption landed.
class ScriptedClock final : public platform::Clock {
public:
    struct Try {
        qint64 before;
        qint64 wallReadAt;
        qint64 after;
    };
    explicit ScriptedClock(const QList<Try>& tries) {
        for (const Try& t : tries) {
            m_ticks.push_back(t.before);
            m_ticks.push_back(t.after);
            m_wallReads.push_back(t.wallReadAt);
        }
    }
    qint64 tick() override { return take(m_ticks); }
    QTime timeOfDay() override { return {}; }
    QDateTime wallClock() override { return WALL_AT_TICK_ZERO.addMSecs(take(m_wallReads)); }
    std::optional<qint64> inputStampOffsetUs() override { return std::nullopt; }

private:
    static qint64 take(std::deque<qint64>& from) {
        if (from.empty()) {
            QTest::qFail("read more often than scripted", __FILE__, __LINE__);
            return 0;
        }
        const qint64 value = from.front();
        from.pop_front();
        return value;
    }
    std::deque<qint64> m_ticks;
    std::deque<qint64> m_wallReads;
};

} // namespace

Q_DECLARE_METATYPE(QList<ScriptedClock::Try>)

class tst_Clock : public QObject {
    Q_OBJECT

private slots:
    void wallClockAtTick_data();
    void wallClockAtTick();
};

void tst_Clock::wallClockAtTick_data() {
    QTest::addColumn<QList<ScriptedClock::Try>>("tries");
    QTest::addColumn<qint64>("tick");

    QTest::newRow("no preemption") << QList<ScriptedClock::Try>{{1000, 1000, 1000}} << qint64(990);
    QTest::newRow("a millisecond passes")
        << QList<ScriptedClock::Try>{{1000, 1001, 1001}} << qint64(990);
    QTest::newRow("preempted after the wall reading, then clean")
        << QList<ScriptedClock::Try>{{1000, 1000, 1006}, {1006, 1006, 1006}} << qint64(990);
    QTest::newRow("preempted before the wall reading, then clean")
        << QList<ScriptedClock::Try>{{1000, 1006, 1006}, {1007, 1007, 1007}} << qint64(990);
    QTest::newRow("every try preempted: the shortest serves")
        << QList<ScriptedClock::Try>{{1000, 1000, 1009}, {1010, 1017, 1017}, {1020, 1020, 1022}}
        << qint64(1005);
}

void tst_Clock::wallClockAtTick() {
    QFETCH(QList<ScriptedClock::Try>, tries);
    QFETCH(qint64, tick);
    ScriptedClock clock(tries);
    const QDateTime wall = platform::wallClockAt(clock, tick);
    const qint64 errorMs =
        wall.toMSecsSinceEpoch() - WALL_AT_TICK_ZERO.addMSecs(tick).toMSecsSinceEpoch();
    QVERIFY2(qAbs(errorMs) <= 1, (QByteArray::number(errorMs) + " ms off").constData());
    QCOMPARE(wall.offsetFromUtc(), 9 * 3600);
}

QTEST_APPLESS_MAIN(tst_Clock)
#include "tst_Clock.moc"
