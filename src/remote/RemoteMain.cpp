// SPDX-License-Identifier: MIT
#include "RemoteMain.h"

#include "BusClient.h"
#include "CommandLine.h"
#include "LaunchData.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace remote {

namespace {

void printLine(std::FILE* file, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), file);
}

// Asked on a connection of its own: the session bus connection that this application object
// would open enables its dispatch through the object, which is gone when the window's
// application starts, and calls to the window's interface would never be delivered.
bool copyRunsOnOwnConnection() {
    const QString name = u"zoraki-j-launch"_s;
    bool runs = false;
    {
        const QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        runs = connection.isConnected() && copyRuns(connection);
    }
    QDBusConnection::disconnectFromBus(name);
    return runs;
}

} // namespace

std::optional<int> runCommandLine(int argc, char* argv[], std::optional<Command>* launchCommand) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const Language language = languageOf(QLocale::system());
    const CommandLine line = parseCommandLine(arguments, language);
    switch (line.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        printLine(stdout, helpText(language));
        return 0;
    case CommandLine::Action::Version:
        printLine(stdout, versionText() + u'\n');
        return 0;
    case CommandLine::Action::Error:
        printLine(stderr, line.message + u'\n' + helpHintText(language) + u'\n');
        return EXIT_USAGE;
    case CommandLine::Action::Send: {
        int exit = 1;
        {
            const QCoreApplication app(argc, argv);
            const LaunchData launch = launchDataFromEnvironment();
            if (!launch.isEmpty() && launchCommand && !copyRunsOnOwnConnection()) {
                // From a launcher's menu nobody reads stderr: the action starts the program.
                // The startup id stays in the environment for Qt, which ends it once the
                // window is shown.
                const Command first = buttonCommand(line.command, false);
                if (first == Command::Start)
                    *launchCommand = first;
                return std::nullopt;
            }
            exit = sendCommand(QDBusConnection::sessionBus(), line.command, language, 1000,
                               platformDataOf(launch));
        }
        // Nothing is left to do, and Qt's bus thread, torn down with the static objects
        // after the application object, can still be handed a message of a type that is
        // gone by then and say so on stderr: the status is the command's, the output
        // exactly its message.
        std::fflush(nullptr);
        std::_Exit(exit);
    }
    }
    return std::nullopt;
}

} // namespace remote
