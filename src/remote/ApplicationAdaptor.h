// SPDX-License-Identifier: MIT
#pragma once

#include "Clock.h"
#include "LaunchData.h"
#include "RemoteCommand.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace remote {

class BusService;

// org.freedesktop.Application on the bus service's object, for launchers that start or reach
// the program over the bus (a DBusActivatable desktop file). Activate and Open present the
// window; ActivateAction gives the command of a desktop action through the same target as
// the program's own interface, so it waits as they do behind a dialog or the restore
// question. The platform data's startup id is ended at once, before the command runs.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.freedesktop.Application\">\n"
                "    <method name=\"Activate\">\n"
                "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
                "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.In0\" "
                "value=\"QVariantMap\"/>\n"
                "    </method>\n"
                "    <method name=\"Open\">\n"
                "      <arg type=\"as\" name=\"uris\" direction=\"in\"/>\n"
                "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
                "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.In1\" "
                "value=\"QVariantMap\"/>\n"
                "    </method>\n"
                "    <method name=\"ActivateAction\">\n"
                "      <arg type=\"s\" name=\"action_name\" direction=\"in\"/>\n"
                "      <arg type=\"av\" name=\"parameter\" direction=\"in\"/>\n"
                "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
                "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.In2\" "
                "value=\"QVariantMap\"/>\n"
                "    </method>\n"
                "  </interface>\n")
public:
    // What the window side does for a launch: bring the window forward (with the Wayland
    // token), end an X11 startup sequence.
    struct Handlers {
        std::function<void(const LaunchData&)> present;
        std::function<void(const QByteArray& startupId)> endStartup;
    };

    ApplicationAdaptor(BusService* bus, QDBusConnection connection, CommandTarget& target,
                       platform::Clock& clock, Handlers handlers);

public slots:
    void Activate(const QVariantMap& platformData);
    // The program opens no files: the uris are ignored and the window is presented.
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& action, const QVariantList& parameter,
                        const QVariantMap& platformData, const QDBusMessage& message);

private:
    void present(const QVariantMap& platformData);

    QDBusConnection m_connection;
    CommandTarget& m_target;
    platform::Clock& m_clock;
    Handlers m_handlers;
};

} // namespace remote
