// SPDX-License-Identifier: MIT
#include "TitleText.h"

#include "TimeChannel.h"

namespace engine {

QString RunningTitle(qint64 lngSplitMs, const QString& strTitle) {
    const qint64 lngSeconds = lngSplitMs / 1000;
    // The time text without its milliseconds ("\"mmm").
    const QString strTime =
        FormatTimeText(lngSeconds / 3600, lngSeconds / 60 % 60, lngSeconds % 60, 0).chopped(4);
    return strTime + u' ' + strTitle;
}

} // namespace engine
