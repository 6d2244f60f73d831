// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace platform {

// Sends a startup notification message (such as "remove: ID=...") to the root window of the
// X11 display, in 20-byte pieces of _NET_STARTUP_INFO_BEGIN and _NET_STARTUP_INFO as Qt does
// for the id it was started with. Qt offers no way to send one for an id that arrives later,
// over the bus. False, sending nothing, where the platform is not X11.
bool sendStartupMessage(const QByteArray& message);

} // namespace platform
