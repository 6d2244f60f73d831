// SPDX-License-Identifier: MIT
#include "EventPump.h"

#include "FrameTicker.h"

#include <QApplication>
#include <QEvent>

namespace platform {

EventPump::EventPump(QWidget* window) : m_window(window) {
    // Installed once: a running loop pumps every frame, and installing and removing the
    // filter (and the frame subscription below) each time showed up in profiles.
    qApp->installEventFilter(this);
}

EventPump::~EventPump() {
    if (m_intFrame != 0)
        FrameTicker::Instance().Unsubscribe(m_intFrame);
}

void EventPump::Run() {
    ++m_intDepth;
    m_bolWake = false;
    if (s_bolSpin) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        // The subscription outlives a Run: the loop makes its pass and is back here within
        // the frame. A tick that finds no Run waiting ends it.
        if (m_intFrame == 0) {
            m_intFrame = FrameTicker::Instance().Subscribe([this] {
                m_bolWake = true;
                if (m_intDepth == 0) {
                    FrameTicker::Instance().Unsubscribe(m_intFrame);
                    m_intFrame = 0;
                }
            });
        }
        while (!m_bolWake)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    --m_intDepth;
}

bool EventPump::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease: {
        if (m_intDepth == 0)
            break; // no loop is running
        // Only input that reaches the window itself: while a modal window or dialog opened
        // from a handler is up, the loop is held and makes no passes.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && m_window && widget->window() == m_window &&
            QApplication::activeModalWidget() == nullptr &&
            QApplication::activePopupWidget() == nullptr) {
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
