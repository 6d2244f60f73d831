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

QString stem(const QString& settingsPath, int number) {
    const QString folder = QFileInfo(settingsPath).path();
    const QString name = number <= 1 ? u"run-record"_s : u"run-record-%1"_s.arg(number);
    return QDir(folder).filePath(name);
}

// True when something, even a dangling link, stands under the name.
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Never blocks: a folder, a pipe or a device under the record's name reads as Bad.
RecordRead readPath(const QString& path) {
    if (!present(path))
        return {};
    RecordRead read;
    read.outcome = ReadOutcome::Bad;
    // Checked before opening: opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile())
        return read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    const QByteArray content = file.read(MAX_RECORD_BYTES + 1);
    if (file.error() != QFileDevice::NoError)
        return read;
    if (std::optional<RunRecord> rec = parseRecord(content)) {
        read.outcome = ReadOutcome::Good;
        read.rec = std::move(*rec);
    }
    return read;
}

bool moveAsidePath(const QString& path) {
    if (moveToBadName(path))
        return true;
    qCWarning(platform::lcFiles).nospace().noquote()
        << "Cannot move the unreadable run record " << path << " aside";
    return false;
}

std::unique_ptr<RecordLock> lockOf(const QString& settingsPath, int number) {
    return std::make_unique<RecordLock>(stem(settingsPath, number) + u".lock"_s);
}

} // namespace

QString recordFilePath(const QString& settingsPath, int number) {
    return stem(settingsPath, number) + u".json"_s;
}

// One thread that formats and writes the newest record handed to it. The texts it reads are
// the window's own, shared: QString's reference count is atomic.
struct RecordFile::Writer {
    std::mutex mtx;
    std::condition_variable cv;
    QString path;
    std::optional<RunRecord> pending;
    std::function<void(RunRecord&)> pendingComplete; // for pending
    bool removePending = false;                      // instead of a record: remove it
    bool busy = false;
    bool stop = false;
    QPointer<QObject> context;
    std::function<void(bool, const QString&)> writtenFn;
    std::thread thread;

    void run() {
        std::unique_lock lock(mtx);
        for (;;) {
            cv.wait(lock, [this] { return stop || pending || removePending; });
            if (!pending && !removePending)
                return; // stopped, nothing left to write
            {
                // The lock is held only to take the record and to say it is done, so that
                // the window, handing over the next one, never waits for this thread.
                std::optional<RunRecord> rec = std::move(pending);
                pending.reset();
                const std::function<void(RunRecord&)> complete =
                    std::exchange(pendingComplete, nullptr);
                removePending = false;
                busy = true;
                const QString target = path;
                const QPointer<QObject> told = context;
                const auto tell = writtenFn;
                lock.unlock();
                QString reason;
                bool written = false;
                if (rec) {
                    if (complete)
                        complete(*rec);
                    written = platform::writeFileAtomically(target, formatRecord(*rec), &reason);
                } else {
                    written = !present(target) || QFile::remove(target);
                    if (!written)
                        reason = u"cannot remove it"_s;
                }
                // Posted before Flush can return: the outcome is in the window's queue then.
                if (told && tell) {
                    QMetaObject::invokeMethod(
                        told.data(), [tell, written, reason] { tell(written, reason); },
                        Qt::QueuedConnection);
                }
            }
            lock.lock();
            busy = false;
            lock.unlock();
            cv.notify_all();
            lock.lock();
        }
    }

    // With mtx held: until nothing waits and nothing is being written.
    void waitIdle(std::unique_lock<std::mutex>& lock) {
        cv.wait(lock, [this] { return !pending && !removePending && !busy; });
    }
};

RecordFile::RecordFile() : m_writer(std::make_unique<Writer>()) {}

RecordFile::~RecordFile() {
    // What was handed over is still written: a window dropped without closing leaves the
    // record of its last command, as a killed program does.
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->stop = true;
    }
    m_writer->cv.notify_all();
    if (m_writer->thread.joinable())
        m_writer->thread.join();
}

void RecordFile::setReport(QObject* context, std::function<void(bool, const QString&)> writtenFn) {
    const std::lock_guard lock(m_writer->mtx);
    m_writer->context = context;
    m_writer->writtenFn = std::move(writtenFn);
}

void RecordFile::writeLater(RunRecord rec, std::function<void(RunRecord&)> complete) {
    if (!claimed())
        return;
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->path = m_path;
        m_writer->pending = std::move(rec);
        m_writer->pendingComplete = std::move(complete);
        m_writer->removePending = false;
        startWriter();
    }
    m_writer->cv.notify_all();
}

