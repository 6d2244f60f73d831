// SPDX-License-Identifier: MIT
#pragma once

// ZORAKI-J, the main window.
//
// frmMain owns all state of the stopwatch and wires the events of its controls to their
// handlers; the rules live in the cores below it:
//   engine/    cTimeChannel: elapsed time of the split and lap channels, the time text
//   laps/      lap slots, entry texts, search numbers, export texts, the lap table (CSV,
//              tab-separated) and the fastest/slowest rule
//   run/       RunModel: the laps as numbers, the list, the recall boxes, undo and redo;
//              every lap text, copy, file and the record's lap part are made from it.
//              Stopwatch, under it: the run's state and the two time channels
//   settings/  data.ini: location, format, atomic write
//   record/    the run record beside data.ini that outlives a crash, and its restore rule
//   dialogs/   cCommonDlg: the save-file dialog wrapper over platform::FileSaveDialog
//   about/     frmAbout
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

class frmMain : public platform::Form, public remote::CommandTarget {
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

    explicit frmMain(const Services& services);
    ~frmMain() override;

    // Controls, in the order of the tab sequence.
    platform::CommandButton* cmdOn;
    platform::PictureBox* picLap;
    platform::CommandButton* cmdReset;
    platform::CommandButton* cmdLap;
    platform::CommandButton* cmdStop;
    QLabel* Label1;
    platform::ListBox* lstLap;
    platform::PictureBox* picSplit;
    QLabel* splitCaption;
    QLabel* lapCaption;
    platform::CommandButton* cmdCopy;
    platform::CommandButton* cmdAC;
    platform::CommandButton* cmdSave;
    platform::CommandButton* cmdASave;
    platform::PictureBox* picTime;
    QLabel* Label3;
    platform::CheckBox* chkSplit;
    platform::CheckBox* chkLap;
    platform::CommandButton* cmdDel;
    platform::CommandButton* cmdAdel;
    platform::CheckBox* chkEsp;
    platform::CheckBox* chkUS;
    platform::CommandButton* cmdAbout;
    QLabel* Label4;
    platform::TextBox* txtSea;
    platform::CommandButton* cmdSea;
    platform::PictureBox* picLLap;
    platform::PictureBox* picLSplit;
    QLabel* recalledLapCaption; // beside the lower box
    QLabel* recalledSplitCaption; // beside the upper box
    platform::ScrollBar* vscLap;
    platform::Timer* tmrTikor;
    platform::Timer* tmrTime;
    // The lap list's context menu.
    QMenu* mnuLap;
    QAction* mnuCsvSave;
    QAction* mnuSheetCopy;
    QAction* mnuWorkbookSave;
    // Undo and redo of Reset, 削除 and 全削除; also Ctrl+Z and Ctrl+Shift+Z in the window.
    QAction* mnuUndo;
    QAction* mnuRedo;
    // 履歴...: the history window; also Ctrl+H in the window.
    QAction* mnuHistory;

    // State, readable by tests and benchmarks.
    const engine::cTimeChannel& SplitChannel() const { return m_run.stopwatch().splitChannel(); }
    const engine::cTimeChannel& LapChannel() const { return m_run.stopwatch().lapChannel(); }
    // The texts of the lap slots, made from the run model's numbers.
    const laps::cLapSlots& LapSlots() const { return m_run.texts(); }
    const run::RunModel& RunModel() const { return m_run; }
    quint8 Stopped() const { return m_run.isStopped() ? 1 : 0; }
    quint8 Running() const { return m_run.isRunning() ? 1 : 0; }
    // How many update passes ran, and how deep the update loops are nested right now.
    qint64 PassCount() const { return lngPasses; }
    int LoopDepth() const { return intLoopDepth; }
    // Where data.ini is read and written.
    QString SettingsPath() const { return strSettingsPath; }
    // Where this copy keeps its run record; empty when it keeps none.
    QString RunRecordPath() const { return m_record.Path(); }
    // Waits until the run record of the latest command is on disk (it is written by a
    // thread of its own).
    void FlushRunRecord() { m_record.Flush(); }
    // Where the history of runs is kept, and a wait (up to intTimeoutMs) until every run
    // handed to it is written or has failed.
    QString HistoryPath() const { return m_historyWriter->path(); }
    bool FlushHistory(int intTimeoutMs) { return m_historyWriter->flush(intTimeoutMs); }

