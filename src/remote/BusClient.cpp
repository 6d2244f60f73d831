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

int fail(const QString& message, int exit = 1) {
    std::fputs((message + u'\n').toLocal8Bit().constData(), stderr);
    return exit;
}

// The state the command meets, read from the properties; nothing when the call failed.
std::optional<Snapshot> readSnapshot(QDBusConnection& connection, int timeoutMs,
                                     QString* pstrError) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        busName(), objectPath(), u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s);
    call << interfaceName();
    call.setAutoStartService(false);
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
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

int sendCommand(QDBusConnection connection, Command command, Language language, int timeoutMs,
                const QVariantMap& platformData) {
    if (!connection.isConnected())
        return fail(noBusText(language), EXIT_NO_BUS);
    // What the command will meet: the copy acts on one command at a time, in order.
    QString error;
    const std::optional<Snapshot> before = readSnapshot(connection, timeoutMs, &error);
    QDBusMessage call = QDBusMessage::createMethodCall(busName(), objectPath(), interfaceName(),
                                                       infoOf(command).method);
    if (!platformData.isEmpty()) {
        call = QDBusMessage::createMethodCall(
            busName(), objectPath(), u"org.freedesktop.Application"_s, u"ActivateAction"_s);
        call << infoOf(command).option << QVariantList() << platformData;
    }
    // Nothing is started for the call: without a running copy it fails at once.
    call.setAutoStartService(false);
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // Given like a press of the button all the same (the window may sound it). A command
        // that waits behind a dialog or other commands meets a state not known yet.
        if (const std::optional<Unchanged> why =
                before && !before->commandsWait ? whyUnchanged(command, *before) : std::nullopt)
            return fail(unchangedText(*why, language), EXIT_UNCHANGED);
        return 0;
    }
    // No owner of the name, or an owner that is not a running copy of this program.
    static const QStringList notRunning = {
        u"org.freedesktop.DBus.Error.NameHasNoOwner"_s,
        u"org.freedesktop.DBus.Error.ServiceUnknown"_s,
        u"org.freedesktop.DBus.Error.UnknownObject"_s,
        u"org.freedesktop.DBus.Error.UnknownInterface"_s,
        u"org.freedesktop.DBus.Error.UnknownMethod"_s,
    };
    if (notRunning.contains(reply.errorName()))
        return fail(notRunningText(language));
    return fail(noAnswerText(language));
}

bool copyRuns(QDBusConnection connection) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    call << busName();
    const QDBusMessage reply = connection.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

} // namespace remote
