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

void Print(std::FILE* file, const QString& strText) {
    std::fputs(strText.toLocal8Bit().constData(), file);
}

// Asked on a connection of its own: the session bus connection that this application object
// would open enables its dispatch through the object, which is gone when the window's
// application starts, and calls to the window's interface would never be delivered.
bool CopyRunsOnOwnConnection() {
    const QString strName = u"zoraki-j-launch"_s;
    bool bolRuns = false;
    {
        const QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, strName);
        bolRuns = connection.isConnected() && CopyRuns(connection);
    }
    QDBusConnection::disconnectFromBus(strName);
    return bolRuns;
}

} // namespace

std::optional<int> RunCommandLine(int argc, char* argv[], std::optional<Command>* launchCommand) {
    QStringList lstArguments;
    for (int i = 0; i < argc; ++i)
        lstArguments.append(QString::fromLocal8Bit(argv[i]));
    const Language language = LanguageOf(QLocale::system());
    const CommandLine line = ParseCommandLine(lstArguments, language);
    switch (line.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        Print(stdout, HelpText(language));
        return 0;
    case CommandLine::Action::Version:
        Print(stdout, VersionText() + u'\n');
        return 0;
    case CommandLine::Action::Error:
        Print(stderr, line.strMessage + u'\n' + HelpHintText(language) + u'\n');
        return EXIT_USAGE;
    case CommandLine::Action::Send: {
        int intExit = 1;
        {
            const QCoreApplication app(argc, argv);
            const LaunchData launch = launchDataFromEnvironment();
            if (!launch.isEmpty() && launchCommand && !CopyRunsOnOwnConnection()) {
                // From a launcher's menu nobody reads stderr: the action starts the program.
                // The startup id stays in the environment for Qt, which ends it once the
                // window is shown.
                const Command first = ButtonCommand(line.command, false);
                if (first == Command::Start)
                    *launchCommand = first;
                return std::nullopt;
            }
            intExit = SendCommand(QDBusConnection::sessionBus(), line.command, language, 1000,
                                  platformDataOf(launch));
        }
        // Nothing is left to do, and Qt's bus thread, torn down with the static objects
        // after the application object, can still be handed a message of a type that is
        // gone by then and say so on stderr: the status is the command's, the output
        // exactly its message.
        std::fflush(nullptr);
        std::_Exit(intExit);
    }
    }
    return std::nullopt;
}

} // namespace remote
