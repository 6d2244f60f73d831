// SPDX-License-Identifier: MIT
#include "RecordFile.h"

#include "AtomicFile.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace record {

namespace {

QString Stem(const QString& strSettingsPath, int intNumber) {
    const QString strFolder = QFileInfo(strSettingsPath).path();
    const QString strName = intNumber <= 1 ? u"run-record"_s : u"run-record-%1"_s.arg(intNumber);
    return QDir(strFolder).filePath(strName);
}

// True when something, even a dangling link, stands under the name.
bool Present(const QString& strPath) {
    const QFileInfo info(strPath);
    return info.exists() || info.isSymLink();
}

} // namespace

QString RecordFilePath(const QString& strSettingsPath, int intNumber) {
    return Stem(strSettingsPath, intNumber) + u".json"_s;
}

// One thread that formats and writes the newest record handed to it. The texts it reads are
// the window's own, shared: QString's reference count is atomic.
struct cRecordFile::Writer {
    std::mutex mtx;
    std::condition_variable cv;
    QString strPath;
    std::optional<RunRecord> recPending;
    bool bolBusy = false;
    bool bolStop = false;
    QPointer<QObject> objContext;
    std::function<void(bool, const QString&)> fnWritten;
    std::thread thread;

    void Run() {
        std::unique_lock lock(mtx);
        for (;;) {
            cv.wait(lock, [this] { return bolStop || recPending; });
            if (!recPending)
                return; // stopped, nothing left to write
            {
                // The lock is held only to take the record and to say it is done, so that
                // the window, handing over the next one, never waits for this thread.
                const RunRecord rec = std::move(*recPending);
                recPending.reset();
                bolBusy = true;
                const QString strTarget = strPath;
                const QPointer<QObject> objTold = objContext;
                const auto fnTell = fnWritten;
                lock.unlock();
                QString strReason;
                const bool bolWritten =
                    platform::WriteFileAtomically(strTarget, FormatRecord(rec), &strReason);
                // Posted before Flush can return: the outcome is in the window's queue then.
                if (objTold && fnTell) {
                    QMetaObject::invokeMethod(
                        objTold.data(),
                        [fnTell, bolWritten, strReason] { fnTell(bolWritten, strReason); },
                        Qt::QueuedConnection);
                }
            }
            lock.lock();
            bolBusy = false;
            lock.unlock();
            cv.notify_all();
            lock.lock();
        }
    }

    // With mtx held: until nothing waits and nothing is being written.
    void WaitIdle(std::unique_lock<std::mutex>& lock) {
        cv.wait(lock, [this] { return !recPending && !bolBusy; });
    }
};

cRecordFile::cRecordFile() : m_writer(std::make_unique<Writer>()) {}

cRecordFile::~cRecordFile() {
    // What was handed over is still written: a window dropped without closing leaves the
    // record of its last command, as a killed program does.
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->bolStop = true;
    }
    m_writer->cv.notify_all();
    if (m_writer->thread.joinable())
        m_writer->thread.join();
}

void cRecordFile::SetReport(QObject* objContext,
                            std::function<void(bool, const QString&)> fnWritten) {
    const std::lock_guard lock(m_writer->mtx);
    m_writer->objContext = objContext;
    m_writer->fnWritten = std::move(fnWritten);
}

void cRecordFile::WriteLater(RunRecord rec) {
    if (!Claimed())
        return;
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->strPath = m_strPath;
        m_writer->recPending = std::move(rec);
        if (!m_writer->thread.joinable())
            m_writer->thread = std::thread([writer = m_writer.get()] { writer->Run(); });
    }
    m_writer->cv.notify_all();
}

void cRecordFile::Flush() {
    std::unique_lock lock(m_writer->mtx);
    m_writer->WaitIdle(lock);
}

bool cRecordFile::Claim(const QString& strSettingsPath) {
    Release();
    const QString strFolder = QFileInfo(strSettingsPath).absolutePath();
    if (!QDir().mkpath(strFolder))
        return false;
    for (int n = 1; n <= MAX_RECORD_FILES; ++n) {
        auto lock = std::make_unique<QLockFile>(Stem(strSettingsPath, n) + u".lock"_s);
        // Only a dead owner makes a lock stale, however old it is.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            m_strPath = RecordFilePath(strSettingsPath, n);
            m_intNumber = n;
            return true;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return false; // the folder cannot take a lock: no record at all
    }
    return false;
}

RecordRead cRecordFile::Read() const {
    if (!Claimed() || !Present(m_strPath))
        return {};
    RecordRead read;
    read.outcome = ReadOutcome::Bad;
    // Checked before opening: opening a pipe would wait for a writer.
    if (!QFileInfo(m_strPath).isFile())
        return read;
    QFile file(m_strPath);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    const QByteArray bytContent = file.read(MAX_RECORD_BYTES + 1);
    if (file.error() != QFileDevice::NoError)
        return read;
    if (std::optional<RunRecord> rec = ParseRecord(bytContent)) {
        read.outcome = ReadOutcome::Good;
        read.rec = std::move(*rec);
    }
    return read;
}

bool cRecordFile::MoveAside() const {
    if (!Claimed())
        return false;
    for (int n = 1; n <= MAX_RECORD_FILES; ++n) {
        const QString strTarget = m_strPath + (n == 1 ? u".bad"_s : u".bad.%1"_s.arg(n));
        if (Present(strTarget))
            continue;
        // rename(2) moves folders, pipes and links as they are.
        if (std::rename(QFile::encodeName(m_strPath).constData(),
                        QFile::encodeName(strTarget).constData()) == 0)
            return true;
        break;
    }
    qCWarning(platform::lcFiles).nospace().noquote()
        << "Cannot move the unreadable run record " << m_strPath << " aside";
    return false;
}

bool cRecordFile::Write(const RunRecord& rec, QString* pstrReason) const {
    if (!Claimed()) {
        if (pstrReason)
            *pstrReason = u"no record file"_s;
        return false;
    }
    return platform::WriteFileAtomically(m_strPath, FormatRecord(rec), pstrReason);
}

bool cRecordFile::Remove() {
    {
        std::unique_lock lock(m_writer->mtx);
        m_writer->recPending.reset();
        m_writer->WaitIdle(lock);
    }
    if (!Claimed() || !Present(m_strPath))
        return true;
    return QFile::remove(m_strPath);
}

void cRecordFile::Release() {
    Flush();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_intNumber = 0;
    m_strPath.clear();
}

} // namespace record
