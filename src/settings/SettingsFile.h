// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace settings {

// Where data.ini lives: in the program folder when that folder already holds a data.ini or,
// for a copy that is not installed, can be written (a build folder, a portable copy);
// otherwise in the per-user configuration folder. An installed copy writes no data.ini into
// its program folder even when root can write there (/usr/bin).
QString settingsFilePath(const QString& programFolder, const QString& userConfigFolder,
                         bool installed);

// The first MAX_SETTINGS_BYTES bytes of the file; nothing when it is missing, is not a
// regular file or cannot be opened.
std::optional<QByteArray> readSettingsFile(const QString& path);

// Replaces the file with recordBytes, creating its folder when missing. The old file is
// replaced only once the new content is complete on disk; false on any failure.
bool writeSettingsFile(const QString& path, const QByteArray& recordBytes);

// The four option values, in file order.
using OptionValues = std::array<int, 4>;

// The values of a record that reads whole (four fields, each accepted); nothing otherwise.
std::optional<OptionValues> completeSettings(const QByteArray& content);

// What a copy writes at close when it started with atStart and ends with now, given the file
// as it is at close: the options this copy changed on top of the file's, so that another copy's
// changes written meanwhile stay. A file missing or damaged at close gets the whole record in
// force. Nothing when the file already holds exactly that record. The two show options are
// one rule (never both off): a merge that would turn both off takes this copy's pair.
std::optional<QByteArray> settingsToWrite(const std::optional<QByteArray>& fileNow,
                                          const OptionValues& atStart, const OptionValues& now);

// Reads the file again, applies settingsToWrite and writes the result atomically, with the
// folder locked against another copy's close for the moment it takes. True also when nothing
// had to be written.
bool saveChangedSettings(const QString& path, const OptionValues& atStart, const OptionValues& now);

} // namespace settings
