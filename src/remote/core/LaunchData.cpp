// SPDX-License-Identifier: MIT
#include "LaunchData.h"

#include "StartupNotification.h"

using namespace Qt::StringLiterals;

namespace remote {

namespace {

// Carries the two launch strings between the environment, the platform data map and LaunchData.
// Incoming values pass through checked, which turns an unusable text into an empty one. Empty then
// means absent, and platformDataOf leaves that key out.
QByteArray checked(const QByteArray& value) {
    return platform::isUsableStartupText(value) ? value : QByteArray();
}

QByteArray checkedString(const QVariant& value) {
    // A string, not anything that converts to one.
    if (value.typeId() != QMetaType::QString)
        return {};
    return checked(value.toString().toUtf8());
}

} // namespace

// A missing key gives an invalid QVariant, which fails the string type check and so ends up empty.
LaunchData launchDataOf(const QVariantMap& platformData) {
    return {checkedString(platformData.value(u"desktop-startup-id"_s)),
            checkedString(platformData.value(u"activation-token"_s))};
}

QVariantMap platformDataOf(const LaunchData& launch) {
    QVariantMap data;
    if (!launch.startupId.isEmpty())
        data.insert(u"desktop-startup-id"_s, QString::fromUtf8(launch.startupId));
    if (!launch.activationToken.isEmpty())
        data.insert(u"activation-token"_s, QString::fromUtf8(launch.activationToken));
    return data;
}

LaunchData launchDataFromEnvironment() {
    return {checked(qgetenv("DESKTOP_STARTUP_ID")), checked(qgetenv("XDG_ACTIVATION_TOKEN"))};
}

} // namespace remote
