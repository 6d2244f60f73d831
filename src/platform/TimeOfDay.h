// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace platform {

// The locale's short time format with seconds added where it has none ("H:mm" becomes
// "H:mm:ss"); the clock read-out shows the time of day with seconds.
QString timeFormatWithSeconds(const QLocale& locale);

// The time of day in that format.
QString timeOfDayText(const QTime& time, const QLocale& locale);

} // namespace platform
