// SPDX-License-Identifier: MIT
#pragma once

#include "RemoteCommand.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

namespace remote {

// Stands between the commands from outside and the window: while it is held (no window yet,
// the restore question open, a dialog of the window open) commands wait, each with its
// arrival tick, and are given in arrival order once it opens. Each waiting command is given
// from a timer of its own, so that a Start, whose update loop runs inside its handler, does
// not keep the commands after it waiting until its Stop.
class CommandGate : public QObject, public CommandTarget {
    Q_OBJECT
public:
    explicit CommandGate(QObject* parent = nullptr);

    // The window the commands go to; none: they wait.
    void setTarget(CommandTarget* target);
    // Holds may nest; the last Release lets the waiting commands go.
    void hold();
    void release();
    bool held() const { return m_holds > 0 || !m_target; }
    int waiting() const { return int(m_waiting.size()); }

    void press(Command command, qint64 arrivalTick) override;
    // A press from elsewhere (an accessible action), carried out by press in its place
    // among the commands: never inside the call that brings it, and while held, after the
    // commands that came before it.
    void carry(std::function<void()> press);
    // The window's state; before there is a window, a stopwatch at zero.
    Snapshot now() override;
    // The window's laps; before there is a window, none.
    QList<LapRow> laps() override;

private:
    void giveNext();

    struct HeldCommand {
        Command command;
        qint64 arrivalTick;
        std::function<void()> press; // set: a carried press instead of the command
    };
    CommandTarget* m_target = nullptr;
    int m_holds = 0;
    std::deque<HeldCommand> m_waiting;
    QTimer m_timer;
};

} // namespace remote
