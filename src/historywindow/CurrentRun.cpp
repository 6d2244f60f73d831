// SPDX-License-Identifier: MIT
#include "CurrentRun.h"

#include <algorithm>

namespace historywindow {

// Copies the model's run into the form of a kept one, with its laps sorted by number. The id,
// start and end stay 0, as the run is neither in the file nor over. A lap time not known becomes 0
// here, whereas makeKeptRun() leaves such a lap out.
history::KeptRun currentRunOf(const run::RunModel& model) {
    history::KeptRun run;
    run.splitMs = model.stopwatch().splitChannel().lngElapsed;
    for (const int number : model.listedLaps()) {
        const laps::LapTimes& times = model.times(number);
        history::KeptLap lap;
        lap.number = number;
        lap.splitMs = times.splitMs.value_or(0);
        lap.lapMs = times.lapMs.value_or(0);
        lap.markedMs = times.markedAt.isValid() ? times.markedAt.toMSecsSinceEpoch() : 0;
        run.laps.append(lap);
    }
    // The order of the list isn't relied on; the lap search in RunComparison.cpp is a binary one
    // and needs ascending numbers.
    std::sort(
        run.laps.begin(), run.laps.end(),
        [](const history::KeptLap& a, const history::KeptLap& b) { return a.number < b.number; });
    // The run's exports take their marks at the offset of its first mark.
    for (const int number : model.listedLaps()) {
        // First means first in list order, not by number; without a valid mark the offset stays 0.
        const QDateTime& markedAt = model.times(number).markedAt;
        if (markedAt.isValid()) {
            run.utcOffsetS = markedAt.offsetFromUtc();
            break;
        }
    }
    return run;
}

} // namespace historywindow
