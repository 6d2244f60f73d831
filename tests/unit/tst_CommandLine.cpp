// SPDX-License-Identifier: MIT
// The command line: what each set of arguments asks for, and the messages by language.
#include "CommandLine.h"

#include <QTest>

using namespace Qt::StringLiterals;
using remote::Command;
using remote::CommandLine;
using remote::Language;
using Action = CommandLine::Action;

// Checks the free functions behind the command line, mostly with tables: a _data slot fills named
// columns, Qt Test runs the slot of the same name once per row, and QFETCH reads the columns back
// by name. Arguments go through parseCommandLine to an action, a command and a message. The help
// test walks remote::commands() and feeds its options back to the parser, so table, help text and
// parser must agree. The remaining slots cover the choice of language, what Toggle turns into, and
// why a command would change nothing. The enums are declared as metatypes so that they can travel
// in columns.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Language)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void languageFollowsTheLocale_data();
    void languageFollowsTheLocale();
    void helpNamesEveryCommand_data();
    void helpNamesEveryCommand();
    void toggleFollowsTheRunState();
    void whyUnchanged_data();
    void whyUnchanged();
};

// Rows that do not end in Send still need a value in the command column; they carry
// Command::Start, which parses() does not compare.
void TestCommandLine::parses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Language>("language");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("message"); // for Error: the message exactly, or its start + "…"

    const Language en = Language::English;
    const Language ja = Language::Japanese;
    QTest::newRow("none") << QStringList{} << en << Action::Run << Command::Start << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << en << Action::Help << Command::Start
                            << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << ja << Action::Help << Command::Start
                        << QString();
    // A request for help wins over a command given before it: the action is Help, and the lap is
    // not sent.
    QTest::newRow("help before a command") << QStringList{u"--lap"_s, u"--help"_s} << en
                                           << Action::Help << Command::Start << QString();
    QTest::newRow("--version") << QStringList{u"--version"_s} << en << Action::Version
                               << Command::Start << QString();
    QTest::newRow("-v") << QStringList{u"-v"_s} << ja << Action::Version << Command::Start
                        << QString();
    QTest::newRow("--start") << QStringList{u"--start"_s} << en << Action::Send << Command::Start
                             << QString();
    QTest::newRow("--stop") << QStringList{u"--stop"_s} << en << Action::Send << Command::Stop
                            << QString();
    QTest::newRow("--toggle") << QStringList{u"--toggle"_s} << en << Action::Send << Command::Toggle
                              << QString();
    QTest::newRow("--lap") << QStringList{u"--lap"_s} << en << Action::Send << Command::Lap
                           << QString();
    QTest::newRow("--reset") << QStringList{u"--reset"_s} << en << Action::Send << Command::Reset
                             << QString();
    // One dash before a long name is read as the whole name, not as the three short options l, a
    // and p.
    QTest::newRow("-lap, one dash")
        << QStringList{u"-lap"_s} << en << Action::Send << Command::Lap << QString();
    // Options of Qt itself pass without an error. The parser has to know that -platform takes a
    // value, or "offscreen" would be reported as an unexpected argument.
    QTest::newRow("Qt's -platform") << QStringList{u"-platform"_s, u"offscreen"_s} << en
                                    << Action::Run << Command::Start << QString();
    // Here the value is joined with "=", and -reverse stands without one.
    QTest::newRow("Qt's -style=") << QStringList{u"-style=Fusion"_s, u"-reverse"_s} << en
                                  << Action::Run << Command::Start << QString();
    // The Qt option and its value are skipped over, and the command behind them still counts.
    QTest::newRow("Qt's option and a command")
        << QStringList{u"-platform"_s, u"xcb"_s, u"--toggle"_s} << en << Action::Send
        << Command::Toggle << QString();
    QTest::newRow("unknown long") << QStringList{u"--bogus"_s} << en << Action::Error
                                  << Command::Start << u"Unknown option: --bogus"_s;
    QTest::newRow("unknown long, Japanese") << QStringList{u"--bogus"_s} << ja << Action::Error
                                            << Command::Start << u"不明なオプションです: --bogus"_s;
    QTest::newRow("unknown short")
        << QStringList{u"-x"_s} << en << Action::Error << Command::Start << u"Unknown option: -x"_s;
    // One unknown option spoils the whole line, even beside a valid command. It also shows that
    // --laps is not taken for a spelling of --lap.
    QTest::newRow("unknown beside a command")
        << QStringList{u"--lap"_s, u"--laps"_s} << en << Action::Error << Command::Start
        << u"Unknown option: --laps"_s;
    QTest::newRow("an argument") << QStringList{u"kiroku.txt"_s} << en << Action::Error
                                 << Command::Start << u"Unexpected argument: kiroku.txt"_s;
    // "2" is not read as a value of --lap but as an argument of its own, hence the message about
    // an extra argument and not the one about values.
    QTest::newRow("an argument, Japanese") << QStringList{u"--lap"_s, u"2"_s} << ja << Action::Error
                                           << Command::Start << u"余分な引数です: 2"_s;
    QTest::newRow("two commands") << QStringList{u"--lap"_s, u"--stop"_s} << en << Action::Error
                                  << Command::Start << u"Give only one command at a time"_s;
    // Commands are counted as given, not as distinct ones, so the same command twice is refused
    // like two different ones.
    QTest::newRow("one command twice")
        << QStringList{u"--lap"_s, u"--lap"_s} << ja << Action::Error << Command::Start
        << u"コマンドは一度に一つだけ指定できます"_s;
    // The message names the option without the "=3" that was typed.
    QTest::newRow("a value for a command") << QStringList{u"--lap=3"_s} << en << Action::Error
                                           << Command::Start << u"--lap takes no value"_s;
    QTest::newRow("a value for a command, Japanese")
        << QStringList{u"--lap=3"_s} << ja << Action::Error << Command::Start
        << u"--lap には値を付けられません"_s;
    // Nothing follows -platform, so its value is missing. The message comes in the language asked
    // for, as with the program's own options.
    QTest::newRow("Qt's option without its value")
        << QStringList{u"-platform"_s} << ja << Action::Error << Command::Start
        << u"-platform には値が必要です"_s;
}

