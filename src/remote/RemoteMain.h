// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace remote {

// What main() does before any window: help, version, a usage error, or a command for the
// running copy, all without a display. The exit status, or nothing when the window is to
// open.
std::optional<int> RunCommandLine(int argc, char* argv[]);

} // namespace remote
