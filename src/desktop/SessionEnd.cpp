// SPDX-License-Identifier: MIT
#include "SessionEnd.h"

#include <QEvent>
#include <QGuiApplication>

namespace platform {

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    // Qt's restart hint stays: started again at the next login, the program offers the run
    // that this session's end left.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { emit SaveRequested(); });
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
