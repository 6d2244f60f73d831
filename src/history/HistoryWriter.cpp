// SPDX-License-Identifier: MIT
#include "HistoryWriter.h"

#include "HistorySchema.h"
#include "HistoryStore.h"
#include "RecordLock.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

// Writes runs to the history file on a separate thread, so that callers wait for the disk only in
// flush and the destructor. HistoryWriter gives each keep or find a ticket, gathers the jobs in an
// outbox and queues them to WriterWorker in order; results come back as signals carrying the
// ticket. The worker holds unwritten runs in m_waiting, oldest first, and remembers in m_ids which
// row a ticket stands for, so that remove can find it. It opens the file at the first job that
// needs it, and again after a failure.
Q_LOGGING_CATEGORY(lcHistory, "zoraki-j.history")

namespace history {

// Lives on the writer's thread; every member is touched there only.
class WriterWorker : public QObject {
    Q_OBJECT
public:
    // Opens nothing yet: this runs on the creator's thread, and Qt allows a connection to be used
    // only on the thread that made it.
    explicit WriterWorker(const QString& path) : m_path(path) {}
    ~WriterWorker() override { close(); }

    // The run joins the end of m_waiting before it is written, so a failure leaves it there for
    // the next job or retry(), and runs reach the file in the order they came.
    void keep(quint64 ticket, const KeptRun& run) {
        writeWaiting();
        m_waiting.append({ticket, run});
        writeWaiting();
    }

    // Waiting runs go in first so that they can be found too. Only a match is answered; no match
    // and a failed read both stay silent.
    void find(quint64 ticket, const KeptRun& run) {
        writeWaiting();
        if (!open())
            return;
        const qint64 id = m_statements->find(run);
        if (id > 0) {
            m_ids.insert(ticket, id);
            emit kept(ticket, id);
        }
    }

    // A run that is still waiting after the write attempt is just dropped from the list, as it has
    // no row. Otherwise m_ids gives the row, and a ticket in neither place is ignored.
    void remove(quint64 ticket) {
        writeWaiting();
        for (qsizetype i = 0; i < m_waiting.size(); ++i) {
            if (m_waiting[i].ticket == ticket) {
                m_waiting.removeAt(i);
                return;
            }
        }
        const auto found = m_ids.constFind(ticket);
        if (found == m_ids.cend())
            return;
        if (run([id = *found](RunStatements& statements) {
                return statements.remove(id) ? 1 : 0;
            }) > 0) {
            m_ids.remove(ticket);
            emit changed();
        }
        // A removal that failed leaves the run in the file: kept rather than lost.
    }

    void retry() { writeWaiting(); }

signals:
    void kept(quint64 ticket, qint64 id);
    void changed();
    void trouble(WriteTrouble kind);
    void written();

private:
    struct Waiting {
        quint64 ticket = 0;
        KeptRun run;
    };

    void writeWaiting() {
        while (!m_waiting.isEmpty()) {
            const Waiting& next = m_waiting.first();
            const qint64 id =
                run([&next](RunStatements& statements) { return statements.insert(next.run); });
            // The run stays at the front and the loop stops, so no newer run overtakes it.
            if (id <= 0)
                return;
            m_ids.insert(next.ticket, id);
            // next refers into the list, so the ticket is copied out before removeFirst() destroys
            // the entry.
            const quint64 ticket = next.ticket;
            m_waiting.removeFirst();
            emit kept(ticket, id);
            emit changed();
        }
    }

