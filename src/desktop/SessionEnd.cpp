// SPDX-License-Identifier: MIT
#include "SessionEnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace platform {

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The program starts afresh and offers a left run itself; a restart by the session
        // manager would start a second copy beside that.
        manager.setRestartHint(QSessionManager::RestartNever);
        emit SaveRequested();
    });
}

SessionEnd::~SessionEnd() {
    qApp->removeEventFilter(this);
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        emit Ended();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
