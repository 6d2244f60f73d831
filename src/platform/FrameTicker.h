// SPDX-License-Identifier: MIT
#pragma once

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
    // The frame interval in milliseconds, from the primary screen's refresh rate.
    int IntervalMs() const { return m_intIntervalMs; }
    // Tests and benchmarks may set another cadence.
    void SetIntervalMs(int intMs);

private:
    FrameTicker();
    void OnTimeout();

    struct Subscriber {
        int intId;
        std::function<void()> fnTick;
    };
    std::vector<Subscriber> m_subscribers;
    QTimer m_timer;
    int m_intNextId = 1;
    int m_intIntervalMs = 16;
};

} // namespace platform
