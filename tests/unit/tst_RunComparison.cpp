// SPDX-License-Identifier: MIT
#include "HistoryReader.h"
#include "HistorySchema.h"
#include "KeptRunTable.h"
#include "LapTable.h"
#include "RunComparison.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using history::ComparisonRule;
using history::KeptLap;
using history::KeptRun;
using history::RunSummary;

// These declarations register both types with Qt's metatype system, through which QTest::addColumn
// and QFETCH carry a row's values from rule_data to rule.
Q_DECLARE_METATYPE(history::ComparisonRule)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Builds a run from its lap times alone. Lap numbers default to 1, 2, 3 and so on; a list passed
// in numbers must have an entry for each lap. For example, {9'000, 12'000} with {1, 3} gives lap 1
// at split 9,000 and lap 3 at split 21,000.
KeptRun runOf(const QList<qint64>& lapMs, const QList<int>& numbers = {}) {
    KeptRun run;
    for (qsizetype i = 0; i < lapMs.size(); ++i) {
        // The sum grows before the lap is appended, so each lap's split includes its own time, and
        // after the loop splitMs is the run's total.
        run.splitMs += lapMs[i];
        run.laps.append({numbers.isEmpty() ? int(i + 1) : numbers[i], run.splitMs, lapMs[i], 0});
    }
    return run;
}

} // namespace

class tst_RunComparison : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // One connection shared by all the tests. They rely on the runs that initTestCase adds, and
    // deleteTakesTheLaps alters them for whatever runs after it.
    QSqlDatabase m_db;

    // Runs by id: started (ms), split (the total), laps. The file is made by prepareSchema,
    // as the writer makes it, and filled with plain SQL.
    void addRun(qint64 id, qint64 started, qint64 split, int laps) {
        QSqlQuery q(m_db);
        // No columns are named, so the values below must be bound in the table's own column order.
        // The fixed 32400 is the run's UTC offset in seconds, which is +09:00. A run without laps
        // gets NULL for its per-lap time and 0 for the last value.
        q.prepare(u"INSERT INTO run VALUES (?, ?, 32400, ?, ?, ?, ?, ?)"_s);
        for (const QVariant& v :
             {QVariant(id), QVariant(started), QVariant(started + split), QVariant(split),
              QVariant(laps), laps ? QVariant(split / laps) : QVariant(),
              QVariant(laps ? split : 0)})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastQuery()));
        // The division split / laps drops the remainder, so the laps need not add up to the run's
        // split. Run 2 has 40,000 ms over 3 laps: each is 13,333 ms and the last lap's split is
        // 39,999.
        for (int n = 1; n <= laps; ++n) {
            QSqlQuery lap(m_db);
            lap.prepare(u"INSERT INTO lap VALUES (?, ?, ?, ?, ?)"_s);
            for (const QVariant& v : {QVariant(id), QVariant(n), QVariant(split / laps * n),
                                      QVariant(split / laps), QVariant(started + split / laps * n)})
                lap.addBindValue(v);
            QVERIFY(lap.exec());
        }
    }

