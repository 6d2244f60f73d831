// SPDX-License-Identifier: MIT
// The lap table and the fastest/slowest rule. The CSV is read back by Python's csv module
// (read_lap_csv.py), which knows nothing of our code.
#include "LapTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Checks the lap table in its text forms, the parsing of time texts, the marks for the fastest and
// slowest lap, and the file extension. The cases write laps as texts; slotTable parses them into
// the numeric table the functions under test take. For the CSV the table goes to a file, a Python
// process reads it and answers in JSON, and the rows are compared as ReadLap values. The
// local-time cases depend on initTestCase, which fixes the time zone before the other tests run.
struct Lap {
    int lap;
    QString splitText;
    QString lapText;
    QDateTime markedAt;
};

// A lap as the reader reports it.
struct ReadLap {
    int lap;
    qint64 splitMs;
    qint64 lapMs;
    // Both are empty for a lap without a wall-clock time, which keeps it apart from a mark at the
    // epoch or at offset 0.
    std::optional<qint64> markedAtMs;
    std::optional<int> offsetS;
    bool operator==(const ReadLap&) const = default;
};

// The parsed value keeps the offset written in the text, which the offset checks rely on; a plain
// conversion to UTC would lose it.
QDateTime at(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

// The laps as the run keeps them: numbers, from the times the cases write as texts.
laps::LapTimesTable slotTable(const QList<Lap>& lapTimes) {
    // Indexed by lap number, not by position in the list. Slots no lap names keep their default
    // value, so a case can fill slot 2 alone.
    laps::LapTimesTable times;
    for (const Lap& lap : lapTimes) {
        times[size_t(lap.lap)] = {laps::timeTextMs(lap.splitText), laps::timeTextMs(lap.lapText),
                                  lap.markedAt};
    }
    return times;
}

// The reverse of timeTextMs, for generated laps. Two is only the least width of the hours:
// 3'600'997 ms gives 01:00'00"997, while 360'000'000 ms gives 100:00'00"000.
QString timeText(qint64 ms) {
    const QChar z = u'0';
    return u"%1:%2'%3\"%4"_s.arg(ms / 3'600'000, 2, 10, z)
        .arg(ms / 60'000 % 60, 2, 10, z)
        .arg(ms / 1000 % 60, 2, 10, z)
        .arg(ms % 1000, 3, 10, z);
}

} // namespace

Q_DECLARE_METATYPE(QList<Lap>)
Q_DECLARE_METATYPE(QList<ReadLap>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace QTest {
// Lets a failed comparison print the laps. A missing mark or offset is shown as -1. The text is
// copied with qstrdup because Qt Test frees it with delete[].
template <> char* toString(const ReadLap& lap) {
    return qstrdup(QByteArray::number(lap.lap) + " split " + QByteArray::number(lap.splitMs) +
                   " lap " + QByteArray::number(lap.lapMs) + " at " +
                   QByteArray::number(lap.markedAtMs.value_or(-1)) + " offset " +
                   QByteArray::number(lap.offsetS.value_or(-1)));
}
} // namespace QTest

class tst_LapTable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void timeTextMs_data();
    void timeTextMs();
    void csvReadsBackWithPython_data();
    void csvReadsBackWithPython();
    void sheetTextIsTheTableWithTabs();
    void markedAtKeepsItsOffset_data();
    void markedAtKeepsItsOffset();
    void markedLocalIsThisMachinesTime_data();
    void markedLocalIsThisMachinesTime();
    void marks_data();
    void marks();
    void withCsvExtension_data();
    void withCsvExtension();
};

// Qt Test runs this once before the other tests, so the zone is set before a local time is
// formatted.
void tst_LapTable::initTestCase() {
    // marked_local is local time: a zone of its own, unlike the offsets the marks carry
    // (the Python reader inherits it).
    qputenv("TZ", "Asia/Kathmandu");
    // Makes the C library read TZ again; changing the variable alone need not affect a zone it has
    // already loaded.
    tzset();
    // Stops the run here if the zone did not take effect, for example where its data is not
    // installed, rather than in the local-time cases later.
    QCOMPARE(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC).toLocalTime().offsetFromUtc(),
             5 * 3600 + 45 * 60);
}

