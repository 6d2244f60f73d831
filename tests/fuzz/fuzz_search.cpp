// SPDX-License-Identifier: MIT
// Any UTF-8 bytes as the search box text: the conversion must never crash, and a number it
// accepts must come from a digit and fit the 16-bit list index.
#include "LapText.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool hasDigit(const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<int> index = laps::searchIndex(text);
    if (!index)
        return 0;
    if (*index < -32768 || *index > 32767 || !hasDigit(text))
        std::abort();
    // The plain number of the lap found must find the same position.
    if (laps::searchIndex(QString::number(*index + 1)) != index)
        std::abort();
    return 0;
}
