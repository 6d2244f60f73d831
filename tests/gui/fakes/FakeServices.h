// SPDX-License-Identifier: MIT
#pragma once

// Fakes of the system services for GUI tests, and a rig that builds MainWindow with them.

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

class MainWindow;

namespace fakes {

// Time stands still until the test moves it: between two steps, or inside a handler through
// the hooks of the other fakes (the sound call, a message box or a file dialog that is open).
class FakeClock final : public platform::Clock {
public:
    qint64 tick() override;
    QTime timeOfDay() override { return shownTimeOfDay; }
    QDateTime wallClock() override { return wall; }
    std::optional<qint64> inputStampOffsetUs() override { return inputOffsetUs; }
    // The stamp that the display server gives an input at tick.
    quint64 stamp(qint64 tick) const;

    // Moves the tick, the time of day and the wall clock together, as the real clocks move.
    void advance(qint64 ms);

    qint64 nowTick = 1'000'000;
    QTime shownTimeOfDay = QTime(12, 34, 56);
    // The wall clock, at a fixed UTC offset that tests may change.
    QDateTime wall = QDateTime(QDate(2026, 12, 20), QTime(12, 34, 56), Qt::OffsetFromUTC, 9 * 3600);
    // Every reading moves the tick on by this much afterwards: two readings where one was
    // meant never agree.
    qint64 stepPerRead = 0;
    // Tick minus the clock of the input stamps, in microseconds; none by default, as on a
    // platform whose stamps are of no known clock (QTest's are not).
    std::optional<qint64> inputOffsetUs;
};

class FakeSound final : public platform::Sound {
public:
    void play(const QString& path) override;
    QStringList played;
    // Runs inside every Play (a sound call that takes time, a busy machine).
    std::function<void()> whilePlaying;
};

class FakeMessageBoxes final : public platform::MessageBoxes {
public:
    struct Message {
        QString text;
        platform::MessageIcon icon;
    };
    void show(QObject* ownerObject, const QString& text, platform::MessageIcon icon) override;
    bool askYesNo(QObject* ownerObject, const QString& text,
                  platform::DefaultAnswer answer = platform::DefaultAnswer::No) override;
    platform::Answer ask(QObject* ownerObject, const QString& text,
                         platform::DefaultAnswer answer) override;

    QList<Message> shown;
    QStringList askedTexts;
    QList<platform::DefaultAnswer> askedDefaults;
    bool answersYes = true;
    // Ask's answers in turn; answer's once they run out.
    QList<platform::Answer> answers;
    // Runs while a message is "open" (the modal box would be on screen then).
    std::function<void()> whileOpen;
};

// Answers each Run with the next queued reply (a cancel when none is queued) and keeps
// every request it was given.
class FakeFileSaveDialog final : public platform::FileSaveDialog {
public:
    platform::FileDialogReply run(const platform::FileDialogRequest& request) override;
    // A reply choosing path, built as the real dialog builds it.
    void queueChoice(const QString& path);
    void queueCancel();

    QList<platform::FileDialogRequest> requests;
    std::deque<std::function<platform::FileDialogReply(const platform::FileDialogRequest&)>> queue;
    // Runs while the dialog is "open".
    std::function<void()> whileOpen;
};

class FakePaths final : public platform::Paths {
public:
    QString programFolder() override { return programFolderText; }
    QString userConfigFolder() override { return userConfigFolderText; }
    QString currentDirectory() override { return currentDirectoryText; }
    QString soundFile() override { return programFolderText + QStringLiteral("/ss.wav"); }
    bool installed() override { return installedAnswer; }

    QString programFolderText;
    QString userConfigFolderText;
    QString currentDirectoryText;
    bool installedAnswer = false;
};

// The boot's id and the wall clock as the test sets them; the tick is FakeClock's.
class FakeBootInfo final : public record::BootInfo {
public:
    QString bootId() override { return bootIdText; }

    QString bootIdText = QStringLiteral("6f1d2c3b-4a59-4e8f-9b7a-112233445566");
};

class FakeProgramEnd final : public platform::ProgramEnd {
public:
    void endProgram() override { ++ended; }
    int ended = 0;
};

// MainWindow built with fakes, its program folder a fresh temporary folder (put a data.ini
// there before calling Create()).
class MainRig {
public:
    MainRig();
    ~MainRig();

    // With a dialog, the window uses it instead of the fake one (the real QFileDialog).
    MainWindow& create(platform::FileSaveDialog* dialog = nullptr);
    MainWindow& mainWindow() { return *m_form; }
    // The window is gone without being closed, as when the program is killed.
    void drop();
    QString programFolder() const { return m_dir.path(); }
    QString settingsFile() const { return m_dir.path() + QStringLiteral("/data.ini"); }
    void writeSettings(const QByteArray& content);

    // Clicks Start and runs the steps inside the update loop, each one after at least one
    // update pass since the one before; clicks Stop after the last step if the stopwatch
    // still runs. Returns when the loop of that Start has returned (false if it had to be
    // stopped by the watchdog).
    bool runScript(std::vector<std::function<void()>> steps);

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
    std::unique_ptr<MainWindow> m_form;
};

} // namespace fakes
