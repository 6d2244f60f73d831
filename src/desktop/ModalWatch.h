// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>
#include <functional>

namespace platform {

// Watches the program's windows: while a modal dialog, a message box or a popup menu is open,
// hold has been called once more than release. Commands from outside wait meanwhile, so
// that none runs inside a dialog's own event loop (a Start there would keep the dialog's
// handler from going on until its Stop).
class ModalWatch : public QObject {
    Q_OBJECT
public:
    ModalWatch(std::function<void()> hold, std::function<void()> release,
               QObject* parent = nullptr);
    ~ModalWatch() override;
    int openCount() const { return int(m_open.size()); }

protected:
    // Sees the events of every object of the application.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closed(QObject* object);

    std::function<void()> m_hold;
    std::function<void()> m_release;
    QSet<QObject*> m_open;
    int m_watch = 0;
};

} // namespace platform
