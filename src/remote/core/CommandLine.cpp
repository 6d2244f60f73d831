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
const QStringList QT_FLAG_OPTIONS = {u"reverse"_s, u"nograb"_s, u"dograb"_s, u"sync"_s,
                                     u"widgetcount"_s};

QString Tr(Language language, const QString& strJa, const QString& strEn) {
    return language == Language::Japanese ? strJa : strEn;
}

QString Dashed(const QString& strName) {
    return (strName.size() == 1 ? u"-"_s : u"--"_s) + strName;
}

CommandLine Failure(const QString& strMessage) {
    return {CommandLine::Action::Error, Command::Start, strMessage};
}

} // namespace

Language LanguageOf(const QLocale& locale) {
    return locale.language() == QLocale::Japanese ? Language::Japanese : Language::English;
}

CommandLine ParseCommandLine(const QStringList& lstArguments, Language language) {
    QCommandLineParser parser;
    // "-lap" reads as "--lap", and Qt's "-platform xcb" as its own option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption optHelp(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption optVersion(QStringList{u"v"_s, u"version"_s});
    parser.addOption(optHelp);
    parser.addOption(optVersion);
    for (const CommandInfo& info : Commands())
        parser.addOption(QCommandLineOption(info.strOption));
    for (const QString& strName : QT_VALUE_OPTIONS)
        parser.addOption(QCommandLineOption(strName, QString(), u"value"_s));
    for (const QString& strName : QT_FLAG_OPTIONS)
        parser.addOption(QCommandLineOption(strName));

    if (!parser.parse(lstArguments)) {
        const QStringList lstUnknown = parser.unknownOptionNames();
        if (!lstUnknown.isEmpty())
            return Failure(Tr(language, u"不明なオプションです: %1"_s, u"Unknown option: %1"_s)
                               .arg(Dashed(lstUnknown.first())));
        // Qt's parser words its other errors in English only: "--lap=3", "-platform" last.
        static const QRegularExpression reValue(u"^Unexpected value after '(.+)'\\.$"_s);
        static const QRegularExpression reMissing(u"^Missing value after '(.+)'\\.$"_s);
        const QString strError = parser.errorText();
        if (const QRegularExpressionMatch match = reValue.match(strError); match.hasMatch())
            return Failure(Tr(language, u"%1 には値を付けられません"_s, u"%1 takes no value"_s)
                               .arg(match.captured(1)));
        if (const QRegularExpressionMatch match = reMissing.match(strError); match.hasMatch())
            return Failure(Tr(language, u"%1 には値が必要です"_s, u"%1 needs a value"_s)
                               .arg(match.captured(1)));
        return Failure(
            Tr(language, u"オプションの指定が正しくありません: %1"_s, u"Invalid option: %1"_s)
                .arg(strError));
    }
    if (parser.isSet(optHelp))
        return {CommandLine::Action::Help, Command::Start, {}};
    if (parser.isSet(optVersion))
        return {CommandLine::Action::Version, Command::Start, {}};
    if (!parser.positionalArguments().isEmpty())
        return Failure(Tr(language, u"余分な引数です: %1"_s, u"Unexpected argument: %1"_s)
                           .arg(parser.positionalArguments().first()));

    std::optional<Command> command;
    for (const QString& strName : parser.optionNames()) {
        const std::optional<Command> given = CommandOfOption(strName);
        if (!given)
            continue;
        if (command)
            return Failure(Tr(language, u"コマンドは一度に一つだけ指定できます"_s,
                              u"Give only one command at a time"_s));
        command = given;
    }
    if (command)
        return {CommandLine::Action::Send, *command, {}};
    return {};
}

QString HelpText(Language language) {
    QString strText =
        Tr(language,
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
    const auto row = [&strText](const QString& strNames, const QString& strHelp) {
        strText += u"  "_s + strNames.leftJustified(16) + strHelp + u'\n';
    };
    row(u"-h, --help"_s, Tr(language, u"この説明を表示します"_s, u"Show this help"_s));
    row(u"-v, --version"_s, Tr(language, u"バージョンを表示します"_s, u"Show the version"_s));
    strText += Tr(language, u"\nコマンド:\n"_s, u"\nCommands:\n"_s);
    for (const CommandInfo& info : Commands())
        row(u"--"_s + info.strOption, Tr(language, info.strHelpJa, info.strHelpEn));
    return strText;
}

QString VersionText() {
    return u"ZORAKI-J "_s + platform::ProgramVersion();
}

QString NotRunningText(Language language) {
    return Tr(language, u"ZORAKI-J は起動していません"_s, u"ZORAKI-J is not running"_s);
}

QString NoAnswerText(Language language) {
    return Tr(language, u"ZORAKI-J が応答しません"_s, u"ZORAKI-J does not answer"_s);
}

QString NoBusText(Language language) {
    return Tr(language, u"セッションバスに接続できません (DBUS_SESSION_BUS_ADDRESS)"_s,
              u"Cannot connect to the session bus (DBUS_SESSION_BUS_ADDRESS)"_s);
}

QString UnchangedText(Unchanged why, Language language) {
    switch (why) {
    case Unchanged::Running:
        return Tr(language, u"変化なし: 計測中です"_s, u"Nothing changed: already running"_s);
    case Unchanged::Stopped:
        return Tr(language, u"変化なし: 止まっています"_s, u"Nothing changed: stopped"_s);
    case Unchanged::LapsFull:
        return Tr(language, u"変化なし: ラップは 255 個までです"_s,
                  u"Nothing changed: 255 laps recorded, the most there can be"_s);
    case Unchanged::AtZero:
        return Tr(language, u"変化なし: すでにリセットされています"_s,
                  u"Nothing changed: already reset"_s);
    }
    return {};
}

QString HelpHintText(Language language) {
    return Tr(language, u"--help で使い方を表示します"_s, u"--help shows the usage"_s);
}

} // namespace remote
