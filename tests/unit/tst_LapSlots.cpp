// SPDX-License-Identifier: MIT
#include "LapSlots.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the limit on recording and what clearing leaves behind. Each test builds its own
// LapSlots: one moves lapCount up to MAX_LAPS, the other fills slots, calls deleteAll and expects
// the count and the entry texts gone but the lap and split times still in place.
class tst_LapSlots : public QObject {
    Q_OBJECT

private slots:
    void canRecordUpToTheLastSlot();
    void deleteAllKeepsRecordedTimes();
};

void tst_LapSlots::canRecordUpToTheLastSlot() {
    laps::LapSlots lapSlots;
    QVERIFY(lapSlots.canRecord());
    lapSlots.lapCount = laps::MAX_LAPS - 1;
    QVERIFY(lapSlots.canRecord());
    lapSlots.lapCount = laps::MAX_LAPS;
    QVERIFY(!lapSlots.canRecord());
}

void tst_LapSlots::deleteAllKeepsRecordedTimes() {
    laps::LapSlots lapSlots;
    for (int n : {1, 2, laps::MAX_LAPS}) {
        lapSlots.entry[size_t(n)] = u"entry"_s;
        lapSlots.lapAt[size_t(n)] = u"lap"_s;
        lapSlots.splitAt[size_t(n)] = u"split"_s;
    }
    lapSlots.lapCount = laps::MAX_LAPS;

    lapSlots.deleteAll();

    QCOMPARE(lapSlots.lapCount, quint8(0));
    // Slots are indexed by lap number, so the loop starts at 1 and includes MAX_LAPS itself.
    for (int n = 1; n <= laps::MAX_LAPS; ++n)
        QVERIFY2(lapSlots.entry[size_t(n)].isEmpty(), qPrintable(QString::number(n)));
    for (int n : {1, 2, laps::MAX_LAPS}) {
        QCOMPARE(lapSlots.lapAt[size_t(n)], u"lap"_s);
        QCOMPARE(lapSlots.splitAt[size_t(n)], u"split"_s);
    }
}

QTEST_GUILESS_MAIN(tst_LapSlots)
#include "tst_LapSlots.moc"
