// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

#include <QList>
#include <QUrl>

namespace fakes {

// Records every URL it is asked to open; succeeds is what Open reports (false: as if no
// browser or mail program were registered).
class FakeUrlOpener final : public platform::UrlOpener {
public:
    bool open(const QUrl& url) override;

    QList<QUrl> opened;
    bool succeeds = true;
};

} // namespace fakes
