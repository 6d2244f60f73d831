// SPDX-License-Identifier: MIT
#pragma once

// Time texts "hh:mm'ss\"mmm" for GUI tests, made and read by hand rather than with the
// program's own code.

#include <QString>
#include <optional>

namespace fakes {

// The time text of an elapsed time counted in one stretch from zero.
inline QString Time(qint64 lngMs) {
    using namespace Qt::StringLiterals;
    const QChar chZero = u'0';
    return u"%1:%2'%3\"%4"_s.arg(lngMs / 3'600'000, 2, 10, chZero)
        .arg(lngMs / 60'000 % 60, 2, 10, chZero)
        .arg(lngMs / 1000 % 60, 2, 10, chZero)
        .arg(lngMs % 1000, 3, 10, chZero);
}

// Milliseconds of a time text "hh:mm'ss\"mmm" (hours two digits or more, minutes and
// seconds below 60), or nothing when the text is not one. By hand: it runs for every
// recorded lap after every action.
inline std::optional<qint64> TimeTextMs(const QString& strText) {
    const qsizetype intLen = strText.size();
    if (intLen < 12)
        return std::nullopt;
    const qsizetype intHourDigits = intLen - 10;
    const auto digit = [&](qsizetype i) -> int {
        const char16_t ch = strText[i].unicode();
        return ch >= u'0' && ch <= u'9' ? ch - u'0' : -1;
    };
    qint64 lngHour = 0;
    for (qsizetype i = 0; i < intHourDigits; ++i) {
        if (digit(i) < 0 || lngHour > 1'000'000'000'000LL)
            return std::nullopt;
        lngHour = lngHour * 10 + digit(i);
    }
    const qsizetype p = intHourDigits;
    if (strText[p] != u':' || strText[p + 3] != u'\'' || strText[p + 6] != u'"')
        return std::nullopt;
    const qsizetype digits[] = {p + 1, p + 2, p + 4, p + 5, p + 7, p + 8, p + 9};
    for (const qsizetype i : digits) {
        if (digit(i) < 0)
            return std::nullopt;
    }
    const int intMin = digit(p + 1) * 10 + digit(p + 2);
    const int intSec = digit(p + 4) * 10 + digit(p + 5);
    if (intMin >= 60 || intSec >= 60)
        return std::nullopt;
    const int intMs = digit(p + 7) * 100 + digit(p + 8) * 10 + digit(p + 9);
    return lngHour * 3'600'000 + intMin * 60'000 + intSec * 1000 + intMs;
}

} // namespace fakes
