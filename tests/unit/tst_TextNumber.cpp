// SPDX-License-Identifier: MIT
#include "TextNumber.h"

#include <QTest>
#include <cfenv>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// A double that may be absent, so that rows can say "fails".
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint16>)

class tst_TextNumber : public QObject {
    Q_OBJECT

private slots:
    void textToDouble_data();
    void textToDouble();
    void doubleToInt16_data();
    void doubleToInt16();
    void doubleToInt16KeepsCallersRoundingMode();
};

// The accepted form is an optional sign, digits and at most one point, with blanks allowed around
// it. Everything else must give an empty result, not a partly read number.
void tst_TextNumber::textToDouble_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expectedF");
    const std::optional<double> fails;

    QTest::newRow("integer") << u"12"_s << std::optional(12.0);
    QTest::newRow("fraction") << u"2.5"_s << std::optional(2.5);
    QTest::newRow("leading point") << u".5"_s << std::optional(0.5);
    QTest::newRow("trailing point") << u"+7."_s << std::optional(7.0);
    QTest::newRow("blanks around") << u"  -3 "_s << std::optional(-3.0);
    QTest::newRow("tabs around") << u"\t1\t"_s << std::optional(1.0);
    // A blank may stand between the sign and the digits, but not between digits, as "1 2" below
    // shows.
    QTest::newRow("blank after sign") << u"- 4"_s << std::optional(-4.0);
    QTest::newRow("minus zero") << u"-0"_s << std::optional(-0.0);
    QTest::newRow("leading zeros") << u"007"_s << std::optional(7.0);
    // The text conversion has no 16-bit limit; that limit belongs to doubleToInt16.
    QTest::newRow("beyond 16 bits") << u"70000"_s << std::optional(70000.0);

    QTest::newRow("empty") << QString() << fails;
    QTest::newRow("blanks only") << u"   "_s << fails;
    QTest::newRow("sign only") << u"-"_s << fails;
    QTest::newRow("point only") << u"."_s << fails;
    QTest::newRow("letters") << u"abc"_s << fails;
    QTest::newRow("trailing letter") << u"1a"_s << fails;
    QTest::newRow("two numbers") << u"1 2"_s << fails;
    QTest::newRow("two points") << u"1.2.3"_s << fails;
    QTest::newRow("two signs") << u"+-1"_s << fails;
    // The decimal mark is the point, whatever the locale of the machine.
    QTest::newRow("comma decimal") << u"1,5"_s << fails;
    QTest::newRow("exponent") << u"1e3"_s << fails;
    QTest::newRow("hexadecimal") << u"0x10"_s << fails;
    QTest::newRow("infinity word") << u"inf"_s << fails;
    QTest::newRow("nan word") << u"nan"_s << fails;
    QTest::newRow("full-width digit") << u"\uFF13"_s << fails;
    // 400 nines are near 1e400, past the largest double of about 1.8e308. The result must be
    // empty, not infinity.
    QTest::newRow("overflows a double") << QString(400, u'9') << fails;
}

void tst_TextNumber::textToDouble() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expectedF);
    const std::optional<double> actual = platform::textToDouble(text);
    // QCOMPARE leaves the function on a mismatch, so past this line both optionals are filled or
    // both are empty, and reading *actual below is valid.
    QCOMPARE(actual.has_value(), expectedF.has_value());
    if (expectedF) {
        QCOMPARE(*actual, *expectedF);
        // -0.0 and 0.0 compare equal, so only the sign bit can tell whether "-0" kept its sign.
        QCOMPARE(std::signbit(*actual), std::signbit(*expectedF));
    }
}

void tst_TextNumber::doubleToInt16_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint16>>("expected");
    const std::optional<qint16> fails;

    // The type is spelled out because std::optional(0) would hold an int and not match the
    // column's qint16.
    QTest::newRow("0.5 to 0") << 0.5 << std::optional<qint16>(0);
    QTest::newRow("1.5 to 2") << 1.5 << std::optional<qint16>(2);
    QTest::newRow("2.5 to 2") << 2.5 << std::optional<qint16>(2);
    QTest::newRow("-0.5 to 0") << -0.5 << std::optional<qint16>(0);
    QTest::newRow("-1.5 to -2") << -1.5 << std::optional<qint16>(-2);
    QTest::newRow("-2.5 to -2") << -2.5 << std::optional<qint16>(-2);
    QTest::newRow("2.4999 to 2") << 2.4999 << std::optional<qint16>(2);
    QTest::newRow("2.5001 to 3") << 2.5001 << std::optional<qint16>(3);
    QTest::newRow("minus zero") << -0.0 << std::optional<qint16>(0);
    QTest::newRow("largest") << 32767.0 << std::optional<qint16>(32767);
    QTest::newRow("smallest") << -32768.0 << std::optional<qint16>(-32768);
    // The limits apply to the rounded value: 32767.4 is above the largest qint16 but rounds to
    // 32767.
    QTest::newRow("32767.4 rounds in") << 32767.4 << std::optional<qint16>(32767);
    // The tie lies between -32769 and -32768 and goes to the even one, which just fits. 32767.5
    // below goes to the even 32768, which does not.
    QTest::newRow("-32768.5 rounds to even, in") << -32768.5 << std::optional<qint16>(-32768);

    QTest::newRow("32767.5 rounds out") << 32767.5 << fails;
    QTest::newRow("-32769") << -32769.0 << fails;
    QTest::newRow("32768") << 32768.0 << fails;
    QTest::newRow("huge") << 1e300 << fails;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << fails;
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << fails;
    // NaN makes every ordered comparison false, so a test for "too small or too large" alone would
    // let it through.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << fails;
}

void tst_TextNumber::doubleToInt16() {
    QFETCH(double, value);
    QFETCH(std::optional<qint16>, expected);
    QCOMPARE(platform::doubleToInt16(value), expected);
}

// Checks two things under a changed rounding mode: the result still rounds to nearest, and the
// caller's mode is still set afterwards. With upward rounding, 2.2 would become 3.
void tst_TextNumber::doubleToInt16KeepsCallersRoundingMode() {
    const int oldMode = std::fegetround();
    QVERIFY(std::fesetround(FE_UPWARD) == 0);
    const std::optional<qint16> rounded = platform::doubleToInt16(2.2);
    const int modeAfter = std::fegetround();
    // The old mode comes back before the comparisons, because a failing QCOMPARE returns at once
    // and would leave upward rounding on for the rest of the process.
    std::fesetround(oldMode);
    QCOMPARE(rounded, std::optional<qint16>(2));
    QCOMPARE(modeAfter, FE_UPWARD);
}

QTEST_GUILESS_MAIN(tst_TextNumber)
#include "tst_TextNumber.moc"
