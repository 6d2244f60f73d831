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
Language languageOf(const QLocale& locale);

// What the command line asks for.
struct CommandLine {
    enum class Action {
        Run,     // open the window (Qt's own options, such as -platform, pass through)
        Help,    // print helpText to stdout, exit 0
        Version, // print versionText to stdout, exit 0
        Send,    // give command to the running copy
        Error,   // print message and helpHintText to stderr, exit 2
    };
    Action action = Action::Run;
    Command command = Command::Start;
    QString message;
};

// arguments as main() gets them, the program name first.
CommandLine parseCommandLine(const QStringList& arguments, Language language);

QString helpText(Language language);
// "ZORAKI-J 0.7.0"
QString versionText();
// The messages of a command given to the running copy.
QString notRunningText(Language language);
QString noAnswerText(Language language);
QString noBusText(Language language);
QString unchangedText(Unchanged why, Language language);
// The line after an error: where the usage is.
QString helpHintText(Language language);

inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_UNCHANGED = 3;
inline constexpr int EXIT_NO_BUS = 4;

} // namespace remote
