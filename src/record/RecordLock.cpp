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

int OpenLockFile(const QByteArray& bytPath, int intFlags) {
    int intFd = -1;
    do {
        intFd = ::open(bytPath.constData(), intFlags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (intFd < 0 && errno == EINTR);
    return intFd;
}

bool IsRegular(int intFd) {
    struct stat st {};
    return ::fstat(intFd, &st) == 0 && S_ISREG(st.st_mode);
}

// The name still leads to the file behind intFd (nobody set it aside or removed it while
// we were taking the lock).
bool StillNamed(int intFd, const QByteArray& bytPath) {
    struct stat stFd {};
    struct stat stName {};
    return ::fstat(intFd, &stFd) == 0 && ::lstat(bytPath.constData(), &stName) == 0 &&
           stFd.st_dev == stName.st_dev && stFd.st_ino == stName.st_ino;
}

bool Exists(const QByteArray& bytPath) {
    struct stat st {};
    return ::lstat(bytPath.constData(), &st) == 0;
}

// A broken lock out of the way; true also when another copy moved it meanwhile.
bool SetAside(const QString& strPath) {
    bool bolGone = false;
    if (MoveToBadName(strPath, &bolGone)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Set the broken lock " << strPath << " aside";
        return true;
    }
    return bolGone;
}

} // namespace

RecordLock::RecordLock(QString strPath) : m_strPath(std::move(strPath)) {}

RecordLock::~RecordLock() {
    Unlock();
}

RecordLock::Outcome RecordLock::TryLock() {
    if (Locked())
        return Outcome::Taken;
    const QByteArray bytPath = QFile::encodeName(m_strPath);
    // A few rounds: another copy may set the same broken lock aside, or end, meanwhile.
    for (int intRound = 0; intRound < 4; ++intRound) {
        bool bolWritable = true;
        int intFd = OpenLockFile(bytPath, O_RDWR | O_CREAT);
        if (intFd < 0 && (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT ||
                          errno == EPERM)) {
            // A read-only or full folder: an existing lock can still be held for reading.
            intFd = OpenLockFile(bytPath, O_RDONLY);
            bolWritable = false;
        }
        if (intFd < 0) {
            if (Exists(bytPath) && SetAside(m_strPath))
                continue;
            return Outcome::Failed;
        }
        if (!IsRegular(intFd)) {
            ::close(intFd);
            if (SetAside(m_strPath))
                continue;
            return Outcome::Failed;
        }
        if (::flock(intFd, LOCK_EX | LOCK_NB) != 0) {
            const int intError = errno;
            ::close(intFd);
            if (intError == EWOULDBLOCK)
                return Outcome::Busy;
            return Outcome::Failed;
        }
        if (!StillNamed(intFd, bytPath)) {
            ::close(intFd);
            continue;
        }
        if (bolWritable) {
            // For whoever looks: the lock itself is the flock, not these bytes.
            const QByteArray bytPid = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(intFd, 0) == 0 &&
                ::write(intFd, bytPid.constData(), size_t(bytPid.size())) < 0) {
                // A full disk: the lock holds all the same.
            }
        }
        m_intFd = intFd;
        return Outcome::Taken;
    }
    return Outcome::Failed;
}

void RecordLock::Unlock() {
    if (!Locked())
        return;
    // Removed while still held: a copy that opened the file meanwhile sees the name gone
    // once it holds the lock and starts again with a new file.
    ::unlink(QFile::encodeName(m_strPath).constData());
    ::close(m_intFd);
    m_intFd = -1;
}

bool RecordLock::HeldByOther() const {
    const int intFd = OpenLockFile(QFile::encodeName(m_strPath), O_RDONLY);
    if (intFd < 0)
        return false; // absent, or nothing a running copy would hold
    bool bolHeld = false;
    if (IsRegular(intFd) && ::flock(intFd, LOCK_EX | LOCK_NB) != 0)
        bolHeld = errno == EWOULDBLOCK;
    ::close(intFd); // drops a lock taken just now
    return bolHeld;
}

bool MoveToBadName(const QString& strPath, bool* pbolGone) {
    if (pbolGone)
        *pbolGone = false;
    for (int n = 1; n <= 9; ++n) {
        const QString strTarget = strPath + (n == 1 ? u".bad"_s : u".bad.%1"_s.arg(n));
        if (Exists(QFile::encodeName(strTarget)))
            continue;
        // rename(2) moves folders, pipes and links as they are.
        if (std::rename(QFile::encodeName(strPath).constData(),
                        QFile::encodeName(strTarget).constData()) == 0)
            return true;
        if (pbolGone)
            *pbolGone = errno == ENOENT;
        return false;
    }
    return false;
}

} // namespace record
