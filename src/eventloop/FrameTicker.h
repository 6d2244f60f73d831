// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace platform {

// One tick per screen frame for everything that wants to run "as often as possible": no
// read-out can show more than one state per frame, so nothing needs to run more often.
// A single precise timer serves all subscribers, so they share one wake-up per frame.
// A faster screen (120 Hz, 144 Hz) gets no more than 60 ticks a second: nobody reads
// digits faster, and every tick costs a paint.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker& instance();

    int subscribe(std::function<void()> onTick);
    void unsubscribe(int id);
    // The frame period in milliseconds, from the primary screen's refresh rate.
    double periodMs() const { return m_periodMs; }
    // Whether a tick is due: false once nobody has wanted one for a tick.
    bool ticking() const { return m_timer.isActive(); }
    // The number of the latest tick that reached a subscriber: what happened under one
    // number happened within one frame.
    qint64 frame() const { return m_frame; }
    // Tests and benchmarks may set another cadence.
    void setPeriodMs(double ms);

    // The fastest cadence, whatever the screen.
    static constexpr double MAX_RATE_HZ = 60.0;
    // Where the refresh rate comes from: the primary screen, unless a stand-in is given
    // (tests, benchmarks). An empty function goes back to the screen. Either way the period
    // follows at once, and again whenever the screen reports a change.
    using RefreshRateSource = std::function<double()>;
    void setRefreshRateSource(RefreshRateSource source);
    // The period for a screen refreshing rateHz times a second.
    static double periodForRate(double rateHz);

private:
    FrameTicker();
    void onTimeout();
    void armNext();
    void followRefreshRate();
    void watchScreen();

    struct Subscriber {
        int id;
        std::function<void()> onTick;
    };
    std::vector<Subscriber> m_subscribers;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_periodMs = 1000.0 / 60.0;
    double m_nextDueMs = 0; // on m_clock
    int m_nextId = 1;
    qint64 m_frame = 0;
    RefreshRateSource m_refreshRate;
    bool m_fixedPeriod = false; // setPeriodMs was called: the screen is not followed
    QMetaObject::Connection m_screenRate;
};

} // namespace platform
