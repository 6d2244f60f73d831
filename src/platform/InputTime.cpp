// SPDX-License-Identifier: MIT
#include "InputTime.h"

namespace platform {

namespace {

qint64 floorDiv(qint64 value, qint64 by) {
    const qint64 quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

} // namespace

std::optional<qint64> inputStampTick(quint64 rawStamp, qint64 tickNow, qint64 offsetUs,
                                     qint64 floor) {
    if (rawStamp == 0)
        return std::nullopt;
    // The stamp's age from its low 32 bits: the server sends no more, and any input worth
    // timing is less than 24 days old.
    const qint64 serverNow = floorDiv(tickNow * 1000 - offsetUs, 1000);
    const qint32 age = qint32(quint32(quint64(serverNow)) - quint32(rawStamp));
    const qint64 stamp = serverNow - age;
    const qint64 tick = floorDiv(stamp * 1000 + offsetUs, 1000);
    if (tick > tickNow || tick < floor)
        return std::nullopt;
    return tick;
}

} // namespace platform
