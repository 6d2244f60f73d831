// SPDX-License-Identifier: MIT
#pragma once

#include "RemoteCommand.h"

#include <optional>

namespace remote {

// What main() does before any window: help, version, a usage error, or a command for the
// running copy, all without a display. The exit status, or nothing when the window is to
// open. A command that a launcher ran (it left a startup id or an activation token in the
// environment) with no copy running opens the window instead; launchCommand, when given,
// is then set to what the window is to do first: Start for the start and toggle actions.
std::optional<int> runCommandLine(int argc, char* argv[],
                                  std::optional<Command>* launchCommand = nullptr);

} // namespace remote
