// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include "ProgramVersion.h"

#include <QCommandLineParser>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace remote {

namespace {

// Qt's own options, which QApplication takes from the same arguments: accepted here and
// left to it. The first group takes a value.
const QStringList QT_VALUE_OPTIONS = {u"platform"_s,      u"platformpluginpath"_s,
                                      u"platformtheme"_s, u"plugin"_s,
                                      u"display"_s,       u"style"_s,
                                      u"stylesheet"_s,    u"qwindowgeometry"_s,
                                      u"geometry"_s,      u"qwindowtitle"_s,
                                      u"title"_s,         u"qwindowicon"_s,
                                      u"icon"_s,          u"name"_s,
                                      u"session"_s,       u"qmljsdebugger"_s};
// Registered without a value name, so "--sync=1" is refused, while "--style fusion" takes the word
// after it.
const QStringList QT_FLAG_OPTIONS = {u"reverse"_s, u"nograb"_s, u"dograb"_s, u"sync"_s,
                                     u"widgetcount"_s};

// Callers apply arg() to whichever text comes back, so both languages must carry the same
// placeholders.
QString tr(Language language, const QString& ja, const QString& en) {
    return language == Language::Japanese ? ja : en;
}

// The parser reports unknown names without dashes: "x" becomes "-x" and "foo" becomes "--foo",
// even when the user typed "-foo".
QString dashed(const QString& name) {
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

// Command::Start only fills the field; runCommandLine reads command for Action::Send alone.
CommandLine failure(const QString& message) {
    return {CommandLine::Action::Error, Command::Start, message};
}

} // namespace

Language languageOf(const QLocale& locale) {
    return locale.language() == QLocale::Japanese ? Language::Japanese : Language::English;
}

// The checks run in a fixed order: parser errors, help, version, stray words, then commands. So
// "--help --start" shows the help, but "--help --bogus" is an error.
CommandLine parseCommandLine(const QStringList& arguments, Language language) {
    QCommandLineParser parser;
    // "-lap" reads as "--lap", and Qt's "-platform xcb" as its own option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption optHelp(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption optVersion(QStringList{u"v"_s, u"version"_s});
    parser.addOption(optHelp);
    parser.addOption(optVersion);
    // Taking the options from the command table keeps the parser, the help and commandOfOption in
    // step when a row is added.
    for (const CommandInfo& info : commands())
        parser.addOption(QCommandLineOption(info.option));
    // The non-empty value name is what makes the parser consume the next word; without it the
    // "xcb" of "-platform xcb" would be left over and refused as an unexpected argument.
    for (const QString& name : QT_VALUE_OPTIONS)
        parser.addOption(QCommandLineOption(name, QString(), u"value"_s));
    for (const QString& name : QT_FLAG_OPTIONS)
        parser.addOption(QCommandLineOption(name));

    // parse() only reports a failure, where process() would print its own message and exit. It
    // skips the first entry as the program name.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return failure(tr(language, u"不明なオプションです: %1"_s, u"Unknown option: %1"_s)
                               .arg(dashed(unknown.first())));
        // Qt's parser words its other errors in English only: "--lap=3", "-platform" last.
        static const QRegularExpression reValue(u"^Unexpected value after '(.+)'\\.$"_s);
        // The captured name already has its dashes, so it goes into the message without dashed().
        static const QRegularExpression reMissing(u"^Missing value after '(.+)'\\.$"_s);
        const QString error = parser.errorText();
        if (const QRegularExpressionMatch match = reValue.match(error); match.hasMatch())
            return failure(tr(language, u"%1 には値を付けられません"_s, u"%1 takes no value"_s)
                               .arg(match.captured(1)));
        if (const QRegularExpressionMatch match = reMissing.match(error); match.hasMatch())
            return failure(tr(language, u"%1 には値が必要です"_s, u"%1 needs a value"_s)
                               .arg(match.captured(1)));
        // An error that fits neither pattern keeps Qt's sentence inside the translated one, so a
        // changed wording in Qt costs only the translation.
        return failure(
            tr(language, u"オプションの指定が正しくありません: %1"_s, u"Invalid option: %1"_s)
                .arg(error));
    }
    if (parser.isSet(optHelp))
        return {CommandLine::Action::Help, Command::Start, {}};
    if (parser.isSet(optVersion))
        return {CommandLine::Action::Version, Command::Start, {}};
    if (!parser.positionalArguments().isEmpty())
        return failure(tr(language, u"余分な引数です: %1"_s, u"Unexpected argument: %1"_s)
                           .arg(parser.positionalArguments().first()));

    std::optional<Command> command;
    // optionNames lists an option once for each time it was given, so "--lap --lap" counts as two
    // commands and is refused like "--start --lap".
    for (const QString& name : parser.optionNames()) {
        const std::optional<Command> given = commandOfOption(name);
        // Help and version have returned by now, so what is skipped here are Qt's own options:
        // "-platform xcb --lap" still sends Lap.
        if (!given)
            continue;
        if (command)
            return failure(tr(language, u"コマンドは一度に一つだけ指定できます"_s,
                              u"Give only one command at a time"_s));
        command = given;
    }
    if (command)
        return {CommandLine::Action::Send, *command, {}};
    // The defaults of CommandLine stand for Action::Run.
    return {};
}

