// SPDX-License-Identifier: MIT
#include "CommandTime.h"

#include "InputTime.h"

#include <algorithm>

namespace platform {

qint64 CommandTime::take(quint64 inputStamp, std::optional<qint64> arrivalTick) {
    const qint64 deliveryTick = m_clock.Tick();
    qint64 tick = deliveryTick;
    if (arrivalTick) {
        // Already on the tick: no later than now, no earlier than the floor.
        tick = std::max(m_floorTick, std::min(*arrivalTick, deliveryTick));
    } else if (const std::optional<qint64> offsetUs = m_clock.InputStampOffsetUs()) {
        tick =
            InputStampTick(inputStamp, deliveryTick, *offsetUs, m_floorTick).value_or(deliveryTick);
    }
    passed(tick);
    return tick;
}

void CommandTime::passed(qint64 tick) {
    m_floorTick = std::max(m_floorTick, tick);
}

qint64 CommandTime::now() {
    passed(m_clock.Tick());
    return m_floorTick;
}

} // namespace platform
