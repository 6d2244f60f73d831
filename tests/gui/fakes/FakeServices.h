// SPDX-License-Identifier: MIT
#pragma once

// Fakes of the system services for GUI tests, and a rig that builds frmMain with them.

#include "BootInfo.h"
#include "Clock.h"
#include "FakeUrlOpener.h"
#include "FileSaveDialog.h"
#include "Services.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class frmMain;

namespace fakes {

// Time stands still until the test moves it: between two steps, or inside a handler through
// the hooks of the other fakes (the sound call, a message box or a file dialog that is open).
class FakeClock final : public platform::Clock {
public:
    qint64 Tick() override;
    QTime TimeOfDay() override { return timeOfDay; }
    QDateTime WallClock() override { return dtmWall; }
    std::optional<qint64> InputStampOffsetUs() override { return lngInputOffsetUs; }
    // The stamp that the display server gives an input at lngAt.
    quint64 Stamp(qint64 lngAt) const;

    // Moves the tick, the time of day and the wall clock together, as the real clocks move.
    void Advance(qint64 lngMs);

    qint64 lngTick = 1'000'000;
    QTime timeOfDay = QTime(12, 34, 56);
    // The wall clock, at a fixed UTC offset that tests may change.
    QDateTime dtmWall =
        QDateTime(QDate(2026, 12, 20), QTime(12, 34, 56), Qt::OffsetFromUTC, 9 * 3600);
    // Every reading moves the tick on by this much afterwards: two readings where one was
    // meant never agree.
    qint64 lngStepPerRead = 0;
    // Tick minus the clock of the input stamps, in microseconds; none by default, as on a
    // platform whose stamps are of no known clock (QTest's are not).
    std::optional<qint64> lngInputOffsetUs;
};

class FakeSound final : public platform::Sound {
public:
    void Play(const QString& strPath) override;
    QStringList lstPlayed;
    // Runs inside every Play (a sound call that takes time, a busy machine).
    std::function<void()> fnWhilePlaying;
};

class FakeMessageBoxes final : public platform::MessageBoxes {
public:
    struct Message {
        QString strText;
        platform::MessageIcon icon;
    };
    void Show(QObject* objOwner, const QString& strText, platform::MessageIcon icon) override;
    bool AskYesNo(QObject* objOwner, const QString& strText,
                  platform::DefaultAnswer answer = platform::DefaultAnswer::No) override;
    platform::Answer Ask(QObject* objOwner, const QString& strText,
                         platform::DefaultAnswer answer) override;

    QList<Message> lstShown;
    QStringList lstAsked;
    QList<platform::DefaultAnswer> lstAskedDefaults;
    bool bolAnswer = true;
    // Ask's answers in turn; bolAnswer's once they run out.
    QList<platform::Answer> lstAnswers;
    // Runs while a message is "open" (the modal box would be on screen then).
    std::function<void()> fnWhileOpen;
};

// Answers each Run with the next queued reply (a cancel when none is queued) and keeps
// every request it was given.
class FakeFileSaveDialog final : public platform::FileSaveDialog {
public:
    platform::FileDialogReply Run(const platform::FileDialogRequest& request) override;
    // A reply choosing strPath, built as the real dialog builds it.
    void QueueChoice(const QString& strPath);
    void QueueCancel();

    QList<platform::FileDialogRequest> lstRequests;
    std::deque<std::function<platform::FileDialogReply(const platform::FileDialogRequest&)>> queue;
    // Runs while the dialog is "open".
    std::function<void()> fnWhileOpen;
};

class FakePaths final : public platform::Paths {
public:
    QString ProgramFolder() override { return strProgramFolder; }
    QString UserConfigFolder() override { return strUserConfigFolder; }
    QString CurrentDirectory() override { return strCurrentDirectory; }
    QString SoundFile() override { return strProgramFolder + QStringLiteral("/ss.wav"); }
    bool Installed() override { return bolInstalled; }

    QString strProgramFolder;
    QString strUserConfigFolder;
    QString strCurrentDirectory;
    bool bolInstalled = false;
};

// The boot's id and the wall clock as the test sets them; the tick is FakeClock's.
class FakeBootInfo final : public record::BootInfo {
public:
    QString BootId() override { return strBootId; }

    QString strBootId = QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-112233445566");
};

class FakeProgramEnd final : public platform::ProgramEnd {
public:
    void EndProgram() override { ++intEnded; }
    int intEnded = 0;
};

// frmMain built with fakes, its program folder a fresh temporary folder (put a data.ini
// there before calling Create()).
class MainRig {
public:
    MainRig();
    ~MainRig();

    // With a dialog, the window uses it instead of the fake one (the real QFileDialog).
    frmMain& Create(platform::FileSaveDialog* dialog = nullptr);
    frmMain& Form() { return *m_form; }
    // The window is gone without being closed, as when the program is killed.
    void Drop();
    QString ProgramFolder() const { return m_dir.path(); }
    QString SettingsFile() const { return m_dir.path() + QStringLiteral("/data.ini"); }
    void WriteSettings(const QByteArray& bytContent);

    // Clicks Start and runs the steps inside the update loop, each one after at least one
    // update pass since the one before; clicks Stop after the last step if the stopwatch
    // still runs. Returns when the loop of that Start has returned (false if it had to be
    // stopped by the watchdog).
    bool RunScript(std::vector<std::function<void()>> steps);

    FakeClock clock;
    FakeSound sound;
    FakeMessageBoxes messages;
    FakeFileSaveDialog fileDialog;
    FakeUrlOpener urlOpener;
    FakePaths paths;
    FakeProgramEnd programEnd;
    FakeBootInfo bootInfo;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<frmMain> m_form;
};

} // namespace fakes
