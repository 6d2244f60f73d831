// SPDX-License-Identifier: MIT
#include "BusClient.h"

#include <QDBusMessage>
#include <QStringList>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace remote {

namespace {

int Fail(const QString& strMessage) {
    std::fputs((strMessage + u'\n').toLocal8Bit().constData(), stderr);
    return 1;
}

} // namespace

int SendCommand(QDBusConnection connection, Command command, Language language, int intTimeoutMs) {
    if (!connection.isConnected())
        return Fail(NotRunningText(language));
    QDBusMessage call = QDBusMessage::createMethodCall(BusName(), ObjectPath(), InterfaceName(),
                                                       InfoOf(command).strMethod);
    // Nothing is started for the call: without a running copy it fails at once.
    call.setAutoStartService(false);
    const QDBusMessage reply = connection.call(call, QDBus::Block, intTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return 0;
    // No owner of the name, or an owner that is not a running copy of this program.
    static const QStringList lstNotRunning = {
        u"org.freedesktop.DBus.Error.NameHasNoOwner"_s,
        u"org.freedesktop.DBus.Error.ServiceUnknown"_s,
        u"org.freedesktop.DBus.Error.UnknownObject"_s,
        u"org.freedesktop.DBus.Error.UnknownInterface"_s,
        u"org.freedesktop.DBus.Error.UnknownMethod"_s,
    };
    if (lstNotRunning.contains(reply.errorName()))
        return Fail(NotRunningText(language));
    return Fail(NoAnswerText(language));
}

} // namespace remote
