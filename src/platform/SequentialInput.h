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
    explicit SequentialInput(QString text) : m_text(std::move(text)) {}
    std::optional<QString> readField();
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    void skipSeparator();

    QString m_text;
    qsizetype m_pos = 0;
};

} // namespace platform
