// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"

#include <QDBusConnection>
#include <QVariantMap>

namespace remote {

// Gives command to the copy that owns the bus name on connection, without starting one.
// Returns the exit status: 0 when it was given and changed the stopwatch; 3 (EXIT_UNCHANGED)
// when it was given but changed nothing, with the reason on stderr; 1 after printing to
// stderr that no copy runs, or that it did not answer within timeoutMs; 4 (EXIT_NO_BUS)
// when there is no session bus. With platformData (a launcher's startup id or activation
// token) the command goes as the desktop action of org.freedesktop.Application, which hands
// them on to the running copy.
int sendCommand(QDBusConnection connection, Command command, Language language,
                int timeoutMs = 1000, const QVariantMap& platformData = {});

// Whether a copy owns the bus name on connection.
bool copyRuns(QDBusConnection connection);

} // namespace remote
