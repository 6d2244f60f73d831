// SPDX-License-Identifier: MIT
#include "InputStamps.h"

#include <QGuiApplication>

namespace platform {

bool PlatformStampsInput() {
    const QString strPlatform = QGuiApplication::platformName();
    return strPlatform == u"xcb" || strPlatform.startsWith(u"wayland");
}

} // namespace platform
