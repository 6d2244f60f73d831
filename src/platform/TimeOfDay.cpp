// SPDX-License-Identifier: MIT
#include "TimeOfDay.h"

using namespace Qt::StringLiterals;

namespace platform {

QString TimeFormatWithSeconds(const QLocale& locale) {
    QString strFormat = locale.timeFormat(QLocale::ShortFormat);
    if (strFormat.contains(u's'))
        return strFormat;
    const qsizetype intMinutes = strFormat.lastIndexOf(u"mm");
    if (intMinutes >= 0) {
        // Reuse the separator that stands before the minutes, as the locale writes it.
        QString strSeparator = u":"_s;
        if (intMinutes > 0 && !strFormat[intMinutes - 1].isLetter())
            strSeparator = strFormat[intMinutes - 1];
        strFormat.insert(intMinutes + 2, strSeparator + u"ss"_s);
        return strFormat;
    }
    return u"HH:mm:ss"_s;
}

QString TimeOfDayText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, TimeFormatWithSeconds(locale));
}

} // namespace platform
