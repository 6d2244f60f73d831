// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

// Whether a startup notification id or an activation token from outside can be used: not
// empty, at most 1024 bytes of UTF-8 without control characters. Anything else is dropped
// rather than put into a message to the display server.
bool isUsableStartupText(QByteArrayView text);

// The X11 startup notification message that ends the sequence startupId ("remove: ID=..."),
// the id quoted as the protocol wants when it holds a space, a quote or a backslash.
QByteArray startupRemoveMessage(QByteArrayView startupId);

} // namespace platform
