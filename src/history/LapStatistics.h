// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"

#include <QList>
#include <QtGlobal>
#include <optional>

namespace history {

// The figures of a run's laps, in whole milliseconds (rounded to the nearest, halves up).
struct LapStatistics {
    int lapCount = 0;
    qint64 totalMs = 0;             // the laps summed
    std::optional<qint64> meanMs;   // none without laps
    std::optional<qint64> medianMs; // the mean of the middle two for an even count
    std::optional<qint64> stdDevMs; // sample (n - 1); none below two laps
    int fastestLap = 0;             // lap numbers, 0 without laps; a tie names the
    qint64 fastestMs = 0;           //   earliest lap, as the lap list marks it
    int slowestLap = 0;
    qint64 slowestMs = 0;
    bool operator==(const LapStatistics&) const = default;
};

LapStatistics lapStatistics(const QList<KeptLap>& laps);

} // namespace history
