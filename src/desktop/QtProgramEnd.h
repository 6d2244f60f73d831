// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

namespace platform {

class QtProgramEnd final : public ProgramEnd {
public:
    // Hands the clipboard to a clipboard manager, flushes what the process buffered and
    // leaves with status 0, from wherever it is called, also from inside nested event loops.
    [[noreturn]] void endProgram() override;
};

} // namespace platform
