// SPDX-License-Identifier: MIT
#include "Stopwatch.h"

namespace run {

namespace {

const QString ZERO = QString::fromUtf16(engine::ZERO_TEXT);

record::ChannelRecord ChannelRecordOf(const engine::cTimeChannel& ch) {
    return {ch.lngStart, ch.lngCarry, ch.lngElapsed, ch.strText};
}

} // namespace

bool Stopwatch::start(qint64 tick) {
    if (isRunning())
        return false;
    m_split.Resume(tick);
    m_lap.Resume(tick);
    m_state = RunState::Running;
    return true;
}

bool Stopwatch::stop() {
    const bool wasRunning = isRunning();
    m_state = RunState::Stopped;
    return wasRunning;
}

void Stopwatch::pass(qint64 tick) {
    m_passTick = tick;
    m_split.UpdateChannel(tick);
    m_lap.UpdateChannel(tick);
}

void Stopwatch::reset(qint64 tick) {
    m_split.Restart(0);
    m_passTick = 0;
    m_split.strText = ZERO;
    m_lap.Restart(0);
    // Also while running: a lap marked before the next pass must not record the time from
    // before the reset.
    m_lap.strText = ZERO;
    if (isRunning()) {
        m_split.lngStart = tick;
        m_lap.lngStart = tick;
    }
}

Stopwatch::Mark Stopwatch::markLap() {
    const Mark mark{m_split.lngElapsed, m_lap.lngElapsed};
    m_lap.Restart(m_passTick); // strText keeps the marked pass's time
    return mark;
}

void Stopwatch::shiftBy(qint64 splitMs, qint64 lapMs) {
    m_split.ShiftBy(splitMs);
    m_lap.ShiftBy(lapMs);
}

void Stopwatch::restore(const engine::cTimeChannel& split, const engine::cTimeChannel& lap,
                        bool running, qint64 tick) {
    m_split = split;
    m_lap = lap;
    m_passTick = tick;
    m_state = running ? RunState::Running : RunState::Stopped;
}

bool Stopwatch::isAtZero() const {
    return isStopped() && m_split.lngElapsed == 0 && m_lap.lngElapsed == 0;
}

void Stopwatch::writeTo(record::RunRecord& rec) const {
    rec.bolRunning = isRunning();
    rec.split = ChannelRecordOf(m_split);
    rec.lap = ChannelRecordOf(m_lap);
}

qint64 Stopwatch::elapsedAt(const engine::cTimeChannel& ch, qint64 tick) const {
    return isRunning() ? ch.lngCarry + (tick - ch.lngStart) : ch.lngElapsed;
}

} // namespace run