    // One job in one transaction: > 0 its result, 0 when it failed (nothing of it stays).
    // A damaged file is moved aside and the job goes into a fresh one.
    template <typename Job> qint64 run(Job job) {
        // The second round comes only after a damaged file was moved aside, and runs the whole job
        // again. Any other failure returns at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!open())
                return 0;
            QSqlQuery transaction(m_db);
            QSqlError error;
            qint64 result = 0;
            // Taking the write lock up front keeps other writers out between insert's search for
            // an equal run and its INSERT, so two copies cannot both add the same run.
            if (!transaction.exec(u"BEGIN IMMEDIATE"_s)) {
                error = transaction.lastError();
            } else {
                result = job(*m_statements);
                if (result <= 0)
                    error = m_statements->lastError();
                else if (!transaction.exec(u"COMMIT"_s))
                    error = transaction.lastError();
                // A failed COMMIT can leave the transaction open, so it is rolled back just like a
                // failed job.
                if (error.isValid()) {
                    result = 0;
                    QSqlQuery(m_db).exec(u"ROLLBACK"_s);
                }
            }
            if (result > 0) {
                emit written();
                return result;
            }
            if (!isDamage(error)) {
                failed(error.text());
                return 0;
            }
            moveAside(error.text());
        }
        return 0;
    }

    // m_statements doubles as the sign that the file is open and prepared. m_tooNew is never
    // reset, so a file of a later version is not tried again by this worker.
    bool open() {
        if (m_statements)
            return true;
        if (m_tooNew)
            return false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
            m_db.setDatabaseName(m_path);
            QString error;
            SchemaOutcome outcome = SchemaOutcome::Failed;
            if (m_db.open())
                outcome = prepareSchema(m_db, &error);
            else
                error = m_db.lastError().text();
            switch (outcome) {
            case SchemaOutcome::Ready:
                m_statements = std::make_unique<RunStatements>(m_db);
                return true;
            case SchemaOutcome::TooNew:
                close();
                m_tooNew = true;
                qCWarning(lcHistory).noquote()
                    << "The history file" << m_path << "is of a later version; not written";
                emit trouble(WriteTrouble::TooNew);
                return false;
            case SchemaOutcome::Damaged:
                moveAside(error);
                // Continues the for loop, not the switch: the second round opens a fresh file at
                // the same path. If that is damaged as well, open() gives up.
                continue;
            case SchemaOutcome::Failed:
                failed(error);
                return false;
            }
        }
        return false;
    }

    void close() {
        // The order matters: removeDatabase() expects no copy of the connection to be in use, and
        // both the statements and m_db hold one.
        m_statements.reset();
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }

    void failed(const QString& error) {
        qCWarning(lcHistory).noquote() << "Cannot write the history file" << m_path << ":" << error;
        close(); // the next job opens it again: the folder or the disk may be fine by then
        emit trouble(WriteTrouble::Unwritten);
    }

    void moveAside(const QString& error) {
        // Closed before the move, since Windows does not normally let an open database file be
        // renamed.
        close();
        qCWarning(lcHistory).noquote()
            << "The history file" << m_path << "is damaged (" << error << "); moved aside";
        // The log and its index belong to the damaged file, not to the fresh one.
        if (record::moveToBadName(m_path) || !QFile::exists(m_path)) {
            // Also reached when the main file is already gone, for instance because another copy
            // moved it first. If it could not be moved and is still there, its log stays with it.
            record::moveToBadName(m_path + u"-wal"_s);
            QFile::remove(m_path + u"-shm"_s);
        }
        emit trouble(WriteTrouble::Damaged);
        // Readers of the list have to look again, because the runs they showed went away with the
        // old file.
        emit changed();
    }

    const QString m_path;
    // Connection names are shared by the whole process, and adding one twice replaces the first.
    // The object's address keeps the names of live workers apart.
    const QString m_connection = u"zoraki-history-%1"_s.arg(quintptr(this), 0, 16);
    QSqlDatabase m_db;
    std::unique_ptr<RunStatements> m_statements;
    bool m_tooNew = false;
    QList<Waiting> m_waiting;
    QHash<quint64, qint64> m_ids;
};

