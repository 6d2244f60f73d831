// SPDX-License-Identifier: MIT
#include "FrameTicker.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace platform {

FrameTicker& FrameTicker::Instance() {
    static FrameTicker* ticker = new FrameTicker; // lives as long as the program
    return *ticker;
}

FrameTicker::FrameTicker() {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::OnTimeout);
    double dblRate = 60.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        if (screen->refreshRate() >= 10.0)
            dblRate = screen->refreshRate();
    }
    // Round down so that there is at least one tick per frame.
    m_intIntervalMs = std::max(1, int(std::floor(1000.0 / dblRate)));
    m_timer.setInterval(m_intIntervalMs);
}

void FrameTicker::SetIntervalMs(int intMs) {
    m_intIntervalMs = std::max(1, intMs);
    m_timer.setInterval(m_intIntervalMs);
}

int FrameTicker::Subscribe(std::function<void()> fnTick) {
    const int intId = m_intNextId++;
    m_subscribers.push_back({intId, std::move(fnTick)});
    if (!m_timer.isActive())
        m_timer.start();
    return intId;
}

void FrameTicker::Unsubscribe(int intId) {
    // The timer keeps running until a tick finds nobody, so that a subscriber that leaves
    // and comes back at once (the update loop's pump) keeps the frame phase.
    std::erase_if(m_subscribers, [intId](const Subscriber& s) { return s.intId == intId; });
}

void FrameTicker::OnTimeout() {
    if (m_subscribers.empty()) {
        m_timer.stop();
        return;
    }
    // A subscriber may subscribe or leave from inside its tick; walk a snapshot of ids.
    std::vector<int> ids;
    ids.reserve(m_subscribers.size());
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
