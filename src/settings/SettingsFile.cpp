// SPDX-License-Identifier: MIT
#include "SettingsFile.h"

#include "AtomicFile.h"
#include "Logging.h"

#include "SettingsFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace settings {

QString SettingsFilePath(const QString& strProgramFolder, const QString& strUserConfigFolder,
                         bool bolInstalled) {
    const QString strName = u"data.ini"_s;
    const QString strInProgramFolder = QDir(strProgramFolder).filePath(strName);
    // A data.ini that is already there was put there on purpose (a portable copy).
    if (QFileInfo(strInProgramFolder).isFile())
        return strInProgramFolder;
    const QFileInfo infoFolder(strProgramFolder);
    if (!bolInstalled && infoFolder.isDir() && infoFolder.isWritable())
        return strInProgramFolder;
    // Without a configuration folder the program folder is still the better guess than a
    // path relative to whatever the current directory is; a failed write is then reported.
    if (strUserConfigFolder.isEmpty())
        return strInProgramFolder;
    return QDir(strUserConfigFolder).filePath(strName);
}

std::optional<QByteArray> ReadSettingsFile(const QString& strPath) {
    // A folder, a pipe or a device under that name would fail or block; treat it as missing.
    if (!QFileInfo(strPath).isFile())
        return std::nullopt;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytContent = file.read(MAX_SETTINGS_BYTES);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytContent;
}

bool WriteSettingsFile(const QString& strPath, const QByteArray& bytRecord) {
    const QString strFolder = QFileInfo(strPath).absolutePath();
    if (!QDir().mkpath(strFolder)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Cannot write " << strPath << ": cannot create the folder " << strFolder;
        return false;
    }
    return platform::WriteFileAtomically(strPath, bytRecord);
}

} // namespace settings
