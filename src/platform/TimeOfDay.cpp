// SPDX-License-Identifier: MIT
#include "TimeOfDay.h"

using namespace Qt::StringLiterals;

namespace platform {

QString timeFormatWithSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(u's'))
        return format;
    const qsizetype minutes = format.lastIndexOf(u"mm");
    if (minutes >= 0) {
        // Reuse the separator that stands before the minutes, as the locale writes it.
        QString separator = u":"_s;
        if (minutes > 0 && !format[minutes - 1].isLetter())
            separator = format[minutes - 1];
        format.insert(minutes + 2, separator + u"ss"_s);
        return format;
    }
    return u"HH:mm:ss"_s;
}

QString timeOfDayText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, timeFormatWithSeconds(locale));
}

} // namespace platform
