// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// Whether the display platform stamps key and button events with the milliseconds of
// CLOCK_MONOTONIC (X11 and Wayland); elsewhere the stamps are of no known clock.
bool platformStampsInput();

} // namespace platform
