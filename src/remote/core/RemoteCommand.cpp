// SPDX-License-Identifier: MIT
#include "RemoteCommand.h"

#include <array>

using namespace Qt::StringLiterals;

namespace remote {

namespace {

// Keeps one table that ties each command to its bus method, option and help, and answers lookups
// from it. The table is built on the first call and lives until the program ends, so the
// references and spans handed out stay valid. Beside it, buttonCommand and whyUnchanged work only
// from the state passed in.
const std::array<CommandInfo, 5>& tableOf() {
    static const std::array<CommandInfo, 5> table = {{
        {Command::Start, u"Start"_s, u"start"_s, u"スタートします"_s, u"Start the stopwatch"_s},
        {Command::Stop, u"Stop"_s, u"stop"_s, u"ストップします"_s, u"Stop the stopwatch"_s},
        {Command::Toggle, u"Toggle"_s, u"toggle"_s,
         u"止まっていればスタート、動いていればストップします"_s,
         u"Start when stopped, stop when running"_s},
        {Command::Lap, u"Lap"_s, u"lap"_s, u"ラップを記録します"_s, u"Record a lap"_s},
        {Command::Reset, u"Reset"_s, u"reset"_s, u"リセットします"_s,
         u"Reset the times and empty the lap list"_s},
    }};
    return table;
}

} // namespace

std::span<const CommandInfo> commands() {
    return tableOf();
}

const CommandInfo& infoOf(Command command) {
    for (const CommandInfo& info : tableOf())
        if (info.command == command)
            return info;
    return tableOf().front(); // every Command has a row
}

std::optional<Command> commandOfOption(const QString& option) {
    for (const CommandInfo& info : tableOf())
        if (info.option == option)
            return info.command;
    return std::nullopt;
}

Command buttonCommand(Command command, bool running) {
    if (command == Command::Toggle)
        return running ? Command::Stop : Command::Start;
    return command;
}

// Resolves Toggle first, so a toggle never counts as unchanged: it becomes Stop while running and
// Start while stopped.
std::optional<Unchanged> whyUnchanged(Command command, const Snapshot& now) {
    switch (buttonCommand(command, now.running)) {
    case Command::Start:
    case Command::Toggle:
        return now.running ? std::optional(Unchanged::Running) : std::nullopt;
    case Command::Stop:
        return now.running ? std::nullopt : std::optional(Unchanged::Stopped);
    case Command::Lap:
        if (!now.running)
            return Unchanged::Stopped;
        // With 254 laps one more still fits; at 255 the command changes nothing.
        return now.lapCount >= MAX_RECORDED_LAPS ? std::optional(Unchanged::LapsFull)
                                                 : std::nullopt;
    case Command::Reset:
        // A running stopwatch can always be reset. A stopped one must have both times and the lap
        // count at zero to count as unchanged.
        return !now.running && now.splitMs == 0 && now.lapMs == 0 && now.lapCount == 0
                   ? std::optional(Unchanged::AtZero)
                   : std::nullopt;
    }
    return std::nullopt;
}

QString busName() {
    return u"io.github.zoraki_j.ZorakiJ"_s;
}

QString objectPath() {
    return u"/io/github/zoraki_j/ZorakiJ"_s;
}

QString interfaceName() {
    return u"io.github.zoraki_j.ZorakiJ"_s;
}

} // namespace remote
