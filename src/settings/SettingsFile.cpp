// SPDX-License-Identifier: MIT
#include "SettingsFile.h"

#include "AtomicFile.h"
#include "Logging.h"

#include "SettingsFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

std::optional<OptionValues> CompleteSettings(const QByteArray& bytContent) {
    const SettingsRead read = ParseSettings(bytContent);
    if (read.fields.size() < SETTINGS_FIELDS)
        return std::nullopt;
    OptionValues values{};
    for (int i = 0; i < SETTINGS_FIELDS; ++i) {
        if (!read.values[i])
            return std::nullopt;
        values[i] = *read.values[i];
    }
    return values;
}

std::optional<QByteArray> SettingsToWrite(const std::optional<QByteArray>& bytFileNow,
                                          const OptionValues& atStart, const OptionValues& now) {
    const std::optional<OptionValues> fileValues =
        bytFileNow ? CompleteSettings(*bytFileNow) : std::nullopt;
    OptionValues merged = now;
    if (fileValues) {
        merged = *fileValues;
        for (int i = 0; i < SETTINGS_FIELDS; ++i) {
            if (now[i] != atStart[i])
                merged[i] = now[i];
        }
        if (merged[0] == 0 && merged[1] == 0) {
            merged[0] = now[0];
            merged[1] = now[1];
        }
    }
    QByteArray bytRecord = FormatSettingsRecord(merged[0], merged[1], merged[2], merged[3]);
    if (bytFileNow && *bytFileNow == bytRecord)
        return std::nullopt;
    return bytRecord;
}

namespace {

// An exclusive flock on the folder for as long as it lives. Another copy that stopped in the
// middle of its close must not hold this one's close up: after a short wait it goes on
// without the lock, as it did before there was one.
class FolderLock {
public:
    explicit FolderLock(const QString& strFolder) {
        m_intFd =
            ::open(QFile::encodeName(strFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_intFd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (::flock(m_intFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                qCWarning(platform::lcFiles).nospace().noquote()
                    << "Writing the options without the lock of " << strFolder;
                break;
            }
            QThread::msleep(10);
        }
    }
    ~FolderLock() {
        if (m_intFd >= 0)
            ::close(m_intFd); // drops the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_intFd = -1;
};

} // namespace

bool SaveChangedSettings(const QString& strPath, const OptionValues& atStart,
                         const OptionValues& now) {
    // A folder that is not there yet holds no file to merge with, and nothing to lock.
    const FolderLock lock(QFileInfo(strPath).absolutePath());
    const std::optional<QByteArray> bytRecord =
        SettingsToWrite(ReadSettingsFile(strPath), atStart, now);
    return !bytRecord || WriteSettingsFile(strPath, *bytRecord);
}

} // namespace settings
