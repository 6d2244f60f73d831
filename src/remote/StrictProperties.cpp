// SPDX-License-Identifier: MIT
#include "StrictProperties.h"

#include <QMetaProperty>

using namespace Qt::StringLiterals;

namespace remote {

// Serves the parent's properties by reading them through its Qt meta-object. Get, GetAll and Set
// first hand the message to refused, which checks the signature and then the interface name; only
// when it returns false may they index into the arguments. Errors leave through sendError, so what
// a slot returns after one is just a placeholder.
StrictProperties::StrictProperties(QObject* parent, QString interface, QDBusConnection connection,
                                   QStringList propertylessInterfaces)
    : QDBusAbstractAdaptor(parent), m_interface(std::move(interface)),
      m_connection(std::move(connection)), m_propertyless(std::move(propertylessInterfaces)) {}

// Needs a message whose signature was already checked: at(0) requires an argument to be there. An
// empty name counts as the object's own.
bool StrictProperties::isOwnInterface(const QDBusMessage& message) const {
    const QString interface = message.arguments().at(0).toString();
    return interface.isEmpty() || interface == m_interface;
}

void StrictProperties::sendError(const QDBusMessage& message, QDBusError::ErrorType type,
                                 const QString& text) {
    // Keeps QtDBus from sending the slot's return value as well, which would be a second reply to
    // the same call.
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(type, text));
}

bool StrictProperties::refused(const QDBusMessage& message, const QString& signature) {
    if (message.signature() != signature) {
        sendError(message, QDBusError::InvalidArgs,
                  u"%1 takes the arguments '%2', not '%3'"_s.arg(message.member(), signature,
                                                                 message.signature()));
        return true;
    }
    // An empty name asks about every interface: this object has one with properties.
    const QString interface = message.arguments().at(0).toString();
    if (!interface.isEmpty() && interface != m_interface && !m_propertyless.contains(interface)) {
        sendError(message, QDBusError::UnknownInterface,
                  u"Interface %1 was not found in object %2"_s.arg(interface, message.path()));
        return true;
    }
    return false;
}

// The lookup also finds inherited properties, such as QObject's objectName; their index lies below
// propertyOffset, so they come back as -1.
int StrictProperties::propertyIndex(const QString& name) const {
    const QMetaObject* mo = parent()->metaObject();
    const int index = mo->indexOfProperty(name.toUtf8().constData());
    return index >= mo->propertyOffset() ? index : -1;
}

QDBusVariant StrictProperties::Get(const QDBusMessage& message) {
    if (refused(message, u"ss"_s))
        return {};
    const QString name = message.arguments().at(1).toString();
    // With a propertyless interface the name is not even looked up, or Get would hand out this
    // object's value under the other interface.
    const int index = isOwnInterface(message) ? propertyIndex(name) : -1;
    if (index < 0) {
        sendError(message, QDBusError::UnknownProperty,
                  u"Property %1.%2 was not found in object %3"_s.arg(
                      message.arguments().at(0).toString(), name, message.path()));
        return {};
    }
    return QDBusVariant(parent()->metaObject()->property(index).read(parent()));
}

QVariantMap StrictProperties::GetAll(const QDBusMessage& message) {
    // After a refusal the empty map is not sent; for a propertyless interface it is the answer.
    if (refused(message, u"s"_s) || !isOwnInterface(message))
        return {};
    QVariantMap all;
    const QMetaObject* mo = parent()->metaObject();
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        all.insert(QString::fromLatin1(mo->property(i).name()), mo->property(i).read(parent()));
    return all;
}

void StrictProperties::Set(const QDBusMessage& message) {
    if (refused(message, u"ssv"_s))
        return;
    const QString name = message.arguments().at(1).toString();
    if (!isOwnInterface(message) || propertyIndex(name) < 0) {
        sendError(message, QDBusError::UnknownProperty,
                  u"Property %1.%2 was not found in object %3"_s.arg(
                      message.arguments().at(0).toString(), name, message.path()));
        return;
    }
    // Names m_interface, not the argument, which may be empty here.
    sendError(message, QDBusError::PropertyReadOnly,
              u"Property %1.%2 is read-only"_s.arg(m_interface, name));
}

} // namespace remote
