// SPDX-License-Identifier: MIT
#include "ModalWatch.h"

#include "ApplicationEvents.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace platform {

ModalWatch::ModalWatch(std::function<void()> fnHold, std::function<void()> fnRelease,
                       QObject* parent)
    : QObject(parent), m_fnHold(std::move(fnHold)), m_fnRelease(std::move(fnRelease)) {
    m_intWatch = ApplicationEvents::Watch(
        {QEvent::Show, QEvent::Hide},
        [this](QObject* watched, QEvent* event) { return eventFilter(watched, event); });
}

ModalWatch::~ModalWatch() {
    ApplicationEvents::Unwatch(m_intWatch);
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && !m_open.contains(widget) &&
            (widget->isModal() || qobject_cast<QMenu*>(widget))) {
            m_open.insert(widget);
            connect(widget, &QObject::destroyed, this, &ModalWatch::Closed);
            m_fnHold();
        }
    } else if (event->type() == QEvent::Hide && m_open.contains(watched)) {
        Closed(watched);
    }
    return false;
}

void ModalWatch::Closed(QObject* object) {
    if (!m_open.remove(object))
        return;
    disconnect(object, &QObject::destroyed, this, &ModalWatch::Closed);
    m_fnRelease();
}

} // namespace platform
