// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// The toolkit's timer control. An interval of 1 means "as often as the platform allows",
// which here is once per screen frame (FrameTicker). setEnabled(true) on an enabled timer
// changes nothing.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_interval; }
    void setInterval(int ms);

    // The next tick comes after ms instead of at the usual cadence: for a timer whose
    // output changes only at known moments (the clock read-out while nothing else moves).
    void sleepFor(int ms);
    // Back to the usual cadence at once.
    void wake();
    // No tick at all until wake(): for a timer whose output nobody can see now.
    void rest();
    bool resting() const { return m_sleeping && m_sleepMs == 0; }

signals:
    void timeout();

private:
    void arm();
    void disarm();
    void onSleepEnd();

    bool m_enabled = false;
    bool m_sleeping = false;
    int m_interval = 0;
    int m_sleepMs = 0;
    int m_frameId = 0;
    QTimer m_timer;
    QTimer m_sleep;
};

} // namespace platform