QString helpText(Language language) {
    QString text =
        tr(language,
           u"使い方: zoraki-j [オプション]\n"
           "ストップウォッチ ZORAKI-J。オプションなしで起動するとウィンドウを開きます。\n"
           "コマンドは起動中の ZORAKI-J を操作し、ウィンドウを開きません。\n"
           "\n"
           "オプション:\n"_s,
           u"Usage: zoraki-j [option]\n"
           "ZORAKI-J, a stopwatch. Without options it opens its window.\n"
           "A command drives the running ZORAKI-J and opens no window.\n"
           "\n"
           "Options:\n"_s);
    // Pads the names to 16 characters after two spaces, so the help starts at the same offset in
    // each row: "--toggle" gets 8 spaces, "-v, --version" gets 3. A name of 16 characters or more
    // is not cut and would run into its help.
    const auto row = [&text](const QString& names, const QString& help) {
        text += u"  "_s + names.leftJustified(16) + help + u'\n';
    };
    row(u"-h, --help"_s, tr(language, u"この説明を表示します"_s, u"Show this help"_s));
    row(u"-v, --version"_s, tr(language, u"バージョンを表示します"_s, u"Show the version"_s));
    text += tr(language, u"\nコマンド:\n"_s, u"\nCommands:\n"_s);
    for (const CommandInfo& info : commands())
        row(u"--"_s + info.option, tr(language, info.helpJa, info.helpEn));
    // Ends in a line break already, unlike versionText and helpHintText, to which runCommandLine
    // adds one.
    return text;
}

QString versionText() {
    return u"ZORAKI-J "_s + platform::programVersion();
}

QString notRunningText(Language language) {
    return tr(language, u"ZORAKI-J は起動していません"_s, u"ZORAKI-J is not running"_s);
}

QString noAnswerText(Language language) {
    return tr(language, u"ZORAKI-J が応答しません"_s, u"ZORAKI-J does not answer"_s);
}

QString noBusText(Language language) {
    return tr(language, u"セッションバスに接続できません (DBUS_SESSION_BUS_ADDRESS)"_s,
              u"Cannot connect to the session bus (DBUS_SESSION_BUS_ADDRESS)"_s);
}

QString unchangedText(Unchanged why, Language language) {
    switch (why) {
    case Unchanged::Running:
        return tr(language, u"変化なし: 計測中です"_s, u"Nothing changed: already running"_s);
    case Unchanged::Stopped:
        return tr(language, u"変化なし: 止まっています"_s, u"Nothing changed: stopped"_s);
    // The limit is written out in both texts, so a change of MAX_RECORDED_LAPS has to be made here
    // too.
    case Unchanged::LapsFull:
        return tr(language, u"変化なし: ラップは 255 個までです"_s,
                  u"Nothing changed: 255 laps recorded, the most there can be"_s);
    case Unchanged::AtZero:
        return tr(language, u"変化なし: すでにリセットされています"_s,
                  u"Nothing changed: already reset"_s);
    }
    // Reached only by a value outside the enum. Without a default label, compilers that check enum
    // switches can point out a reason that has no text.
    return {};
}

QString helpHintText(Language language) {
    return tr(language, u"--help で使い方を表示します"_s, u"--help shows the usage"_s);
}

} // namespace remote
