// SPDX-License-Identifier: MIT
#include "SequentialInput.h"

namespace platform {

namespace {

// Splits the text with one cursor, m_pos, that only moves forward: readField() takes a field, then
// has skipSeparator() consume at most one comma or line end.
bool isBlank(QChar ch) {
    return ch == u' ' || ch == u'\t';
}
bool isLineEnd(QChar ch) {
    return ch == u'\r' || ch == u'\n';
}

} // namespace

void SequentialInput::skipSeparator() {
    const qsizetype n = m_text.size();
    while (m_pos < n && isBlank(m_text[m_pos]))
        ++m_pos;
    if (m_pos >= n)
        return;
    // One separator per call: in "a,,b" the second comma stays and makes the next field empty.
    if (m_text[m_pos] == u',') {
        ++m_pos;
    } else if (m_text[m_pos] == u'\r') {
        ++m_pos;
        // CR LF counts as one line end; a leftover LF would read as an extra empty field.
        if (m_pos < n && m_text[m_pos] == u'\n')
            ++m_pos;
    } else if (m_text[m_pos] == u'\n') {
        ++m_pos;
    }
}

std::optional<QString> SequentialInput::readField() {
    const qsizetype n = m_text.size();
    while (m_pos < n && isBlank(m_text[m_pos]))
        ++m_pos;
    // A text that ends in a separator has no final empty field: "a," gives "a", then nothing.
    if (m_pos >= n)
        return std::nullopt;

    QString field;
    if (m_text[m_pos] == u'"') {
        ++m_pos;
        const qsizetype close = m_text.indexOf(u'"', m_pos);
        // Without a closing quote the field takes the rest of the text, commas and line ends
        // included.
        const qsizetype end = close < 0 ? n : close;
        field = m_text.mid(m_pos, end - m_pos);
        m_pos = close < 0 ? n : close + 1;
        // Whatever stands between the closing quote and the separator is not part of it.
        while (m_pos < n && m_text[m_pos] != u',' && !isLineEnd(m_text[m_pos]))
            ++m_pos;
    } else {
        const qsizetype start = m_pos;
        while (m_pos < n && m_text[m_pos] != u',' && !isLineEnd(m_text[m_pos]))
            ++m_pos;
        qsizetype end = m_pos;
        while (end > start && isBlank(m_text[end - 1]))
            --end;
        field = m_text.mid(start, end - start);
    }
    skipSeparator();
    return field;
}

} // namespace platform
