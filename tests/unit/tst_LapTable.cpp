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

struct Lap {
    int intLap;
    QString strSplit;
    QString strLap;
    QDateTime dtmMarkedAt;
};

// A lap as the reader reports it.
struct ReadLap {
    int intLap;
    qint64 lngSplitMs;
    qint64 lngLapMs;
    std::optional<qint64> lngMarkedAtMs;
    std::optional<int> intOffsetS;
    bool operator==(const ReadLap&) const = default;
};

QDateTime At(const QString& strIso) {
    return QDateTime::fromString(strIso, Qt::ISODateWithMs);
}

// The laps as the run keeps them: numbers, from the times the cases write as texts.
laps::LapTimesTable Slots(const QList<Lap>& colLaps) {
    laps::LapTimesTable times;
    for (const Lap& lap : colLaps) {
        times[size_t(lap.intLap)] = {laps::TimeTextMs(lap.strSplit), laps::TimeTextMs(lap.strLap),
                                     lap.dtmMarkedAt};
    }
    return times;
}

QString TimeText(qint64 lngMs) {
    const QChar z = u'0';
    return u"%1:%2'%3\"%4"_s.arg(lngMs / 3'600'000, 2, 10, z)
        .arg(lngMs / 60'000 % 60, 2, 10, z)
        .arg(lngMs / 1000 % 60, 2, 10, z)
        .arg(lngMs % 1000, 3, 10, z);
}

} // namespace

Q_DECLARE_METATYPE(QList<Lap>)
Q_DECLARE_METATYPE(QList<ReadLap>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace QTest {
template <> char* toString(const ReadLap& lap) {
    return qstrdup(QByteArray::number(lap.intLap) + " split " + QByteArray::number(lap.lngSplitMs) +
                   " lap " + QByteArray::number(lap.lngLapMs) + " at " +
                   QByteArray::number(lap.lngMarkedAtMs.value_or(-1)) + " offset " +
                   QByteArray::number(lap.intOffsetS.value_or(-1)));
}
} // namespace QTest

class tst_LapTable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void TimeTextMs_data();
    void TimeTextMs();
    void CsvReadsBackWithPython_data();
    void CsvReadsBackWithPython();
    void SheetTextIsTheTableWithTabs();
    void MarkedAtKeepsItsOffset_data();
    void MarkedAtKeepsItsOffset();
    void MarkedLocalIsThisMachinesTime_data();
    void MarkedLocalIsThisMachinesTime();
    void Marks_data();
    void Marks();
    void WithCsvExtension_data();
    void WithCsvExtension();
};

void tst_LapTable::initTestCase() {
    // marked_local is local time: a zone of its own, unlike the offsets the marks carry
    // (the Python reader inherits it).
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
    QCOMPARE(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC).toLocalTime().offsetFromUtc(),
             5 * 3600 + 45 * 60);
}

