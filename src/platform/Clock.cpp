// SPDX-License-Identifier: MIT
#include "Clock.h"

#include <ctime>

namespace platform {

qint64 SystemClock::Tick() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QTime SystemClock::TimeOfDay() {
    return QTime::currentTime();
}

QDateTime SystemClock::WallClock() {
    const QDateTime dtmNow = QDateTime::currentDateTime();
    return dtmNow.toOffsetFromUtc(dtmNow.offsetFromUtc());
}

std::optional<qint64> SystemClock::InputStampOffsetUs() {
    if (!m_bolInputStamps)
        return std::nullopt;
    timespec tsBoot{};
    timespec tsMono{};
    clock_gettime(CLOCK_BOOTTIME, &tsBoot);
    clock_gettime(CLOCK_MONOTONIC, &tsMono);
    return (qint64(tsBoot.tv_sec) - qint64(tsMono.tv_sec)) * 1'000'000 +
           (tsBoot.tv_nsec - tsMono.tv_nsec) / 1000;
}

} // namespace platform
