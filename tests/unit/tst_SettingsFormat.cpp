// SPDX-License-Identifier: MIT
#include "SettingsFormat.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds byte contents and single field texts to the settings reader and compares what comes back.
// A run goes from raw bytes to field texts, and from each text to a number 0 to 2 or to nothing,
// so the tables cover the whole path, the split alone and the conversion alone. The slots whose
// name ends in _data fill a table, and Qt Test then runs the slot of the same name once per row.
// The last test has no table: it writes records with the formatter and reads them back, so writer
// and reader must agree.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Expected values as a short text, one character per field: a digit, or '-' for a field that
// is missing or refused. "10-1" reads: 1, 0, refused, 1.
QString valuesText(const settings::SettingsRead& read) {
    // The loop follows read.values, not read.fields, so the text is as long as the array of values
    // even when fewer fields were found: an empty file still gives "----".
    QString text;
    // Adding the value to '0' gives one character only for 0 to 9, which covers the accepted range
    // 0 to 2. An empty optional must be tested first, since it has no value to read.
    for (const std::optional<int>& value : read.values)
        text += value ? QChar(char16_t(u'0' + *value)) : QChar(u'-');
    return text;
}

// Makes one large run of a single character, so that the size rows need no long literals.
QByteArray repeated(char ch, qsizetype count) {
    return QByteArray(count, ch);
}

constexpr qsizetype ONE_MB = 1024 * 1024;

} // namespace

class tst_SettingsFormat : public QObject {
    Q_OBJECT

private slots:
    void parseSettings_data();
    void parseSettings();
    void readSettingsFieldsTexts_data();
    void readSettingsFieldsTexts();
    void convertOptionValue_data();
    void convertOptionValue();
    void everyRecordReadsBack();
};

