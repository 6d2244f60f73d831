// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <optional>

namespace platform {

// Where a key or button event happened on the tick. The display server stamps its input
// events with its own millisecond clock (CLOCK_MONOTONIC on X11 and Wayland, sent as 32 bits
// that wrap every 49.7 days); the tick runs on CLOCK_BOOTTIME, which is ahead of it by the
// time spent suspended, so the offset is measured each time it is used.
//   ulngStamp    the event's timestamp; 0 means it carries none
//   lngTickNow   the tick now
//   lngOffsetUs  tick minus the server clock, now, in microseconds
//   lngFloor     the earliest tick the input may have: the latest pass
// The tick of the input, or nothing when it has no stamp or its stamp maps into the future
// or before lngFloor (then the caller takes the tick at delivery).
std::optional<qint64> InputStampTick(quint64 ulngStamp, qint64 lngTickNow, qint64 lngOffsetUs,
                                     qint64 lngFloor);

} // namespace platform
