// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

// The event pump of an update loop. Run() handles every event that arrives, nested, and
// returns at the next screen frame or right after a user input was delivered to the window,
// whichever comes first, so the loop makes one pass per frame instead of spinning. While the
// window is shown but not exposed (minimized, on another desktop) nothing can be seen: Run()
// waits for input or for the window to be exposed again, and asks for no frames.
class EventPump : public QObject {
    Q_OBJECT
public:
    explicit EventPump(QWidget* window);
    ~EventPump() override;

    void run();
    // Makes every running Run() return as soon as its current event is handled.
    void interrupt() { m_wake = true; }
    int depth() const { return m_depth; }
    // The window is shown but nothing of it can be seen.
    bool unseen() const;
    // It was seen and is no longer: Exposed is sure to come when it is seen again (before
    // the first expose after a show there is no such promise).
    bool hiddenSinceSeen() const { return m_hidden; }
    // Benchmarks only: every Run() handles what is pending and returns at once, the busy
    // loop that waiting replaced, kept so that its cost can be measured beside it.
    static void setSpin(bool spin) { m_s_spin = spin; }
    static bool spinning() { return m_s_spin; }

signals:
    // The window has just become exposed again after being hidden, before it paints: the moment to
    // bring what it shows up to date.
    void exposed();
    // The window has just stopped being seen (minimized, covered by another desktop).
    void unexposed();

protected:
    // Sees the events of every object of the application.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_wake = false;
    bool m_hidden = false; // the window was unexposed since it was last exposed
    int m_depth = 0;
    int m_frame = 0; // the frame subscription, 0 when none
    int m_watch = 0;
    static inline bool m_s_spin = false;
};

} // namespace platform
