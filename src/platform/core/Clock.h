// SPDX-License-Identifier: MIT
#pragma once

#include <QTime>
#include <QtGlobal>

namespace platform {

// The stopwatch's time base. Tick() is a signed 64-bit millisecond count that never wraps
// and never goes back; TimeOfDay() is the wall clock shown by the clock read-out.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 Tick() = 0;
    virtual QTime TimeOfDay() = 0;
};

// CLOCK_BOOTTIME: unaffected by wall-clock changes and still counting while suspended,
// like a stopwatch on a desk.
class SystemClock final : public Clock {
public:
    qint64 Tick() override;
    QTime TimeOfDay() override;
};

} // namespace platform
