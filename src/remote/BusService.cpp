// SPDX-License-Identifier: MIT
#include "BusService.h"

#include "StrictProperties.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace remote {

BusService::BusService(CommandTarget& target, platform::Clock& clock, QDBusConnection connection)
    : m_target(target), m_clock(clock), m_connection(std::move(connection)) {
    qDBusRegisterMetaType<LapRow>();
    qDBusRegisterMetaType<QList<LapRow>>();
    // The launchers' interface (ApplicationAdaptor) sits on the same object.
    new StrictProperties(this, InterfaceName(), m_connection, {u"org.freedesktop.Application"_s});
}

BusService::~BusService() {
    if (m_bolRegistered) {
        m_connection.unregisterObject(ObjectPath());
        m_connection.unregisterService(BusName());
    }
}

bool BusService::Register() {
    if (!m_connection.isConnected())
        return false;
    // Exported before the name is asked for: the name's first call finds the object.
    if (!m_connection.registerObject(
            ObjectPath(), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                QDBusConnection::ExportAllProperties | QDBusConnection::ExportAdaptors))
        return false;
    if (!RequestName()) {
        m_connection.unregisterObject(ObjectPath());
        return false;
    }
    m_bolRegistered = true;
    return true;
}

bool BusService::RequestName() {
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus)
        return false;
    // Queued, never replacing: the owner keeps the name for its whole life, and when it ends
    // the bus gives it to the copy that has waited longest.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(BusName(), QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && (reply.value() == QDBusConnectionInterface::ServiceRegistered ||
                               reply.value() == QDBusConnectionInterface::ServiceQueued);
}

bool BusService::OwnsName() const {
    QDBusConnectionInterface* bus = m_connection.interface();
    return m_bolRegistered && bus &&
           bus->serviceOwner(BusName()).value() == m_connection.baseService();
}

// The clock is read first, before the call is answered or anything else runs.
void BusService::Start(const QDBusMessage& message) {
    Call(Command::Start, m_clock.Tick(), message);
}
void BusService::Stop(const QDBusMessage& message) {
    Call(Command::Stop, m_clock.Tick(), message);
}
void BusService::Toggle(const QDBusMessage& message) {
    Call(Command::Toggle, m_clock.Tick(), message);
}
void BusService::Lap(const QDBusMessage& message) {
    Call(Command::Lap, m_clock.Tick(), message);
}
void BusService::Reset(const QDBusMessage& message) {
    Call(Command::Reset, m_clock.Tick(), message);
}

QList<LapRow> BusService::GetLaps(const QDBusMessage& message) {
    if (RefusedArguments(message))
        return {};
    return m_target.Laps();
}

QDBusArgument& operator<<(QDBusArgument& argument, const LapRow& row) {
    argument.beginStructure();
    argument << row.intNumber << row.lngSplitMs << row.lngLapMs << row.strText;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, LapRow& row) {
    argument.beginStructure();
    argument >> row.intNumber >> row.lngSplitMs >> row.lngLapMs >> row.strText;
    argument.endStructure();
    return argument;
}

void BusService::Call(Command command, qint64 lngArrival, const QDBusMessage& message) {
    if (RefusedArguments(message))
        return;
    message.setDelayedReply(true);
    m_connection.send(message.createReply());
    m_target.Press(command, lngArrival);
}

bool BusService::RefusedArguments(const QDBusMessage& message) {
    // QtDBus hands a call with any arguments to a slot that takes only the message.
    if (message.signature().isEmpty())
        return false;
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(
        QDBusError::InvalidArgs,
        u"%1 takes no arguments, not '%2'"_s.arg(message.member(), message.signature())));
    return true;
}

void BusService::OnStarted() {
    emit Started();
    EmitPropertiesChanged();
}

void BusService::OnStopped() {
    emit Stopped();
    EmitPropertiesChanged();
}

void BusService::OnLapRecorded(int intLap, const QString& strEntry) {
    emit LapRecorded(intLap, strEntry);
    EmitPropertiesChanged();
}

void BusService::OnResetDone() {
    emit ResetDone();
    EmitPropertiesChanged();
}

void BusService::EmitPropertiesChanged() {
    if (!m_bolRegistered)
        return;
    const Snapshot now = m_target.Now();
    const QVariantMap changed = {
        {u"Running"_s, now.bolRunning},
        {u"SplitMs"_s, qlonglong(now.lngSplitMs)},
        {u"LapMs"_s, qlonglong(now.lngLapMs)},
        {u"LapCount"_s, now.intLapCount},
    };
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath(), u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    signal << InterfaceName() << changed << QStringList();
    m_connection.send(signal);
}

} // namespace remote
