// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace remote {

// What a launcher hands the program it starts or reaches: the X11 startup notification id
// (whose sequence the program ends once it has answered) and the Wayland activation token
// (which lets the compositor give the program's window the focus).
struct LaunchData {
    QByteArray startupId;
    QByteArray activationToken;
    bool isEmpty() const { return startupId.isEmpty() && activationToken.isEmpty(); }
};

// The two keys of org.freedesktop.Application's platform data ("desktop-startup-id",
// "activation-token"); a value that is not a short printable UTF-8 string is left out.
LaunchData launchDataOf(const QVariantMap& platformData);
QVariantMap platformDataOf(const LaunchData& launch);

// What a launcher that runs a command line puts into its environment (DESKTOP_STARTUP_ID,
// XDG_ACTIVATION_TOKEN), checked as the platform data is.
LaunchData launchDataFromEnvironment();

} // namespace remote
