// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "ApplicationAdaptor.h"
#include "BusService.h"
#include "Clock.h"
#include "DesktopNotices.h"
#include "EndSignals.h"
#include "ExitHook.h"
#include "FontWarmUp.h"
#include "GatedCommands.h"
#include "InputStamps.h"
#include "LaunchActivation.h"
#include "ProgramVersion.h"
#include "QtEnvironmentDefaults.h"
#include "QtFileSaveDialog.h"
#include "QtMessageBoxes.h"
#include "QtPaths.h"
#include "QtProgramEnd.h"
#include "QtSound.h"
#include "QtTranslations.h"
#include "QtUrlOpener.h"
#include "RemoteMain.h"
#include "SessionEnd.h"
#include "Units.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    // Help, version and the commands for a running copy need no display.
    std::optional<remote::Command> launchCommand;
    if (const std::optional<int> exit = remote::runCommandLine(argc, argv, &launchCommand))
        return *exit;
    const platform::FontWarmUp fontWarmUp;
    platform::QtEnvironmentDefaults qtDefaults;
    QApplication app(argc, argv);
    qtDefaults.restore();
    QApplication::setApplicationName(u"zoraki-j"_s);
    QApplication::setApplicationVersion(platform::programVersion());
    QApplication::setDesktopFileName(u"io.github.zoraki_j.ZorakiJ"_s);
    if (QStyle* style = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(style);

    // Qt's own dialogs and menus (file dialog, message boxes, the line edit's menu) speak the
    // session's language, or the program's Japanese where Qt has none for it.
    const std::unique_ptr<QTranslator> qtTranslator = platform::installQtTranslations();

    platform::installFontSubstitutes();
    // Qt's own dialogs and anything without a design font speak in the same Japanese face
    // (and no second face is loaded at start-up).
    QApplication::setFont(platform::designFont(u"ＭＳ Ｐゴシック"_s, 9));

    platform::SystemClock clock(platform::platformStampsInput());
    platform::QtSound sound;
    platform::QtMessageBoxes messages;
    platform::QtFileSaveDialog fileDialog;
    platform::QtUrlOpener urlOpener;
    platform::QtPaths paths;
    platform::QtProgramEnd programEnd;
    record::SystemBootInfo bootInfo;

    // The name is owned from the start: commands that come while the restore question is open
    // wait in the gate for its answer, as they wait while any dialog or menu is open.
    GatedCommands commands;
    remote::CommandGate& gate = commands.gate();
    remote::BusService bus(gate, clock, QDBusConnection::sessionBus());
    // Launchers that activate over the bus reach the same gate; until the window exists a
    // launch brings the restore question forward.
    QWidget* launchedWindow = nullptr;
    const auto present = [&launchedWindow](const remote::LaunchData& launch) {
        platform::presentWindow(launchedWindow, launch.activationToken);
    };
    remote::ApplicationAdaptor application(&bus, QDBusConnection::sessionBus(), gate, clock,
                                           {present, platform::endStartupSequence});
    bus.registerOnBus();
    MainWindow window({clock, sound, messages, fileDialog, urlOpener, paths, programEnd, bootInfo});
    launchedWindow = &window;
    commands.attach(window);
    platform::DesktopNotices notices(QDBusConnection::sessionBus());
    QObject::connect(&window, &MainWindow::runRecordTrouble, &notices,
                     &platform::DesktopNotices::notify);
    // A logout, Ctrl+C or a closed terminal ends the program as a close does, and status 0.
    platform::EndSignals endSignals;
    QObject::connect(&endSignals, &platform::EndSignals::ended, &window,
                     &MainWindow::endKeepingRecord);
    // The session manager's logout: options written when it asks for a save, and its Die
    // ends the program as a signal does.
    platform::SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &platform::SessionEnd::saveRequested, &window,
                     &MainWindow::saveForSessionEnd);
    QObject::connect(&sessionEnd, &platform::SessionEnd::ended, &window,
                     &MainWindow::endKeepingRecord);
    // Qt ends the program with exit(1) when the X connection breaks; options and record
    // are kept on that way out too.
    const platform::ExitHook exitHook([&window] { window.endWithoutDisplay(); });
    window.show();
    // Started from a launcher's action: its command once the loop runs (Start runs the
    // stopwatch inside its handler), behind the restore question if there is one.
    if (launchCommand)
        QTimer::singleShot(0, &window, [&gate, &clock, command = *launchCommand] {
            gate.press(command, clock.tick());
        });
    // The first copy answers on the session bus; a later one waits for the name.
    remote::followWindow(window, bus);
    // Loading the sound (and the audio device behind it) can wait until the window is on
    // the screen; a press before then loads it on the spot.
    QTimer::singleShot(250, &window, [&sound, &paths] { sound.preload(paths.soundFile()); });
    return app.exec();
}
