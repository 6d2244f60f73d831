// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace history {

// Which run a chosen run's laps are compared with.
enum class ComparisonRule {
    Previous, // the run before it in time (for the current run: the newest kept one)
    Fastest,  // the smallest total among the runs with at least as many laps
    Chosen,   // a run the user picked
};

// Lap number's lap time in run minus that in against; none where either lacks that lap.
std::optional<qint64> lapDifference(const KeptRun& run, int number, const KeptRun& against);

// A difference as a signed time text: "+00:00'00\"123" slower, "−00:00'00\"045" faster
// (U+2212, the minus sign, as wide as the plus), "±00:00'00\"000" equal.
QString differenceText(qint64 ms);

} // namespace history
