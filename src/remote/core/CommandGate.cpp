// SPDX-License-Identifier: MIT
#include "CommandGate.h"

namespace remote {

CommandGate::CommandGate(QObject* parent) : QObject(parent) {
    // A timer, not a posted call: posted events wait while a posted call's handler runs,
    // and a Start's handler runs until its Stop.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CommandGate::GiveNext);
}

void CommandGate::SetTarget(CommandTarget* target) {
    m_target = target;
    if (!Held() && !m_waiting.empty())
        m_timer.start();
}

void CommandGate::Hold() {
    ++m_intHolds;
}

void CommandGate::Release() {
    if (m_intHolds > 0)
        --m_intHolds;
    if (!Held() && !m_waiting.empty())
        m_timer.start();
}

void CommandGate::Press(Command command, qint64 lngArrivalTick) {
    // Behind commands still waiting, also once the gate is open again: order is kept.
    if (Held() || !m_waiting.empty()) {
        m_waiting.push_back({command, lngArrivalTick, {}});
        if (!Held())
            m_timer.start();
        return;
    }
    m_target->Press(command, lngArrivalTick);
}

void CommandGate::Carry(std::function<void()> fnPress) {
    m_waiting.push_back({Command::Toggle, 0, std::move(fnPress)});
    if (!Held())
        m_timer.start();
}

Snapshot CommandGate::Now() {
    Snapshot now = m_target ? m_target->Now() : Snapshot{};
    now.bolCommandsWait = Held() || !m_waiting.empty();
    return now;
}

QList<LapRow> CommandGate::Laps() {
    return m_target ? m_target->Laps() : QList<LapRow>{};
}

void CommandGate::GiveNext() {
    if (Held() || m_waiting.empty())
        return;
    const HeldCommand next = m_waiting.front();
    m_waiting.pop_front();
    // Armed before the press: the next one is given from inside a Start's update loop.
    if (!m_waiting.empty())
        m_timer.start();
    if (next.fnPress)
        next.fnPress();
    else
        m_target->Press(next.command, next.lngArrivalTick);
}

} // namespace remote