void tst_LapTable::timeTextMs_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("ms");
    const std::optional<qint64> none;
    QTest::newRow("zero") << u"00:00'00\"000"_s << std::optional<qint64>(0);
    // 1 h + 2 min + 3 s + 4 ms = 3'600'000 + 120'000 + 3'000 + 4.
    QTest::newRow("every field") << u"01:02'03\"004"_s << std::optional<qint64>(3'723'004);
    QTest::newRow("hours over 99") << u"123:59'59\"999"_s << std::optional<qint64>(446'399'999);
    // Hours need at least two digits but may have more, as the row above shows.
    QTest::newRow("one hour digit") << u"1:02'03\"004"_s << none;
    QTest::newRow("minutes 60") << u"00:60'00\"000"_s << none;
    QTest::newRow("table form") << u"00:00:01.000"_s << none;
    QTest::newRow("letter") << u"00:0a'01\"000"_s << none;
    QTest::newRow("empty") << QString() << none;
    // A damaged record's hours: the last that fits 2^53 ms, and beyond, up to 15 digits.
    QTest::newRow("most hours") << u"2501999791:59'59\"999"_s
                                << std::optional<qint64>(9'007'199'251'199'999);
    // The limit falls on whole hours: this text is 9'007'199'251'200'000 ms, still below 2^53, but
    // its hour would run past it at 59'59"999.
    QTest::newRow("hours past 2^53 ms") << u"2501999792:00'00\"000"_s << none;
    // This many hours in milliseconds is about 3.6 * 10^21, more than a qint64 holds, so it has to
    // be refused without relying on the product.
    QTest::newRow("15-digit hours") << u"999999999999999:59'59\"999"_s << none;
    QTest::newRow("16-digit hours") << u"9999999999999999:59'59\"999"_s << none;
}

void tst_LapTable::timeTextMs() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, ms);
    QCOMPARE(laps::timeTextMs(text), ms);
}

void tst_LapTable::csvReadsBackWithPython_data() {
    QTest::addColumn<QList<Lap>>("lapTimes");
    QTest::addColumn<QList<int>>("listed"); // lap numbers of the list entries
    QTest::addColumn<QList<ReadLap>>("expectedList");

    const QDateTime tokyo = at(u"2026-12-20T14:06:35.123+09:00"_s);
    const qint64 tokyoMs = tokyo.toMSecsSinceEpoch();
    QTest::newRow("one lap") << QList<Lap>{{1, u"00:00'01\"234"_s, u"00:00'01\"234"_s, tokyo}}
                             << QList<int>{1} << QList<ReadLap>{{1, 1234, 1234, tokyoMs, 9 * 3600}};
    QTest::newRow("hours over 99")
        << QList<Lap>{{1, u"123:45'06\"789"_s, u"100:00'00\"001"_s, tokyo}} << QList<int>{1}
        << QList<ReadLap>{{1, 445'506'789, 360'000'001, tokyoMs, 9 * 3600}};
    const QDateTime utc = at(u"2026-06-01T00:00:00.000+00:00"_s);
    const QDateTime west = at(u"2026-06-01T00:00:00.999-03:30"_s);
    // The list names laps 1 and 3 while the table still holds 2. Lap 3 must keep its own 500 ms,
    // not the 3000 ms between the two listed splits. The marks also carry different offsets, so
    // each row has to write its own.
    QTest::newRow("a deleted entry in the middle")
        << QList<Lap>{{1, u"00:00'01\"000"_s, u"00:00'01\"000"_s, utc},
                      {2, u"00:00'03\"500"_s, u"00:00'02\"500"_s, utc.addMSecs(2500)},
                      {3, u"00:00'04\"000"_s, u"00:00'00\"500"_s, west}}
        << QList<int>{1, 3}
        << QList<ReadLap>{{1, 1000, 1000, utc.toMSecsSinceEpoch(), 0},
                          {3, 4000, 500, west.toMSecsSinceEpoch(), -(3 * 3600 + 1800)}};
    QTest::newRow("no wall-clock time")
        << QList<Lap>{{1, u"00:00'01\"000"_s, u"00:00'01\"000"_s, QDateTime()}} << QList<int>{1}
        << QList<ReadLap>{{1, 1000, 1000, std::nullopt, std::nullopt}};
    // The file then has no lap rows, and the reader must still end without an error.
    QTest::newRow("no entries") << QList<Lap>{} << QList<int>{} << QList<ReadLap>{};

    QList<Lap> many;
    QList<int> all;
    QList<ReadLap> manyRead;
    qint64 split = 0;
    for (int n = 1; n <= laps::MAX_LAPS; ++n) {
        // Lap 1 is 3'600'997 ms, lap 2 is 7'201'994 ms and lap 3 only 2'991 ms. The splits add up
        // to 950'542'080 ms, over 264 hours, so the table also gets hours of three digits.
        const qint64 lapMs = 997LL * n + 3'600'000LL * (n % 3); // some over an hour
        split += lapMs;
        // addMSecs keeps the +09:00 offset, so the same offset is expected for every lap.
        const QDateTime dtm = tokyo.addMSecs(split);
        many.append({n, timeText(split), timeText(lapMs), dtm});
        all.append(n);
        manyRead.append({n, split, lapMs, dtm.toMSecsSinceEpoch(), 9 * 3600});
    }
    QTest::newRow("255 laps") << many << all << manyRead;
}

