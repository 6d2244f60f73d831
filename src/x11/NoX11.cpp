// SPDX-License-Identifier: MIT
// A build without X11 (-DZJ_X11=OFF): the X11-only steps have nothing to do.
#include "ClipboardHandOver.h"
#include "FixedSizeHints.h"
#include "StartupMessage.h"
#include "WindowPut.h"

namespace platform {

bool handOverClipboard(int /*timeoutMs*/) {
    return false;
}

void advertiseFixedSizeOnly(QWidget* /*window*/) {}

bool sendStartupMessage(const QByteArray& /*message*/) {
    return false;
}

bool WindowPut::put(QWindow* /*window*/, const QImage& /*image*/, const QRect* /*rects*/,
                    int /*count*/) {
    return false;
}

} // namespace platform
