// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace platform {

// Counts the SIGCONTs the process receives: each one ends a stop (SIGSTOP, SIGTSTP, a
// debugger), during which nothing of the program ran. The first call installs the handler.
void countProcessContinues();
// How many continues were counted so far.
quint64 processContinues();

} // namespace platform
