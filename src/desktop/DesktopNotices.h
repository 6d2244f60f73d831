// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace platform {

// Notices through the desktop's notification server (org.freedesktop.Notifications on the
// session bus), for what a user must learn although no window of the program is in front.
// Never waits for the server; without one the notice is only in the log.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotices(QDBusConnection connection, QObject* parent = nullptr);
    void notify(const QString& text);

private:
    QDBusConnection m_connection;
};

} // namespace platform
