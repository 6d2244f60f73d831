// SPDX-License-Identifier: MIT
#include "FakeUrlOpener.h"

namespace fakes {

bool FakeUrlOpener::open(const QUrl& url) {
    opened.append(url);
    return succeeds;
}

} // namespace fakes
