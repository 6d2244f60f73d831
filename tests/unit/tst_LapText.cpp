// SPDX-License-Identifier: MIT
#include "LapText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the texts around the lap list: the entry line, the list index for a typed search number,
// the copied and saved forms, and the .txt extension. Each function is called directly with the
// values of one row, which Qt Test takes from the slot of the same name ending in _data. An empty
// optional stands for no entry or for a search text that gives no index.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

class tst_LapText : public QObject {
    Q_OBJECT

private slots:
    void makeEntryText_data();
    void makeEntryText();
    void searchIndex_data();
    void searchIndex();
    void exportTexts_data();
    void exportTexts();
    void withTxtExtension_data();
    void withTxtExtension();
};

void tst_LapText::makeEntryText_data() {
    QTest::addColumn<int>("lap");
    QTest::addColumn<int>("showSplit");
    QTest::addColumn<int>("showLap");
    QTest::addColumn<std::optional<QString>>("expectedText");
    const std::optional<QString> none;

    // The parts follow a fixed order, number, split, lap, and one that is switched off takes its
    // separator with it.
    QTest::newRow("both") << 1 << 1 << 1
                          << std::optional(u"1 | Split 00:01'02\"345 | Lap 00:00'07\"008"_s);
    QTest::newRow("lap only") << 12 << 0 << 1 << std::optional(u"12 | Lap 00:00'07\"008"_s);
    QTest::newRow("split only") << 255 << 1 << 0 << std::optional(u"255 | Split 00:01'02\"345"_s);
    QTest::newRow("neither") << 3 << 0 << 0 << none;
    // The switches are integers and only 1 turns a part on. A 2 in either of them suppresses the
    // whole entry, even when the other one is 1.
    QTest::newRow("split 2") << 3 << 2 << 1 << none;
    QTest::newRow("lap 2") << 3 << 1 << 2 << none;
    QTest::newRow("split 2, lap off") << 3 << 2 << 0 << none;
    QTest::newRow("split off, lap 2") << 3 << 0 << 2 << none;
    QTest::newRow("both 2") << 3 << 2 << 2 << none;
}

void tst_LapText::makeEntryText() {
    QFETCH(int, lap);
    QFETCH(int, showSplit);
    QFETCH(int, showLap);
    QFETCH(std::optional<QString>, expectedText);
    QCOMPARE(laps::makeEntryText(lap, u"00:01'02\"345"_s, u"00:00'07\"008"_s, showSplit, showLap),
             expectedText);
}

void tst_LapText::searchIndex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("expected");
    const std::optional<int> fails;

    // The index is the typed number minus 1.
    QTest::newRow("3") << u"3"_s << std::optional(2);
    QTest::newRow("1") << u"1"_s << std::optional(0);
    // The subtraction comes before the rounding: 1.5 - 1 = 0.5 goes to the even 0. Rounding first
    // would give 2 - 1 = 1.
    QTest::newRow("1.5 (0.5 to even)") << u"1.5"_s << std::optional(0);
    // 2.5 - 1 = 1.5 goes to the even 2; here rounding first would give 2 - 1 = 1.
    QTest::newRow("2.5 (1.5 to even)") << u"2.5"_s << std::optional(2);
    QTest::newRow("0.5 (-0.5 to even)") << u"0.5"_s << std::optional(0);
    // -1 is a valid result and differs from the empty optional that a text without a number gives.
    QTest::newRow("0 removes the selection") << u"0"_s << std::optional(-1);
    QTest::newRow("-1") << u"-1"_s << std::optional(-2);
    QTest::newRow("999") << u"999"_s << std::optional(998);
    QTest::newRow("blanks around") << u" 4 "_s << std::optional(3);
    // The 16-bit range applies to the index, not to the typed number: 32768 gives 32767, which
    // just fits, and 32769 further down does not.
    QTest::newRow("top of 16 bits") << u"32768"_s << std::optional(32767);
    QTest::newRow("bottom of 16 bits") << u"-32767"_s << std::optional(-32768);

    // Full-width digits, signs, the period and the ideographic space count like their ASCII forms,
    // also when mixed with them.
    QTest::newRow("full-width 3") << u"\uFF13"_s << std::optional(2);
    QTest::newRow("full-width 12") << u"\uFF11\uFF12"_s << std::optional(11);
    QTest::newRow("full-width 0 and 9") << u"\uFF10\uFF19"_s << std::optional(8);
    QTest::newRow("full-width minus") << u"\uFF0D\uFF11"_s << std::optional(-2);
    QTest::newRow("minus sign") << u"\u22122"_s << std::optional(-3);
    QTest::newRow("full-width plus") << u"\uFF0B\uFF15"_s << std::optional(4);
    QTest::newRow("full-width period") << u"\uFF12\uFF0E\uFF15"_s << std::optional(2);
    QTest::newRow("ideographic space") << u"\u3000\uFF17\u3000"_s << std::optional(6);
    QTest::newRow("mixed widths") << u"1\uFF12"_s << std::optional(11);

    QTest::newRow("empty") << QString() << fails;
    QTest::newRow("letters") << u"a"_s << fails;
    QTest::newRow("full-width letter") << u"\uFF41"_s << fails;
    QTest::newRow("ideographic space only") << u"\u3000"_s << fails;
    QTest::newRow("above 16 bits") << u"32769"_s << fails;
    QTest::newRow("below 16 bits") << u"-32768"_s << fails;
    // U+FF1A directly follows the full-width 9, U+FF19, so this catches a range check that reaches
    // one too far.
    QTest::newRow("digit next to the full-width range") << u"\uFF1A"_s << fails;
}

