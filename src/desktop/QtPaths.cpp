// SPDX-License-Identifier: MIT
#include "QtPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

QtPaths::QtPaths(QString strProgramFolder) : m_strProgramFolder(std::move(strProgramFolder)) {}

QString QtPaths::ProgramFolder() {
    QString strFolder =
        m_strProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_strProgramFolder;
    // No trailing separator, except for the root folder itself.
    while (strFolder.size() > 1 && strFolder.endsWith(u'/')) {
        strFolder.chop(1);
    }
    return strFolder;
}

QString QtPaths::UserConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString QtPaths::CurrentDirectory() {
    return QDir::currentPath();
}

QString QtPaths::SoundFile() {
    const QDir dirProgram(ProgramFolder());
    const QString strBeside = dirProgram.filePath(u"ss.wav"_s);
    if (QFileInfo(strBeside).isFile()) {
        return strBeside;
    }
    const QString strInstalled = InstalledSoundFile();
    if (QFileInfo(strInstalled).isFile()) {
        return strInstalled;
    }
    return strBeside;
}

bool QtPaths::Installed() {
    return QFileInfo(InstalledSoundFile()).isFile();
}

QString QtPaths::InstalledSoundFile() {
    return QDir::cleanPath(QDir(ProgramFolder()).filePath(u"../share/zoraki-j/ss.wav"_s));
}

} // namespace platform
