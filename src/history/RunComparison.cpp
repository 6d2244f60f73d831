// SPDX-License-Identifier: MIT
#include "RunComparison.h"

#include "TimeChannel.h"

#include <algorithm>

namespace history {

namespace {

const KeptLap* findLap(const KeptRun& run, int number) {
    // Laps are kept by number, 1 first, but a lap list with entries deleted has gaps.
    const auto it = std::lower_bound(run.laps.cbegin(), run.laps.cend(), number,
                                     [](const KeptLap& lap, int n) { return lap.number < n; });
    return it != run.laps.cend() && it->number == number ? &*it : nullptr;
}

} // namespace

std::optional<qint64> lapDifference(const KeptRun& run, int number, const KeptRun& against) {
    const KeptLap* own = findLap(run, number);
    const KeptLap* other = findLap(against, number);
    if (!own || !other)
        return std::nullopt;
    return own->lapMs - other->lapMs;
}

QString differenceText(qint64 ms) {
    const QChar sign = ms > 0 ? QChar(u'+') : ms < 0 ? QChar(u'\u2212') : QChar(u'\u00B1');
    return sign + engine::timeText(ms < 0 ? -ms : ms);
}

} // namespace history
