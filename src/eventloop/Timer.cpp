// SPDX-License-Identifier: MIT
#include "Timer.h"

#include "FrameTicker.h"

namespace platform {

Timer::Timer(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_sleep.setTimerType(Qt::PreciseTimer);
    m_sleep.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Timer::TimerEvent);
    connect(&m_sleep, &QTimer::timeout, this, &Timer::OnSleepEnd);
}

Timer::~Timer() {
    Disarm();
}

void Timer::SetEnabled(bool bolEnabled) {
    if (bolEnabled == m_bolEnabled)
        return;
    m_bolEnabled = bolEnabled;
    m_bolSleeping = false;
    Arm();
}

void Timer::SetInterval(int intMs) {
    if (intMs == m_intInterval)
        return;
    m_intInterval = intMs;
    Arm();
}

void Timer::SleepFor(int intMs) {
    m_bolSleeping = true;
    m_intSleepMs = intMs < 1 ? 1 : intMs;
    Arm();
}

void Timer::Rest() {
    m_bolSleeping = true;
    m_intSleepMs = 0;
    Arm();
}

void Timer::Wake() {
    if (!m_bolSleeping)
        return;
    m_bolSleeping = false;
    Arm();
}

void Timer::OnSleepEnd() {
    m_bolSleeping = false;
    emit TimerEvent();
    // The handler may have put it to sleep again or turned it off; only if neither, the usual
    // cadence resumes. Asking for a frame before the handler would start the frame ticker
    // for nothing: one more wake-up a frame later, every time.
    if (!m_bolSleeping && !m_timer.isActive() && !m_sleep.isActive() && m_intFrameId == 0)
        Arm();
}

void Timer::Disarm() {
    m_timer.stop();
    m_sleep.stop();
    if (m_intFrameId != 0) {
        FrameTicker::Instance().Unsubscribe(m_intFrameId);
        m_intFrameId = 0;
    }
}

void Timer::Arm() {
    Disarm();
    if (!m_bolEnabled || m_intInterval <= 0)
        return;
    if (m_bolSleeping) {
        if (m_intSleepMs > 0)
            m_sleep.start(m_intSleepMs);
    } else if (m_intInterval <= 1) {
        m_intFrameId = FrameTicker::Instance().Subscribe([this] { emit TimerEvent(); });
    } else {
        m_timer.start(m_intInterval);
    }
}

} // namespace platform
