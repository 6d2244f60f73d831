// SPDX-License-Identifier: MIT
#include "DesktopNotices.h"

#include "Logging.h"
#include "QtMessageBoxes.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace platform {

// Sends each notice as an asynchronous D-Bus call with a watcher of its own, so several can be
// under way at once, and logs the text if the reply is an error.
DesktopNotices::DesktopNotices(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)) {}

void DesktopNotices::notify(const QString& text) {
    QDBusMessage msg = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
        u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // The urgency has to go out as a byte; a plain int would change its D-Bus type.
    const QVariantMap hints{{u"desktop-entry"_s, u"io.github.zoraki_j.ZorakiJ"_s},
                            {u"urgency"_s, QVariant::fromValue(uchar(1))}};
    // Order and exact types form the call's signature: 0 replaces no earlier notice, and -1 leaves
    // the display time to the server.
    msg << applicationTitle() << uint(0) << u"io.github.zoraki_j.ZorakiJ"_s << applicationTitle()
        << text << QStringList() << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(msg), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [text](QDBusPendingCallWatcher* w) {
        if (w->isError())
            qCWarning(lcFiles).nospace().noquote()
                << "No desktop notice (" << w->error().message() << "): " << text;
        w->deleteLater();
    });
}

} // namespace platform