void RecordFile::removeLater() {
    if (!claimed())
        return;
    {
        const std::lock_guard lock(m_writer->mtx);
        m_writer->path = m_path;
        m_writer->pending.reset();
        m_writer->pendingComplete = nullptr;
        m_writer->removePending = true;
        startWriter();
    }
    m_writer->cv.notify_all();
}

void RecordFile::startWriter() {
    if (!m_writer->thread.joinable())
        m_writer->thread = std::thread([writer = m_writer.get()] { writer->run(); });
}

void RecordFile::flush() {
    std::unique_lock lock(m_writer->mtx);
    m_writer->waitIdle(lock);
}

bool RecordFile::claim(const QString& settingsPath) {
    release();
    m_settingsPath = settingsPath;
    const QString folder = QFileInfo(settingsPath).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    for (int n = 1; n <= MAX_RECORD_FILES; ++n) {
        if (present(recordFilePath(settingsPath, n)))
            continue; // a running copy's, or one left to offer
        std::unique_ptr<RecordLock> lock = lockOf(settingsPath, n);
        if (lock->tryLock() == RecordLock::Outcome::Taken &&
            !present(recordFilePath(settingsPath, n))) {
            m_lock = std::move(lock);
            m_path = recordFilePath(settingsPath, n);
            m_number = n;
            platform::removeLeftTemporaries(m_path);
            return true;
        }
    }
    return false;
}

QString RecordFile::numberPath(int number) const {
    return recordFilePath(m_settingsPath, number);
}

QList<int> RecordFile::takeLeftRecords() {
    releaseLeft();
    QList<int> numbers;
    if (m_settingsPath.isEmpty())
        return numbers;
    for (int n = 1; n <= MAX_RECORD_FILES; ++n) {
        const QString path = numberPath(n);
        if (n == m_number || !present(path))
            continue;
        std::unique_ptr<RecordLock> lock = lockOf(m_settingsPath, n);
        const RecordLock::Outcome outcome = lock->tryLock();
        if (outcome == RecordLock::Outcome::Busy)
            continue; // a running copy's own record
        if (outcome == RecordLock::Outcome::Taken)
            platform::removeLeftTemporaries(path);
        else if (lock->heldByOther())
            continue;
        else
            lock.reset(); // readable, but not ours to write or remove for sure
        if (!present(path))
            continue; // the lock goes with the unique_ptr
        m_left[n] = std::move(lock);
        numbers.append(n);
    }
    return numbers;
}

RecordRead RecordFile::readNumber(int number) const {
    if (m_settingsPath.isEmpty())
        return {};
    return readPath(numberPath(number));
}

bool RecordFile::moveAsideNumber(int number) const {
    return !m_settingsPath.isEmpty() && moveAsidePath(numberPath(number));
}

bool RecordFile::removeNumber(int number) {
    if (number == m_number)
        return remove();
    const QString path = numberPath(number);
    return m_settingsPath.isEmpty() || !present(path) || QFile::remove(path);
}

bool RecordFile::adopt(int number) {
    moveTo(number);
    releaseLeft();
    return claimed();
}

bool RecordFile::moveTo(int number) {
    auto it = m_left.find(number);
    if (number != m_number && it != m_left.end() && it->second) {
        release();
        m_lock = std::move(it->second);
        m_left.erase(it);
        m_path = numberPath(number);
        m_number = number;
    }
    return claimed();
}

void RecordFile::releaseLeft() {
    m_left.clear(); // each lock removes its file: the records stay
}

RecordRead RecordFile::read() const {
    if (!claimed())
        return {};
    return readPath(m_path);
}

bool RecordFile::moveAside() const {
    return claimed() && moveAsidePath(m_path);
}

bool RecordFile::write(const RunRecord& rec, QString* pstrReason) const {
    if (!claimed()) {
        if (pstrReason)
            *pstrReason = u"no record file"_s;
        return false;
    }
    return platform::writeFileAtomically(m_path, formatRecord(rec), pstrReason);
}

bool RecordFile::remove() {
    {
        std::unique_lock lock(m_writer->mtx);
        m_writer->pending.reset();
        m_writer->pendingComplete = nullptr;
        m_writer->removePending = false;
        m_writer->waitIdle(lock);
    }
    if (!claimed() || !present(m_path))
        return true;
    return QFile::remove(m_path);
}

void RecordFile::release() {
    flush();
    m_lock.reset();
    m_number = 0;
    m_path.clear();
}

} // namespace record
