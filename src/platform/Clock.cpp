// SPDX-License-Identifier: MIT
#include "Clock.h"

#include <ctime>

namespace platform {

// Reads the system's clocks and converts a tick to wall-clock time. wallClockAt brackets each wall
// reading between two ticks and keeps the narrowest bracket: ticks 1000 and 1004 put the reading
// at 1002, so tick 990 lies 12 ms before it.
QDateTime wallClockAt(Clock& clock, qint64 tick) {
    constexpr int tries = 3;
    QDateTime wall;
    qint64 span = 0;
    qint64 at = 0;
    for (int i = 0; i < tries; ++i) {
        const qint64 before = clock.tick();
        const QDateTime reading = clock.wallClock();
        const qint64 after = clock.tick();
        if (i == 0 || after - before < span) {
            wall = reading;
            span = after - before;
            at = before + span / 2;
        }
        // Within a millisecond is as close as the tick can tell.
        if (span <= 1)
            break;
    }
    return wall.addMSecs(tick - at);
}

qint64 SystemClock::tick() {
    timespec ts{};
    // CLOCK_BOOTTIME goes on counting while the machine is suspended.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QTime SystemClock::timeOfDay() {
    return QTime::currentTime();
}

QDateTime SystemClock::wallClock() {
    const QDateTime now = QDateTime::currentDateTime();
    // Pinned to the offset of this moment, so a later zone change doesn't alter it.
    return now.toOffsetFromUtc(now.offsetFromUtc());
}

std::optional<qint64> SystemClock::inputStampOffsetUs() {
    if (!m_inputStamps)
        return std::nullopt;
    timespec tsBoot{};
    timespec tsMono{};
    clock_gettime(CLOCK_BOOTTIME, &tsBoot);
    clock_gettime(CLOCK_MONOTONIC, &tsMono);
    // The nanosecond part may be negative: 12.1 s less 10.9 s is 2000000 - 800000 = 1200000.
    return (qint64(tsBoot.tv_sec) - qint64(tsMono.tv_sec)) * 1'000'000 +
           (tsBoot.tv_nsec - tsMono.tv_nsec) / 1000;
}

} // namespace platform
