// SPDX-License-Identifier: MIT
#include "InputTime.h"

namespace platform {

namespace {

qint64 FloorDiv(qint64 lngValue, qint64 lngBy) {
    const qint64 lngQuotient = lngValue / lngBy;
    return lngQuotient * lngBy > lngValue ? lngQuotient - 1 : lngQuotient;
}

} // namespace

std::optional<qint64> InputStampTick(quint64 ulngStamp, qint64 lngTickNow, qint64 lngOffsetUs,
                                     qint64 lngFloor) {
    if (ulngStamp == 0)
        return std::nullopt;
    // The stamp's age from its low 32 bits: the server sends no more, and any input worth
    // timing is less than 24 days old.
    const qint64 lngServerNow = FloorDiv(lngTickNow * 1000 - lngOffsetUs, 1000);
    const qint32 lngAge = qint32(quint32(quint64(lngServerNow)) - quint32(ulngStamp));
    const qint64 lngStamp = lngServerNow - lngAge;
    const qint64 lngTick = FloorDiv(lngStamp * 1000 + lngOffsetUs, 1000);
    if (lngTick > lngTickNow || lngTick < lngFloor)
        return std::nullopt;
    return lngTick;
}

} // namespace platform
