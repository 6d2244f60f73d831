// SPDX-License-Identifier: MIT
#include "CommandTime.h"

#include "InputTime.h"

#include <algorithm>
#include <utility>

namespace platform {

CommandTime::CommandTime(Clock& clock)
    : m_clock(clock), m_floorTick(clock.tick()), m_commandTick(m_floorTick),
      m_waitTick(m_floorTick) {}

qint64 CommandTime::take(quint64 inputStamp, std::optional<qint64> arrivalTick) {
    const qint64 deliveryTick = m_clock.tick();
    seeContinues(deliveryTick);
    qint64 tick = deliveryTick;
    if (arrivalTick) {
        // Already on the tick: no later than now, no earlier than the previous command. A
        // command held while a dialog was open keeps its arrival, also where the tick
        // timer's passes have shown later times meanwhile.
        tick = std::max(m_commandTick, std::min(*arrivalTick, deliveryTick));
    } else if (const std::optional<qint64> offsetUs = m_clock.inputStampOffsetUs()) {
        const qint64 stampFloor = std::max(m_commandTick, earliestInput(deliveryTick));
        tick =
            inputStampTick(inputStamp, deliveryTick, *offsetUs, stampFloor).value_or(deliveryTick);
    }
    restored(tick);
    return tick;
}

void CommandTime::passed(qint64 tick) {
    m_floorTick = std::max(m_floorTick, tick);
}

void CommandTime::restored(qint64 tick) {
    passed(tick);
    m_commandTick = std::max(m_commandTick, tick);
}

qint64 CommandTime::now() {
    restored(m_clock.tick());
    return m_floorTick;
}

void CommandTime::loopWaits(qint64 tick) {
    seeContinues(tick);
    m_waitTick = std::max(m_waitTick, tick);
}

void CommandTime::watchContinues(std::function<quint64()> continues) {
    m_continuesFn = std::move(continues);
    m_continues = m_continuesFn ? m_continuesFn() : 0;
}

void CommandTime::seeContinues(qint64 tick) {
    if (!m_continuesFn)
        return;
    const quint64 continues = m_continuesFn();
    if (std::exchange(m_continues, continues) == continues)
        return;
    // Stopped at some moment after the loop last began to wait, continued before now.
    m_stall = Stall{m_waitTick, tick};
}

qint64 CommandTime::earliestInput(qint64 tick) const {
    if (m_stall && tick - m_stall->to <= STALL_READ_MS)
        return std::min(m_waitTick, m_stall->from);
    return m_waitTick;
}

} // namespace platform
