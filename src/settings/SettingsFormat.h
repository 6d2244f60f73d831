// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

namespace settings {

// data.ini is one short line; nothing past this many bytes is ever looked at, so a huge or
// junk file cannot slow start-up down.
inline constexpr qint64 MAX_SETTINGS_BYTES = 4096;

// The number of fields a settings record holds: show split, show lap, use the tick timer,
// play sounds.
inline constexpr int SETTINGS_FIELDS = 4;

// The first four fields of the file content as texts, in file order; fewer when the text
// ends early. A leading UTF-8 byte-order mark is dropped; only the first MAX_SETTINGS_BYTES
// bytes are read.
QStringList readSettingsFields(const QByteArray& content);

// A field as an option value: a number rounded to the nearest integer (halves to even) that
// must be 0, 1 or 2.
std::optional<int> convertOptionValue(const QString& field);

// The record written at exit: "s,l,e,u" and CR LF.
QByteArray formatSettingsRecord(int s, int l, int e, int u);

// The whole read: the fields found and, for each of the four, its converted value when the
// field exists and is accepted. Start-up applies them field by field and stops at the first
// missing or refused one.
struct SettingsRead {
    QStringList fields;
    std::array<std::optional<int>, SETTINGS_FIELDS> values;
};

SettingsRead parseSettings(const QByteArray& content);

} // namespace settings
