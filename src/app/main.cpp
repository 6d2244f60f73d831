// SPDX-License-Identifier: MIT
#include "frmMain.h"

#include "BusService.h"
#include "Clock.h"
#include "CommandGate.h"
#include "DesktopNotices.h"
#include "EndSignals.h"
#include "FontWarmUp.h"
#include "InputStamps.h"
#include "ModalWatch.h"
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
    if (const std::optional<int> intExit = remote::RunCommandLine(argc, argv))
        return *intExit;
    const platform::FontWarmUp fontWarmUp;
    platform::QtEnvironmentDefaults qtDefaults;
    QApplication app(argc, argv);
    qtDefaults.Restore();
    QApplication::setApplicationName(u"zoraki-j"_s);
    QApplication::setApplicationVersion(platform::ProgramVersion());
    QApplication::setDesktopFileName(u"io.github.zoraki_j.ZorakiJ"_s);
    if (QStyle* style = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(style);

    // Qt's own dialogs and menus (file dialog, message boxes, the line edit's menu) speak the
    // session's language, or the program's Japanese where Qt has none for it.
    const std::unique_ptr<QTranslator> qtTranslator = platform::InstallQtTranslations();

    platform::InstallFontSubstitutes();
    // Qt's own dialogs and anything without a design font speak in the same Japanese face
    // (and no second face is loaded at start-up).
    QApplication::setFont(platform::DesignFont(u"ＭＳ Ｐゴシック"_s, 9));

    platform::SystemClock clock(platform::PlatformStampsInput());
    platform::QtSound sound;
    platform::QtMessageBoxes messages;
    platform::QtFileSaveDialog fileDialog;
    platform::QtUrlOpener urlOpener;
    platform::QtPaths paths;
    platform::QtProgramEnd programEnd;
    record::SystemBootInfo bootInfo;

    // The name is owned from the start: commands that come while the restore question is open
    // wait in the gate for its answer.
    remote::CommandGate gate;
    // Nor does a command run inside a dialog, a message box or a menu: it waits until it closes.
    const platform::ModalWatch modalWatch([&gate] { gate.Hold(); }, [&gate] { gate.Release(); });
    remote::BusService bus(gate, clock, QDBusConnection::sessionBus());
    bus.Register();
    frmMain window({clock, sound, messages, fileDialog, urlOpener, paths, programEnd, bootInfo});
    gate.SetTarget(&window);
    // The buttons' accessible actions wait with the bus commands, in one order.
    window.SetPressCarrier(
        [&gate](std::function<void()> fnPress) { gate.Carry(std::move(fnPress)); });
    platform::DesktopNotices notices(QDBusConnection::sessionBus());
    QObject::connect(&window, &frmMain::RunRecordTrouble, &notices,
                     &platform::DesktopNotices::Notify);
    // A logout, Ctrl+C or a closed terminal ends the program as a close does, and status 0.
    platform::EndSignals endSignals;
    QObject::connect(&endSignals, &platform::EndSignals::Ended, &window,
                     &frmMain::EndKeepingRecord);
    window.show();
    // The first copy answers on the session bus; a later one waits for the name.
    remote::FollowWindow(window, bus);
    // Loading the sound (and the audio device behind it) can wait until the window is on
    // the screen; a press before then loads it on the spot.
    QTimer::singleShot(250, &window, [&sound, &paths] { sound.Preload(paths.SoundFile()); });
    return app.exec();
}
