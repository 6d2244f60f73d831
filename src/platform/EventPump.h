// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

// The event pump of an update loop. Run() handles every event that arrives, nested, and
// returns at the next screen frame or right after a user input was delivered to the window,
// whichever comes first, so the loop makes one pass per frame instead of spinning.
class EventPump : public QObject {
    Q_OBJECT
public:
    explicit EventPump(QWidget* window);
    ~EventPump() override;

    void Run();
    // Makes every running Run() return as soon as its current event is handled.
    void Interrupt() { m_bolWake = true; }
    int Depth() const { return m_intDepth; }
    // Benchmarks only: every Run() handles what is pending and returns at once, the busy
    // loop that waiting replaced, kept so that its cost can be measured beside it.
    static void SetSpin(bool bolSpin) { s_bolSpin = bolSpin; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_bolWake = false;
    int m_intDepth = 0;
    int m_intFrame = 0; // the frame subscription, 0 when none
    static inline bool s_bolSpin = false;
};

} // namespace platform
