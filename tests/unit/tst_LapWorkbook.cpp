// SPDX-License-Identifier: MIT
// The lap workbook and the CSV file as two spreadsheet programs read them: LibreOffice
// (headless) and gnumeric's ssconvert, through read_sheet_cells.py, which reports the type
// and value of every cell as each program sees it.
#include "LapTable.h"
#include "LapWorkbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Checks the workbook and CSV bytes made from three fixed laps by writing them to a temporary
// folder and comparing what other programs read there with known values. threeLaps supplies the
// table, writeBytes puts the bytes on disk, and readCells runs the Python script and returns rows
// of cells. initTestCase sets the time zone first, since the expected marks are Tokyo wall time.
// The other tests cover the file name extension, an empty lap list and a work folder that cannot
// be used.
laps::LapTimesTable threeLaps() {
    laps::LapTimesTable times;
    const QDateTime start =
        QDateTime::fromString(u"2026-12-20T14:06:35.123+09:00"_s, Qt::ISODateWithMs);
    // Each split is the sum of the laps so far, so the figures must change together: 1'234 +
    // 3'601'017 = 3'662'251, and 441'784'538 more gives 445'506'789. That last one is
    // 123:45:06.789, a duration longer than a day. spreadsheetsReadTheCells repeats these numbers
    // in its own arrays.
    const struct {
        int n;
        qint64 splitMs;
        qint64 lapMs;
        qint64 atMs;
    } laps[] = {
        {1, 1234, 1234, 1234},
        {2, 3'662'251, 3'601'017, 3'662'251},
        {3, 445'506'789, 441'784'538, 445'506'789},
    };
    // The lap number is the index, so slot 0 stays as the table made it.
    for (const auto& lap : laps)
        times[size_t(lap.n)] = {lap.splitMs, lap.lapMs, start.addMSecs(lap.atMs)};
    return times;
}

// A short write counts as a failure too. The file is closed on return, so a process started
// afterwards finds the whole content.
bool writeBytes(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The cells of the first sheet as the program reads them (see read_sheet_cells.py).
QJsonArray readCells(const QString& program, const QString& fileText, const QString& filter) {
    const QString script = QFINDTESTDATA("read_sheet_cells.py");
    QStringList arguments{script, program, fileText};
    // An empty filter is left out, not passed as an empty argument: the script then gets the
    // program and the file alone.
    if (!filter.isEmpty())
        arguments << filter;
    QProcess python;
    python.start(u"python3"_s, arguments);
    // A python3 that does not start, runs longer than five minutes or ends with a nonzero exit
    // code gives an empty array, which fails the callers' row counts. The script's error output
    // goes to the test log.
    if (!python.waitForFinished(300'000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// A cell in the form the script reports, so that whole cells compare with ==: lap 1's split_ms is
// ["number", 1234].
QJsonArray cellOf(const QString& type, const QJsonValue& value) {
    return {type, value};
}

} // namespace

class tst_LapWorkbook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withXlsxExtension_data();
    void withXlsxExtension();
    void emptyListIsTheHeaderAlone();
    void spreadsheetsReadTheCells_data();
    void spreadsheetsReadTheCells();
    void libraryFailureIsTold();
};

// Runs before the other test functions. tzset makes the C library take up the new TZ; in UTC, lap
// 1's mark would be 05:06:36.357, not 14:06:36.357.
void tst_LapWorkbook::initTestCase() {
    qputenv("TZ", "Asia/Tokyo");
    tzset();
}

// An extension the user chose stays, even one other than .xlsx. A dot counts as the start of an
// extension only inside the file name and not as its first character, so neither ".laps" nor the
// folder "d.x" has one.
void tst_LapWorkbook::withXlsxExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("target");
    QTest::newRow("plain") << u"/d/laps"_s << u"/d/laps.xlsx"_s;
    QTest::newRow("own extension") << u"/d/laps.ods"_s << u"/d/laps.ods"_s;
    QTest::newRow("dot file") << u"/d/.laps"_s << u"/d/.laps.xlsx"_s;
    QTest::newRow("dot in folder") << u"/d.x/laps"_s << u"/d.x/laps.xlsx"_s;
}

void tst_LapWorkbook::withXlsxExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, target);
    QCOMPARE(laps::withXlsxExtension(chosen), target);
}

