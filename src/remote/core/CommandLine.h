// SPDX-License-Identifier: MIT
#pragma once

#include "RemoteCommand.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace remote {

// The language of the program's messages on the terminal: Japanese for a Japanese locale,
// English for any other.
enum class Language { Japanese, English };
Language LanguageOf(const QLocale& locale);

// What the command line asks for.
struct CommandLine {
    enum class Action {
        Run,     // open the window (Qt's own options, such as -platform, pass through)
        Help,    // print HelpText to stdout, exit 0
        Version, // print VersionText to stdout, exit 0
        Send,    // give command to the running copy
        Error,   // print strMessage and HelpHintText to stderr, exit 2
    };
    Action action = Action::Run;
    Command command = Command::Start;
    QString strMessage;
};

// lstArguments as main() gets them, the program name first.
CommandLine ParseCommandLine(const QStringList& lstArguments, Language language);

QString HelpText(Language language);
// "ZORAKI-J 0.7.0"
QString VersionText();
// The messages of a command given to the running copy.
QString NotRunningText(Language language);
QString NoAnswerText(Language language);
QString NoBusText(Language language);
QString UnchangedText(Unchanged why, Language language);
// The line after an error: where the usage is.
QString HelpHintText(Language language);

inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_UNCHANGED = 3;
inline constexpr int EXIT_NO_BUS = 4;

} // namespace remote
