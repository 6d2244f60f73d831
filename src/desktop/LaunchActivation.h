// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

class QWidget;

namespace platform {

// Brings the window a launcher asked for to the front: shown again when minimized, raised
// and activated. A dialog open over it (the restore question) is the one brought forward.
// On Wayland activationToken, when given, is what lets the compositor move the focus.
void presentWindow(QWidget* window, const QByteArray& activationToken);

// Ends the X11 startup notification sequence startupId, so the launcher stops its busy
// cursor; nothing on other platforms or for an empty id.
void endStartupSequence(const QByteArray& startupId);

} // namespace platform
