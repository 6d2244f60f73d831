// SPDX-License-Identifier: MIT
#include "StrictProperties.h"

#include <QMetaProperty>

using namespace Qt::StringLiterals;

namespace remote {

StrictProperties::StrictProperties(QObject* parent, QString strInterface,
                                   QDBusConnection connection, QStringList propertylessInterfaces)
    : QDBusAbstractAdaptor(parent), m_strInterface(std::move(strInterface)),
      m_connection(std::move(connection)), m_propertyless(std::move(propertylessInterfaces)) {}

bool StrictProperties::IsOwnInterface(const QDBusMessage& message) const {
    const QString strInterface = message.arguments().at(0).toString();
    return strInterface.isEmpty() || strInterface == m_strInterface;
}

void StrictProperties::SendError(const QDBusMessage& message, QDBusError::ErrorType type,
                                 const QString& strText) {
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(type, strText));
}

bool StrictProperties::Refused(const QDBusMessage& message, const QString& strSignature) {
    if (message.signature() != strSignature) {
        SendError(message, QDBusError::InvalidArgs,
                  u"%1 takes the arguments '%2', not '%3'"_s.arg(message.member(), strSignature,
                                                                 message.signature()));
        return true;
    }
    // An empty name asks about every interface: this object has one with properties.
    const QString strInterface = message.arguments().at(0).toString();
    if (!strInterface.isEmpty() && strInterface != m_strInterface &&
        !m_propertyless.contains(strInterface)) {
        SendError(message, QDBusError::UnknownInterface,
                  u"Interface %1 was not found in object %2"_s.arg(strInterface, message.path()));
        return true;
    }
    return false;
}

int StrictProperties::PropertyIndex(const QString& strName) const {
    const QMetaObject* mo = parent()->metaObject();
    const int intIndex = mo->indexOfProperty(strName.toUtf8().constData());
    return intIndex >= mo->propertyOffset() ? intIndex : -1;
}

QDBusVariant StrictProperties::Get(const QDBusMessage& message) {
    if (Refused(message, u"ss"_s))
        return {};
    const QString strName = message.arguments().at(1).toString();
    const int intIndex = IsOwnInterface(message) ? PropertyIndex(strName) : -1;
    if (intIndex < 0) {
        SendError(message, QDBusError::UnknownProperty,
                  u"Property %1.%2 was not found in object %3"_s.arg(
                      message.arguments().at(0).toString(), strName, message.path()));
        return {};
    }
    return QDBusVariant(parent()->metaObject()->property(intIndex).read(parent()));
}

QVariantMap StrictProperties::GetAll(const QDBusMessage& message) {
    if (Refused(message, u"s"_s) || !IsOwnInterface(message))
        return {};
    QVariantMap all;
    const QMetaObject* mo = parent()->metaObject();
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        all.insert(QString::fromLatin1(mo->property(i).name()), mo->property(i).read(parent()));
    return all;
}

void StrictProperties::Set(const QDBusMessage& message) {
    if (Refused(message, u"ssv"_s))
        return;
    const QString strName = message.arguments().at(1).toString();
    if (!IsOwnInterface(message) || PropertyIndex(strName) < 0) {
        SendError(message, QDBusError::UnknownProperty,
                  u"Property %1.%2 was not found in object %3"_s.arg(
                      message.arguments().at(0).toString(), strName, message.path()));
        return;
    }
    SendError(message, QDBusError::PropertyReadOnly,
              u"Property %1.%2 is read-only"_s.arg(m_strInterface, strName));
}

} // namespace remote