// Each row gives the bytes, the number of fields found and the four values. The two expectations
// are separate because a refused field still counts as found: "3,0,0,0" has 4 fields but reads
// "-000".
void tst_SettingsFormat::parseSettings_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QString>("values");

    // Where reading stops.
    QTest::newRow("empty file") << QByteArray() << 0 << u"----"_s;
    // A line end closes a field even when nothing stands before it, so this counts 1 field, while
    // the empty file counts 0.
    QTest::newRow("only a line end") << QByteArray("\r\n") << 1 << u"----"_s;
    QTest::newRow("fewer than four fields") << QByteArray("1,1\r\n") << 2 << u"11--"_s;
    QTest::newRow("three fields, no line end") << QByteArray("0,1,0") << 3 << u"010-"_s;
    // This row and the next three refuse one position each. The other three values must survive,
    // so a bad field may neither stop the reading nor shift its neighbours.
    QTest::newRow("field 1 refused") << QByteArray("3,0,0,0\r\n") << 4 << u"-000"_s;
    QTest::newRow("field 2 refused") << QByteArray("0,x,1,1\r\n") << 4 << u"0-11"_s;
    QTest::newRow("field 3 refused") << QByteArray("0,0,-1,1\r\n") << 4 << u"00-1"_s;
    QTest::newRow("field 4 refused") << QByteArray("1,0,0,x\r\n") << 4 << u"100-"_s;

    // Plain records.
    QTest::newRow("all on") << QByteArray("1,1,1,1\r\n") << 4 << u"1111"_s;
    QTest::newRow("lap and sounds off") << QByteArray("1,0,1,0\r\n") << 4 << u"1010"_s;
    QTest::newRow("both shows off") << QByteArray("0,0,1,1\r\n") << 4 << u"0011"_s;
    QTest::newRow("all 2") << QByteArray("2,2,2,2\r\n") << 4 << u"2222"_s;
    QTest::newRow("all 0") << QByteArray("0,0,0,0\r\n") << 4 << u"0000"_s;

    // Layouts an editor or a hand may leave.
    QTest::newRow("no line end") << QByteArray("1,0,1,0") << 4 << u"1010"_s;
    // Line ends separate fields just as commas do, so four lines of one value read the same as one
    // line of four.
    QTest::newRow("one value per line") << QByteArray("1\r\n0\r\n1\r\n0\r\n") << 4 << u"1010"_s;
    QTest::newRow("LF only") << QByteArray("1,0,1,0\n") << 4 << u"1010"_s;
    QTest::newRow("LF only, one per line") << QByteArray("1\n0\n1\n0\n") << 4 << u"1010"_s;
    QTest::newRow("CR only, one per line") << QByteArray("1\r0\r1\r0\r") << 4 << u"1010"_s;
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: "\xBF1" would be read as one escape.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "1,0,1,0\r\n")
                                     << 4 << u"1010"_s;
    QTest::newRow("byte-order mark, LF only") << QByteArray("\xEF\xBB\xBF"
                                                            "0\n1\n0\n1\n")
                                              << 4 << u"0101"_s;
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << 0 << u"----"_s;
    // The mark is dropped only at the very start. Here it stays part of field 2, which is then no
    // number and is refused.
    QTest::newRow("byte-order mark inside") << QByteArray("1,\xEF\xBB\xBF"
                                                          "0,1,0")
                                            << 4 << u"1-10"_s;
    QTest::newRow("blanks around") << QByteArray("  1 , 0\t,\t1 ,  0  \r\n") << 4 << u"1010"_s;
    QTest::newRow("quoted") << QByteArray("\"1\",\"0\",\"1\",\"0\"\r\n") << 4 << u"1010"_s;
    // The blanks inside the quotes stay in the field text; the number conversion is what accepts
    // them.
    QTest::newRow("quoted with blanks") << QByteArray("\" 1 \",0,1,0") << 4 << u"1010"_s;
    QTest::newRow("further fields ignored") << QByteArray("1,0,1,0,2,junk\r\n") << 4 << u"1010"_s;
    QTest::newRow("further lines ignored")
        << QByteArray("1,0,1,0\r\n0,0,0,0\r\n") << 4 << u"1010"_s;
    QTest::newRow("blank field") << QByteArray("1, ,1,1\r\n") << 4 << u"1-11"_s;
    // An empty field keeps its place. If it were skipped, the last two values would move one
    // position to the left.
    QTest::newRow("empty field") << QByteArray("1,,1,1\r\n") << 4 << u"1-11"_s;

    // Number forms.
    QTest::newRow("halves to even") << QByteArray("1.5,2.5,0.5,-0.5") << 4 << u"2200"_s;
    QTest::newRow("signs and points") << QByteArray("+1,-0,2.,.5") << 4 << u"1020"_s;
    // The range is checked after rounding: 2.6 becomes 3 and -0.6 becomes -1, and both are
    // refused.
    QTest::newRow("rounds out of range") << QByteArray("2.6,-0.6,1,1") << 4 << u"--11"_s;
    QTest::newRow("beyond 16 bits") << QByteArray("70000,1,1,1") << 4 << u"-111"_s;
    QTest::newRow("not numbers") << QByteArray("abc,1e0,0x1,\xEF\xBC\x91") << 4 << u"----"_s;

    // Junk and size.
    QTest::newRow("binary junk") << QByteArray("\x00\xFF\xFE\x80,\x01\x02\r\x7F", 10) << 3
                                 << u"----"_s;
    // Read byte by byte, the single comma gives 2 fields, and the zero bytes left around the
    // digits make both of them refused. The literal is split before "0" so that the digit does not
    // join the escape.
    QTest::newRow("UTF-16 file") << QByteArray("\xFF\xFE"
                                               "1\x00,\x00"
                                               "0\x00",
                                               8)
                                 << 2 << u"----"_s;
    QTest::newRow("1 MB line of junk") << repeated('x', ONE_MB) << 1 << u"----"_s;
    QTest::newRow("1 MB of digits in the last field")
        << QByteArray("1,0,1,") + repeated('1', ONE_MB) << 4 << u"101-"_s;
    // Without a separator the nines join the fourth field, which becomes far too large. In the
    // next row a line end closes that field first, and it keeps its 0.
    QTest::newRow("record followed by 1 MB")
        << QByteArray("1,0,1,0") + repeated('9', ONE_MB) << 4 << u"101-"_s;
    QTest::newRow("record, line end, 1 MB")
        << QByteArray("1,0,1,0\r\n") + repeated('9', ONE_MB) << 4 << u"1010"_s;
    // The fourth field would start past what is read.
    QTest::newRow("fourth field beyond the cap")
        << QByteArray("1,0,1,") + repeated(' ', settings::MAX_SETTINGS_BYTES) + "1" << 3
        << u"101-"_s;
    // The length comes to exactly the cap: 6 bytes of "1,0,1,", then MAX_SETTINGS_BYTES - 7
    // blanks, then the one digit. The last byte allowed must still be read.
    QTest::newRow("fourth field ends at the cap")
        << QByteArray("1,0,1,") + repeated(' ', settings::MAX_SETTINGS_BYTES - 7) + "1" << 4
        << u"1011"_s;
}

