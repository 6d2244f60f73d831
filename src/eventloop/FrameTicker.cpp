// SPDX-License-Identifier: MIT
#include "FrameTicker.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace platform {

FrameTicker& FrameTicker::Instance() {
    static FrameTicker* ticker = new FrameTicker; // lives as long as the program
    return *ticker;
}

FrameTicker::FrameTicker() {
    // Single shots aimed at exact frame deadlines: a whole-millisecond interval would give
    // 62.5 ticks a second on a 60 Hz screen, one frame in sixteen painted twice.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::OnTimeout);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::primaryScreenChanged, this, &FrameTicker::WatchScreen);
    WatchScreen();
    m_clock.start();
}

void FrameTicker::SetPeriodMs(double dblMs) {
    m_bolFixedPeriod = true;
    m_dblPeriodMs = std::max(1.0, dblMs);
}

double FrameTicker::PeriodForRate(double dblRateHz) {
    // Below 10 Hz the figure is not a real refresh rate (Xvfb and VNC report 0).
    if (!(dblRateHz >= 10.0))
        return 1000.0 / MAX_RATE_HZ;
    return 1000.0 / std::min(dblRateHz, MAX_RATE_HZ);
}

void FrameTicker::SetRefreshRateSource(RefreshRateSource source) {
    m_refreshRate = std::move(source);
    m_bolFixedPeriod = false;
    FollowRefreshRate();
}

void FrameTicker::WatchScreen() {
    disconnect(m_screenRate);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_screenRate =
            connect(screen, &QScreen::refreshRateChanged, this, &FrameTicker::FollowRefreshRate);
    FollowRefreshRate();
}

void FrameTicker::FollowRefreshRate() {
    if (m_bolFixedPeriod)
        return;
    double dblRate = 0;
    if (m_refreshRate) {
        dblRate = m_refreshRate();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dblRate = screen->refreshRate();
    }
    // A running ticker keeps the deadline it has; the ones after it follow the new period.
    m_dblPeriodMs = PeriodForRate(dblRate);
}

int FrameTicker::Subscribe(std::function<void()> fnTick) {
    const int intId = m_intNextId++;
    m_subscribers.push_back({intId, std::move(fnTick)});
    if (!m_timer.isActive()) {
        m_dblNextDueMs = double(m_clock.nsecsElapsed()) / 1e6 + m_dblPeriodMs;
        ArmNext();
    }
    return intId;
}

void FrameTicker::ArmNext() {
    const double dblNow = double(m_clock.nsecsElapsed()) / 1e6;
    m_timer.start(std::max(0, int(std::lround(m_dblNextDueMs - dblNow))));
}

void FrameTicker::Unsubscribe(int intId) {
    // The timer keeps running until a tick finds nobody, so that a subscriber that leaves
    // and comes back at once (the update loop's pump) keeps the frame phase.
    std::erase_if(m_subscribers, [intId](const Subscriber& s) { return s.intId == intId; });
}

void FrameTicker::OnTimeout() {
    if (m_subscribers.empty())
        return; // nobody came back: the ticker rests
    // The next deadline is one period after this one; after a stall (a busy handler, a
    // suspended machine) start again from now instead of firing the missed frames.
    const double dblNow = double(m_clock.nsecsElapsed()) / 1e6;
    m_dblNextDueMs += m_dblPeriodMs;
    if (m_dblNextDueMs < dblNow)
        m_dblNextDueMs = dblNow + m_dblPeriodMs;
    ArmNext();
    ++m_lngFrame;
    // A subscriber may subscribe or leave from inside its tick; walk a snapshot of ids
    // (on the stack: this runs every frame).
    QVarLengthArray<int, 16> ids;
    for (const Subscriber& s : m_subscribers)
        ids.push_back(s.intId);
    for (int intId : ids) {
        auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                               [intId](const Subscriber& s) { return s.intId == intId; });
        if (it != m_subscribers.end()) {
            auto fn = it->fnTick; // the call may erase the entry
            fn();
        }
    }
}

} // namespace platform
