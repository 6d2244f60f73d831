// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

#include <QList>
#include <QUrl>

namespace fakes {

// Records every URL it is asked to open; bolResult is what Open reports (false: as if no
// browser or mail program were registered).
class FakeUrlOpener final : public platform::UrlOpener {
public:
    bool Open(const QUrl& url) override;

    QList<QUrl> lstOpened;
    bool bolResult = true;
};

} // namespace fakes
