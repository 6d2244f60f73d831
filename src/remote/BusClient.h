// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"

#include <QDBusConnection>

namespace remote {

// Gives command to the copy that owns the bus name on connection, without starting one.
// Returns the exit status: 0 when it was given; 1 after printing to stderr that no copy
// runs, or that it did not answer within intTimeoutMs.
int SendCommand(QDBusConnection connection, Command command, Language language,
                int intTimeoutMs = 1000);

} // namespace remote
