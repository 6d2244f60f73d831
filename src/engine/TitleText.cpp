// SPDX-License-Identifier: MIT
#include "TitleText.h"

#include "TimeChannel.h"

namespace engine {

QString runningTitle(qint64 splitMs, const QString& title) {
    const qint64 seconds = splitMs / 1000;
    // The time text without its milliseconds ("\"mmm").
    const QString time =
        formatTimeText(seconds / 3600, seconds / 60 % 60, seconds % 60, 0).chopped(4);
    return time + u' ' + title;
}

} // namespace engine
