// SPDX-License-Identifier: MIT
// Any UTF-8 bytes as the search box text: the conversion must never crash, and a number it
// accepts must come from a digit and fit the 16-bit list index.
#include "LapText.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool HasDigit(const QString& strText) {
    for (const QChar ch : strText) {
        const char16_t c = ch.unicode();
        if ((c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString strText = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<int> intIndex = laps::SearchIndex(strText);
    if (!intIndex)
        return 0;
    if (*intIndex < -32768 || *intIndex > 32767 || !HasDigit(strText))
        std::abort();
    // The plain number of the lap found must find the same position.
    if (laps::SearchIndex(QString::number(*intIndex + 1)) != intIndex)
        std::abort();
    return 0;
}
