// SPDX-License-Identifier: MIT
#include "Clock.h"

#include <ctime>

namespace platform {

// Takes ticks from the boot clock and the time of day from Qt.
qint64 SystemClock::Tick() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // 2 s and 345678901 ns give 2345.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QTime SystemClock::TimeOfDay() {
    return QTime::currentTime();
}

} // namespace platform
