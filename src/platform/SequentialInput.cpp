// SPDX-License-Identifier: MIT
#include "SequentialInput.h"

namespace platform {

namespace {

bool IsBlank(QChar ch) {
    return ch == u' ' || ch == u'\t';
}
bool IsLineEnd(QChar ch) {
    return ch == u'\r' || ch == u'\n';
}

} // namespace

void SequentialInput::SkipSeparator() {
    const qsizetype n = m_strText.size();
    while (m_intPos < n && IsBlank(m_strText[m_intPos]))
        ++m_intPos;
    if (m_intPos >= n)
        return;
    if (m_strText[m_intPos] == u',') {
        ++m_intPos;
    } else if (m_strText[m_intPos] == u'\r') {
        ++m_intPos;
        if (m_intPos < n && m_strText[m_intPos] == u'\n')
            ++m_intPos;
    } else if (m_strText[m_intPos] == u'\n') {
        ++m_intPos;
    }
}

std::optional<QString> SequentialInput::ReadField() {
    const qsizetype n = m_strText.size();
    while (m_intPos < n && IsBlank(m_strText[m_intPos]))
        ++m_intPos;
    if (m_intPos >= n)
        return std::nullopt;

    QString strField;
    if (m_strText[m_intPos] == u'"') {
        ++m_intPos;
        const qsizetype intClose = m_strText.indexOf(u'"', m_intPos);
        const qsizetype intEnd = intClose < 0 ? n : intClose;
        strField = m_strText.mid(m_intPos, intEnd - m_intPos);
        m_intPos = intClose < 0 ? n : intClose + 1;
        // Whatever stands between the closing quote and the separator is not part of it.
        while (m_intPos < n && m_strText[m_intPos] != u',' && !IsLineEnd(m_strText[m_intPos]))
            ++m_intPos;
    } else {
        const qsizetype intStart = m_intPos;
        while (m_intPos < n && m_strText[m_intPos] != u',' && !IsLineEnd(m_strText[m_intPos]))
            ++m_intPos;
        qsizetype intEnd = m_intPos;
        while (intEnd > intStart && IsBlank(m_strText[intEnd - 1]))
            --intEnd;
        strField = m_strText.mid(intStart, intEnd - intStart);
    }
    SkipSeparator();
    return strField;
}

} // namespace platform
