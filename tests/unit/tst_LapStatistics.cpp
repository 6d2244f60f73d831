// SPDX-License-Identifier: MIT
#include "LapStatistics.h"

#include <QTest>

using history::KeptLap;
using history::LapStatistics;

// Checks the figures worked out from a list of laps: total, mean, median, deviation, and the
// fastest and slowest lap. Each row of figures_data gives bare lap times; lapsOf turns them into
// numbered laps with running splits, lapStatistics works on those, and figures compares the result
// with the row's columns. A second test passes laps built by hand, with gaps in their numbers.
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_LapStatistics : public QObject {
    Q_OBJECT

    // Laps numbered 1.. with the given lap times (splits summed).
    static QList<KeptLap> lapsOf(const QList<qint64>& lapMs) {
        QList<KeptLap> laps;
        qint64 split = 0;
        for (qsizetype i = 0; i < lapMs.size(); ++i) {
            // The split includes the current lap: lap times 3000 and 1000 give splits 3000 and
            // 4000.
            split += lapMs[i];
            laps.append({int(i + 1), split, lapMs[i], 0});
        }
        return laps;
    }

private slots:
    void figures_data() {
        QTest::addColumn<QList<qint64>>("lapMs");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<std::optional<qint64>>("mean");
        QTest::addColumn<std::optional<qint64>>("median");
        QTest::addColumn<std::optional<qint64>>("stdDev");
        QTest::addColumn<int>("fastestLap");
        QTest::addColumn<int>("slowestLap");
        using O = std::optional<qint64>;
        // Without laps the mean, median and deviation are empty rather than zero, and lap number 0
        // stands for no lap.
        QTest::newRow("no laps") << QList<qint64>{} << qint64(0) << O() << O() << O() << 0 << 0;
        // One lap has no spread: the sample deviation divides by n - 1 = 0.
        QTest::newRow("one lap") << QList<qint64>{1234} << qint64(1234) << O(1234) << O(1234) << O()
                                 << 1 << 1;
        // Both laps are 1000 off the mean of 2000: 2'000'000 divided by n - 1 = 1 has the root
        // 1414.2.
        QTest::newRow("two") << QList<qint64>{3000, 1000} << qint64(4000) << O(2000) << O(2000)
                             << O(1414) << 2 << 1;
        // Halves round up: mean and median 1000.5, deviation 0.707.
        QTest::newRow("halves") << QList<qint64>{1001, 1000} << qint64(2001) << O(1001) << O(1001)
                                << O(1) << 2 << 1;
        // Ties name the earliest lap, as the lap list's marks do.
        QTest::newRow("ties") << QList<qint64>{5000, 3000, 3000, 7000, 7000} << qint64(25000)
                              << O(5000) << O(5000) << O(2000) << 2 << 4;
        QTest::newRow("all equal")
            << QList<qint64>{800, 800, 800} << qint64(2400) << O(800) << O(800) << O(0) << 1 << 1;
        QList<qint64> full;
        for (qint64 i = 1; i <= 255; ++i)
            full.append(i * 1000);
        // The laps are 1 s to 255 s: the sum is 255 * 256 / 2 = 32'640 s, the middle one 128 s.
        // The sample deviation is the root of 255 * 256 / 12 = 5440, so 73.756 s; dividing by n
        // instead would give about 73.612 s.
        QTest::newRow("255") << full << qint64(32'640'000) << O(128'000) << O(128'000) << O(73'756)
                             << 1 << 255;
        // 100 h and 200 h laps: the squares pass 10^17 and must still round right.
        QTest::newRow("hours over 99")
            << QList<qint64>{360'000'000, 720'000'001, 360'000'000} << qint64(1'440'000'001)
            << O(480'000'000) << O(360'000'000) << O(207'846'097) << 1 << 2;
    }
    void figures() {
        QFETCH(QList<qint64>, lapMs);
        const LapStatistics stats = history::lapStatistics(lapsOf(lapMs));
        QCOMPARE(stats.lapCount, int(lapMs.size()));
        QTEST(stats.totalMs, "total");
        QTEST(stats.meanMs, "mean");
        QTEST(stats.medianMs, "median");
        QTEST(stats.stdDevMs, "stdDev");
        QTEST(stats.fastestLap, "fastestLap");
        QTEST(stats.slowestLap, "slowestLap");
        QFETCH(int, fastestLap);
        QFETCH(int, slowestLap);
        // lapsOf numbers laps by position plus one, so number - 1 finds the time. With no laps the
        // number is 0 and would index -1.
        if (fastestLap > 0) {
            QCOMPARE(stats.fastestMs, lapMs[fastestLap - 1]);
            QCOMPARE(stats.slowestMs, lapMs[slowestLap - 1]);
        }
    }

    // A list with entries deleted keeps its lap numbers: the figures name those, not positions.
    void gapsKeepTheirNumbers() {
        // The last split, 3400, equals the sum of the three lap times. Lap 9 is the fastest though
        // it stands third, so a position returned by mistake would show.
        const QList<KeptLap> laps = {{2, 900, 900, 0}, {5, 2900, 2000, 0}, {9, 3400, 500, 0}};
        const LapStatistics stats = history::lapStatistics(laps);
        QCOMPARE(stats.fastestLap, 9);
        QCOMPARE(stats.slowestLap, 5);
        QCOMPARE(stats.totalMs, qint64(3400));
    }
};

QTEST_GUILESS_MAIN(tst_LapStatistics)
#include "tst_LapStatistics.moc"