    // Commands from outside the window (the session bus): each presses its button, so it
    // runs the button's own handler, with lngArrivalTick as the time of its input.
    void Press(remote::Command command, qint64 lngArrivalTick) override;
    remote::Snapshot Now() override;
    QList<remote::LapRow> Laps() override;
    // An end nobody chose in the window (a signal, the session's end): as a close, except
    // that the run keeps its record and is offered at the next start.
    void EndKeepingRecord();
    // The display is gone and the process is ending (Qt exits when its X connection breaks):
    // the options are written and the run keeps its record; nothing is shown, and the
    // program is left to end as it was.
    void EndWithoutDisplay();
    // The session manager asks for a save before the session ends: the options are written
    // now (a failure only logged: the manager grants no dialog), the run's record is on disk.
    void SaveForSessionEnd();

signals:
    // What a command changed, whoever gave it.
    void RunStarted();
    void RunStopped();
    void LapRecorded(int intLap, const QString& strEntry);
    void ResetDone();
    // An undo or a redo was done; strWhat says which, as a screen reader may speak it.
    void UndoApplied(const QString& strWhat);
    // A restored run goes on running.
    void RunRestored();
    // This copy cannot keep its run record (told once until a write succeeds again), for a
    // notice where a sighted user sees it.
    void RunRecordTrouble(const QString& strText);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildLapMenu();
    void WireEvents();

    // Start-up and exit.
    void Form_Load();
    void Form_Unload();
    void SaveSettings();
    void EndSession();
    settings::OptionValues OptionsInForce() const;
    bool WriteSettings();

    // The run record: written after every command that changes the run or the list, removed
    // by a normal close; one left behind is offered back at the next start.
    void OpenRunRecord();
    void RestoreRunRecord(const record::RunRecord& rec, const run::RunModel& restored);
    void GoOnRunning();
    // Without bolWithUnkept, the runs not yet in the history are left out of it.
    record::RunRecord MakeRunRecord(bool bolWithUnkept = true);
    void WriteRunRecord();
    void RunRecordWritten(bool bolWritten, const QString& strReason);
    void TellRunRecordUnkept();

    // Run control and update drivers.
    void cmdOn_Click();
    void cmdStop_Click();
    void cmdReset_Click();
    void cmdLap_Click();
    // The tick of the input that pressed cmd, for the command now being handled: the time
    // its timestamp gives where that is usable, else the tick now.
    qint64 CommandTick(platform::CommandButton* cmd);
    void PlayCommandSound();
    void loopMain();
    void TickUpdate();
    // One update pass at lngTick.
    void TickUpdate(qint64 lngTick);
    // The pass of a screen frame, whichever driver asks first; the others find it made.
    void FramePass();
    // Back on the screen after being hidden (no passes ran meanwhile): one pass before the
    // window paints, and the clock timer's rule applied at once.
    void Form_Exposed();
    void tmrTikor_Timer();
    void tmrTime_Timer();
    // The title: the split to the second before the seed's title while minimized and
    // running, else the seed's. Returns the ms until the title's second changes.
    int ShowRunInTitle();

    // Lap log.
    void RecordLap();
    void lstLap_Click();
    void vscLap_Change();
    void cmdSea_Click();
    void txtSea_GotFocus();
    void txtSea_LostFocus();
    void cmdDel_Click();
    void cmdAdel_Click();
    // The recall boxes show lap intLap's times; 0 empties them.
    void ShowRecall(int intLap);
    // Marks the fastest and the slowest lap among the entries.
    void ShowLapMarks();

