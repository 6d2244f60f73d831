// SPDX-License-Identifier: MIT
#include "QtEnvironmentDefaults.h"

#include <QtGlobal>

namespace platform {

QtEnvironmentDefaults::QtEnvironmentDefaults() {
    for (const char* strName : {"QT_XCB_NO_MITSHM", "QT_NO_GLIB"}) {
        if (!qEnvironmentVariableIsSet(strName)) {
            qputenv(strName, "1");
            m_names.append(strName);
        }
    }
}

void QtEnvironmentDefaults::Restore() {
    for (const char* strName : m_names)
        qunsetenv(strName);
    m_names.clear();
}

} // namespace platform