void tst_LapText::searchIndex() {
    QFETCH(QString, text);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(laps::searchIndex(text), expected);
}

void tst_LapText::exportTexts_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("copyAll");
    QTest::addColumn<QByteArray>("saveAll");

    // The saved file has one CR LF more than the copied text, so an empty list still saves a blank
    // line while the copy stays empty.
    QTest::newRow("none") << QStringList() << QString() << QByteArray("\r\n");
    QTest::newRow("one") << QStringList{u"1 | Lap 00:00'01\"000"_s}
                         << u"1 | Lap 00:00'01\"000\r\n"_s
                         << QByteArray("1 | Lap 00:00'01\"000\r\n\r\n");
    QTest::newRow("three") << QStringList{u"1"_s, u"2"_s, u"3"_s} << u"1\r\n2\r\n3\r\n"_s
                           << QByteArray("1\r\n2\r\n3\r\n\r\n");
    // Three entries give three lines; dropping the empty one would shift those after it.
    QTest::newRow("an empty entry keeps its line")
        << QStringList{u"1"_s, QString(), u"3"_s} << u"1\r\n\r\n3\r\n"_s
        << QByteArray("1\r\n\r\n3\r\n\r\n");
}

void tst_LapText::exportTexts() {
    QFETCH(QStringList, entries);
    QFETCH(QString, copyAll);
    QFETCH(QByteArray, saveAll);
    QCOMPARE(laps::copyAllText(entries), copyAll);
    QCOMPARE(laps::saveAllFileBytes(entries), saveAll);
    // A single saved entry is UTF-8 with one CR LF, without the extra blank line of the full list.
    for (const QString& entry : entries)
        QCOMPARE(laps::saveOneFileBytes(entry), entry.toUtf8() + "\r\n");
}

void tst_LapText::withTxtExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("no extension") << u"a"_s << u"a.txt"_s;
    QTest::newRow("already .txt") << u"a.txt"_s << u"a.txt"_s;
    // Only a lower-case .txt at the very end counts, so other spellings and other extensions get
    // .txt added after them.
    QTest::newRow("capitals") << u"a.TXT"_s << u"a.TXT.txt"_s;
    QTest::newRow("mixed case") << u"a.Txt"_s << u"a.Txt.txt"_s;
    QTest::newRow("other extension") << u"a.csv"_s << u"a.csv.txt"_s;
    QTest::newRow("txt without point") << u"atxt"_s << u"atxt.txt"_s;
    // Too short to hold the four characters of .txt, so the check must not reach before the start
    // of the text.
    QTest::newRow("shorter than four") << u"txt"_s << u"txt.txt"_s;
    // The bare extension already ends in .txt and stays as it is, while the empty path below
    // becomes .txt.
    QTest::newRow("exactly .txt") << u".txt"_s << u".txt"_s;
    QTest::newRow("empty") << QString() << u".txt"_s;
    QTest::newRow("full path") << u"/home/u/\u30E9\u30C3\u30D7.txt"_s
                               << u"/home/u/\u30E9\u30C3\u30D7.txt"_s;
    QTest::newRow(".txt in a folder name") << u"/tmp/x.txt/lap"_s << u"/tmp/x.txt/lap.txt"_s;
    // The blank is not trimmed, so the path no longer ends in .txt and gets it again.
    QTest::newRow("trailing blank") << u"a.txt "_s << u"a.txt .txt"_s;
}

void tst_LapText::withTxtExtension() {
    QFETCH(QString, path);
    QFETCH(QString, expectedText);
    QCOMPARE(laps::withTxtExtension(path), expectedText);
}

QTEST_GUILESS_MAIN(tst_LapText)
#include "tst_LapText.moc"
