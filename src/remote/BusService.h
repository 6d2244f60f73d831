// SPDX-License-Identifier: MIT
#pragma once

#include "Clock.h"
#include "InterfaceXml.h"
#include "RemoteCommand.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace remote {

// The object the running copy exports on the session bus. Each method takes the clock as its
// message is delivered, answers the caller at once (Start runs the stopwatch inside its
// handler and would hold the answer until Stop), then presses the command's button with that
// tick. The methods take no arguments: nothing from the bus reaches a path, a URL or a
// command line.
class BusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.zoraki_j.ZorakiJ")
    // The installed interface file, annotations included (Qt's own would have none).
    Q_CLASSINFO("D-Bus Introspection", ZJ_INTERFACE_XML)
    Q_PROPERTY(bool Running READ Running)
    Q_PROPERTY(qlonglong SplitMs READ SplitMs)
    Q_PROPERTY(qlonglong LapMs READ LapMs)
    Q_PROPERTY(int LapCount READ LapCount)
    Q_PROPERTY(bool CommandsWait READ CommandsWait)
public:
    BusService(CommandTarget& target, platform::Clock& clock, QDBusConnection connection);
    ~BusService() override;

    // Exports the object and asks for the bus name, queued behind a copy that owns it: that
    // copy's end hands the name on. False, with nothing exported, without a bus.
    bool registerOnBus();
    // True while this copy owns the bus name (not only queued for it).
    bool ownsName() const;

    bool Running() { return m_target.now().running; }
    qlonglong SplitMs() { return m_target.now().splitMs; }
    qlonglong LapMs() { return m_target.now().lapMs; }
    int LapCount() { return m_target.now().lapCount; }
    bool CommandsWait() { return m_target.now().commandsWait; }

    // What the window tells after a command changed the state; each goes out as its signal
    // and as PropertiesChanged. Not slots: every slot is a method on the bus.
    void onStarted();
    void onStopped();
    void onLapRecorded(int lap, const QString& entryText);
    void onResetDone();

public slots:
    void Start(const QDBusMessage& message);
    void Stop(const QDBusMessage& message);
    void Toggle(const QDBusMessage& message);
    void Lap(const QDBusMessage& message);
    void Reset(const QDBusMessage& message);
    QList<LapRow> GetLaps(const QDBusMessage& message);

signals:
    void Started();
    void Stopped();
    void LapRecorded(int number, const QString& entry);
    void ResetDone();

private:
    bool requestName();
    void call(Command command, qint64 arrival, const QDBusMessage& message);
    void emitPropertiesChanged();
    // Answers InvalidArgs to a call that came with arguments; true when it did.
    bool refusedArguments(const QDBusMessage& message);

    CommandTarget& m_target;
    platform::Clock& m_clock;
    QDBusConnection m_connection;
    bool m_registered = false;
};

// Follows what window's commands change: its runStarted, runStopped, lapRecorded and
// resetDone go out through bus.
template <typename Window> void followWindow(Window& window, BusService& bus) {
    QObject::connect(&window, &Window::runStarted, &bus, &BusService::onStarted);
    QObject::connect(&window, &Window::runStopped, &bus, &BusService::onStopped);
    QObject::connect(&window, &Window::lapRecorded, &bus, &BusService::onLapRecorded);
    QObject::connect(&window, &Window::resetDone, &bus, &BusService::onResetDone);
}

// Marshalled as (ixxs).
QDBusArgument& operator<<(QDBusArgument& argument, const LapRow& row);
const QDBusArgument& operator>>(const QDBusArgument& argument, LapRow& row);

} // namespace remote

Q_DECLARE_METATYPE(remote::LapRow)
