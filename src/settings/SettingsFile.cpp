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

QString settingsFilePath(const QString& programFolder, const QString& userConfigFolder,
                         bool installed) {
    const QString name = u"data.ini"_s;
    const QString inProgramFolder = QDir(programFolder).filePath(name);
    // A data.ini that is already there was put there on purpose (a portable copy).
    if (QFileInfo(inProgramFolder).isFile())
        return inProgramFolder;
    const QFileInfo infoFolder(programFolder);
    if (!installed && infoFolder.isDir() && infoFolder.isWritable())
        return inProgramFolder;
    // Without a configuration folder the program folder is still the better guess than a
    // path relative to whatever the current directory is; a failed write is then reported.
    if (userConfigFolder.isEmpty())
        return inProgramFolder;
    return QDir(userConfigFolder).filePath(name);
}

std::optional<QByteArray> readSettingsFile(const QString& path) {
    // A folder, a pipe or a device under that name would fail or block; treat it as missing.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.read(MAX_SETTINGS_BYTES);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

bool writeSettingsFile(const QString& path, const QByteArray& recordBytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Cannot write " << path << ": cannot create the folder " << folder;
        return false;
    }
    return platform::writeFileAtomically(path, recordBytes);
}

std::optional<OptionValues> completeSettings(const QByteArray& content) {
    const SettingsRead read = parseSettings(content);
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

std::optional<QByteArray> settingsToWrite(const std::optional<QByteArray>& fileNow,
                                          const OptionValues& atStart, const OptionValues& now) {
    const std::optional<OptionValues> fileValues =
        fileNow ? completeSettings(*fileNow) : std::nullopt;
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
    QByteArray recordBytes = formatSettingsRecord(merged[0], merged[1], merged[2], merged[3]);
    if (fileNow && *fileNow == recordBytes)
        return std::nullopt;
    return recordBytes;
}

namespace {

// An exclusive flock on the folder for as long as it lives. Another copy that stopped in the
// middle of its close must not hold this one's close up: after a short wait it goes on
// without the lock, as it did before there was one.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                qCWarning(platform::lcFiles).nospace().noquote()
                    << "Writing the options without the lock of " << folder;
                break;
            }
            QThread::msleep(10);
        }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd); // drops the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

bool saveChangedSettings(const QString& path, const OptionValues& atStart,
                         const OptionValues& now) {
    // A folder that is not there yet holds no file to merge with, and nothing to lock.
    const FolderLock lock(QFileInfo(path).absolutePath());
    const std::optional<QByteArray> recordBytes =
        settingsToWrite(readSettingsFile(path), atStart, now);
    return !recordBytes || writeSettingsFile(path, *recordBytes);
}

} // namespace settings
