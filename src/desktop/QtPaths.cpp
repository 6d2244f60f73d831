// SPDX-License-Identifier: MIT
#include "QtPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

// Works out the program's folders and the place of its sound file. A folder given to the
// constructor overrides the executable's own, and both sound file candidates are derived from it
// at each call.
QtPaths::QtPaths(QString programFolder) : m_programFolder(std::move(programFolder)) {}

QString QtPaths::programFolder() {
    QString folder =
        m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
    // No trailing separator, except for the root folder itself.
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        // "/opt/app//" becomes "/opt/app", while "/" stays.
        folder.chop(1);
    }
    return folder;
}

QString QtPaths::userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString QtPaths::currentDirectory() {
    return QDir::currentPath();
}

QString QtPaths::soundFile() {
    const QDir dirProgram(programFolder());
    const QString beside = dirProgram.filePath(u"ss.wav"_s);
    if (QFileInfo(beside).isFile()) {
        return beside;
    }
    const QString installed = installedSoundFile();
    if (QFileInfo(installed).isFile()) {
        return installed;
    }
    // With neither file present the caller still gets a path, though nothing exists there.
    return beside;
}

bool QtPaths::installed() {
    return QFileInfo(installedSoundFile()).isFile();
}

QString QtPaths::installedSoundFile() {
    // From /usr/bin this gives /usr/share/zoraki-j/ss.wav; cleanPath resolves the ".." textually.
    return QDir::cleanPath(QDir(programFolder()).filePath(u"../share/zoraki-j/ss.wav"_s));
}

} // namespace platform
