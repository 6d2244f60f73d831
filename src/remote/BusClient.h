// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"

#include <QDBusConnection>

namespace remote {

// Gives command to the copy that owns the bus name on connection, without starting one.
// Returns the exit status: 0 when it was given and changed the stopwatch; 3 (EXIT_UNCHANGED)
// when it was given but changed nothing, with the reason on stderr; 1 after printing to
// stderr that no copy runs, or that it did not answer within intTimeoutMs; 4 (EXIT_NO_BUS)
// when there is no session bus.
int SendCommand(QDBusConnection connection, Command command, Language language,
                int intTimeoutMs = 1000);

} // namespace remote
