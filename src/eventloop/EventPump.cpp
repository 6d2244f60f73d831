// SPDX-License-Identifier: MIT
#include "EventPump.h"

#include "ApplicationEvents.h"
#include "FrameTicker.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <utility>

namespace platform {

EventPump::EventPump(QWidget* window) : m_window(window) {
    // Watched once: a running loop pumps every frame, and installing and removing the
    // filter (and the frame subscription below) each time showed up in profiles.
    m_watch = ApplicationEvents::watch(
        {QEvent::Expose, QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease,
         QEvent::MouseButtonRelease},
        [this](QObject* watched, QEvent* event) { return eventFilter(watched, event); });
}

EventPump::~EventPump() {
    ApplicationEvents::unwatch(m_watch);
    if (m_frame != 0)
        FrameTicker::instance().unsubscribe(m_frame);
}

bool EventPump::unseen() const {
    return m_window && m_window->isVisible() && m_window->windowHandle() != nullptr &&
           !m_window->windowHandle()->isExposed();
}

void EventPump::run() {
    ++m_depth;
    m_wake = false;
    if (m_s_spin) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        // The subscription outlives a Run: the loop makes its pass and is back here within
        // the frame. A tick that finds no Run waiting, or nothing to be seen, ends it.
        if (m_frame == 0 && !unseen()) {
            m_frame = FrameTicker::instance().subscribe([this] {
                m_wake = true;
                if (m_depth == 0 || unseen()) {
                    FrameTicker::instance().unsubscribe(m_frame);
                    m_frame = 0;
                }
            });
        }
        while (!m_wake)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    --m_depth;
}

bool EventPump::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose: {
        // Sent before the window paints what it uncovers; a window manager without a
        // compositor sends one for every part uncovered, only the first after a hide counts.
        QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
        if (handle == nullptr || watched != handle)
            break;
        if (!handle->isExposed()) {
            if (!std::exchange(m_hidden, true))
                emit unexposed();
        } else if (std::exchange(m_hidden, false)) {
            if (m_depth > 0)
                m_wake = true; // back to the loop, which asks for frames again
            emit exposed();
        }
        break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease: {
        if (m_depth == 0)
            break; // no loop is running
        // Only input that reaches the window itself: while a modal window or dialog opened
        // from a handler is up, the loop is held and makes no passes.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && m_window && widget->window() == m_window &&
            QApplication::activeModalWidget() == nullptr &&
            QApplication::activePopupWidget() == nullptr) {
            m_wake = true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
