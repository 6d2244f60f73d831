// SPDX-License-Identifier: MIT
#include "LapStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace history {

namespace {

// a / b for non-negative a and positive b, to the nearest integer, halves up.
qint64 roundedQuotient(qint64 a, qint64 b) {
    return (a + b / 2) / b;
}

} // namespace

LapStatistics lapStatistics(const QList<KeptLap>& laps) {
    LapStatistics stats;
    stats.lapCount = int(laps.size());
    if (laps.isEmpty())
        return stats;

    std::vector<qint64> sorted;
    sorted.reserve(size_t(laps.size()));
    stats.fastestLap = stats.slowestLap = laps.first().number;
    stats.fastestMs = stats.slowestMs = laps.first().lapMs;
    for (const KeptLap& lap : laps) {
        stats.totalMs += lap.lapMs;
        sorted.push_back(lap.lapMs);
        // Strictly faster or slower only, so a tie keeps the earlier lap (laps come by number).
        if (lap.lapMs < stats.fastestMs) {
            stats.fastestMs = lap.lapMs;
            stats.fastestLap = lap.number;
        }
        if (lap.lapMs > stats.slowestMs) {
            stats.slowestMs = lap.lapMs;
            stats.slowestLap = lap.number;
        }
    }
    const qint64 n = qint64(sorted.size());
    stats.meanMs = roundedQuotient(stats.totalMs, n);

    std::sort(sorted.begin(), sorted.end());
    const size_t middle = size_t(n / 2);
    stats.medianMs =
        n % 2 ? sorted[middle] : roundedQuotient(sorted[middle - 1] + sorted[middle], 2);

    if (n >= 2) {
        // Deviations from the exact mean, in long double: laps of hundreds of hours squared
        // stay exact enough to round to the millisecond.
        const long double mean = static_cast<long double>(stats.totalMs) / n;
        long double sumSquares = 0;
        for (const qint64 ms : sorted) {
            const long double d = static_cast<long double>(ms) - mean;
            sumSquares += d * d;
        }
        stats.stdDevMs = qint64(std::llround(std::sqrt(sumSquares / (n - 1))));
    }
    return stats;
}

} // namespace history
