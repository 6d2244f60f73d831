// SPDX-License-Identifier: MIT
#include "ApplicationAdaptor.h"

#include "BusService.h"

using namespace Qt::StringLiterals;

namespace remote {

// Turns launcher calls on the bus into window presentation or stopwatch commands. Activate and
// Open share one path, which hands the launch data to the present handler and then ends the
// startup sequence. ActivateAction looks its action name up as a command, answers the caller, ends
// the sequence and presses the command on the target. Target and clock are held by reference and
// must outlive the adaptor, while either handler may be left empty.
ApplicationAdaptor::ApplicationAdaptor(BusService* bus, QDBusConnection connection,
                                       CommandTarget& target, platform::Clock& clock,
                                       Handlers handlers)
    : QDBusAbstractAdaptor(bus), m_connection(std::move(connection)), m_target(target),
      m_clock(clock), m_handlers(std::move(handlers)) {}

void ApplicationAdaptor::Activate(const QVariantMap& platformData) {
    present(platformData);
}

void ApplicationAdaptor::Open(const QStringList& /*uris*/, const QVariantMap& platformData) {
    present(platformData);
}

void ApplicationAdaptor::ActivateAction(const QString& action, const QVariantList& parameter,
                                        const QVariantMap& platformData,
                                        const QDBusMessage& message) {
    // The command's time is its delivery, before anything else runs.
    const qint64 arrival = m_clock.tick();
    const std::optional<Command> command = commandOfOption(action);
    // QtDBus sends no reply of its own after this, so both paths below must send one.
    message.setDelayedReply(true);
    // With an unknown name and a parameter together, the unknown name decides the text.
    if (!command || !parameter.isEmpty()) {
        m_connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.InvalidArgs"_s,
                                                   command ? u"The action takes no parameter"_s
                                                           : u"No such action"_s));
        return;
    }
    // Answered and the launcher's sequence ended first: a Start runs the stopwatch inside
    // its handler, which returns only at its Stop.
    m_connection.send(message.createReply());
    const LaunchData launch = launchDataOf(platformData);
    if (!launch.startupId.isEmpty() && m_handlers.endStartup)
        m_handlers.endStartup(launch.startupId);
    m_target.press(*command, arrival);
}

void ApplicationAdaptor::present(const QVariantMap& platformData) {
    const LaunchData launch = launchDataOf(platformData);
    if (m_handlers.present)
        m_handlers.present(launch);
    if (!launch.startupId.isEmpty() && m_handlers.endStartup)
        m_handlers.endStartup(launch.startupId);
}

} // namespace remote
