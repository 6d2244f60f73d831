// SPDX-License-Identifier: MIT
#include "TextNumber.h"

#include <cfenv>
#include <cmath>

namespace platform {

namespace {

bool IsBlank(QChar ch) {
    return ch == u' ' || ch == u'\t';
}
bool IsDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

} // namespace

std::optional<double> TextToDouble(const QString& strText) {
    qsizetype i = 0;
    const qsizetype n = strText.size();
    while (i < n && IsBlank(strText[i]))
        ++i;
    QString strNumber;
    if (i < n && (strText[i] == u'+' || strText[i] == u'-')) {
        if (strText[i] == u'-')
            strNumber += u'-';
        ++i;
        while (i < n && IsBlank(strText[i]))
            ++i;
    }
    int intDigits = 0;
    while (i < n && IsDigit(strText[i])) {
        strNumber += strText[i++];
        ++intDigits;
    }
    if (i < n && strText[i] == u'.') {
        strNumber += u'.';
        ++i;
        while (i < n && IsDigit(strText[i])) {
            strNumber += strText[i++];
            ++intDigits;
        }
    }
    while (i < n && IsBlank(strText[i]))
        ++i;
    if (intDigits == 0 || i != n)
        return std::nullopt;
    bool bolOk = false;
    const double dbl = strNumber.toDouble(&bolOk);
    if (!bolOk || !std::isfinite(dbl))
        return std::nullopt;
    return dbl;
}

std::optional<qint16> DoubleToInt16(double dblValue) {
    if (!std::isfinite(dblValue))
        return std::nullopt;
    // nearbyint follows the current rounding mode, which is round-half-to-even by default;
    // set it explicitly so that a caller's mode cannot change the result.
    const int intOldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double dblRounded = std::nearbyint(dblValue);
    std::fesetround(intOldMode);
    if (dblRounded < -32768.0 || dblRounded > 32767.0)
        return std::nullopt;
    return static_cast<qint16>(dblRounded);
}

} // namespace platform