void tst_SettingsFormat::parseSettings() {
    QFETCH(QByteArray, content);
    QFETCH(int, fields);
    QFETCH(QString, values);
    const settings::SettingsRead read = settings::parseSettings(content);
    // The count is checked first, so a wrong split is reported as such and not as a wrong value.
    QCOMPARE(read.fields.size(), fields);
    QCOMPARE(valuesText(read), values);
}

// Checks the texts before any conversion, which the values cannot show: a refused field looks the
// same whatever its text was.
void tst_SettingsFormat::readSettingsFieldsTexts_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("plain") << QByteArray("1,0,1,0\r\n")
                           << QStringList{u"1"_s, u"0"_s, u"1"_s, u"0"_s};
    // Blanks are trimmed outside quotes only: " 1" keeps its blank while "a b " loses the last
    // one. A comma inside quotes does not split, so "x,y" stays one field.
    QTest::newRow("quotes removed, blanks inside kept")
        << QByteArray("\" 1\",a b , 2,\"x,y\"") << QStringList{u" 1"_s, u"a b"_s, u"2"_s, u"x,y"_s};
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF"
                                                           "a,b")
                                             << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("UTF-8 decoded")
        << QByteArray("\xE3\x81\x82,1") << QStringList{u"\u3042"_s, u"1"_s};
    QTest::newRow("at most four") << QByteArray("1\n2\n3\n4\n5\n")
                                  << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s};
}

void tst_SettingsFormat::readSettingsFieldsTexts() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);
    QCOMPARE(settings::readSettingsFields(content), fields);
}

void tst_SettingsFormat::convertOptionValue_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<std::optional<int>>("expected");
    // A typed empty optional, because a table cell must have exactly the type of its column;
    // std::nullopt has a type of its own.
    const std::optional<int> refused;

    QTest::newRow("0") << u"0"_s << std::optional(0);
    QTest::newRow("1") << u"1"_s << std::optional(1);
    QTest::newRow("2") << u"2"_s << std::optional(2);
    QTest::newRow("1.5 to 2") << u"1.5"_s << std::optional(2);
    QTest::newRow("2.5 to 2") << u"2.5"_s << std::optional(2);
    QTest::newRow("0.5 to 0") << u"0.5"_s << std::optional(0);
    QTest::newRow("-0") << u"-0"_s << std::optional(0);
    // Rounds to minus zero and so is accepted as 0, although the text is below the range.
    QTest::newRow("-0.4") << u"-0.4"_s << std::optional(0);
    QTest::newRow("blanks and sign") << u" +1 "_s << std::optional(1);
    QTest::newRow("empty") << QString() << refused;
    QTest::newRow("3") << u"3"_s << refused;
    QTest::newRow("-1") << u"-1"_s << refused;
    QTest::newRow("2.51") << u"2.51"_s << refused;
    QTest::newRow("70000") << u"70000"_s << refused;
    // 65537 is 65536 + 1, so cutting it to 16 bits before the range check would let it pass as 1.
    QTest::newRow("65537 (wraps to 1 in 16 bits)") << u"65537"_s << refused;
    QTest::newRow("abc") << u"abc"_s << refused;
}

void tst_SettingsFormat::convertOptionValue() {
    QFETCH(QString, field);
    QFETCH(std::optional<int>, expected);
    // Comparing the optionals covers both cases: an empty one equals only another empty one, so a
    // refusal is never taken for 0.
    QCOMPARE(settings::convertOptionValue(field), expected);
}

// Runs all 3 * 3 * 3 * 3 = 81 records through the formatter and back. Two positions swapped on one
// side would show up wherever their values differ, as in 0,1,0,0.
void tst_SettingsFormat::everyRecordReadsBack() {
    for (int s = 0; s <= 2; ++s)
        for (int l = 0; l <= 2; ++l)
            for (int e = 0; e <= 2; ++e)
                for (int u = 0; u <= 2; ++u) {
                    const settings::SettingsRead read =
                        settings::parseSettings(settings::formatSettingsRecord(s, l, e, u));
                    QCOMPARE(read.fields.size(), 4);
                    QCOMPARE(read.values[0], std::optional(s));
                    QCOMPARE(read.values[1], std::optional(l));
                    QCOMPARE(read.values[2], std::optional(e));
                    QCOMPARE(read.values[3], std::optional(u));
                }
}

// Gives the test its own main with a core application only, so it runs without a display.
QTEST_GUILESS_MAIN(tst_SettingsFormat)
#include "tst_SettingsFormat.moc"
