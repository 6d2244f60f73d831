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
    QString method; // "Start"
    QString option; // "start", used as --start
    QString helpJa;
    QString helpEn;
};

std::span<const CommandInfo> commands();
const CommandInfo& infoOf(Command command);
std::optional<Command> commandOfOption(const QString& option);

// The command whose button is pressed: Toggle starts a stopped stopwatch and stops a
// running one; every other command is its own.
Command buttonCommand(Command command, bool running);

// The bus name, object path and interface of the running copy.
QString busName();
QString objectPath();
QString interfaceName();

// What the interface reads of the stopwatch: the true elapsed times now.
struct Snapshot {
    bool running = false;
    qint64 splitMs = 0;
    qint64 lapMs = 0;
    int lapCount = 0;
    // Commands wait (a dialog or the restore question is open, or commands are queued
    // before this one): what a command sent now will meet is not known yet.
    bool commandsWait = false;
};

// Why a command leaves the stopwatch as it was: Start while running, Stop or Lap while
// stopped, Lap with 255 laps recorded, Reset with nothing to reset.
enum class Unchanged { Running, Stopped, LapsFull, AtZero };
std::optional<Unchanged> whyUnchanged(Command command, const Snapshot& now);
inline constexpr int MAX_RECORDED_LAPS = 255;

// One entry of the lap list as the interface reads it; -1 for a time that cannot be read.
struct LapRow {
    int number = 0;
    qint64 splitMs = -1;
    qint64 lapMs = -1;
    QString text;
    bool operator==(const LapRow&) const = default;
};

// The window the bus interface drives.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Gives command as its button would, with arrivalTick as the time of its input.
    virtual void press(Command command, qint64 arrivalTick) = 0;
    virtual Snapshot now() = 0;
    // Every entry of the lap list, in list order.
    virtual QList<LapRow> laps() = 0;
};

} // namespace remote
