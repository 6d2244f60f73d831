// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in the terminal, the terminal closed) as an
// event of the program's loop: the handler only writes the signal's number to a pipe, and
// Ended is emitted from the loop, in whatever event loop runs then. One instance at a time.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;

signals:
    void ended(int signal);

private:
    void readable();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
