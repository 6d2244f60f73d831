// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace platform {

// The desktop session's end through the session manager (XSMP on X11). Qt answers the
// manager's save request with commitDataRequest, and its Die with a Quit event to the
// application, on which Qt 6 closes every window: a close the user did not choose. This
// turns the two into signals and keeps the Quit from closing the windows, so the program
// ends its own way. One instance, for the application's life.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

signals:
    // Save what would be lost now: the session may end any moment after this.
    void saveRequested();
    // The platform asks the program to quit.
    void ended();

protected:
    // Sees the events of every object of the application.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_watch = 0;
};

} // namespace platform
