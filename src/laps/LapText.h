// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace laps {

// The list entry of lap number lap: "n | Split S | Lap L", "n | Lap L" or "n | Split S" for
// the show options 1/1, 0/1 and 1/0. Any other pair (a 2 from the settings file included)
// makes no text; the caller then keeps the slot's old entry.
std::optional<QString> makeEntryText(int lap, const QString& splitText, const QString& lapText,
                                     int showSplit, int showLap);

// The list position that a search text asks for: the number minus one, rounded to the
// nearest integer (halves to even). -1 means "no selection". Nothing when the text is not a
// number or the result does not fit 16 bits. Full-width digits, signs, period and the
// ideographic space (as Japanese input methods type them) count as their ASCII forms.
std::optional<int> searchIndex(const QString& text);

// Copy all: every entry followed by CR LF; the empty text for no entries.
QString copyAllText(const QStringList& entries);
// Save one: the selected entry (the empty text when none) as one line.
QByteArray saveOneFileBytes(const QString& selected);
// Save all: the copy-all text written as one line, so the file ends with an empty line.
QByteArray saveAllFileBytes(const QStringList& entries);

// Appends ".txt" unless the path already ends in exactly ".txt" (case matters).
QString withTxtExtension(const QString& path);

} // namespace laps
