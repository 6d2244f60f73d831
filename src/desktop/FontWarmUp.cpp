// SPDX-License-Identifier: MIT
#include "FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// Fontconfig is thread-safe: if Qt asks for the configuration first, it waits for or
// repeats the loading, and the result is the same.
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() {
    m_thread.join();
}

} // namespace platform
