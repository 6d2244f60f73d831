// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace settings {

// Where data.ini lives: in the program folder when that folder already holds a data.ini or,
// for a copy that is not installed, can be written (a build folder, a portable copy);
// otherwise in the per-user configuration folder. An installed copy writes no data.ini into
// its program folder even when root can write there (/usr/bin).
QString SettingsFilePath(const QString& strProgramFolder, const QString& strUserConfigFolder,
                         bool bolInstalled);

// The first MAX_SETTINGS_BYTES bytes of the file; nothing when it is missing, is not a
// regular file or cannot be opened.
std::optional<QByteArray> ReadSettingsFile(const QString& strPath);

// Replaces the file with bytRecord, creating its folder when missing. The old file is
// replaced only once the new content is complete on disk; false on any failure.
bool WriteSettingsFile(const QString& strPath, const QByteArray& bytRecord);

} // namespace settings
