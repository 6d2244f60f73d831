// SPDX-License-Identifier: MIT
#pragma once

#include "Clock.h"

#include <QtGlobal>
#include <functional>
#include <optional>

namespace platform {

// Decides the tick of every command, in one place. A command takes the time of its input:
// the tick at which it arrived where the caller knows it (a call on the session bus, an
// accessible action; a command held while a dialog is open keeps it), else
// the display server's timestamp of the key or click where that maps onto the tick (see
// inputStampTick), else the tick at delivery. Commands stay in order: none is older than the
// previous command (or restore), and none is newer than now.
//
// A stamp is trusted only as far back as the program can prove that it could not have read
// the input earlier. The proof is the event loop's own record:
//   - The loop was last seen able to read input when it last began to wait for events
//     (loopWaits). Input made before that was, on the stamp's own word, already there for the
//     loop to read; a stamp that says so is of another clock (an X server reached over
//     ssh -X, hours off), and the command takes its delivery instead. So while stopped and
//     idle a stamp is trusted back to the last wait (a second at most while the clock
//     read-out runs), never down to a command of hours ago.
//   - A stop of the whole process (SIGSTOP, a debugger, Ctrl+Z) is proven by the SIGCONT that
//     ends it: from the last wait before it to the moment the loop saw the continue, the
//     loop could read nothing. A stamp within that stall is trusted for input delivered up
//     to STALL_READ_MS after the stall, while the loop is still reading what queued up during
//     it; the passes that overdue timers ran before the input was read do not count against
//     it, so the lap pressed during a stop records the press, not the moment of delivery.
// An idle wait cannot be told from a stop during it except by the continue, so the last wait
// is the bound; the loop waits at every frame while running and every second while stopped.
class CommandTime {
public:
    // Input delivered this long after a proven stall may still be dated inside it.
    static constexpr qint64 STALL_READ_MS = 2000;

    explicit CommandTime(Clock& clock);

    // The tick of the command now being handled; it becomes the floor.
    //   inputStamp   the event's timestamp, 0 for none
    //   arrivalTick  the tick of its arrival, where the command says so
    qint64 take(quint64 inputStamp, std::optional<qint64> arrivalTick);
    // A pass ran at tick.
    void passed(qint64 tick);
    // A restored run goes on from tick: no command may be older.
    void restored(qint64 tick);
    // The latest tick taken: that of the latest pass or command.
    qint64 floorTick() const { return m_floorTick; }
    // The tick now, for a change that no input times (an undo from the menu): never below
    // the floor.
    qint64 now();

    // The event loop begins to wait for events at tick.
    void loopWaits(qint64 tick);
    // How many times the process has been continued after a stop; read at every wait and
    // command, so a change shows the stall it ended.
    void watchContinues(std::function<quint64()> continues);

private:
    struct Stall {
        qint64 from = 0;
        qint64 to = 0;
    };
    void seeContinues(qint64 tick);
    // The earliest tick an input delivered at tick may have been made at.
    qint64 earliestInput(qint64 tick) const;

    Clock& m_clock;
    qint64 m_floorTick;
    qint64 m_commandTick; // the latest command or restore
    qint64 m_waitTick;    // the latest time the loop began to wait
    std::optional<Stall> m_stall;
    std::function<quint64()> m_continuesFn;
    quint64 m_continues = 0;
};

} // namespace platform