HistoryWriter::HistoryWriter(const QString& path, QObject* parent)
    : QObject(parent), m_path(path), m_worker(new WriterWorker(path)) {
    m_thread.setObjectName(u"history writer"_s);
    // Works only because the worker was created without a parent; Qt does not move an object that
    // has one.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Connected ahead of the forwarded signal, so m_unkept has already let go of the run when
    // outside listeners hear kept.
    connect(m_worker, &WriterWorker::kept, this, &HistoryWriter::onKept);
    connect(m_worker, &WriterWorker::kept, this, &HistoryWriter::kept);
    connect(m_worker, &WriterWorker::changed, this, &HistoryWriter::changed);
    connect(m_worker, &WriterWorker::trouble, this, &HistoryWriter::onWorkerTrouble);
    connect(m_worker, &WriterWorker::written, this, &HistoryWriter::onWorkerWritten);
    m_thread.start(QThread::LowPriority);
}

HistoryWriter::~HistoryWriter() {
    // Jobs still in the outbox would otherwise be lost, as their zero timer no longer fires once
    // this object is gone.
    handOver();
    // Behind the jobs already queued: quit() alone would leave them unrun.
    QMetaObject::invokeMethod(
        m_worker, [thread = &m_thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

// Returns before anything is written. The copy in m_unkept stays until onKept reports the run
// stored or remove() gives it up.
quint64 HistoryWriter::keep(const KeptRun& run) {
    const quint64 ticket = m_nextTicket++;
    m_unkept.insert(ticket, run);
    emit unkeptChanged();
    post([worker = m_worker, ticket, run] { worker->keep(ticket, run); });
    return ticket;
}

quint64 HistoryWriter::find(const KeptRun& run) {
    const quint64 ticket = m_nextTicket++;
    post([worker = m_worker, ticket, run] { worker->find(ticket, run); });
    return ticket;
}

// m_unkept lets go at once, while the worker gets to the removal after the keep queued ahead of
// it. A kept signal that still arrives for this ticket then changes nothing here.
void HistoryWriter::remove(quint64 ticket) {
    if (m_unkept.remove(ticket) > 0)
        emit unkeptChanged();
    post([worker = m_worker, ticket] { worker->remove(ticket); });
}

void HistoryWriter::retry() {
    post([worker = m_worker] { worker->retry(); });
}

void HistoryWriter::post(std::function<void()> job) {
    m_outbox.append(std::move(job));
    // Only the first job in an empty outbox starts the timer: three posts in a row bring the size
    // to 1, 2 and 3, and a single handOver() takes them all.
    if (m_outbox.size() == 1)
        QTimer::singleShot(0, this, &HistoryWriter::handOver);
}

void HistoryWriter::handOver() {
    for (std::function<void()>& job : m_outbox)
        QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
    m_outbox.clear();
}

bool HistoryWriter::flush(int timeoutMs) {
    handOver();
    // Shared with the queued job, because after a timeout flush() returns while that job has yet
    // to release the semaphore.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker, [done] { done->release(); }, Qt::QueuedConnection);
    // True means the jobs queued so far have run, not that their runs were stored. After a timeout
    // they stay queued and still run later. A negative timeout waits without limit.
    const bool finished = done->tryAcquire(1, timeoutMs);
    // What the worker reported up to here, delivered now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return finished;
}

void HistoryWriter::onWorkerTrouble(WriteTrouble kind) {
    // One flag for each kind of trouble, so a file that fails at every retry is reported once and
    // not each time.
    bool& told = m_told[int(kind)];
    if (told)
        return;
    told = true;
    emit trouble(kind);
}

void HistoryWriter::onWorkerWritten() {
    // A damaged file is told once for good; the others again after a success.
    m_told[int(WriteTrouble::Unwritten)] = false;
}

// Tickets from find() were never in m_unkept, so a match for one of them emits no unkeptChanged.
void HistoryWriter::onKept(quint64 ticket) {
    if (m_unkept.remove(ticket) > 0)
        emit unkeptChanged();
}

} // namespace history

#include "HistoryWriter.moc"
