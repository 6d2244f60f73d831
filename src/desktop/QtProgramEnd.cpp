// SPDX-License-Identifier: MIT
#include "QtProgramEnd.h"

#include "ClipboardHandOver.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void QtProgramEnd::endProgram() {
    // Copied laps outlive the program where a clipboard manager runs; a slow manager holds
    // the end up for a second at most.
    handOverClipboard(1000);
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace platform
