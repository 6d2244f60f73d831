// SPDX-License-Identifier: MIT
#pragma once

// The program's own diagnostics on stderr, one category per concern (zoraki-j.*), so that
// QT_LOGGING_RULES can silence or widen them.

#include <QLoggingCategory>

namespace platform {

// Files that could not be written: the user sees a fixed message, the log says why.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

} // namespace platform
