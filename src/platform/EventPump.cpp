// SPDX-License-Identifier: MIT
#include "EventPump.h"

#include "FrameTicker.h"

#include <QApplication>
#include <QEvent>

namespace platform {

EventPump::EventPump(QWidget* window, std::function<void()> fnBeforeInput)
    : m_window(window), m_fnBeforeInput(std::move(fnBeforeInput)) {}

EventPump::~EventPump() {
    if (m_intDepth > 0)
        qApp->removeEventFilter(this);
}

void EventPump::Run() {
    if (m_intDepth++ == 0)
        qApp->installEventFilter(this);
    m_bolWake = false;
    if (s_bolSpin) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        const int intFrame = FrameTicker::Instance().Subscribe([this] { m_bolWake = true; });
        while (!m_bolWake)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        FrameTicker::Instance().Unsubscribe(intFrame);
    }
    if (--m_intDepth == 0)
        qApp->removeEventFilter(this);
}

bool EventPump::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease: {
        // Only input that reaches the window itself: while a modal window or dialog opened
        // from a handler is up, the loop is held and makes no passes.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && m_window && widget->window() == m_window &&
            QApplication::activeModalWidget() == nullptr &&
            QApplication::activePopupWidget() == nullptr) {
            m_fnBeforeInput();
            m_bolWake = true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
