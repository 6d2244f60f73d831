// SPDX-License-Identifier: MIT
#pragma once

// Time texts "hh:mm'ss\"mmm" for GUI tests, made and read by hand rather than with the
// program's own code.

#include <QString>
#include <optional>

namespace fakes {

// The time text of an elapsed time counted in one stretch from zero.
inline QString timeText(qint64 ms) {
    using namespace Qt::StringLiterals;
    const QChar zero = u'0';
    return u"%1:%2'%3\"%4"_s.arg(ms / 3'600'000, 2, 10, zero)
        .arg(ms / 60'000 % 60, 2, 10, zero)
        .arg(ms / 1000 % 60, 2, 10, zero)
        .arg(ms % 1000, 3, 10, zero);
}

// Milliseconds of a time text "hh:mm'ss\"mmm" (hours two digits or more, minutes and
// seconds below 60), or nothing when the text is not one. By hand: it runs for every
// recorded lap after every action.
inline std::optional<qint64> timeTextMs(const QString& text) {
    const qsizetype len = text.size();
    if (len < 12)
        return std::nullopt;
    const qsizetype hourDigits = len - 10;
    const auto digit = [&](qsizetype i) -> int {
        const char16_t ch = text[i].unicode();
        return ch >= u'0' && ch <= u'9' ? ch - u'0' : -1;
    };
    qint64 hour = 0;
    for (qsizetype i = 0; i < hourDigits; ++i) {
        if (digit(i) < 0 || hour > 1'000'000'000'000LL)
            return std::nullopt;
        hour = hour * 10 + digit(i);
    }
    const qsizetype p = hourDigits;
    if (text[p] != u':' || text[p + 3] != u'\'' || text[p + 6] != u'"')
        return std::nullopt;
    const qsizetype digits[] = {p + 1, p + 2, p + 4, p + 5, p + 7, p + 8, p + 9};
    for (const qsizetype i : digits) {
        if (digit(i) < 0)
            return std::nullopt;
    }
    const int min = digit(p + 1) * 10 + digit(p + 2);
    const int sec = digit(p + 4) * 10 + digit(p + 5);
    if (min >= 60 || sec >= 60)
        return std::nullopt;
    const int ms = digit(p + 7) * 100 + digit(p + 8) * 10 + digit(p + 9);
    return hour * 3'600'000 + min * 60'000 + sec * 1000 + ms;
}

} // namespace fakes
