// SPDX-License-Identifier: MIT
#include "CommandGate.h"

namespace remote {

CommandGate::CommandGate(QObject* parent) : QObject(parent) {
    // A timer, not a posted call: posted events wait while a posted call's handler runs,
    // and a Start's handler runs until its Stop.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CommandGate::giveNext);
}

void CommandGate::setTarget(CommandTarget* target) {
    m_target = target;
    if (!held() && !m_waiting.empty())
        m_timer.start();
}

void CommandGate::hold() {
    ++m_holds;
}

void CommandGate::release() {
    if (m_holds > 0)
        --m_holds;
    if (!held() && !m_waiting.empty())
        m_timer.start();
}

void CommandGate::press(Command command, qint64 arrivalTick) {
    // Behind commands still waiting, also once the gate is open again: order is kept.
    if (held() || !m_waiting.empty()) {
        m_waiting.push_back({command, arrivalTick, {}});
        if (!held())
            m_timer.start();
        return;
    }
    m_target->press(command, arrivalTick);
}

void CommandGate::carry(std::function<void()> press) {
    m_waiting.push_back({Command::Toggle, 0, std::move(press)});
    if (!held())
        m_timer.start();
}

Snapshot CommandGate::now() {
    Snapshot now = m_target ? m_target->now() : Snapshot{};
    now.commandsWait = held() || !m_waiting.empty();
    return now;
}

QList<LapRow> CommandGate::laps() {
    return m_target ? m_target->laps() : QList<LapRow>{};
}

void CommandGate::giveNext() {
    if (held() || m_waiting.empty())
        return;
    const HeldCommand next = m_waiting.front();
    m_waiting.pop_front();
    // Armed before the press: the next one is given from inside a Start's update loop.
    if (!m_waiting.empty())
        m_timer.start();
    if (next.press)
        next.press();
    else
        m_target->press(next.command, next.arrivalTick);
}

} // namespace remote
