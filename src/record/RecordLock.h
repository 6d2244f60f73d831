// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace record {

// A lock file held with flock(2) for as long as the process runs. The kernel drops the lock
// when its holder dies, so whether a copy is alive never depends on what the file holds: a
// lock left empty by a power cut, or filled with anything, is free once nobody holds it.
class RecordLock {
public:
    enum class Outcome {
        Taken,
        Busy,   // a running process holds it
        Failed, // no lock can be had here (a read-only folder without the file, no locks)
    };

    explicit RecordLock(QString path);
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    // Something under the lock's name that cannot be a held lock (a folder, a link, a pipe, a
    // file this user may not open) is set aside to ".bad" first: no live copy leaves that.
    Outcome tryLock();
    bool locked() const { return m_fd >= 0; }
    // Removes the lock file and drops the lock.
    void unlock();
    // True when a running process holds the lock; takes nothing and writes nothing, so it
    // also answers in a full or read-only folder.
    bool heldByOther() const;

private:
    QString m_path;
    int m_fd = -1;
};

// Moves whatever stands under path, as it is, to path + ".bad" (".bad.2" up to ".bad.9"
// when taken), so that nothing is lost. False when nothing moved; *pbolGone tells whether
// the name was empty already.
bool moveToBadName(const QString& path, bool* pbolGone = nullptr);

} // namespace record
