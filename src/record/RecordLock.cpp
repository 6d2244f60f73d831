// SPDX-License-Identifier: MIT
#include "RecordLock.h"

#include "Logging.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace record {

namespace {

int openLockFile(const QByteArray& pathBytes, int flags) {
    int fd = -1;
    do {
        fd = ::open(pathBytes.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The name still leads to the file behind fd (nobody set it aside or removed it while
// we were taking the lock).
bool stillNamed(int fd, const QByteArray& pathBytes) {
    struct stat stFd {};
    struct stat stName {};
    return ::fstat(fd, &stFd) == 0 && ::lstat(pathBytes.constData(), &stName) == 0 &&
           stFd.st_dev == stName.st_dev && stFd.st_ino == stName.st_ino;
}

bool exists(const QByteArray& pathBytes) {
    struct stat st {};
    return ::lstat(pathBytes.constData(), &st) == 0;
}

// A broken lock out of the way; true also when another copy moved it meanwhile.
bool setAside(const QString& path) {
    bool gone = false;
    if (moveToBadName(path, &gone)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Set the broken lock " << path << " aside";
        return true;
    }
    return gone;
}

} // namespace

RecordLock::RecordLock(QString path) : m_path(std::move(path)) {}

RecordLock::~RecordLock() {
    unlock();
}

RecordLock::Outcome RecordLock::tryLock() {
    if (locked())
        return Outcome::Taken;
    const QByteArray pathBytes = QFile::encodeName(m_path);
    // A few rounds: another copy may set the same broken lock aside, or end, meanwhile.
    for (int round = 0; round < 4; ++round) {
        bool writable = true;
        int fd = openLockFile(pathBytes, O_RDWR | O_CREAT);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT ||
                       errno == EPERM)) {
            // A read-only or full folder: an existing lock can still be held for reading.
            fd = openLockFile(pathBytes, O_RDONLY);
            writable = false;
        }
        if (fd < 0) {
            if (exists(pathBytes) && setAside(m_path))
                continue;
            return Outcome::Failed;
        }
        if (!isRegular(fd)) {
            ::close(fd);
            if (setAside(m_path))
                continue;
            return Outcome::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Outcome::Busy;
            return Outcome::Failed;
        }
        if (!stillNamed(fd, pathBytes)) {
            ::close(fd);
            continue;
        }
        if (writable) {
            // For whoever looks: the lock itself is the flock, not these bytes.
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0) {
                // A full disk: the lock holds all the same.
            }
        }
        m_fd = fd;
        return Outcome::Taken;
    }
    return Outcome::Failed;
}

void RecordLock::unlock() {
    if (!locked())
        return;
    // Removed while still held: a copy that opened the file meanwhile sees the name gone
    // once it holds the lock and starts again with a new file.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool RecordLock::heldByOther() const {
    const int fd = openLockFile(QFile::encodeName(m_path), O_RDONLY);
    if (fd < 0)
        return false; // absent, or nothing a running copy would hold
    bool held = false;
    if (isRegular(fd) && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        held = errno == EWOULDBLOCK;
    ::close(fd); // drops a lock taken just now
    return held;
}

bool moveToBadName(const QString& path, bool* pbolGone) {
    if (pbolGone)
        *pbolGone = false;
    for (int n = 1; n <= 9; ++n) {
        const QString target = path + (n == 1 ? u".bad"_s : u".bad.%1"_s.arg(n));
        if (exists(QFile::encodeName(target)))
            continue;
        // rename(2) moves folders, pipes and links as they are.
        if (std::rename(QFile::encodeName(path).constData(),
                        QFile::encodeName(target).constData()) == 0)
            return true;
        if (pbolGone)
            *pbolGone = errno == ENOENT;
        return false;
    }
    return false;
}

} // namespace record
