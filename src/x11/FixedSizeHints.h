// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace platform {

// A window of fixed size tells the X11 window manager its size and nothing else. Qt adds a
// resize increment and a base size of its own whenever the device pixel ratio is not 1
// (an increment of 2 and a base size of -2 at a ratio of 2); they mean nothing for a window
// that cannot be resized, and some window managers act on them. Each time the window is
// mapped, its size hints lose both. Elsewhere (Wayland, offscreen) this does nothing.
void advertiseFixedSizeOnly(QWidget* window);

} // namespace platform
