// SPDX-License-Identifier: MIT
#include "LapSlots.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_LapSlots : public QObject {
    Q_OBJECT

private slots:
    void CanRecordUpToTheLastSlot();
    void DeleteAllKeepsRecordedTimes();
};

void tst_LapSlots::CanRecordUpToTheLastSlot() {
    laps::cLapSlots lapSlots;
    QVERIFY(lapSlots.CanRecord());
    lapSlots.bytLapCount = laps::MAX_LAPS - 1;
    QVERIFY(lapSlots.CanRecord());
    lapSlots.bytLapCount = laps::MAX_LAPS;
    QVERIFY(!lapSlots.CanRecord());
}

void tst_LapSlots::DeleteAllKeepsRecordedTimes() {
    laps::cLapSlots lapSlots;
    for (int n : {1, 2, laps::MAX_LAPS}) {
        lapSlots.strEntry[size_t(n)] = u"entry"_s;
        lapSlots.strLapAt[size_t(n)] = u"lap"_s;
        lapSlots.strSplitAt[size_t(n)] = u"split"_s;
    }
    lapSlots.bytLapCount = laps::MAX_LAPS;

    lapSlots.DeleteAll();

    QCOMPARE(lapSlots.bytLapCount, quint8(0));
    for (int n = 1; n <= laps::MAX_LAPS; ++n)
        QVERIFY2(lapSlots.strEntry[size_t(n)].isEmpty(), qPrintable(QString::number(n)));
    for (int n : {1, 2, laps::MAX_LAPS}) {
        QCOMPARE(lapSlots.strLapAt[size_t(n)], u"lap"_s);
        QCOMPARE(lapSlots.strSplitAt[size_t(n)], u"split"_s);
    }
}

QTEST_GUILESS_MAIN(tst_LapSlots)
#include "tst_LapSlots.moc"