void tst_LapTable::TimeTextMs_data() {
    QTest::addColumn<QString>("strText");
    QTest::addColumn<std::optional<qint64>>("lngMs");
    const std::optional<qint64> none;
    QTest::newRow("zero") << u"00:00'00\"000"_s << std::optional<qint64>(0);
    QTest::newRow("every field") << u"01:02'03\"004"_s << std::optional<qint64>(3'723'004);
    QTest::newRow("hours over 99") << u"123:59'59\"999"_s << std::optional<qint64>(446'399'999);
    QTest::newRow("one hour digit") << u"1:02'03\"004"_s << none;
    QTest::newRow("minutes 60") << u"00:60'00\"000"_s << none;
    QTest::newRow("table form") << u"00:00:01.000"_s << none;
    QTest::newRow("letter") << u"00:0a'01\"000"_s << none;
    QTest::newRow("empty") << QString() << none;
    // A damaged record's hours: the last that fits 2^53 ms, and beyond, up to 15 digits.
    QTest::newRow("most hours") << u"2501999791:59'59\"999"_s
                                << std::optional<qint64>(9'007'199'251'199'999);
    QTest::newRow("hours past 2^53 ms") << u"2501999792:00'00\"000"_s << none;
    QTest::newRow("15-digit hours") << u"999999999999999:59'59\"999"_s << none;
    QTest::newRow("16-digit hours") << u"9999999999999999:59'59\"999"_s << none;
}

void tst_LapTable::TimeTextMs() {
    QFETCH(QString, strText);
    QFETCH(std::optional<qint64>, lngMs);
    QCOMPARE(laps::TimeTextMs(strText), lngMs);
}

void tst_LapTable::CsvReadsBackWithPython_data() {
    QTest::addColumn<QList<Lap>>("colLaps");
    QTest::addColumn<QList<int>>("colListed"); // lap numbers of the list entries
    QTest::addColumn<QList<ReadLap>>("colExpected");

    const QDateTime dtmTokyo = At(u"2026-12-20T14:06:35.123+09:00"_s);
    const qint64 lngTokyoMs = dtmTokyo.toMSecsSinceEpoch();
    QTest::newRow("one lap") << QList<Lap>{{1, u"00:00'01\"234"_s, u"00:00'01\"234"_s, dtmTokyo}}
                             << QList<int>{1}
                             << QList<ReadLap>{{1, 1234, 1234, lngTokyoMs, 9 * 3600}};
    QTest::newRow("hours over 99")
        << QList<Lap>{{1, u"123:45'06\"789"_s, u"100:00'00\"001"_s, dtmTokyo}} << QList<int>{1}
        << QList<ReadLap>{{1, 445'506'789, 360'000'001, lngTokyoMs, 9 * 3600}};
    const QDateTime dtmUtc = At(u"2026-06-01T00:00:00.000+00:00"_s);
    const QDateTime dtmWest = At(u"2026-06-01T00:00:00.999-03:30"_s);
    QTest::newRow("a deleted entry in the middle")
        << QList<Lap>{{1, u"00:00'01\"000"_s, u"00:00'01\"000"_s, dtmUtc},
                      {2, u"00:00'03\"500"_s, u"00:00'02\"500"_s, dtmUtc.addMSecs(2500)},
                      {3, u"00:00'04\"000"_s, u"00:00'00\"500"_s, dtmWest}}
        << QList<int>{1, 3}
        << QList<ReadLap>{{1, 1000, 1000, dtmUtc.toMSecsSinceEpoch(), 0},
                          {3, 4000, 500, dtmWest.toMSecsSinceEpoch(), -(3 * 3600 + 1800)}};
    QTest::newRow("no wall-clock time")
        << QList<Lap>{{1, u"00:00'01\"000"_s, u"00:00'01\"000"_s, QDateTime()}} << QList<int>{1}
        << QList<ReadLap>{{1, 1000, 1000, std::nullopt, std::nullopt}};
    QTest::newRow("no entries") << QList<Lap>{} << QList<int>{} << QList<ReadLap>{};

    QList<Lap> colMany;
    QList<int> colAll;
    QList<ReadLap> colManyRead;
    qint64 lngSplit = 0;
    for (int n = 1; n <= laps::MAX_LAPS; ++n) {
        const qint64 lngLap = 997LL * n + 3'600'000LL * (n % 3); // some over an hour
        lngSplit += lngLap;
        const QDateTime dtm = dtmTokyo.addMSecs(lngSplit);
        colMany.append({n, TimeText(lngSplit), TimeText(lngLap), dtm});
        colAll.append(n);
        colManyRead.append({n, lngSplit, lngLap, dtm.toMSecsSinceEpoch(), 9 * 3600});
    }
    QTest::newRow("255 laps") << colMany << colAll << colManyRead;
}

void tst_LapTable::CsvReadsBackWithPython() {
    QFETCH(QList<Lap>, colLaps);
    QFETCH(QList<int>, colListed);
    QFETCH(QList<ReadLap>, colExpected);
    const QString strScript = QFINDTESTDATA("read_lap_csv.py");
    QVERIFY(!strScript.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strFile = dir.filePath(u"laps.csv"_s);
    {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytCsv = laps::LapCsvBytes(Slots(colLaps), colListed);
        QCOMPARE(file.write(bytCsv), bytCsv.size());
    }

    QProcess python;
    python.start(u"python3"_s, {strScript, strFile});
    QVERIFY(python.waitForFinished(60'000));
    const QByteArray bytError = python.readAllStandardError();
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             bytError.constData());

    QList<ReadLap> colRead;
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        ReadLap lap{row[u"lap"_s].toInt(), qint64(row[u"split_ms"_s].toDouble()),
                    qint64(row[u"lap_ms"_s].toDouble()), std::nullopt, std::nullopt};
        if (!row[u"marked_at_ms"_s].isNull())
            lap.lngMarkedAtMs = qint64(row[u"marked_at_ms"_s].toDouble());
        if (!row[u"offset_s"_s].isNull())
            lap.intOffsetS = row[u"offset_s"_s].toInt();
        colRead.append(lap);
    }
    QCOMPARE(colRead, colExpected);
}

void tst_LapTable::SheetTextIsTheTableWithTabs() {
    const laps::LapTimesTable lapSlots = Slots(
        {{2, u"00:01'00\"000"_s, u"00:00'30\"000"_s, At(u"2026-12-20T23:59:59.999+09:00"_s)}});
    QCOMPARE(laps::LapSheetText(lapSlots, {2}),
             u"lap\tsplit\tlap_time\tsplit_ms\tlap_ms\tmarked_at\tmarked_local\r\n"
             u"2\t00:01:00.000\t00:00:30.000\t60000\t30000\t2026-12-20T23:59:59.999+09:00\t"
             u"2026-12-20 20:44:59.999\r\n"_s);
    QCOMPARE(laps::LapCsvBytes(lapSlots, {2}),
             QByteArrayLiteral("lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local\r\n"
                               "2,00:01:00.000,00:00:30.000,60000,30000,"
                               "2026-12-20T23:59:59.999+09:00,2026-12-20 20:44:59.999\r\n"));
}

void tst_LapTable::MarkedAtKeepsItsOffset_data() {
    QTest::addColumn<QDateTime>("dtm");
    QTest::addColumn<QString>("strText");
    const QDateTime dtmUtc(QDate(2026, 12, 20), QTime(5, 6, 35, 123), Qt::UTC);
    QTest::newRow("+09:00") << dtmUtc.toOffsetFromUtc(9 * 3600)
                            << u"2026-12-20T14:06:35.123+09:00"_s;
    // Qt itself would write "Z" here.
    QTest::newRow("UTC") << dtmUtc << u"2026-12-20T05:06:35.123+00:00"_s;
    QTest::newRow("-03:30, the day before")
        << dtmUtc.toOffsetFromUtc(-(3 * 3600 + 1800)) << u"2026-12-20T01:36:35.123-03:30"_s;
    QTest::newRow("+05:45") << dtmUtc.toOffsetFromUtc(5 * 3600 + 45 * 60)
                            << u"2026-12-20T10:51:35.123+05:45"_s;
    QTest::newRow("none") << QDateTime() << QString();
}

void tst_LapTable::MarkedAtKeepsItsOffset() {
    QFETCH(QDateTime, dtm);
    QFETCH(QString, strText);
    QCOMPARE(laps::MarkedAtText(dtm), strText);
}

void tst_LapTable::MarkedLocalIsThisMachinesTime_data() {
    QTest::addColumn<QDateTime>("dtm");
    QTest::addColumn<QString>("strText");
    const QDateTime dtmUtc(QDate(2026, 12, 20), QTime(5, 6, 35, 123), Qt::UTC);
    QTest::newRow("taken at +09:00")
        << dtmUtc.toOffsetFromUtc(9 * 3600) << u"2026-12-20 10:51:35.123"_s;
    QTest::newRow("taken at -03:30")
        << dtmUtc.toOffsetFromUtc(-(3 * 3600 + 1800)) << u"2026-12-20 10:51:35.123"_s;
    QTest::newRow("the next day here")
        << QDateTime(QDate(2026, 12, 31), QTime(18, 20, 0, 5), Qt::UTC)
        << u"2027-01-01 00:05:00.005"_s;
    QTest::newRow("none") << QDateTime() << QString();
}

void tst_LapTable::MarkedLocalIsThisMachinesTime() {
    QFETCH(QDateTime, dtm);
    QFETCH(QString, strText);
    QCOMPARE(laps::MarkedLocalText(dtm), strText);
}

void tst_LapTable::Marks_data() {
    QTest::addColumn<QStringList>("colLapTexts"); // lap n's time in slot n
    QTest::addColumn<QList<int>>("colListed");
    QTest::addColumn<int>("intFastest");
    QTest::addColumn<int>("intSlowest");
    const QString a = u"00:00'01\"000"_s;
    const QString b = u"00:00'02\"000"_s;
    const QString c = u"00:00'03\"000"_s;
    QTest::newRow("no laps") << QStringList{} << QList<int>{} << -1 << -1;
    QTest::newRow("one lap") << QStringList{a} << QList<int>{1} << -1 << -1;
    QTest::newRow("two laps") << QStringList{b, a} << QList<int>{1, 2} << 1 << 0;
    QTest::newRow("three laps") << QStringList{b, c, a} << QList<int>{1, 2, 3} << 2 << 1;
    QTest::newRow("ties go to the earliest")
        << QStringList{b, a, c, a, c} << QList<int>{1, 2, 3, 4, 5} << 1 << 2;
    QTest::newRow("all equal") << QStringList{a, a, a} << QList<int>{1, 2, 3} << -1 << -1;
    QTest::newRow("fastest deleted: the next fastest")
        << QStringList{b, a, c, u"00:00'01\"500"_s} << QList<int>{1, 3, 4} << 2 << 1;
    QTest::newRow("one left after a deletion") << QStringList{b, a} << QList<int>{2} << -1 << -1;
    QTest::newRow("hours count") << QStringList{u"100:00'00\"000"_s, u"99:59'59\"999"_s}
                                 << QList<int>{1, 2} << 1 << 0;
    QTest::newRow("a slot without a time is passed over")
        << QStringList{b, QString(), a} << QList<int>{1, 2, 3} << 2 << 0;
    QTest::newRow("a number outside the slots is passed over")
        << QStringList{b, a} << QList<int>{0, 1, 2, 256} << 2 << 1;
}

void tst_LapTable::Marks() {
    QFETCH(QStringList, colLapTexts);
    QFETCH(QList<int>, colListed);
    QFETCH(int, intFastest);
    QFETCH(int, intSlowest);
    laps::LapTimesTable lapSlots;
    for (qsizetype i = 0; i < colLapTexts.size(); ++i)
        lapSlots[size_t(i + 1)].lapMs = laps::TimeTextMs(colLapTexts[i]);
    const laps::cLapMarks marks = laps::FindLapMarks(lapSlots, colListed);
    QCOMPARE(marks.intFastest, intFastest);
    QCOMPARE(marks.intSlowest, intSlowest);
}

void tst_LapTable::WithCsvExtension_data() {
    QTest::addColumn<QString>("strPath");
    QTest::addColumn<QString>("strExpected");
    QTest::newRow("no extension") << u"/tmp/kiroku"_s << u"/tmp/kiroku.csv"_s;
    QTest::newRow(".csv") << u"/tmp/kiroku.csv"_s << u"/tmp/kiroku.csv"_s;
    QTest::newRow(".CSV is its own") << u"/tmp/kiroku.CSV"_s << u"/tmp/kiroku.CSV"_s;
    QTest::newRow("another extension") << u"/tmp/kiroku.txt"_s << u"/tmp/kiroku.txt"_s;
    QTest::newRow("a dot in the folder only") << u"/tmp/a.b/kiroku"_s << u"/tmp/a.b/kiroku.csv"_s;
    QTest::newRow("hidden name") << u"/tmp/.kiroku"_s << u"/tmp/.kiroku.csv"_s;
    QTest::newRow("trailing dot") << u"/tmp/kiroku."_s << u"/tmp/kiroku..csv"_s;
}

void tst_LapTable::WithCsvExtension() {
    QFETCH(QString, strPath);
    QFETCH(QString, strExpected);
    QCOMPARE(laps::WithCsvExtension(strPath), strExpected);
}

QTEST_GUILESS_MAIN(tst_LapTable)
#include "tst_LapTable.moc"
