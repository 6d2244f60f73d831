// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>

namespace remote {

// The commands that other programs give: the command line sends them over the session bus,
// the bus interface presses the button of each.
enum class Command { Start, Stop, Toggle, Lap, Reset };

// One row of the dispatch table: the bus method and the command-line option of a command,
// and what the help says of it.
struct CommandInfo {
    Command command;
    QString strMethod; // "Start"
    QString strOption; // "start", used as --start
    QString strHelpJa;
    QString strHelpEn;
};

std::span<const CommandInfo> Commands();
const CommandInfo& InfoOf(Command command);
std::optional<Command> CommandOfOption(const QString& strOption);

// The command whose button is pressed: Toggle starts a stopped stopwatch and stops a
// running one; every other command is its own.
Command ButtonCommand(Command command, bool bolRunning);

// The bus name, object path and interface of the running copy.
QString BusName();
QString ObjectPath();
QString InterfaceName();

// What the interface reads of the stopwatch: the true elapsed times now.
struct Snapshot {
    bool bolRunning = false;
    qint64 lngSplitMs = 0;
    qint64 lngLapMs = 0;
    int intLapCount = 0;
    // Commands wait (a dialog or the restore question is open, or commands are queued
    // before this one): what a command sent now will meet is not known yet.
    bool bolCommandsWait = false;
};

// Why a command leaves the stopwatch as it was: Start while running, Stop or Lap while
// stopped, Lap with 255 laps recorded, Reset with nothing to reset.
enum class Unchanged { Running, Stopped, LapsFull, AtZero };
std::optional<Unchanged> WhyUnchanged(Command command, const Snapshot& now);
inline constexpr int MAX_RECORDED_LAPS = 255;

// One entry of the lap list as the interface reads it; -1 for a time that cannot be read.
struct LapRow {
    int intNumber = 0;
    qint64 lngSplitMs = -1;
    qint64 lngLapMs = -1;
    QString strText;
    bool operator==(const LapRow&) const = default;
};

// The window the bus interface drives.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Gives command as its button would, with lngArrivalTick as the time of its input.
    virtual void Press(Command command, qint64 lngArrivalTick) = 0;
    virtual Snapshot Now() = 0;
    // Every entry of the lap list, in list order.
    virtual QList<LapRow> Laps() = 0;
};

} // namespace remote
