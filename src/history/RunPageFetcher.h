// SPDX-License-Identifier: MIT
#pragma once

#include "HistoryReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <optional>

namespace history {

class PageWorker;

// Reads pages of the run list on a thread of its own, through a read-only connection of its
// own, so that the window asks for the next page before the view needs it and never waits
// on the file while it scrolls. A page comes back with the ticket it was asked with; the
// asker drops the ones it no longer wants (the file read again, the window closed).
class RunPageFetcher : public QObject {
    Q_OBJECT
public:
    explicit RunPageFetcher(const QString& path, QObject* parent = nullptr);
    // Waits for the page being read, if any; pages not delivered yet are dropped.
    ~RunPageFetcher() override;

    // Up to limit runs after `after`, newest first, as HistoryReader::runsAfter reads them.
    void request(quint64 ticket, const std::optional<RunSummary>& after, int limit);

signals:
    // Empty at the end of the list, and on a failed read.
    void pageFetched(quint64 ticket, const QList<history::RunSummary>& page);

private:
    QThread m_thread;
    PageWorker* m_worker = nullptr;
};

} // namespace history