    // Export.
    void cmdCopy_Click();
    void cmdAC_Click();
    void cmdSave_Click();
    void cmdASave_Click();
    QStringList WalkEntries();
    void SaveEntries(bool bolAll);
    void lstLap_ContextMenu(const QPoint& ptGlobal);
    void mnuCsvSave_Click();
    void mnuSheetCopy_Click();
    void mnuWorkbookSave_Click();
    // One save command: the dialog with its title and filter, the extension rule, the
    // bytes (taken once the file is chosen) and the failure message for a path and a reason.
    struct SaveRequest {
        QString strTitle;
        QString strFilter;
        QString strDefaultExt;
        QString (*fnTarget)(const QString& strChosen);
        std::function<QByteArray()> fnContent;
        std::function<QString(const QString& strTarget, const QString& strReason)> fnFailureText;
        // Instead of fnContent, where making the bytes can fail (with the reason).
        std::function<std::optional<QByteArray>(QString& strReason)> fnMakeContent = {};
        // The window the dialog and its messages belong to; the main window when none.
        QWidget* owner = nullptr;
    };
    void SaveThroughDialog(const SaveRequest& request);

    // Options.
    void chkSplit_Click();
    void chkLap_Click();
    void ApplySplitOption();
    void ApplyLapOption();
    void ApplyShowOption(platform::CheckBox* chkOwn, platform::CheckBox* chkOther,
                         platform::PictureBox* pic, const QString& strText);

    void cmdAbout_Click();

    // Undo and redo.
    void mnuUndo_Click();
    void mnuRedo_Click();
    void ApplyUndo(const run::RunModel::UndoResult& result, bool bolRedo);
    void UpdateUndoActions();
    // The model's entries into the (empty) list, with their marks.
    void ListModelLaps();
    // A stopped run's read-outs, as the show options let them be seen.
    void ShowStoppedTimes();
    // The event loop's waits and the process's stops, for the times of stamped input; the
    // arrival clock of accessible actions.
    void WatchLoopForInputTimes();

    // The history window, made when first opened.
    void mnuHistory_Click();
    void SaveCsvThroughDialog(std::function<QByteArray()> fnContent, QWidget* owner);
    void FeedHistoryWindow();

    Services m_services;
    platform::CommandTime m_commandTime;
    std::unique_ptr<platform::EventPump> m_pump;
    QString m_strSeedTitle;

    run::RunModel m_run; // the laps, the run's state and its channels

    QString strSettingsPath;
    // The options as data.ini held them at start (as in force when it did not read whole):
    // an option that differs at close is one this copy changed.
    std::optional<settings::OptionValues> m_settingsAtStart;
    record::cRecordFile m_record;
    int intRecordHold = 0;          // > 0: a command in progress writes the record at its end
    bool bolRecordFailTold = false; // a failed write was told; told again after a success
    QString strTimeFormat;
    qint64 lngClockSetTick = 0; // tick at which the clock read-out was last written
    qint64 lngClockDueTick = 0; // tick at which its second changes next
    bool bolEnded = false;
    qint64 lngPasses = 0;
    qint64 lngPassFrame = -1; // the frame ticker's frame of the latest frame pass
    int intLoopDepth = 0;
    CommandSpeech* m_speech = nullptr; // owned by the window
    bool bolBuilt = false;             // the constructor has returned

    // The history of runs: every run that ends (Reset, close, a record not taken back) is
    // handed to its writer thread; runs it has not written yet stay in the run record.
    void OpenHistory();
    void TellHistoryTrouble(history::WriteTrouble kind);
    // Hands the runs a record keeps for the history to the writer.
    void KeepUnkeptRuns(const record::RunRecord& rec);
    // At a close: the run is kept; true when every run is in the file, else the run record
    // is left holding only what the history still lacks.
    bool EndRunInHistory();
    std::unique_ptr<history::HistoryWriter> m_historyWriter;
    std::unique_ptr<history::RunKeeper> m_runKeeper;
    bool bolHistoryRecordDue = false; // a record write for the history's runs is queued
    QPointer<historywindow::HistoryWindow> m_historyWindow;
};
