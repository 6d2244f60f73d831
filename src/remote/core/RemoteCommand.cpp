// SPDX-License-Identifier: MIT
#include "RemoteCommand.h"

#include <array>

using namespace Qt::StringLiterals;

namespace remote {

namespace {

const std::array<CommandInfo, 5>& Table() {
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

std::span<const CommandInfo> Commands() {
    return Table();
}

const CommandInfo& InfoOf(Command command) {
    for (const CommandInfo& info : Table())
        if (info.command == command)
            return info;
    return Table().front(); // every Command has a row
}

std::optional<Command> CommandOfOption(const QString& strOption) {
    for (const CommandInfo& info : Table())
        if (info.strOption == strOption)
            return info.command;
    return std::nullopt;
}

Command ButtonCommand(Command command, bool bolRunning) {
    if (command == Command::Toggle)
        return bolRunning ? Command::Stop : Command::Start;
    return command;
}

std::optional<Unchanged> WhyUnchanged(Command command, const Snapshot& now) {
    switch (ButtonCommand(command, now.bolRunning)) {
    case Command::Start:
    case Command::Toggle:
        return now.bolRunning ? std::optional(Unchanged::Running) : std::nullopt;
    case Command::Stop:
        return now.bolRunning ? std::nullopt : std::optional(Unchanged::Stopped);
    case Command::Lap:
        if (!now.bolRunning)
            return Unchanged::Stopped;
        return now.intLapCount >= MAX_RECORDED_LAPS ? std::optional(Unchanged::LapsFull)
                                                    : std::nullopt;
    case Command::Reset:
        return !now.bolRunning && now.lngSplitMs == 0 && now.lngLapMs == 0 && now.intLapCount == 0
                   ? std::optional(Unchanged::AtZero)
                   : std::nullopt;
    }
    return std::nullopt;
}

QString BusName() {
    return u"io.github.zoraki_j.ZorakiJ"_s;
}

QString ObjectPath() {
    return u"/io/github/zoraki_j/ZorakiJ"_s;
}

QString InterfaceName() {
    return u"io.github.zoraki_j.ZorakiJ"_s;
}

} // namespace remote
