// SPDX-License-Identifier: MIT
#include "TextNumber.h"

#include <cfenv>
#include <cmath>

namespace platform {

namespace {

bool isBlank(QChar ch) {
    return ch == u' ' || ch == u'\t';
}
bool isDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

} // namespace

std::optional<double> textToDouble(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    QString number;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        // A plus is dropped and blanks after the sign are skipped, so "- 3" is converted as "-3".
        if (text[i] == u'-')
            number += u'-';
        ++i;
        while (i < n && isBlank(text[i]))
            ++i;
    }
    int digits = 0;
    while (i < n && isDigit(text[i])) {
        number += text[i++];
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        number += u'.';
        ++i;
        while (i < n && isDigit(text[i])) {
            number += text[i++];
            ++digits;
        }
    }
    while (i < n && isBlank(text[i]))
        ++i;
    // A lone "." has no digit, and "1e5" stops at the e with i short of n; both give nothing.
    if (digits == 0 || i != n)
        return std::nullopt;
    bool ok = false;
    const double dbl = number.toDouble(&ok);
    // A long enough run of digits passes the shape check but exceeds the range of a double.
    if (!ok || !std::isfinite(dbl))
        return std::nullopt;
    return dbl;
}

std::optional<qint16> doubleToInt16(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // nearbyint follows the current rounding mode, which is round-half-to-even by default;
    // set it explicitly so that a caller's mode cannot change the result.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(oldMode);
    // Tested after rounding: 32767.4 becomes 32767 and passes, 32767.5 goes to the even 32768 and
    // gives nothing.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

} // namespace platform
