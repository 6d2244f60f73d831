// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>

namespace history {

class WriterWorker;

// What kept the history from being written, told once per kind until a write succeeds.
enum class WriteTrouble {
    Damaged,   // the file was not a sound history file: moved aside, a fresh one made
    Unwritten, // the folder takes no file or the disk is full: the runs wait (see unkept)
    TooNew,    // written by a later version of the program: never written by this one
};

// Writes kept runs to the history file on a thread of its own, which owns its SQLite
// connection; the window only hands a run over. Jobs run in the order they were given, so a
// remove of a run whose keep has not finished yet waits behind it. A run that cannot be
// written waits in memory (unkept(), for the run record) and is tried again before every
// later job and at flush(); nothing in the file is touched by a failed write, since each run
// goes in with its laps in one transaction.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    explicit HistoryWriter(const QString& path, QObject* parent = nullptr);
    // Finishes every job given, then ends the thread.
    ~HistoryWriter() override;
    QString path() const { return m_path; }

    // Hands run over; returns the ticket that names it to remove() and kept().
    quint64 keep(const KeptRun& run);
    // A ticket for a run that may be in the file already, never adding it: a run taken out
    // of the history meanwhile stays out.
    quint64 find(const KeptRun& run);
    // Takes the run of ticket out of the file, or out of the waiting runs.
    void remove(quint64 ticket);
    // Tries the waiting runs again.
    void retry();
    // Waits until every job given so far is done and its signals are delivered here; false
    // when that took longer than timeoutMs.
    bool flush(int timeoutMs);
    // The runs handed over that are not known to be in the file: on their way, or waiting
    // after a failed write; oldest first. The run record keeps them until they land.
    QList<KeptRun> unkept() const { return m_unkept.values(); }

signals:
    // The run of ticket is in the file under id.
    void kept(quint64 ticket, qint64 id);
    // The file's runs changed (a run added or removed, a fresh file made).
    void changed();
    // Told once per kind until a write succeeds again.
    void trouble(WriteTrouble kind);
    // unkept() changed.
    void unkeptChanged();

private:
    void onWorkerTrouble(WriteTrouble kind);
    void onWorkerWritten();
    void onKept(quint64 ticket);
    // Jobs wait here until the command in progress has returned: waking the writer thread
    // from inside it lets the scheduler put that thread on the window's core first.
    void post(std::function<void()> job);
    void handOver();

    QString m_path;
    QThread m_thread;
    WriterWorker* m_worker = nullptr;
    quint64 m_nextTicket = 1;
    QMap<quint64, KeptRun> m_unkept; // by ticket: in the order given
    QList<std::function<void()>> m_outbox;
    bool m_told[3] = {false, false, false};
};

} // namespace history
