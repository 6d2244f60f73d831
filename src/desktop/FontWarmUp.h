// SPDX-License-Identifier: MIT
#pragma once

#include <thread>

namespace platform {

// Reads the font configuration on a thread of its own while the application object connects
// to the display, instead of on the main thread at the first use of a font: it was the
// largest single step of start-up. The thread is joined when the object goes.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace platform