void TestCommandLine::parses() {
    QFETCH(QStringList, args);
    QFETCH(Language, language);
    QFETCH(Action, action);
    QFETCH(Command, command);
    QFETCH(QString, message);
    // The parser expects the program name first, as in QCoreApplication::arguments(). The row
    // "none" therefore becomes a list of one entry.
    args.prepend(u"zoraki-j"_s);
    const CommandLine line = remote::parseCommandLine(args, language);
    QCOMPARE(line.action, action);
    // The command means something for Send alone; for the other actions the row holds a filler.
    if (action == Action::Send)
        QCOMPARE(line.command, command);
    if (message.endsWith(u'…')) {
        message.chop(1);
        QVERIFY2(line.message.startsWith(message) && line.message.size() > message.size(),
                 qPrintable(line.message));
    } else {
        // Rows without an error expect an empty message, so this also catches text left behind by
        // Run, Help, Version or Send.
        QCOMPARE(line.message, message);
    }
}

// Japanese is chosen by language, with or without a country. The other locales here, "C" and
// Chinese included, get English.
void TestCommandLine::languageFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("language");
    QTest::newRow("ja_JP") << u"ja_JP"_s << Language::Japanese;
    QTest::newRow("ja") << u"ja"_s << Language::Japanese;
    QTest::newRow("C") << u"C"_s << Language::English;
    QTest::newRow("en_US") << u"en_US"_s << Language::English;
    QTest::newRow("de_DE") << u"de_DE"_s << Language::English;
    QTest::newRow("zh_CN") << u"zh_CN"_s << Language::English;
}

void TestCommandLine::languageFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(Language, language);
    QCOMPARE(remote::languageOf(QLocale(locale)), language);
}

void TestCommandLine::helpNamesEveryCommand_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("usage");
    QTest::newRow("Japanese") << Language::Japanese << u"使い方: zoraki-j"_s;
    QTest::newRow("English") << Language::English << u"Usage: zoraki-j"_s;
}

