// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace platform {

// The toolkit's sequential field reader over a text already read into memory.
// A field ends at a comma or at a line end (CR LF, CR or LF); leading blanks are skipped,
// a field in double quotes is read without them, trailing blanks of an unquoted field are
// dropped. Reading past the end gives nothing.
class SequentialInput {
public:
    explicit SequentialInput(QString strText) : m_strText(std::move(strText)) {}
    std::optional<QString> ReadField();
    bool AtEnd() const { return m_intPos >= m_strText.size(); }

private:
    void SkipSeparator();

    QString m_strText;
    qsizetype m_intPos = 0;
};

} // namespace platform
