// SPDX-License-Identifier: MIT
#include "BusClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace remote {

namespace {

int Fail(const QString& strMessage, int intExit = 1) {
    std::fputs((strMessage + u'\n').toLocal8Bit().constData(), stderr);
    return intExit;
}

// The state the command meets, read from the properties; nothing when the call failed.
std::optional<Snapshot> ReadSnapshot(QDBusConnection& connection, int intTimeoutMs,
                                     QString* pstrError) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        BusName(), ObjectPath(), u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s);
    call << InterfaceName();
    call.setAutoStartService(false);
    const QDBusMessage reply = connection.call(call, QDBus::Block, intTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *pstrError = reply.errorName();
        return std::nullopt;
    }
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().first());
    return Snapshot{
        properties.value(u"Running"_s).toBool(), properties.value(u"SplitMs"_s).toLongLong(),
        properties.value(u"LapMs"_s).toLongLong(), properties.value(u"LapCount"_s).toInt(),
        properties.value(u"CommandsWait"_s).toBool()};
}

} // namespace

int SendCommand(QDBusConnection connection, Command command, Language language, int intTimeoutMs,
                const QVariantMap& platformData) {
    if (!connection.isConnected())
        return Fail(NoBusText(language), EXIT_NO_BUS);
    // What the command will meet: the copy acts on one command at a time, in order.
    QString strError;
    const std::optional<Snapshot> before = ReadSnapshot(connection, intTimeoutMs, &strError);
    QDBusMessage call = QDBusMessage::createMethodCall(BusName(), ObjectPath(), InterfaceName(),
                                                       InfoOf(command).strMethod);
    if (!platformData.isEmpty()) {
        call = QDBusMessage::createMethodCall(
            BusName(), ObjectPath(), u"org.freedesktop.Application"_s, u"ActivateAction"_s);
        call << InfoOf(command).strOption << QVariantList() << platformData;
    }
    // Nothing is started for the call: without a running copy it fails at once.
    call.setAutoStartService(false);
    const QDBusMessage reply = connection.call(call, QDBus::Block, intTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // Given like a press of the button all the same (the window may sound it). A command
        // that waits behind a dialog or other commands meets a state not known yet.
        if (const std::optional<Unchanged> why =
                before && !before->bolCommandsWait ? WhyUnchanged(command, *before) : std::nullopt)
            return Fail(UnchangedText(*why, language), EXIT_UNCHANGED);
        return 0;
    }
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

bool CopyRuns(QDBusConnection connection) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    call << BusName();
    const QDBusMessage reply = connection.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

} // namespace remote
