// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

namespace platform {

// The desktop's URL handler (browser, mail program) through QDesktopServices.
class QtUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace platform
