// SPDX-License-Identifier: MIT
#include "QtProgramEnd.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void QtProgramEnd::EndProgram() {
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace platform
