// SPDX-License-Identifier: MIT
#include "FrameTicker.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace platform {

FrameTicker& FrameTicker::instance() {
    static FrameTicker* ticker = new FrameTicker; // lives as long as the program
    return *ticker;
}

FrameTicker::FrameTicker() {
    // Single shots aimed at exact frame deadlines: a whole-millisecond interval would give
    // 62.5 ticks a second on a 60 Hz screen, one frame in sixteen painted twice.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::onTimeout);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::primaryScreenChanged, this, &FrameTicker::watchScreen);
    watchScreen();
    m_clock.start();
}

void FrameTicker::setPeriodMs(double ms) {
    m_fixedPeriod = true;
    m_periodMs = std::max(1.0, ms);
}

double FrameTicker::periodForRate(double rateHz) {
    // Below 10 Hz the figure is not a real refresh rate (Xvfb and VNC report 0).
    if (!(rateHz >= 10.0))
        return 1000.0 / MAX_RATE_HZ;
    return 1000.0 / std::min(rateHz, MAX_RATE_HZ);
}

void FrameTicker::setRefreshRateSource(RefreshRateSource source) {
    m_refreshRate = std::move(source);
    m_fixedPeriod = false;
    followRefreshRate();
}

void FrameTicker::watchScreen() {
    disconnect(m_screenRate);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_screenRate =
            connect(screen, &QScreen::refreshRateChanged, this, &FrameTicker::followRefreshRate);
    followRefreshRate();
}

void FrameTicker::followRefreshRate() {
    if (m_fixedPeriod)
        return;
    double rate = 0;
    if (m_refreshRate) {
        rate = m_refreshRate();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        rate = screen->refreshRate();
    }
    // A running ticker keeps the deadline it has; the ones after it follow the new period.
    m_periodMs = periodForRate(rate);
}

int FrameTicker::subscribe(std::function<void()> onTick) {
    const int id = m_nextId++;
    m_subscribers.push_back({id, std::move(onTick)});
    if (!m_timer.isActive()) {
        m_nextDueMs = double(m_clock.nsecsElapsed()) / 1e6 + m_periodMs;
        armNext();
    }
    return id;
}

void FrameTicker::armNext() {
    const double now = double(m_clock.nsecsElapsed()) / 1e6;
    m_timer.start(std::max(0, int(std::lround(m_nextDueMs - now))));
}

void FrameTicker::unsubscribe(int id) {
    // The timer keeps running until a tick finds nobody, so that a subscriber that leaves
    // and comes back at once (the update loop's pump) keeps the frame phase.
    std::erase_if(m_subscribers, [id](const Subscriber& s) { return s.id == id; });
}

void FrameTicker::onTimeout() {
    if (m_subscribers.empty())
        return; // nobody came back: the ticker rests
    // The next deadline is one period after this one; after a stall (a busy handler, a
    // suspended machine) start again from now instead of firing the missed frames.
    const double now = double(m_clock.nsecsElapsed()) / 1e6;
    m_nextDueMs += m_periodMs;
    if (m_nextDueMs < now)
        m_nextDueMs = now + m_periodMs;
    armNext();
    ++m_frame;
    // A subscriber may subscribe or leave from inside its tick; walk a snapshot of ids
    // (on the stack: this runs every frame).
    QVarLengthArray<int, 16> ids;
    for (const Subscriber& s : m_subscribers)
        ids.push_back(s.id);
    for (int id : ids) {
        auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                               [id](const Subscriber& s) { return s.id == id; });
        if (it != m_subscribers.end()) {
            auto fn = it->onTick; // the call may erase the entry
            fn();
        }
    }
}

} // namespace platform
