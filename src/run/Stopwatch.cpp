// SPDX-License-Identifier: MIT
#include "Stopwatch.h"

namespace run {

namespace {

// Measures a run on two channels, split and lap, from ticks the caller passes in; it reads no
// clock itself. start resumes both channels, pass brings them up to date, and markLap takes its
// times from the latest pass. stop only clears the running flag, so the channels keep what that
// pass left.
const QString ZERO = QString::fromUtf16(engine::ZERO_TEXT);

record::ChannelRecord channelRecordOf(const engine::TimeChannel& ch) {
    return {ch.startTick, ch.carriedMs, ch.elapsedMs, ch.text};
}

} // namespace

RunState Stopwatch::state() const {
    if (m_running)
        return RunState::Running;
    return m_split.elapsedMs == 0 && m_lap.elapsedMs == 0 ? RunState::Idle : RunState::Stopped;
}

bool Stopwatch::start(qint64 tick) {
    if (isRunning())
        return false;
    m_split.resume(tick);
    m_lap.resume(tick);
    m_running = true;
    return true;
}

bool Stopwatch::stop() {
    const bool wasRunning = m_running;
    m_running = false;
    return wasRunning;
}

void Stopwatch::pass(qint64 tick) {
    m_passTick = tick;
    m_split.updateChannel(tick);
    m_lap.updateChannel(tick);
}

void Stopwatch::reset(qint64 tick) {
    m_split.restart(0);
    m_passTick = 0;
    m_split.text = ZERO;
    m_lap.restart(0);
    // Also while running: a lap marked before the next pass must not record the time from
    // before the reset.
    m_lap.text = ZERO;
    // restart(0) measures from tick 0, so a run that goes on needs its start moved to the present
    // tick.
    if (isRunning()) {
        m_split.startTick = tick;
        m_lap.startTick = tick;
    }
}

Stopwatch::Mark Stopwatch::markLap() {
    const Mark mark{m_split.elapsedMs, m_lap.elapsedMs};
    // Restarting at the pass tick, not at the moment of the call, leaves no gap between one lap
    // and the next.
    m_lap.restart(m_passTick); // text keeps the marked pass's time
    return mark;
}

void Stopwatch::shiftBy(qint64 splitMs, qint64 lapMs) {
    m_split.shiftBy(splitMs);
    m_lap.shiftBy(lapMs);
}

void Stopwatch::restore(const engine::TimeChannel& split, const engine::TimeChannel& lap,
                        bool running, qint64 tick) {
    m_split = split;
    m_lap = lap;
    m_passTick = tick;
    m_running = running;
}

void Stopwatch::writeTo(record::RunRecord& rec) const {
    rec.running = isRunning();
    rec.split = channelRecordOf(m_split);
    rec.lap = channelRecordOf(m_lap);
}

qint64 Stopwatch::elapsedAt(const engine::TimeChannel& ch, qint64 tick) const {
    // Example while running: 5000 carried, started at tick 100000, asked at 102500, gives 7500.
    return isRunning() ? ch.carriedMs + (tick - ch.startTick) : ch.elapsedMs;
}

} // namespace run
