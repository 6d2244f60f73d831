// SPDX-License-Identifier: MIT
#include "QtUrlOpener.h"

#include <QDesktopServices>

namespace platform {

bool QtUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace platform
