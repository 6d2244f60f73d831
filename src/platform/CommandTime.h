// SPDX-License-Identifier: MIT
#pragma once

#include "Clock.h"

#include <QtGlobal>
#include <optional>

namespace platform {

// Decides the tick of every command, in one place. A command takes the time of its input:
// the tick at which it arrived where the caller knows it (a call on the session bus), else
// the display server's timestamp of the key or click where that maps onto the tick (see
// InputStampTick), else the tick at delivery. No command is older than the floor (the
// latest pass or command: what was shown or recorded is never undercut) nor newer than now.
class CommandTime {
public:
    explicit CommandTime(Clock& clock) : m_clock(clock), m_floorTick(clock.Tick()) {}

    // The tick of the command now being handled; it becomes the floor.
    //   inputStamp   the event's timestamp, 0 for none
    //   arrivalTick  the tick of its arrival, where the command says so
    qint64 take(quint64 inputStamp, std::optional<qint64> arrivalTick);
    // A pass (or a restore) ran at tick: no later command may be older.
    void passed(qint64 tick);
    // The latest tick taken: that of the latest pass or command.
    qint64 floorTick() const { return m_floorTick; }
    // The tick now, for a change that no input times (an undo from the menu): never below
    // the floor.
    qint64 now();

private:
    Clock& m_clock;
    qint64 m_floorTick;
};

} // namespace platform
