// SPDX-License-Identifier: MIT
#pragma once

// ZORAKI-J, the main window.
//
// MainWindow owns all state of the stopwatch and wires the events of its controls to their
// handlers; the rules live in the cores below it:
//   engine/    TimeChannel: elapsed time of the split and lap channels, the time text
//   laps/      lap slots, entry texts, search numbers, export texts, the lap table (CSV,
//              tab-separated) and the fastest/slowest rule
//   run/       RunModel: the laps as numbers, the list, the recall boxes, undo and redo;
//              every lap text, copy, file and the record's lap part are made from it.
//              Stopwatch, under it: the run's state and the two time channels
//   settings/  data.ini: location, format, atomic write
//   record/    the run record beside data.ini that outlives a crash, and its restore rule
//   dialogs/   CommonDialog: the save-file dialog wrapper over platform::FileSaveDialog
//   about/     AboutDialog
//   platform/  the service interfaces (clock, sound, message boxes, file dialog, URL opener,
//              paths, program end), CommandTime (the tick of every command) and the system
//              helpers that need no display
//   controls/  the toolkit controls over Qt widgets (PictureBox, ListBox, CheckBox, ...)
//   eventloop/ the frame ticker, the timer control and the update loop's event pump
//   desktop/, sound/, x11/  the Qt implementations of the services; only sound/ links
//              libcanberra and only x11/ speaks X11 (no-ops in a -DZJ_X11=OFF build)
//
// Start runs the update loop inside its own handler: every other handler runs nested in the
// loop's event pump, between two update passes. The pump waits for the next screen frame or
// the next user input instead of spinning. A command takes one tick, the time of its input
// (the display server's timestamp of the key or click where it is usable, else the tick at
// delivery), and makes its own pass at it: a lap records that pass and the next lap runs
// from it, and Stop freezes the read-outs at it, so laps sum exactly to the split.

#include "BootInfo.h"
#include "Clock.h"
#include "CommandTime.h"
#include "FileSaveDialog.h"
#include "LapSlots.h"
#include "RecordFile.h"
#include "RemoteCommand.h"
#include "RunKeeper.h"
#include "RunModel.h"
#include "Services.h"
#include "SettingsFile.h"
#include "TimeChannel.h"

#include "CheckBox.h"
#include "CommandButton.h"
#include "EventPump.h"
#include "Form.h"
#include "ListBox.h"
#include "PictureBox.h"
#include "ScrollBar.h"
#include "TextBox.h"
#include "Timer.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class CommandSpeech;
namespace historywindow {
class HistoryWindow;
}

class MainWindow : public platform::Form, public remote::CommandTarget {
    Q_OBJECT
public:
    struct Services {
        platform::Clock& clock;
        platform::Sound& sound;
        platform::MessageBoxes& messages;
        platform::FileSaveDialog& fileDialog;
        platform::UrlOpener& urlOpener;
        platform::Paths& paths;
        platform::ProgramEnd& programEnd;
        record::BootInfo& bootInfo;
    };

    explicit MainWindow(const Services& services);
    ~MainWindow() override;

    // Controls, in the order of the tab sequence.
    platform::CommandButton* startButton;
    platform::PictureBox* lapReadout;
    platform::CommandButton* resetButton;
    platform::CommandButton* lapButton;
    platform::CommandButton* stopButton;
    QLabel* lapListLabel;
    platform::ListBox* lapList;
    platform::PictureBox* splitReadout;
    QLabel* splitCaption;
    QLabel* lapCaption;
    platform::CommandButton* copyButton;
    platform::CommandButton* copyAllButton;
    platform::CommandButton* saveButton;
    platform::CommandButton* saveAllButton;
    platform::PictureBox* clockReadout;
    QLabel* clockCaption;
    platform::CheckBox* showSplitOption;
    platform::CheckBox* showLapOption;
    platform::CommandButton* deleteButton;
    platform::CommandButton* deleteAllButton;
    platform::CheckBox* useTimerOption;
    platform::CheckBox* playSoundOption;
    platform::CommandButton* aboutButton;
    QLabel* searchLabel;
    platform::TextBox* searchBox;
    platform::CommandButton* searchButton;
    platform::PictureBox* recalledSplit;
    platform::PictureBox* recalledLap;
    QLabel* recalledLapCaption;   // beside the lower box
    QLabel* recalledSplitCaption; // beside the upper box
    platform::ScrollBar* lapStepper;
    platform::Timer* tickTimer;
    platform::Timer* clockTimer;
    // The lap list's context menu.
    QMenu* lapListMenu;
    QAction* saveCsvAction;
    QAction* copyForSheetAction;
    QAction* saveWorkbookAction;
    // Undo and redo of Reset, 削除 and 全削除; also Ctrl+Z and Ctrl+Shift+Z in the window.
    QAction* undoAction;
    QAction* redoAction;
    // 履歴...: the history window; also Ctrl+H in the window.
    QAction* historyAction;

