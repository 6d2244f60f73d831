// SPDX-License-Identifier: MIT
#include "RunPageFetcher.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace history {

// Lives on the fetcher's thread, which owns its connection.
class PageWorker : public QObject {
public:
    explicit PageWorker(const QString& path)
        : m_path(path), m_connection(u"zoraki-j-run-pages-%1"_s.arg(quintptr(this), 0, 16)) {}

    ~PageWorker() override {
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }

    QList<RunSummary> read(const std::optional<RunSummary>& after, int limit) {
        if (!m_db.isValid()) {
            m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
            m_db.setDatabaseName(m_path);
            // The window's own connection made the schema; this one only reads.
            m_db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        }
        if (!m_db.isOpen() && !m_db.open())
            return {};
        return HistoryReader(m_db).runsAfter(after, limit);
    }

private:
    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
};

RunPageFetcher::RunPageFetcher(const QString& path, QObject* parent)
    : QObject(parent), m_worker(new PageWorker(path)) {
    m_thread.setObjectName(u"run pages"_s);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

RunPageFetcher::~RunPageFetcher() {
    m_thread.quit();
    m_thread.wait();
}

void RunPageFetcher::request(quint64 ticket, const std::optional<RunSummary>& after, int limit) {
    PageWorker* worker = m_worker;
    // `this` outlives the read: the destructor waits for the thread. The page is posted
    // to this object, so it is dropped with it when the window has gone meanwhile.
    QMetaObject::invokeMethod(
        worker,
        [this, worker, ticket, after, limit] {
            const QList<RunSummary> page = worker->read(after, limit);
            QMetaObject::invokeMethod(
                this, [this, ticket, page] { emit pageFetched(ticket, page); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace history
