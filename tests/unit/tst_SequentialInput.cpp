// SPDX-License-Identifier: MIT
#include "SequentialInput.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks how a text is cut into fields at commas and line ends, with blanks trimmed and quotes
// honoured. Each row pairs a text with the fields expected from it; readField() collects fields
// until the reader returns an empty optional, then compares the lists. The last test checks that a
// reader at its end goes on failing.
class tst_SequentialInput : public QObject {
    Q_OBJECT

private slots:
    void readField_data();
    void readField();
    void pastTheEndKeepsFailing();
};

void tst_SequentialInput::readField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields"); // every field read before the reader fails

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line CR LF")
        << u"1,0,1,0\r\n"_s << QStringList{u"1"_s, u"0"_s, u"1"_s, u"0"_s};
    QTest::newRow("no line end") << u"1,0"_s << QStringList{u"1"_s, u"0"_s};
    QTest::newRow("LF only") << u"1\n0\n"_s << QStringList{u"1"_s, u"0"_s};
    QTest::newRow("CR only") << u"1\r0\r"_s << QStringList{u"1"_s, u"0"_s};
    QTest::newRow("one per line") << u"1\r\n0\r\n1\r\n"_s << QStringList{u"1"_s, u"0"_s, u"1"_s};
    QTest::newRow("blanks around")
        << u"  1 , \t0\t,2  \r\n"_s << QStringList{u"1"_s, u"0"_s, u"2"_s};
    QTest::newRow("blank inside kept") << u"a b,c"_s << QStringList{u"a b"_s, u"c"_s};
    QTest::newRow("empty field between commas")
        << u"1,,2"_s << QStringList{u"1"_s, QString(), u"2"_s};
    // CR LF counts as one line end; taken as two, it would give two empty fields here.
    QTest::newRow("empty line is an empty field") << u"\r\n1"_s << QStringList{QString(), u"1"_s};
    QTest::newRow("quoted") << u"\"1\",\"0\"\r\n"_s << QStringList{u"1"_s, u"0"_s};
    QTest::newRow("quoted keeps comma and blanks")
        << u"\" a,b \",c"_s << QStringList{u" a,b "_s, u"c"_s};
    QTest::newRow("text after closing quote dropped")
        << u"\"1\"x y,2"_s << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("unclosed quote runs to the end")
        << u"\"1,2\r\n3"_s << QStringList{u"1,2\r\n3"_s};
    // Blanks alone before the end make no field, whereas in 1,,2 the second comma closes an empty
    // one.
    QTest::newRow("trailing blanks at end fail") << u"1,   "_s << QStringList{u"1"_s};
}

void tst_SequentialInput::readField() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    platform::SequentialInput input(text);
    QStringList read;
    // A bound well above any row, so that a reader that never fails ends the test.
    for (int i = 0; i < 100; ++i) {
        const std::optional<QString> field = input.readField();
        if (!field)
            break;
        read.append(*field);
    }
    QCOMPARE(read, fields);
    // Running out of fields must coincide with the end of the text, so the reader may not give up
    // early.
    QVERIFY(input.atEnd());
}

void tst_SequentialInput::pastTheEndKeepsFailing() {
    platform::SequentialInput input(u"7\r\n"_s);
    QCOMPARE(input.readField(), std::optional<QString>(u"7"_s));
    QVERIFY(input.atEnd());
    // Asked twice, because a failed read must leave the reader at its end.
    QCOMPARE(input.readField(), std::nullopt);
    QCOMPARE(input.readField(), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_SequentialInput)
#include "tst_SequentialInput.moc"