void tst_LapTable::csvReadsBackWithPython() {
    QFETCH(QList<Lap>, lapTimes);
    QFETCH(QList<int>, listed);
    QFETCH(QList<ReadLap>, expectedList);
    // Looks the script up through Qt Test, so the test does not depend on the directory it is
    // started from.
    const QString script = QFINDTESTDATA("read_lap_csv.py");
    QVERIFY(!script.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileText = dir.filePath(u"laps.csv"_s);
    {
        // The inner block closes the file, and so writes out its buffer, before Python opens it.
        QFile file(fileText);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray csv = laps::lapCsvBytes(slotTable(lapTimes), listed);
        QCOMPARE(file.write(csv), csv.size());
    }

    QProcess python;
    python.start(u"python3"_s, {script, fileText});
    // Also fails if python3 could not be started. The limit of 60 s keeps a hanging reader from
    // blocking the run.
    QVERIFY(python.waitForFinished(60'000));
    // Kept in a variable because the failure message below points into its data.
    const QByteArray error = python.readAllStandardError();
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             error.constData());

    QList<ReadLap> read;
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        // JSON numbers arrive as doubles, which hold whole milliseconds exactly up to 2^53. The
        // two optional fields start empty and are filled only from values that are not null.
        ReadLap lap{row[u"lap"_s].toInt(), qint64(row[u"split_ms"_s].toDouble()),
                    qint64(row[u"lap_ms"_s].toDouble()), std::nullopt, std::nullopt};
        if (!row[u"marked_at_ms"_s].isNull())
            lap.markedAtMs = qint64(row[u"marked_at_ms"_s].toDouble());
        if (!row[u"offset_s"_s].isNull())
            lap.offsetS = row[u"offset_s"_s].toInt();
        read.append(lap);
    }
    QCOMPARE(read, expectedList);
}

void tst_LapTable::sheetTextIsTheTableWithTabs() {
    // Only slot 2 is filled and listed. Its mark is 14:59:59.999 in UTC, so 20:44:59.999 at this
    // test's +05:45.
    const laps::LapTimesTable lapSlots = slotTable(
        {{2, u"00:01'00\"000"_s, u"00:00'30\"000"_s, at(u"2026-12-20T23:59:59.999+09:00"_s)}});
    QCOMPARE(laps::lapSheetText(lapSlots, {2}),
             u"lap\tsplit\tlap_time\tsplit_ms\tlap_ms\tmarked_at\tmarked_local\r\n"
             u"2\t00:01:00.000\t00:00:30.000\t60000\t30000\t2026-12-20T23:59:59.999+09:00\t"
             u"2026-12-20 20:44:59.999\r\n"_s);
    // The same rows as above with commas for tabs, and as bytes instead of a QString. Both forms
    // end each line, the last included, with CR LF.
    QCOMPARE(laps::lapCsvBytes(lapSlots, {2}),
             QByteArrayLiteral("lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local\r\n"
                               "2,00:01:00.000,00:00:30.000,60000,30000,"
                               "2026-12-20T23:59:59.999+09:00,2026-12-20 20:44:59.999\r\n"));
}

void tst_LapTable::markedAtKeepsItsOffset_data() {
    QTest::addColumn<QDateTime>("dtm");
    QTest::addColumn<QString>("text");
    // One instant for the first cases: the offset changes the text but not the moment, so 05:06
    // becomes 14:06 at +09:00.
    const QDateTime utc(QDate(2026, 12, 20), QTime(5, 6, 35, 123), Qt::UTC);
    QTest::newRow("+09:00") << utc.toOffsetFromUtc(9 * 3600) << u"2026-12-20T14:06:35.123+09:00"_s;
    // Qt itself would write "Z" here.
    QTest::newRow("UTC") << utc << u"2026-12-20T05:06:35.123+00:00"_s;
    QTest::newRow("-03:30, the day before")
        << utc.toOffsetFromUtc(-(3 * 3600 + 1800)) << u"2026-12-20T01:36:35.123-03:30"_s;
    QTest::newRow("+05:45") << utc.toOffsetFromUtc(5 * 3600 + 45 * 60)
                            << u"2026-12-20T10:51:35.123+05:45"_s;
    // An invalid date-time gives an empty text, which leaves the field blank in the table.
    QTest::newRow("none") << QDateTime() << QString();
}

void tst_LapTable::markedAtKeepsItsOffset() {
    QFETCH(QDateTime, dtm);
    QFETCH(QString, text);
    QCOMPARE(laps::markedAtText(dtm), text);
}

void tst_LapTable::markedLocalIsThisMachinesTime_data() {
    QTest::addColumn<QDateTime>("dtm");
    QTest::addColumn<QString>("text");
    const QDateTime utc(QDate(2026, 12, 20), QTime(5, 6, 35, 123), Qt::UTC);
    // The offset of the mark must not matter here: both this row and the next are 05:06:35 UTC, so
    // both read 10:51:35 at +05:45.
    QTest::newRow("taken at +09:00")
        << utc.toOffsetFromUtc(9 * 3600) << u"2026-12-20 10:51:35.123"_s;
    QTest::newRow("taken at -03:30")
        << utc.toOffsetFromUtc(-(3 * 3600 + 1800)) << u"2026-12-20 10:51:35.123"_s;
    // 18:20 plus 5:45 is 24:05, which carries the day, the month and the year.
    QTest::newRow("the next day here")
        << QDateTime(QDate(2026, 12, 31), QTime(18, 20, 0, 5), Qt::UTC)
        << u"2027-01-01 00:05:00.005"_s;
    QTest::newRow("none") << QDateTime() << QString();
}

void tst_LapTable::markedLocalIsThisMachinesTime() {
    QFETCH(QDateTime, dtm);
    QFETCH(QString, text);
    QCOMPARE(laps::markedLocalText(dtm), text);
}

void tst_LapTable::marks_data() {
    QTest::addColumn<QStringList>("lapTexts"); // lap n's time in slot n
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<int>("fastest");
    QTest::addColumn<int>("slowest");
    const QString a = u"00:00'01\"000"_s;
    const QString b = u"00:00'02\"000"_s;
    const QString c = u"00:00'03\"000"_s;
    // The expected values are positions in the listed entries, counted from 0, not lap numbers; -1
    // means no mark.
    QTest::newRow("no laps") << QStringList{} << QList<int>{} << -1 << -1;
    QTest::newRow("one lap") << QStringList{a} << QList<int>{1} << -1 << -1;
    QTest::newRow("two laps") << QStringList{b, a} << QList<int>{1, 2} << 1 << 0;
    QTest::newRow("three laps") << QStringList{b, c, a} << QList<int>{1, 2, 3} << 2 << 1;
    QTest::newRow("ties go to the earliest")
        << QStringList{b, a, c, a, c} << QList<int>{1, 2, 3, 4, 5} << 1 << 2;
    QTest::newRow("all equal") << QStringList{a, a, a} << QList<int>{1, 2, 3} << -1 << -1;
    // Lap 2 is not listed, so its 1 s does not count. Lap 4 with 1.5 s wins and stands at position
    // 2; lap 3 is the slowest at position 1.
    QTest::newRow("fastest deleted: the next fastest")
        << QStringList{b, a, c, u"00:00'01\"500"_s} << QList<int>{1, 3, 4} << 2 << 1;
    QTest::newRow("one left after a deletion") << QStringList{b, a} << QList<int>{2} << -1 << -1;
    // Compared as texts, "100" would sort before "99" and swap the marks.
    QTest::newRow("hours count") << QStringList{u"100:00'00\"000"_s, u"99:59'59\"999"_s}
                                 << QList<int>{1, 2} << 1 << 0;
    // The empty slot still takes up a position: lap 3 is reported as 2, not 1.
    QTest::newRow("a slot without a time is passed over")
        << QStringList{b, QString(), a} << QList<int>{1, 2, 3} << 2 << 0;
    // Slots run from 1 to 255, so 0 and 256 must not be looked up, yet 0 still counts as a
    // position and moves laps 1 and 2 to positions 1 and 2.
    QTest::newRow("a number outside the slots is passed over")
        << QStringList{b, a} << QList<int>{0, 1, 2, 256} << 2 << 1;
}

void tst_LapTable::marks() {
    QFETCH(QStringList, lapTexts);
    QFETCH(QList<int>, listed);
    QFETCH(int, fastest);
    QFETCH(int, slowest);
    // Only lapMs is filled in below, since the marks are expected to depend on nothing else.
    laps::LapTimesTable lapSlots;
    for (qsizetype i = 0; i < lapTexts.size(); ++i)
        lapSlots[size_t(i + 1)].lapMs = laps::timeTextMs(lapTexts[i]);
    const laps::LapMarks marks = laps::findLapMarks(lapSlots, listed);
    QCOMPARE(marks.fastest, fastest);
    QCOMPARE(marks.slowest, slowest);
}

void tst_LapTable::withCsvExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << u"/tmp/kiroku"_s << u"/tmp/kiroku.csv"_s;
    QTest::newRow(".csv") << u"/tmp/kiroku.csv"_s << u"/tmp/kiroku.csv"_s;
    // Any extension already there is kept, in capitals or of another kind, and .csv is added only
    // where there is none.
    QTest::newRow(".CSV is its own") << u"/tmp/kiroku.CSV"_s << u"/tmp/kiroku.CSV"_s;
    QTest::newRow("another extension") << u"/tmp/kiroku.txt"_s << u"/tmp/kiroku.txt"_s;
    QTest::newRow("a dot in the folder only") << u"/tmp/a.b/kiroku"_s << u"/tmp/a.b/kiroku.csv"_s;
    // A leading dot belongs to the name and does not start an extension.
    QTest::newRow("hidden name") << u"/tmp/.kiroku"_s << u"/tmp/.kiroku.csv"_s;
    // A dot with nothing after it is no extension either, so the result has two dots.
    QTest::newRow("trailing dot") << u"/tmp/kiroku."_s << u"/tmp/kiroku..csv"_s;
}

void tst_LapTable::withCsvExtension() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(laps::withCsvExtension(path), expected);
}

QTEST_GUILESS_MAIN(tst_LapTable)
#include "tst_LapTable.moc"
