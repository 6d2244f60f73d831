// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

namespace remote {

// org.freedesktop.DBus.Properties of the exported object, answered here instead of by QtDBus,
// which gives an object's properties to GetAll of any interface name and answers calls with
// the wrong arguments as UnknownMethod. An adaptor is asked before QtDBus's own handling, so
// every Properties call to the object passes here: arguments other than the method's are
// InvalidArgs, an interface other than the object's is UnknownInterface (as QtDBus's own Get
// and Set and sd-bus answer), a property it does not have UnknownProperty, and all of them
// are read-only. The properties served are those of the parent's own class; the object's
// other interfaces (org.freedesktop.Application) have none, so GetAll of them is empty.
class StrictProperties : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // QtDBus adds the standard Properties interface to the introspection itself; a text that is
    // not empty keeps it from adding a second one made from these slots.
    Q_CLASSINFO("D-Bus Introspection", "  <!-- org.freedesktop.DBus.Properties: see below -->\n")
public:
    // Answers go out on connection, where the parent is exported.
    StrictProperties(QObject* parent, QString interface, QDBusConnection connection,
                     QStringList propertylessInterfaces = {});

public slots:
    // Each takes the whole message, so that QtDBus hands over every call by that name
    // whatever its arguments; an error is sent from here instead of the result.
    QDBusVariant Get(const QDBusMessage& message);
    QVariantMap GetAll(const QDBusMessage& message);
    void Set(const QDBusMessage& message);

private:
    // Sends the error for a call without exactly the arguments signature or about another
    // interface; true when it did.
    bool refused(const QDBusMessage& message, const QString& signature);
    // The parent's property of that name, or -1.
    int propertyIndex(const QString& name) const;
    void sendError(const QDBusMessage& message, QDBusError::ErrorType type, const QString& text);

    // The interface a call names, when it is one of the object's.
    bool isOwnInterface(const QDBusMessage& message) const;

    QString m_interface;
    QDBusConnection m_connection;
    QStringList m_propertyless;
};

} // namespace remote
