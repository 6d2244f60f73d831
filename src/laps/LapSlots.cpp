// SPDX-License-Identifier: MIT
#include "LapSlots.h"

namespace laps {

bool cLapSlots::CanRecord() const {
    return bytLapCount < MAX_LAPS;
}

void cLapSlots::DeleteAll() {
    for (QString& strSlot : strEntry)
        strSlot.clear();
    bytLapCount = 0;
}

} // namespace laps