// Going through remote::commands() instead of a fixed list means that a newly added command is
// checked here too: its description must be in the help and its option must parse.
void TestCommandLine::helpNamesEveryCommand() {
    QFETCH(Language, language);
    QFETCH(QString, usage);
    const QString help = remote::helpText(language);
    QVERIFY(help.startsWith(usage));
    QVERIFY(help.endsWith(u'\n'));
    QStringList options = {u"--help"_s, u"--version"_s};
    for (const remote::CommandInfo& info : remote::commands()) {
        options.append(u"--"_s + info.option);
        const QString description = language == Language::Japanese ? info.helpJa : info.helpEn;
        QVERIFY2(help.contains(description), qPrintable(description));
        // Every option the help names, the parser takes.
        const CommandLine line =
            remote::parseCommandLine({u"zoraki-j"_s, u"--"_s + info.option}, language);
        QCOMPARE(line.action, Action::Send);
        QCOMPARE(line.command, info.command);
    }
    // The two leading spaces or the ", " tie the match to an option column, as in "  --help" or
    // "-h, --help"; a mention after a single space in running text would not do.
    for (const QString& option : options)
        QVERIFY2(help.contains(u"  "_s + option) || help.contains(u", "_s + option),
                 qPrintable(option));
}

// The second argument is the run state. Toggle becomes Start when stopped and Stop when running;
// the other commands come back as they are in both states.
void TestCommandLine::toggleFollowsTheRunState() {
    QCOMPARE(remote::buttonCommand(Command::Toggle, false), Command::Start);
    QCOMPARE(remote::buttonCommand(Command::Toggle, true), Command::Stop);
    for (const remote::CommandInfo& info : remote::commands()) {
        if (info.command == Command::Toggle)
            continue;
        QCOMPARE(remote::buttonCommand(info.command, false), info.command);
        QCOMPARE(remote::buttonCommand(info.command, true), info.command);
    }
}

// The reason travels as an int so that -1 can stand for an empty optional.
void TestCommandLine::whyUnchanged_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("running");
    QTest::addColumn<qint64>("splitMs");
    QTest::addColumn<int>("lapCount");
    QTest::addColumn<int>("reason"); // -1: it changes something
    using remote::Unchanged;
    // Limits are tested from both sides: a lap at 254 laps is still taken, at 255 it is LapsFull.
    // A reset does nothing only when stopped with no time and no laps; a split of 1 ms or a single
    // lap is enough to make it count, and so is a running watch at zero.
    const struct {
        const char* name;
        Command command;
        bool running;
        qint64 split;
        int laps;
        int why;
    } cases[] = {
        {"start while stopped", Command::Start, false, 500, 1, -1},
        {"start while running", Command::Start, true, 500, 1, int(Unchanged::Running)},
        {"stop while running", Command::Stop, true, 500, 1, -1},
        {"stop while stopped", Command::Stop, false, 500, 1, int(Unchanged::Stopped)},
        {"toggle either way", Command::Toggle, true, 500, 255, -1},
        {"lap while running", Command::Lap, true, 500, 254, -1},
        {"lap while stopped", Command::Lap, false, 500, 3, int(Unchanged::Stopped)},
        {"lap at 255", Command::Lap, true, 500, 255, int(Unchanged::LapsFull)},
        {"reset with a time", Command::Reset, false, 1, 0, -1},
        {"reset with laps", Command::Reset, false, 0, 1, -1},
        {"reset while running", Command::Reset, true, 0, 0, -1},
        {"reset at zero", Command::Reset, false, 0, 0, int(Unchanged::AtZero)},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << c.command << c.running << c.split << c.laps << c.why;
}

void TestCommandLine::whyUnchanged() {
    QFETCH(Command, command);
    QFETCH(bool, running);
    QFETCH(qint64, splitMs);
    QFETCH(int, lapCount);
    QFETCH(int, reason);
    // The row's one split value fills both middle fields of the state, so the expected reason
    // cannot depend on which of the two is looked at.
    const std::optional<remote::Unchanged> why =
        remote::whyUnchanged(command, {running, splitMs, splitMs, lapCount});
    QCOMPARE(why ? int(*why) : -1, reason);
    if (why) // every reason has its line in both languages
        QVERIFY(!remote::unchangedText(*why, Language::Japanese).isEmpty() &&
                remote::unchangedText(*why, Language::English) !=
                    remote::unchangedText(*why, Language::Japanese));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
