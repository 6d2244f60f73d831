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
    static FrameTicker& Instance();

    int Subscribe(std::function<void()> fnTick);
    void Unsubscribe(int intId);
    // The frame period in milliseconds, from the primary screen's refresh rate.
    double PeriodMs() const { return m_dblPeriodMs; }
    // Whether a tick is due: false once nobody has wanted one for a tick.
    bool Ticking() const { return m_timer.isActive(); }
    // The number of the latest tick that reached a subscriber: what happened under one
    // number happened within one frame.
    qint64 Frame() const { return m_lngFrame; }
    // Tests and benchmarks may set another cadence.
    void SetPeriodMs(double dblMs);

    // The fastest cadence, whatever the screen.
    static constexpr double MAX_RATE_HZ = 60.0;
    // Where the refresh rate comes from: the primary screen, unless a stand-in is given
    // (tests, benchmarks). An empty function goes back to the screen. Either way the period
    // follows at once, and again whenever the screen reports a change.
    using RefreshRateSource = std::function<double()>;
    void SetRefreshRateSource(RefreshRateSource source);
    // The period for a screen refreshing dblRateHz times a second.
    static double PeriodForRate(double dblRateHz);

private:
    FrameTicker();
    void OnTimeout();
    void ArmNext();
    void FollowRefreshRate();
    void WatchScreen();

    struct Subscriber {
        int intId;
        std::function<void()> fnTick;
    };
    std::vector<Subscriber> m_subscribers;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_dblPeriodMs = 1000.0 / 60.0;
    double m_dblNextDueMs = 0; // on m_clock
    int m_intNextId = 1;
    qint64 m_lngFrame = 0;
    RefreshRateSource m_refreshRate;
    bool m_bolFixedPeriod = false; // SetPeriodMs was called: the screen is not followed
    QMetaObject::Connection m_screenRate;
};

} // namespace platform
