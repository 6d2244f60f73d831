// SPDX-License-Identifier: MIT
#pragma once

#include "RunRecord.h"
#include "TimeChannel.h"

#include <QtGlobal>

namespace run {

// Idle at zero (from the window's creation, and after a Reset while not running); Running
// from Start until Stop; Stopped after a Stop, with time on the channels. Start's guard
// against a second run and the update loop's end test read the same state.
enum class RunState { Idle, Running, Stopped };

// The run's state and its two time channels (split and lap), moved only by the commands and
// the update passes. Ticks are the clock's milliseconds.
class Stopwatch {
public:
    RunState state() const;
    bool isRunning() const { return m_running; }
    const engine::TimeChannel& splitChannel() const { return m_split; }
    const engine::TimeChannel& lapChannel() const { return m_lap; }
    // The tick of the latest update pass (0 after a Reset).
    qint64 passTick() const { return m_passTick; }

    // Start: both channels go on from their times, measured from tick. Refused (false,
    // nothing changed) while running.
    bool start(qint64 tick);
    // Stop, in any state; true when a run ended.
    bool stop();
    // One update pass at tick: the channels' times and texts of that moment.
    void pass(qint64 tick);
    // Reset: both channels at zero; a running run goes on from tick, a stopped one from its
    // next Start.
    void reset(qint64 tick);
    // A lap mark at the latest pass: its split and lap times; the next lap runs from that
    // pass, and the lap text keeps the marked time until the next pass.
    struct Mark {
        qint64 splitMs = 0;
        qint64 lapMs = 0;
    };
    Mark markLap();
    // The elapsed times at tick, also while running between two passes.
    qint64 splitElapsedAt(qint64 tick) const { return elapsedAt(m_split, tick); }
    qint64 lapElapsedAt(qint64 tick) const { return elapsedAt(m_lap, tick); }
    // Undo or redo of a Reset: this much more (or less) elapsed, shown at once.
    void shiftBy(qint64 splitMs, qint64 lapMs);
    // A restored run: its channels, running or stopped, with tick as its latest pass.
    void restore(const engine::TimeChannel& split, const engine::TimeChannel& lap, bool running,
                 qint64 tick);
    // Idle: nothing a record would keep.
    bool isAtZero() const { return state() == RunState::Idle; }

    // The run part of the run record: the state and both channels.
    void writeTo(record::RunRecord& rec) const;

private:
    qint64 elapsedAt(const engine::TimeChannel& ch, qint64 tick) const;

    bool m_running = false;
    engine::TimeChannel m_split;
    engine::TimeChannel m_lap;
    qint64 m_passTick = 0;
};

} // namespace run
