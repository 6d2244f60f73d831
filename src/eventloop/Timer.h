// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// The toolkit's timer control. Interval 1 means "as often as the platform allows", which
// here is once per screen frame (FrameTicker). Setting Enabled to true on an enabled timer
// changes nothing.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    bool Enabled() const { return m_bolEnabled; }
    void SetEnabled(bool bolEnabled);
    int Interval() const { return m_intInterval; }
    void SetInterval(int intMs);

    // The next tick comes after intMs instead of at the usual cadence: for a timer whose
    // output changes only at known moments (the clock read-out while nothing else moves).
    void SleepFor(int intMs);
    // Back to the usual cadence at once.
    void Wake();
    // No tick at all until Wake: for a timer whose output nobody can see now.
    void Rest();
    bool Resting() const { return m_bolSleeping && m_intSleepMs == 0; }

signals:
    void TimerEvent();

private:
    void Arm();
    void Disarm();
    void OnSleepEnd();

    bool m_bolEnabled = false;
    bool m_bolSleeping = false;
    int m_intInterval = 0;
    int m_intSleepMs = 0;
    int m_intFrameId = 0;
    QTimer m_timer;
    QTimer m_sleep;
};

} // namespace platform
