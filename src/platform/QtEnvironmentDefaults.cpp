// SPDX-License-Identifier: MIT
#include "QtEnvironmentDefaults.h"

#include <QtGlobal>

namespace platform {

// Remembers only the names it found unset, so restore() takes out those and leaves the user's
// values alone.
QtEnvironmentDefaults::QtEnvironmentDefaults() {
    for (const char* name : {"QT_XCB_NO_MITSHM", "QT_NO_GLIB"}) {
        if (!qEnvironmentVariableIsSet(name)) {
            qputenv(name, "1");
            m_names.append(name);
        }
    }
}

void QtEnvironmentDefaults::restore() {
    for (const char* name : m_names)
        qunsetenv(name);
    // A second restore() then has nothing to unset.
    m_names.clear();
}

} // namespace platform
