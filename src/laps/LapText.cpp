// SPDX-License-Identifier: MIT
#include "LapText.h"

#include "TextNumber.h"

using namespace Qt::StringLiterals;

namespace laps {

namespace {

const QString CRLF = u"\r\n"_s;

QChar ToAsciiForm(QChar ch) {
    const char16_t c = ch.unicode();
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

std::optional<QString> MakeEntryText(int intLap, const QString& strSplit, const QString& strLap,
                                     int intShowSplit, int intShowLap) {
    const QString strNumber = QString::number(intLap);
    if (intShowSplit == 1 && intShowLap == 1)
        return strNumber + u" | Split "_s + strSplit + u" | Lap "_s + strLap;
    if (intShowSplit == 0 && intShowLap == 1)
        return strNumber + u" | Lap "_s + strLap;
    if (intShowSplit == 1 && intShowLap == 0)
        return strNumber + u" | Split "_s + strSplit;
    return std::nullopt;
}

std::optional<int> SearchIndex(const QString& strText) {
    QString strAscii = strText;
    for (QChar& ch : strAscii)
        ch = ToAsciiForm(ch);
    const std::optional<double> dblNumber = platform::TextToDouble(strAscii);
    if (!dblNumber)
        return std::nullopt;
    const std::optional<qint16> intIndex = platform::DoubleToInt16(*dblNumber - 1.0);
    if (!intIndex)
        return std::nullopt;
    return int(*intIndex);
}

QString CopyAllText(const QStringList& entries) {
    QString strText;
    for (const QString& strEntry : entries) {
        strText += strEntry;
        strText += CRLF;
    }
    return strText;
}

QByteArray SaveOneFileBytes(const QString& strSelected) {
    return (strSelected + CRLF).toUtf8();
}

QByteArray SaveAllFileBytes(const QStringList& entries) {
    return (CopyAllText(entries) + CRLF).toUtf8();
}

QString WithTxtExtension(const QString& strPath) {
    const QString strExtension = u".txt"_s;
    // right() gives the whole path when it is shorter than four characters.
    if (strPath.right(strExtension.size()) == strExtension)
        return strPath;
    return strPath + strExtension;
}

} // namespace laps
