// SPDX-License-Identifier: MIT
#include "ModalWatch.h"

#include "ApplicationEvents.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace platform {

// Turns the show and hide events of modal windows and menus into paired hold and release calls.
// The set m_open decides both: entering it calls hold, and leaving it through closed calls
// release, so a repeated Show or a Hide followed by destruction counts once.
ModalWatch::ModalWatch(std::function<void()> hold, std::function<void()> release, QObject* parent)
    : QObject(parent), m_hold(std::move(hold)), m_release(std::move(release)) {
    m_watch = ApplicationEvents::watch(
        {QEvent::Show, QEvent::Hide},
        [this](QObject* watched, QEvent* event) { return eventFilter(watched, event); });
}

ModalWatch::~ModalWatch() {
    ApplicationEvents::unwatch(m_watch);
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && !m_open.contains(widget) &&
            (widget->isModal() || qobject_cast<QMenu*>(widget))) {
            m_open.insert(widget);
            // Covers a window destroyed without a Hide event reaching this watch.
            connect(widget, &QObject::destroyed, this, &ModalWatch::closed);
            m_hold();
        }
    } else if (event->type() == QEvent::Hide && m_open.contains(watched)) {
        closed(watched);
    }
    // Only observes; the event goes on to its receiver.
    return false;
}

void ModalWatch::closed(QObject* object) {
    if (!m_open.remove(object))
        return;
    // A dialog shown again connects anew, so the old connection must not pile up.
    disconnect(object, &QObject::destroyed, this, &ModalWatch::closed);
    m_release();
}

} // namespace platform