// The table holds three laps but the list names none: the list alone decides which rows are
// written.
void tst_LapWorkbook::emptyListIsTheHeaderAlone() {
    const std::optional<QByteArray> book = laps::lapWorkbookBytes(threeLaps(), {});
    QVERIFY(book);
    // An .xlsx file is a ZIP archive, and these four bytes open its first entry.
    QVERIFY(book->startsWith("PK\x03\x04"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileText = dir.filePath(u"empty.xlsx"_s);
    QVERIFY(writeBytes(fileText, *book));
    const QJsonArray rows = readCells(u"gnumeric"_s, fileText, {});
    // One row also tells a header-only sheet from a failed read, which gives no rows.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].toArray().size(), 6);
    QCOMPARE(rows[0][5], QJsonValue(QJsonArray{u"string"_s, u"marked_local"_s}));
}

void tst_LapWorkbook::spreadsheetsReadTheCells_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("filter"); // LibreOffice's import options, if not the default
    // The columns that must come in typed: in the workbook all, in the CSV file the numbers
    // and marked_local (which LibreOffice reads as a date-time only with "detect special
    // numbers"; its default reads it as text, as it does the duration texts).
    QTest::addColumn<QList<int>>("checked");
    // Column numbers are those of the file being read. The CSV file has marked_at as column 5,
    // which moves marked_local to 6; no CSV row below checks column 5.
    const QList<int> all{0, 1, 2, 3, 4, 5};
    QTest::newRow("gnumeric, xlsx") << u"gnumeric"_s << u"laps.xlsx"_s << QString() << all;
    QTest::newRow("LibreOffice, xlsx") << u"libreoffice"_s << u"laps.xlsx"_s << QString() << all;
    QTest::newRow("gnumeric, csv")
        << u"gnumeric"_s << u"laps.csv"_s << QString() << QList<int>{0, 3, 4, 6};
    QTest::newRow("LibreOffice, csv, default")
        << u"libreoffice"_s << u"laps.csv"_s << QString() << QList<int>{0, 3, 4};
    QTest::newRow("LibreOffice, csv, special numbers")
        << u"libreoffice"_s << u"laps.csv"_s << u"CSV:44,34,76,1,,0,false,true"_s
        << QList<int>{0, 1, 2, 3, 4, 6};
}

void tst_LapWorkbook::spreadsheetsReadTheCells() {
    QFETCH(QString, program);
    QFETCH(QString, fileText);
    QFETCH(QString, filter);
    QFETCH(QList<int>, checked);
    const laps::LapTimesTable lapSlots = threeLaps();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both files are written for each data row, though only the one named by fileText is read
    // back.
    const std::optional<QByteArray> book = laps::lapWorkbookBytes(lapSlots, {1, 2, 3});
    QVERIFY(book);
    QVERIFY(writeBytes(dir.filePath(u"laps.xlsx"_s), *book));
    QVERIFY(writeBytes(dir.filePath(u"laps.csv"_s), laps::lapCsvBytes(lapSlots, {1, 2, 3})));

    const QJsonArray rows = readCells(program, dir.filePath(fileText), filter);
    QCOMPARE(rows.size(), 4);
    const bool csv = fileText.endsWith(u".csv"_s);
    const QStringList header =
        csv ? QStringList{u"lap"_s,    u"split"_s,     u"lap_time"_s,    u"split_ms"_s,
                          u"lap_ms"_s, u"marked_at"_s, u"marked_local"_s}
            : QStringList{u"lap"_s,      u"split"_s,  u"lap_time"_s,
                          u"split_ms"_s, u"lap_ms"_s, u"marked_local"_s};
    for (qsizetype c = 0; c < header.size(); ++c)
        QCOMPARE(rows[0][c], QJsonValue(cellOf(u"string"_s, header[c])));

    // Marks in Tokyo time (the test's zone), 1.234 s, 1:01:02.251 and over 100 hours in.
    const qint64 splits[] = {1234, 3'662'251, 445'506'789};
    const qint64 lapsMs[] = {1234, 3'601'017, 441'784'538};
    const QString marks[] = {u"2026-12-20 14:06:36.357"_s, u"2026-12-20 15:07:37.374"_s,
                             u"2026-12-25 17:51:41.912"_s};
    // gnumeric's CSV import gives the mark a date format; LibreOffice's flat files keep
    // hundredths of a second.
    const QString markType = program == u"gnumeric"_s && csv ? u"date"_s : u"datetime"_s;
    const int markColumn = csv ? 6 : 5;
    for (int r = 1; r <= 3; ++r) {
        const QJsonArray row = rows[r].toArray();
        // QVERIFY2 prints only its message, so the label carries the whole row as the program read
        // it.
        const QString rowLabel =
            u"row %1: "_s.arg(r) +
            QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        // Durations are expected in seconds and the _ms columns in milliseconds: lap 2's split is
        // 3662.251 in column 1 and 3662251 in column 3.
        const auto expected = [&](int c) -> QJsonArray {
            switch (c) {
            case 0:
                return cellOf(u"number"_s, r);
            case 1:
                return cellOf(u"duration"_s, double(splits[r - 1]) / 1000);
            case 2:
                return cellOf(u"duration"_s, double(lapsMs[r - 1]) / 1000);
            case 3:
                return cellOf(u"number"_s, double(splits[r - 1]));
            case 4:
                return cellOf(u"number"_s, double(lapsMs[r - 1]));
            default:
                return cellOf(markType, marks[r - 1]);
            }
        };
        for (const int c : checked) {
            const QJsonArray cell = row[c].toArray();
            const QJsonArray want = expected(c == markColumn ? 5 : c);
            // The mark's type must match exactly, but its time may be 5 ms off, the most that
            // rounding to hundredths can shift it: 36.357 s kept as 36.36 is 3 ms off.
            if (c == markColumn) {
                QCOMPARE(cell[0].toString(), want[0].toString());
                // A single z takes a fraction of one to three digits, so ".36" is read as 360 ms.
                const QDateTime read =
                    QDateTime::fromString(cell[1].toString(), u"yyyy-MM-dd HH:mm:ss.z"_s);
                const QDateTime wantedTime =
                    QDateTime::fromString(want[1].toString(), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
                QVERIFY2(read.isValid() && qAbs(read.msecsTo(wantedTime)) <= 5,
                         qPrintable(rowLabel));
                continue;
            }
            QVERIFY2(cell == want, qPrintable(rowLabel));
        }
    }
}

// The last argument names the folder for the work files; here it is a plain file. The call must
// then return no bytes, give a reason and leave nothing else in the folder.
void tst_LapWorkbook::libraryFailureIsTold() {
    // Work files under a plain file cannot be made (root ignores modes, not file types).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileText = dir.filePath(u"file"_s);
    QVERIFY(writeBytes(fileText, "not a folder"));
    QString reason;
    const std::optional<QByteArray> book =
        laps::lapWorkbookBytes(threeLaps(), {1, 2, 3}, &reason, fileText);
    QVERIFY(!book);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"file"_s});
}

QTEST_GUILESS_MAIN(tst_LapWorkbook)
#include "tst_LapWorkbook.moc"
