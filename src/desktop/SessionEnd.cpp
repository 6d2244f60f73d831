// SPDX-License-Identifier: MIT
#include "SessionEnd.h"

#include "ApplicationEvents.h"

#include <QEvent>
#include <QGuiApplication>

namespace platform {

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    m_watch = ApplicationEvents::watch({QEvent::Quit}, [this](QObject* watched, QEvent* event) {
        return eventFilter(watched, event);
    });
    // Qt's restart hint stays: started again at the next login, the program offers the run
    // that this session's end left.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { emit saveRequested(); });
}

SessionEnd::~SessionEnd() {
    ApplicationEvents::unwatch(m_watch);
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        emit ended();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
