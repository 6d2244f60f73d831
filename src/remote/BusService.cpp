// SPDX-License-Identifier: MIT
#include "BusService.h"

#include "StrictProperties.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace remote {

// Exposes the stopwatch on a bus connection. Incoming commands are stamped with the clock,
// answered and then pressed on the target; in the other direction, the on... methods emit a signal
// and follow it with the property values of a fresh snapshot. registerOnBus has to succeed before
// property changes go out or the name can count as owned, and the destructor undoes it.
BusService::BusService(CommandTarget& target, platform::Clock& clock, QDBusConnection connection)
    : m_target(target), m_clock(clock), m_connection(std::move(connection)) {
    // QtDBus can marshal only registered types. GetLaps returns the list, whose rows pass through
    // the stream operators below.
    qDBusRegisterMetaType<LapRow>();
    qDBusRegisterMetaType<QList<LapRow>>();
    // The launchers' interface (ApplicationAdaptor) sits on the same object.
    new StrictProperties(this, interfaceName(), m_connection, {u"org.freedesktop.Application"_s});
}

BusService::~BusService() {
    // Set only when both the object and the name request succeeded; a failed registerOnBus leaves
    // nothing to undo here. Releasing the name also takes a copy that still waits out of the
    // queue.
    if (m_registered) {
        m_connection.unregisterObject(objectPath());
        m_connection.unregisterService(busName());
    }
}

bool BusService::registerOnBus() {
    if (!m_connection.isConnected())
        return false;
    // Exported before the name is asked for: the name's first call finds the object.
    if (!m_connection.registerObject(
            objectPath(), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                QDBusConnection::ExportAllProperties | QDBusConnection::ExportAdaptors))
        return false;
    if (!requestName()) {
        m_connection.unregisterObject(objectPath());
        return false;
    }
    m_registered = true;
    return true;
}

bool BusService::requestName() {
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus)
        return false;
    // Queued, never replacing: the owner keeps the name for its whole life, and when it ends
    // the bus gives it to the copy that has waited longest.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(busName(), QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    // Queued counts as success: the object stays exported and the name may come later. So true
    // from registerOnBus does not mean that this copy owns the name; ownsName tells that.
    return reply.isValid() && (reply.value() == QDBusConnectionInterface::ServiceRegistered ||
                               reply.value() == QDBusConnectionInterface::ServiceQueued);
}

bool BusService::ownsName() const {
    QDBusConnectionInterface* bus = m_connection.interface();
    // Compares unique connection names: with the owner at :1.42 and this copy at :1.57 the result
    // is false. The bus is asked each time, since a queued copy can become the owner at any
    // moment.
    return m_registered && bus &&
           bus->serviceOwner(busName()).value() == m_connection.baseService();
}

// The clock is read first, before the call is answered or anything else runs.
void BusService::Start(const QDBusMessage& message) {
    call(Command::Start, m_clock.tick(), message);
}
void BusService::Stop(const QDBusMessage& message) {
    call(Command::Stop, m_clock.tick(), message);
}
void BusService::Toggle(const QDBusMessage& message) {
    call(Command::Toggle, m_clock.tick(), message);
}
void BusService::Lap(const QDBusMessage& message) {
    call(Command::Lap, m_clock.tick(), message);
}
void BusService::Reset(const QDBusMessage& message) {
    call(Command::Reset, m_clock.tick(), message);
}

QList<LapRow> BusService::GetLaps(const QDBusMessage& message) {
    // The error reply has already gone out and the reply is marked as delayed, so the empty list
    // is not sent.
    if (refusedArguments(message))
        return {};
    return m_target.laps();
}

QDBusArgument& operator<<(QDBusArgument& argument, const LapRow& row) {
    argument.beginStructure();
    // The field order is the wire format, so the reading operator below must keep the same order.
    argument << row.number << row.splitMs << row.lapMs << row.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, LapRow& row) {
    argument.beginStructure();
    argument >> row.number >> row.splitMs >> row.lapMs >> row.text;
    argument.endStructure();
    return argument;
}

void BusService::call(Command command, qint64 arrival, const QDBusMessage& message) {
    if (refusedArguments(message))
        return;
    message.setDelayedReply(true);
    // Sent before the press, because a Start may not return until the stopwatch stops and the
    // caller would time out. The reply therefore says that the command arrived, not that it
    // changed anything.
    m_connection.send(message.createReply());
    m_target.press(command, arrival);
}

// When this returns true the caller has its answer, and the method must return without replying or
// pressing.
bool BusService::refusedArguments(const QDBusMessage& message) {
    // QtDBus hands a call with any arguments to a slot that takes only the message.
    if (message.signature().isEmpty())
        return false;
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(
        QDBusError::InvalidArgs,
        u"%1 takes no arguments, not '%2'"_s.arg(message.member(), message.signature())));
    return true;
}

void BusService::onStarted() {
    emit Started();
    emitPropertiesChanged();
}

void BusService::onStopped() {
    emit Stopped();
    emitPropertiesChanged();
}

void BusService::onLapRecorded(int lap, const QString& entry) {
    emit LapRecorded(lap, entry);
    emitPropertiesChanged();
}

void BusService::onResetDone() {
    emit ResetDone();
    emitPropertiesChanged();
}

void BusService::emitPropertiesChanged() {
    if (!m_registered)
        return;
    const Snapshot now = m_target.now();
    const QVariantMap changed = {
        {u"Running"_s, now.running},
        {u"SplitMs"_s, qlonglong(now.splitMs)},
        {u"LapMs"_s, qlonglong(now.lapMs)},
        {u"LapCount"_s, now.lapCount},
    };
    // QtDBus does not announce changes of exported properties by itself, so the standard signal is
    // built by hand. Its last argument lists properties changed without a value, none here.
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    signal << interfaceName() << changed << QStringList();
    m_connection.send(signal);
}

} // namespace remote
