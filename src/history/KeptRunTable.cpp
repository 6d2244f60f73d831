// SPDX-License-Identifier: MIT
#include "KeptRunTable.h"

#include <QTimeZone>

namespace history {

// Turns a kept run's laps into the two things an export takes, a table slotted by lap number and
// the list of those numbers. Both functions skip numbers outside 1 to MAX_LAPS, so each number
// listed has its slot in the table.
laps::LapTimesTable lapTimesOf(const KeptRun& run) {
    laps::LapTimesTable table;
    for (const KeptLap& lap : run.laps) {
        if (lap.number < 1 || lap.number > laps::MAX_LAPS)
            continue;
        laps::LapTimes& times = table[size_t(lap.number)];
        times.splitMs = lap.splitMs;
        times.lapMs = lap.lapMs;
        // Zero means the mark's time is unknown, so markedAt stays unset instead of reading as
        // 1970.
        if (lap.markedMs != 0)
            times.markedAt =
                QDateTime::fromMSecsSinceEpoch(lap.markedMs, QTimeZone(run.utcOffsetS));
    }
    return table;
}

QList<int> lapNumbersOf(const KeptRun& run) {
    QList<int> numbers;
    numbers.reserve(run.laps.size());
    for (const KeptLap& lap : run.laps)
        if (lap.number >= 1 && lap.number <= laps::MAX_LAPS)
            numbers.append(lap.number);
    return numbers;
}

} // namespace history