    // State, readable by tests and benchmarks.
    const engine::TimeChannel& splitChannel() const { return m_run.stopwatch().splitChannel(); }
    const engine::TimeChannel& lapChannel() const { return m_run.stopwatch().lapChannel(); }
    // The texts of the lap slots, made from the run model's numbers.
    const laps::LapSlots& lapSlots() const { return m_run.texts(); }
    const run::RunModel& runModel() const { return m_run; }
    bool isRunning() const { return m_run.isRunning(); }
    // How many update passes ran, and how deep the update loops are nested right now.
    qint64 passCount() const { return m_passes; }
    int loopDepth() const { return m_loopDepth; }
    // Where data.ini is read and written.
    QString settingsPath() const { return m_settingsPath; }
    // Where this copy keeps its run record; empty when it keeps none.
    QString runRecordPath() const { return m_record.path(); }
    // Waits until the run record of the latest command is on disk (it is written by a
    // thread of its own).
    void flushRunRecord() { m_record.flush(); }
    // Where the history of runs is kept, and a wait (up to timeoutMs) until every run
    // handed to it is written or has failed.
    QString historyPath() const { return m_historyWriter->path(); }
    bool flushHistory(int timeoutMs) { return m_historyWriter->flush(timeoutMs); }

    // Commands from outside the window (the session bus): each presses its button, so it
    // runs the button's own handler, with arrivalTick as the time of its input.
    void press(remote::Command command, qint64 arrivalTick) override;
    remote::Snapshot now() override;
    QList<remote::LapRow> laps() override;
    // An end nobody chose in the window (a signal, the session's end): as a close, except
    // that the run keeps its record and is offered at the next start.
    void endKeepingRecord();
    // The display is gone and the process is ending (Qt exits when its X connection breaks):
    // the options are written and the run keeps its record; nothing is shown, and the
    // program is left to end as it was.
    void endWithoutDisplay();
    // The session manager asks for a save before the session ends: the options are written
    // now (a failure only logged: the manager grants no dialog), the run's record is on disk.
    void saveForSessionEnd();

signals:
    // What a command changed, whoever gave it.
    void runStarted();
    void runStopped();
    void lapRecorded(int lap, const QString& entry);
    void resetDone();
    // An undo or a redo was done; what says which, as a screen reader may speak it.
    void undoApplied(const QString& what);
    // A restored run goes on running.
    void runRestored();
    // This copy cannot keep its run record (told once until a write succeeds again), for a
    // notice where a sighted user sees it.
    void runRecordTrouble(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildLapMenu();
    void wireEvents();

    // Start-up and exit.
    void restoreAtStart();
    void endProgram();
    void saveSettings();
    void endSession();
    settings::OptionValues optionsInForce() const;
    bool writeSettings();

    // The run record: written after every command that changes the run or the list, removed
    // by a normal close; one left behind is offered back at the next start.
    void openRunRecord();
    void restoreRunRecord(const record::RunRecord& rec, const run::RunModel& restored);
    void goOnRunning();
    // Without withUnkept, the runs not yet in the history are left out of it.
    record::RunRecord makeRunRecord(bool withUnkept = true);
    void writeRunRecord();
    void runRecordWritten(bool written, const QString& reason);
    void tellRunRecordUnkept();

    // Run control and update drivers.
    void onStartClicked();
    void onStopClicked();
    void onResetClicked();
    void onLapClicked();
    // The tick of the input that pressed button, for the command now being handled: the time
    // its timestamp gives where that is usable, else the tick now.
    qint64 commandTick(platform::CommandButton* button);
    void playCommandSound();
    void runUpdateLoop();
    void updatePass();
    // One update pass at tick.
    void updatePass(qint64 tick);
    // The pass of a screen frame, whichever driver asks first; the others find it made.
    void framePass();
    // Back on the screen after being hidden (no passes ran meanwhile): one pass before the
    // window paints, and the clock timer's rule applied at once.
    void onExposed();
    void onTickTimer();
    void onClockTimer();
    // The title: the split to the second before the seed's title while minimized and
    // running, else the seed's. Returns the ms until the title's second changes.
    int showRunInTitle();

    // Lap log.
    void recordLap();
    void onLapChosen();
    void onLapStepperChanged();
    void onSearchClicked();
    void onSearchBoxFocusIn();
    void onSearchBoxFocusOut();
    void onDeleteClicked();
    void onDeleteAllClicked();
    // The recall boxes show the times of lap number lap; 0 empties them.
    void showRecall(int lap);
    // Marks the fastest and the slowest lap among the entries.
    void showLapMarks();

    // Export.
    void onCopyClicked();
    void onCopyAllClicked();
    void onSaveClicked();
    void onSaveAllClicked();
    QStringList walkEntries();
    void saveEntries(bool all);
    void onLapListMenuRequested(const QPoint& globalPos);
    void onSaveCsvTriggered();
    void onCopyForSheetTriggered();
    void onSaveWorkbookTriggered();
    // One save command: the dialog with its title and filter, the extension rule, the
    // bytes (taken once the file is chosen) and the failure message for a path and a reason.
    struct SaveRequest {
        QString title;
        QString filter;
        QString defaultExt;
        QString (*targetFn)(const QString& chosen);
        std::function<QByteArray()> contentFn;
        std::function<QString(const QString& target, const QString& reason)> failureText;
        // Instead of contentFn, where making the bytes can fail (with the reason).
        std::function<std::optional<QByteArray>(QString& reason)> makeContent = {};
        // The window the dialog and its messages belong to; the main window when none.
        QWidget* owner = nullptr;
    };
    void saveThroughDialog(const SaveRequest& request);

    // Options.
    void onShowSplitClicked();
    void onShowLapClicked();
    void applySplitOption();
    void applyLapOption();
    void applyShowOption(platform::CheckBox* own, platform::CheckBox* other,
                         platform::PictureBox* readout, const QString& text);

    void onAboutClicked();

    // Undo and redo.
    void onUndoTriggered();
    void onRedoTriggered();
    void applyUndo(const run::RunModel::UndoResult& result, bool redo);
    void updateUndoActions();
    // The model's entries into the (empty) list, with their marks.
    void listModelLaps();
    // A stopped run's read-outs, as the show options let them be seen.
    void showStoppedTimes();
    // The event loop's waits and the process's stops, for the times of stamped input; the
    // arrival clock of accessible actions.
    void watchLoopForInputTimes();

    // The history window, made when first opened.
    void onHistoryTriggered();
    void saveCsvThroughDialog(std::function<QByteArray()> contentFn, QWidget* owner);
    void feedHistoryWindow();

    Services m_services;
    platform::CommandTime m_commandTime;
    std::unique_ptr<platform::EventPump> m_pump;
    QString m_seedTitle;

    run::RunModel m_run; // the laps, the run's state and its channels

    QString m_settingsPath;
    // The options as data.ini held them at start (as in force when it did not read whole):
    // an option that differs at close is one this copy changed.
    std::optional<settings::OptionValues> m_settingsAtStart;
    record::RecordFile m_record;
    int m_recordHold = 0;          // > 0: a command in progress writes the record at its end
    bool m_recordFailTold = false; // a failed write was told; told again after a success
    QString m_timeFormat;
    qint64 m_clockSetTick = 0; // tick at which the clock read-out was last written
    qint64 m_clockDueTick = 0; // tick at which its second changes next
    bool m_ended = false;
    qint64 m_passes = 0;
    qint64 m_passFrame = -1; // the frame ticker's frame of the latest frame pass
    int m_loopDepth = 0;
    CommandSpeech* m_speech = nullptr; // owned by the window
    bool m_built = false;              // the constructor has returned

    // The history of runs: every run that ends (Reset, close, a record not taken back) is
    // handed to its writer thread; runs it has not written yet stay in the run record.
    void openHistory();
    void tellHistoryTrouble(history::WriteTrouble kind);
    // Hands the runs a record keeps for the history to the writer.
    void keepUnkeptRuns(const record::RunRecord& rec);
    // At a close: the run is kept; true when every run is in the file, else the run record
    // is left holding only what the history still lacks.
    bool endRunInHistory();
    std::unique_ptr<history::HistoryWriter> m_historyWriter;
    std::unique_ptr<history::RunKeeper> m_runKeeper;
    bool m_historyRecordDue = false; // a record write for the history's runs is queued
    QPointer<historywindow::HistoryWindow> m_historyWindow;
};
