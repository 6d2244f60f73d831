// SPDX-License-Identifier: MIT
#include "InputStamps.h"

#include <QGuiApplication>

namespace platform {

// Compares Qt's platform name: xcb must match exactly, while the wayland prefix also admits
// variants such as wayland-egl.
bool platformStampsInput() {
    const QString platformName = QGuiApplication::platformName();
    return platformName == u"xcb" || platformName.startsWith(u"wayland");
}

} // namespace platform
