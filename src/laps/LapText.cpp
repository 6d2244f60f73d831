// SPDX-License-Identifier: MIT
#include "LapText.h"

#include "TextNumber.h"

using namespace Qt::StringLiterals;

namespace laps {

namespace {

// Builds the lap log's list entries, reads the position a search text asks for, and joins entries
// for copying and saving. Saving all reuses the copy text, so the two agree except for one closing
// line end.
const QString CRLF = u"\r\n"_s;

QChar toAsciiForm(QChar ch) {
    const char16_t c = ch.unicode();
    // The ten digits are consecutive in both ranges: U+FF13 less U+FF10 is 3, which gives '3'.
    if (c >= u'\uFF10' && c <= u'\uFF19')
        return QChar(char16_t(u'0' + (c - u'\uFF10')));
    switch (c) {
    case u'\uFF0D': // full-width hyphen-minus
    case u'\u2212': // minus sign
        return u'-';
    case u'\uFF0B':
        return u'+';
    case u'\uFF0E':
        return u'.';
    case u'\u3000':
        return u' ';
    default:
        return ch;
    }
}

} // namespace

std::optional<QString> makeEntryText(int lap, const QString& splitText, const QString& lapText,
                                     int showSplit, int showLap) {
    const QString numberText = QString::number(lap);
    if (showSplit == 1 && showLap == 1)
        return numberText + u" | Split "_s + splitText + u" | Lap "_s + lapText;
    if (showSplit == 0 && showLap == 1)
        return numberText + u" | Lap "_s + lapText;
    if (showSplit == 1 && showLap == 0)
        return numberText + u" | Split "_s + splitText;
    return std::nullopt;
}

std::optional<int> searchIndex(const QString& text) {
    QString ascii = text;
    for (QChar& ch : ascii)
        ch = toAsciiForm(ch);
    const std::optional<double> number = platform::textToDouble(ascii);
    if (!number)
        return std::nullopt;
    // Typed numbers start at 1 and list positions at 0: "12", full-width or not, gives 11, and "0"
    // gives -1. The range test comes after the subtraction, so 32768 still fits.
    const std::optional<qint16> index = platform::doubleToInt16(*number - 1.0);
    if (!index)
        return std::nullopt;
    return int(*index);
}

QString copyAllText(const QStringList& entries) {
    QString text;
    for (const QString& entry : entries) {
        text += entry;
        text += CRLF;
    }
    return text;
}

QByteArray saveOneFileBytes(const QString& selected) {
    return (selected + CRLF).toUtf8();
}

QByteArray saveAllFileBytes(const QStringList& entries) {
    // The text already ends its last entry with CR LF; an empty list still writes one.
    return (copyAllText(entries) + CRLF).toUtf8();
}

QString withTxtExtension(const QString& path) {
    const QString extension = u".txt"_s;
    // right() gives the whole path when it is shorter than four characters.
    if (path.right(extension.size()) == extension)
        return path;
    return path + extension;
}

} // namespace laps
