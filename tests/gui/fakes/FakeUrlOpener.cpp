// SPDX-License-Identifier: MIT
#include "FakeUrlOpener.h"

namespace fakes {

bool FakeUrlOpener::Open(const QUrl& url) {
    lstOpened.append(url);
    return bolResult;
}

} // namespace fakes
