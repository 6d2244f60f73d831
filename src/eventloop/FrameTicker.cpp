// SPDX-License-Identifier: MIT
#include "FrameTicker.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcFrames, "zoraki-j.frames")
} // namespace

FrameTicker& FrameTicker::Instance() {
    static FrameTicker* ticker = new FrameTicker; // lives as long as the program
    return *ticker;
}

FrameTicker::FrameTicker() {
    m_intFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_intFd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_intFd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &FrameTicker::OnReadable);
    } else {
        qCWarning(lcFrames).nospace() << "timerfd_create: " << std::strerror(errno)
                                      << "; the frames come from a timer of the event loop";
        // Single shots aimed at exact frame deadlines: a whole-millisecond interval would
        // give 62.5 ticks a second on a 60 Hz screen, one frame in sixteen painted twice.
        m_fallback = std::make_unique<QTimer>();
        m_fallback->setTimerType(Qt::PreciseTimer);
        m_fallback->setSingleShot(true);
        connect(m_fallback.get(), &QTimer::timeout, this, [this] {
            // Every deadline up to now has passed, the one the timer was aimed at included.
            const qint64 lngLate = NowNs() - m_lngNextDueNs;
            OnTimeout(1 + std::max<qint64>(0, lngLate) / PeriodNs());
        });
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::primaryScreenChanged, this, &FrameTicker::WatchScreen);
    WatchScreen();
}

qint64 FrameTicker::NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void FrameTicker::SetPeriodMs(double dblMs) {
    m_bolFixedPeriod = true;
    m_dblPeriodMs = std::max(1.0, dblMs);
    if (m_bolArmed)
        Arm(); // the deadline it has stays, the ones after it follow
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
    const double dblPeriodMs = PeriodForRate(dblRate);
    if (dblPeriodMs == m_dblPeriodMs)
        return;
    m_dblPeriodMs = dblPeriodMs;
    // A running ticker keeps the deadline it has; the ones after it follow the new period.
    if (m_bolArmed)
        Arm();
}

int FrameTicker::Subscribe(std::function<void()> fnTick) {
    const int intId = m_intNextId++;
    m_subscribers.push_back({intId, std::move(fnTick)});
    if (!m_bolArmed) {
        m_lngNextDueNs = NowNs() + PeriodNs();
        Arm();
    }
    return intId;
}

void FrameTicker::Arm() {
    m_bolArmed = true;
    if (m_fallback) {
        const qint64 lngWaitNs = std::max<qint64>(0, m_lngNextDueNs - NowNs());
        m_fallback->start(int((lngWaitNs + 500000) / 1000000));
        return;
    }
    // A deadline already passed makes the timer expire at once, then on the period's grid.
    const qint64 lngPeriodNs = PeriodNs();
    itimerspec spec{};
    spec.it_value.tv_sec = time_t(m_lngNextDueNs / 1000000000);
    spec.it_value.tv_nsec = long(m_lngNextDueNs % 1000000000);
    spec.it_interval.tv_sec = time_t(lngPeriodNs / 1000000000);
    spec.it_interval.tv_nsec = long(lngPeriodNs % 1000000000);
    if (timerfd_settime(m_intFd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
        qCWarning(lcFrames).nospace() << "timerfd_settime: " << std::strerror(errno);
        m_bolArmed = false;
    }
}

void FrameTicker::Disarm() {
    m_bolArmed = false;
    if (m_fallback) {
        m_fallback->stop();
        return;
    }
    const itimerspec spec{};
    timerfd_settime(m_intFd, 0, &spec, nullptr);
    // An expiry not read yet would wake the loop once more for nothing.
    quint64 lngExpiries = 0;
    [[maybe_unused]] const ssize_t n = read(m_intFd, &lngExpiries, sizeof lngExpiries);
}

void FrameTicker::OnReadable() {
    quint64 lngExpiries = 0;
    if (read(m_intFd, &lngExpiries, sizeof lngExpiries) != ssize_t(sizeof lngExpiries) ||
        lngExpiries == 0)
        return; // read already (a disarm, or a wake-up for nothing)
    OnTimeout(qint64(lngExpiries));
}

void FrameTicker::Unsubscribe(int intId) {
    // The timer keeps running until a tick finds nobody, so that a subscriber that leaves
    // and comes back at once (the update loop's pump) keeps the frame phase.
    std::erase_if(m_subscribers, [intId](const Subscriber& s) { return s.intId == intId; });
}

void FrameTicker::OnTimeout(qint64 lngDeadlines) {
    if (!m_bolArmed)
        return;
    if (m_subscribers.empty()) {
        Disarm(); // nobody came back: the ticker rests
        return;
    }
    // The next deadline is one period after this one; after a stall (a busy handler, a
    // suspended machine) start again from now instead of firing the missed frames, or a
    // frame's pass soon after this one.
    if (lngDeadlines > 1) {
        m_lngNextDueNs = NowNs() + PeriodNs();
        Arm();
    } else {
        m_lngNextDueNs += PeriodNs();
        if (m_fallback)
            Arm();
    }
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
