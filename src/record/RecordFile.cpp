// SPDX-License-Identifier: MIT
#include "RecordFile.h"

#include "AtomicFile.h"
#include "Logging.h"
#include "RecordLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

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

// Never blocks: a folder, a pipe or a device under the record's name reads as Bad.
RecordRead ReadPath(const QString& strPath) {
    if (!Present(strPath))
        return {};
    RecordRead read;
    read.outcome = ReadOutcome::Bad;
    // Checked before opening: opening a pipe would wait for a writer.
    if (!QFileInfo(strPath).isFile())
        return read;
    QFile file(strPath);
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

bool MoveAsidePath(const QString& strPath) {
    if (MoveToBadName(strPath))
        return true;
    qCWarning(platform::lcFiles).nospace().noquote()
        << "Cannot move the unreadable run record " << strPath << " aside";
    return false;
}

std::unique_ptr<RecordLock> LockOf(const QString& strSettingsPath, int intNumber) {
    return std::make_unique<RecordLock>(Stem(strSettingsPath, intNumber) + u".lock"_s);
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
    std::function<void(RunRecord&)> fnPendingComplete; // for recPending
    bool bolRemovePending = false; // instead of a record: remove it
    bool bolBusy = false;
    bool bolStop = false;
    QPointer<QObject> objContext;
    std::function<void(bool, const QString&)> fnWritten;
    std::thread thread;

    void Run() {
        std::unique_lock lock(mtx);
        for (;;) {
            cv.wait(lock, [this] { return bolStop || recPending || bolRemovePending; });
            if (!recPending && !bolRemovePending)
                return; // stopped, nothing left to write
            {
                // The lock is held only to take the record and to say it is done, so that
                // the window, handing over the next one, never waits for this thread.
                std::optional<RunRecord> rec = std::move(recPending);
                recPending.reset();
                const std::function<void(RunRecord&)> fnComplete =
                    std::exchange(fnPendingComplete, nullptr);
                bolRemovePending = false;
                bolBusy = true;
                const QString strTarget = strPath;
                const QPointer<QObject> objTold = objContext;
                const auto fnTell = fnWritten;
                lock.unlock();
                QString strReason;
                bool bolWritten = false;
                if (rec) {
                    if (fnComplete)
                        fnComplete(*rec);
                    bolWritten =
                        platform::WriteFileAtomically(strTarget, FormatRecord(*rec), &strReason);
                } else {
                    bolWritten = !Present(strTarget) || QFile::remove(strTarget);
                    if (!bolWritten)
                        strReason = u"cannot remove it"_s;
                }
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
        cv.wait(lock, [this] { return !recPending && !bolRemovePending && !bolBusy; });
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

void cRecordFile::WriteLater(RunRecord rec, std::function<void(RunRecord&)> fnComplete) {
    if (!Claimed())
        return;
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->strPath = m_strPath;
        m_writer->recPending = std::move(rec);
        m_writer->fnPendingComplete = std::move(fnComplete);
        m_writer->bolRemovePending = false;
        StartWriter();
    }
    m_writer->cv.notify_all();
}

void cRecordFile::RemoveLater() {
    if (!Claimed())
        return;
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->strPath = m_strPath;
        m_writer->recPending.reset();
        m_writer->fnPendingComplete = nullptr;
        m_writer->bolRemovePending = true;
        StartWriter();
    }
    m_writer->cv.notify_all();
}

void cRecordFile::StartWriter() {
    if (!m_writer->thread.joinable())
        m_writer->thread = std::thread([writer = m_writer.get()] { writer->Run(); });
}

void cRecordFile::Flush() {
    std::unique_lock lock(m_writer->mtx);
    m_writer->WaitIdle(lock);
}

bool cRecordFile::Claim(const QString& strSettingsPath) {
    Release();
    m_strSettingsPath = strSettingsPath;
    const QString strFolder = QFileInfo(strSettingsPath).absolutePath();
    if (!QDir().mkpath(strFolder))
        return false;
    for (int n = 1; n <= MAX_RECORD_FILES; ++n) {
        if (Present(RecordFilePath(strSettingsPath, n)))
            continue; // a running copy's, or one left to offer
        std::unique_ptr<RecordLock> lock = LockOf(strSettingsPath, n);
        if (lock->TryLock() == RecordLock::Outcome::Taken &&
            !Present(RecordFilePath(strSettingsPath, n))) {
            m_lock = std::move(lock);
            m_strPath = RecordFilePath(strSettingsPath, n);
            m_intNumber = n;
            platform::RemoveLeftTemporaries(m_strPath);
            return true;
        }
    }
    return false;
}

QString cRecordFile::NumberPath(int intNumber) const {
    return RecordFilePath(m_strSettingsPath, intNumber);
}

QList<int> cRecordFile::TakeLeftRecords() {
    ReleaseLeft();
    QList<int> lstNumbers;
    if (m_strSettingsPath.isEmpty())
        return lstNumbers;
    for (int n = 1; n <= MAX_RECORD_FILES; ++n) {
        const QString strPath = NumberPath(n);
        if (n == m_intNumber || !Present(strPath))
            continue;
        std::unique_ptr<RecordLock> lock = LockOf(m_strSettingsPath, n);
        const RecordLock::Outcome outcome = lock->TryLock();
        if (outcome == RecordLock::Outcome::Busy)
            continue; // a running copy's own record
        if (outcome == RecordLock::Outcome::Taken)
            platform::RemoveLeftTemporaries(strPath);
        else if (lock->HeldByOther())
            continue;
        else
            lock.reset(); // readable, but not ours to write or remove for sure
        if (!Present(strPath))
            continue; // the lock goes with the unique_ptr
        m_left[n] = std::move(lock);
        lstNumbers.append(n);
    }
    return lstNumbers;
}

RecordRead cRecordFile::ReadNumber(int intNumber) const {
    if (m_strSettingsPath.isEmpty())
        return {};
    return ReadPath(NumberPath(intNumber));
}

bool cRecordFile::MoveAsideNumber(int intNumber) const {
    return !m_strSettingsPath.isEmpty() && MoveAsidePath(NumberPath(intNumber));
}

bool cRecordFile::RemoveNumber(int intNumber) {
    if (intNumber == m_intNumber)
        return Remove();
    const QString strPath = NumberPath(intNumber);
    return m_strSettingsPath.isEmpty() || !Present(strPath) || QFile::remove(strPath);
}

bool cRecordFile::Adopt(int intNumber) {
    MoveTo(intNumber);
    ReleaseLeft();
    return Claimed();
}

bool cRecordFile::MoveTo(int intNumber) {
    auto it = m_left.find(intNumber);
    if (intNumber != m_intNumber && it != m_left.end() && it->second) {
        Release();
        m_lock = std::move(it->second);
        m_left.erase(it);
        m_strPath = NumberPath(intNumber);
        m_intNumber = intNumber;
    }
    return Claimed();
}

void cRecordFile::ReleaseLeft() {
    m_left.clear(); // each lock removes its file: the records stay
}

RecordRead cRecordFile::Read() const {
    if (!Claimed())
        return {};
    return ReadPath(m_strPath);
}

bool cRecordFile::MoveAside() const {
    return Claimed() && MoveAsidePath(m_strPath);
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
        m_writer->fnPendingComplete = nullptr;
        m_writer->bolRemovePending = false;
        m_writer->WaitIdle(lock);
    }
    if (!Claimed() || !Present(m_strPath))
        return true;
    return QFile::remove(m_strPath);
}

void cRecordFile::Release() {
    Flush();
    m_lock.reset();
    m_intNumber = 0;
    m_strPath.clear();
}

} // namespace record
