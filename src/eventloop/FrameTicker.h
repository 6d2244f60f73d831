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

private:
    FrameTicker();
    void OnTimeout();
    void ArmNext();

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
};

} // namespace platform
