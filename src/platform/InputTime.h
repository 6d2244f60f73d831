// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <optional>

namespace platform {

// Where a key or button event happened on the tick. The display server stamps its input
// events with its own millisecond clock (CLOCK_MONOTONIC on X11 and Wayland, sent as 32 bits
// that wrap every 49.7 days); the tick runs on CLOCK_BOOTTIME, which is ahead of it by the
// time spent suspended, so the offset is measured each time it is used.
//   rawStamp    the event's timestamp; 0 means it carries none
//   tickNow   the tick now
//   offsetUs  tick minus the server clock, now, in microseconds
//   floor     the earliest tick the input may have: the latest pass
// The tick of the input, or nothing when it has no stamp or its stamp maps into the future
// or before floor (then the caller takes the tick at delivery).
std::optional<qint64> inputStampTick(quint64 rawStamp, qint64 tickNow, qint64 offsetUs,
                                     qint64 floor);

} // namespace platform
