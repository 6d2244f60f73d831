// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace platform {

// Runs a handler when the process ends through exit() while this lives, as Qt's xcb plugin
// ends a program whose X connection broke (it calls exit(1) from the event loop, and no
// window or application handler runs before). The handler runs from an atexit hook, only on
// the thread that made the hook and only once; the program's own end (_Exit) skips it. A newer
// hook replaces an older one.
class ExitHook {
public:
    explicit ExitHook(std::function<void()> handler);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;
};

} // namespace platform
