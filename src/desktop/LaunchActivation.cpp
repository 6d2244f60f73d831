// SPDX-License-Identifier: MIT
#include "LaunchActivation.h"

#include "StartupMessage.h"
#include "StartupNotification.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform {

// Brings a window forward for a launcher and, separately, ends the launcher's startup sequence. An
// active modal dialog takes the window's place, and the activation token must be in the
// environment before activateWindow is called.
void presentWindow(QWidget* window, const QByteArray& activationToken) {
    if (QWidget* modal = QApplication::activeModalWidget())
        window = modal;
    if (!window)
        return;
    // Qt's xdg-activation takes the token from the environment at the next activation.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland"_s))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void endStartupSequence(const QByteArray& startupId) {
    if (isUsableStartupText(startupId))
        sendStartupMessage(startupRemoveMessage(startupId));
}

} // namespace platform
