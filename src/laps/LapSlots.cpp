// SPDX-License-Identifier: MIT
#include "LapSlots.h"

namespace laps {

// Capacity test and reset over lapCount: 254 still accepts a lap, 255 refuses.
bool LapSlots::canRecord() const {
    return lapCount < MAX_LAPS;
}

void LapSlots::deleteAll() {
    for (QString& slot : entry)
        slot.clear();
    lapCount = 0;
}

} // namespace laps
