// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QTime>
#include <QtGlobal>
#include <optional>

namespace platform {

// The stopwatch's time base. Tick() is a signed 64-bit millisecond count that never wraps
// and never goes back; timeOfDay() is the wall clock shown by the clock read-out.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 tick() = 0;
    virtual QTime timeOfDay() = 0;
    // The date and time now, at the local UTC offset in force now (a fixed offset, so that
    // a stored reading keeps the offset it was taken at).
    virtual QDateTime wallClock() = 0;
    // How far the tick runs ahead of the clock that stamps input events, in microseconds,
    // measured now; nothing where input events carry no stamps of a known clock.
    virtual std::optional<qint64> inputStampOffsetUs() = 0;
};

// The wall clock at `tick`. It is read between two ticks, as a preemption between a wall-clock
// reading and a tick reading would shift the result by the preemption's length; of a few
// tries the pair with the fewest milliseconds between its ticks serves.
QDateTime wallClockAt(Clock& clock, qint64 tick);

// CLOCK_BOOTTIME: unaffected by wall-clock changes and still counting while suspended,
// like a stopwatch on a desk. Input stamps, where the display server gives them (X11,
// Wayland), count CLOCK_MONOTONIC.
class SystemClock final : public Clock {
public:
    explicit SystemClock(bool inputStamps) : m_inputStamps(inputStamps) {}
    qint64 tick() override;
    QTime timeOfDay() override;
    QDateTime wallClock() override;
    std::optional<qint64> inputStampOffsetUs() override;

private:
    bool m_inputStamps;
};

} // namespace platform
