// SPDX-License-Identifier: MIT
#include "Timer.h"

#include "FrameTicker.h"

namespace platform {

Timer::Timer(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_sleep.setTimerType(Qt::PreciseTimer);
    m_sleep.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    connect(&m_sleep, &QTimer::timeout, this, &Timer::onSleepEnd);
}

Timer::~Timer() {
    disarm();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_sleeping = false;
    arm();
}

void Timer::setInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    arm();
}

void Timer::sleepFor(int ms) {
    m_sleeping = true;
    m_sleepMs = ms < 1 ? 1 : ms;
    arm();
}

void Timer::rest() {
    m_sleeping = true;
    m_sleepMs = 0;
    arm();
}

void Timer::wake() {
    if (!m_sleeping)
        return;
    m_sleeping = false;
    arm();
}

void Timer::onSleepEnd() {
    m_sleeping = false;
    emit timeout();
    // The handler may have put it to sleep again or turned it off; only if neither, the usual
    // cadence resumes. Asking for a frame before the handler would start the frame ticker
    // for nothing: one more wake-up a frame later, every time.
    if (!m_sleeping && !m_timer.isActive() && !m_sleep.isActive() && m_frameId == 0)
        arm();
}

void Timer::disarm() {
    m_timer.stop();
    m_sleep.stop();
    if (m_frameId != 0) {
        FrameTicker::instance().unsubscribe(m_frameId);
        m_frameId = 0;
    }
}

void Timer::arm() {
    disarm();
    if (!m_enabled || m_interval <= 0)
        return;
    if (m_sleeping) {
        if (m_sleepMs > 0)
            m_sleep.start(m_sleepMs);
    } else if (m_interval <= 1) {
        m_frameId = FrameTicker::instance().subscribe([this] { emit timeout(); });
    } else {
        m_timer.start(m_interval);
    }
}

} // namespace platform
