// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"
#include "LapSlots.h"

#include <QList>

namespace history {

// A kept run's laps as the lap table's exports take them (lapCsvBytes, lapSheetText), so a
// run from the history is saved and copied in the very formats of the lap list. Each mark
// is at the UTC offset the run started at.
laps::LapTimesTable lapTimesOf(const KeptRun& run);
QList<int> lapNumbersOf(const KeptRun& run);

} // namespace history