private slots:
    void initTestCase() {
        m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"rule"_s);
        m_db.setDatabaseName(m_dir.filePath(u"history.sqlite"_s));
        QVERIFY(m_db.open());
        // The schema has to be in place before the first addRun, whose inserts need the run and
        // lap tables.
        QCOMPARE(history::prepareSchema(m_db), history::SchemaOutcome::Ready);
        // Ids out of time order on purpose: the order is the start time, then the id.
        addRun(1, 1000, 50'000, 5);
        addRun(2, 3000, 40'000, 3); // fastest, but only three laps
        addRun(3, 2000, 60'000, 6);
        addRun(4, 4000, 45'000, 5); // the fastest with five laps or more
        addRun(5, 4000, 45'000, 8); // same start as 4: after it by id; ties 4's total
        addRun(6, 5000, 0, 0);      // a run without laps, only a split
    }
    void cleanupTestCase() {
        // The order matters: QSqlDatabase::removeDatabase expects no open connection and no object
        // still referring to it, so the member is closed and replaced by an empty one first.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"rule"_s);
    }

    void differenceText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("slower") << qint64(123) << u"+00:00'00\"123"_s;
        // A shorter time is marked with the minus sign U+2212, not the ASCII hyphen, so the text
        // must match that character exactly.
        QTest::newRow("faster") << qint64(-45) << u"\u221200:00'00\"045"_s;
        QTest::newRow("equal") << qint64(0) << u"\u00B100:00'00\"000"_s;
        QTest::newRow("a minute faster") << qint64(-61'001) << u"\u221200:01'01\"001"_s;
        // 360,000,000 ms is 100 hours; the hours widen to three digits instead of wrapping at 99.
        QTest::newRow("over 99 hours") << qint64(360'000'000 + 7) << u"+100:00'00\"007"_s;
    }
    void differenceText() {
        QFETCH(qint64, ms);
        QTEST(history::differenceText(ms), "text");
    }

    // Lap time minus the other run's lap of the same number; blank where either has none.
    void lapDifferences() {
        const KeptRun current = runOf({10'000, 9'000, 11'000, 8'000});
        const KeptRun shorter = runOf({10'500, 8'955});
        const KeptRun gapped = runOf({9'000, 12'000}, {1, 3}); // lap 2 deleted from its list
        using O = std::optional<qint64>;
        QCOMPARE(history::lapDifference(current, 1, shorter), O(-500));
        QCOMPARE(history::lapDifference(current, 2, shorter), O(45));
        QCOMPARE(history::lapDifference(current, 3, shorter), O());
        QCOMPARE(history::lapDifference(shorter, 3, current), O());
        QCOMPARE(history::lapDifference(current, 2, gapped), O());
        // Laps are matched by number, not by place in the list: lap 3 is the second entry of
        // gapped, and 11,000 - 12,000 gives -1,000.
        QCOMPARE(history::lapDifference(current, 3, gapped), O(-1'000));
        // Lap numbers start at 1, so 0 finds no lap, even when a run is compared with itself.
        QCOMPARE(history::lapDifference(current, 0, current), O());
    }

    void rule_data() {
        QTest::addColumn<ComparisonRule>("rule");
        QTest::addColumn<qint64>("ofId"); // 0: the current run
        QTest::addColumn<int>("ofLaps");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<std::optional<qint64>>("expected");
        using O = std::optional<qint64>;
        using R = ComparisonRule;
        // Run 6 has the latest start, 5000, and is chosen although it has no laps: this rule does
        // not look at the lap count.
        QTest::newRow("previous of the current: the newest")
            << R::Previous << qint64(0) << 4 << qint64(0) << O(6);
        QTest::newRow("previous by start, not id")
            << R::Previous << qint64(2) << 3 << qint64(0) << O(3);
        QTest::newRow("previous of the same start: by id")
            << R::Previous << qint64(5) << 8 << qint64(0) << O(4);
        QTest::newRow("previous of the first: none")
            << R::Previous << qint64(1) << 5 << qint64(0) << O();
        // With five laps asked for, run 2's 40,000 ms is out because it has three. Runs 4 and 5
        // tie at 45,000 and run 4 comes first in order.
        QTest::newRow("fastest: fewer laps do not count")
            << R::Fastest << qint64(0) << 5 << qint64(0) << O(4);
        QTest::newRow("fastest: a tie goes to the earlier")
            << R::Fastest << qint64(0) << 4 << qint64(0) << O(4);
        // Leaving run 4 out makes run 5, with the same 45,000 ms, the fastest. It comes after run
        // 4 in order, so this rule is not limited to earlier runs.
        QTest::newRow("fastest: never itself") << R::Fastest << qint64(4) << 5 << qint64(0) << O(5);
        QTest::newRow("fastest of three laps") << R::Fastest << qint64(0) << 3 << qint64(0) << O(2);
        QTest::newRow("fastest: none with as many")
            << R::Fastest << qint64(0) << 9 << qint64(0) << O();
        QTest::newRow("chosen") << R::Chosen << qint64(0) << 2 << qint64(3) << O(3);
        QTest::newRow("chosen and deleted since")
            << R::Chosen << qint64(0) << 2 << qint64(99) << O();
    }
    void rule() {
        QFETCH(ComparisonRule, rule);
        QFETCH(qint64, ofId);
        QFETCH(int, ofLaps);
        QFETCH(qint64, chosen);
        RunSummary of;
        of.id = ofId;
        of.lapCount = ofLaps;
        // A kept run needs its real start time, since the Previous rule orders by it. With id 0,
        // the current run, startedMs keeps its default.
        if (ofId != 0) {
            const auto pageOf = history::HistoryReader(m_db).run(ofId);
            QVERIFY(pageOf);
            of.startedMs = pageOf->startedMs;
        }
        QTEST(history::HistoryReader(m_db).comparisonRun(rule, of, chosen), "expected");
    }

    // Pages follow each other newest first, without a gap or a repeat, across equal starts.
    void pagesInOrder() {
        history::HistoryReader reader(m_db);
        QList<qint64> ids;
        std::optional<RunSummary> last;
        for (;;) {
            // The last summary of one page is the cursor for the next. With two runs to a page,
            // the first page ends between runs 5 and 4, which share the start 4000, so a cursor on
            // the start time alone would skip or repeat one.
            const QList<RunSummary> page = reader.runsAfter(last, 2);
            QVERIFY(page.size() <= 2);
            if (page.isEmpty())
                break;
            for (const RunSummary& r : page)
                ids.append(r.id);
            last = page.last();
        }
        QCOMPARE(ids, (QList<qint64>{6, 5, 4, 2, 3, 1}));
        const RunSummary first = reader.runsAfter(std::nullopt, 1).first();
        QCOMPARE(first.lapCount, 0);
        QCOMPARE(first.fastestLapMs, std::optional<qint64>());
        QCOMPARE(first.meanLapMs(), std::optional<qint64>());
        const RunSummary second = reader.runsAfter(first, 1).first();
        // Run 5 has 45,000 ms over 8 laps, a mean of 5,625 ms.
        QCOMPARE(second.meanLapMs(), std::optional<qint64>(45'000 / 8));
    }

    // A kept run exports through the lap list's own table: its marks at the run's offset.
    void exportsAsTheLapTable() {
        const auto run = history::HistoryReader(m_db).run(2);
        QVERIFY(run);
        QCOMPARE(run->laps.size(), 3);
        const QByteArray csv =
            laps::lapCsvBytes(history::lapTimesOf(*run), history::lapNumbersOf(*run));
        const QList<QByteArray> lines = csv.split('\n');
        // Rows end in CRLF, so splitting at the line feed leaves the carriage return on each line.
        QCOMPARE(lines.value(0), QByteArray("lap,split,lap_time,split_ms,lap_ms,marked_at,"
                                            "marked_local\r"));
        // The mark is the start 3000 plus 13,333, so 16.333 s after the epoch, written at the
        // run's +09:00. The check stops before marked_local, the next field.
        QVERIFY2(lines.value(1).startsWith(
                     "1,00:00:13.333,00:00:13.333,13333,13333,1970-01-01T09:00:16.333+09:00,"),
                 lines.value(1).constData());
        QVERIFY(lines.value(3).startsWith("3,00:00:39.999,"));
    }

    // Kept as the last test because Qt Test runs the slots in the order they are declared, and the
    // earlier ones need run 3.
    void deleteTakesTheLaps() {
        history::HistoryReader reader(m_db);
        QVERIFY(reader.deleteRun(3));
        QVERIFY(!reader.run(3));
        QSqlQuery q(m_db);
        // The lap rows are counted directly, since a missing run would hide laps left behind in
        // their own table.
        QVERIFY(q.exec(u"SELECT count(*) FROM lap WHERE run_id = 3"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // Previous of run 2 now skips the deleted run 3.
        RunSummary of = history::summaryOf(*reader.run(2));
        QCOMPARE(reader.comparisonRun(ComparisonRule::Previous, of), std::optional<qint64>(1));
    }
};

QTEST_GUILESS_MAIN(tst_RunComparison)
#include "tst_RunComparison.moc"
