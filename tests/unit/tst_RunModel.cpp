// SPDX-License-Identifier: MIT
// The run model: laps kept as numbers, the texts made from them, and the lap part of the run
// record read back (a damaged one refused).
#include "RunModel.h"
#include "TimeChannel.h"

#include <QTest>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// One step on a model: a lap (split and lap ms, show options), a removal at a list position,
// or a delete all.
struct Step {
    // The kind decides which fields count: splitMs, lapMs and the show options for Lap, position
    // for Remove, none of them for DeleteAll.
    enum Kind { Lap, Remove, DeleteAll } kind;
    qint64 splitMs = 0;
    qint64 lapMs = 0;
    // The show options are whole numbers, not flags: 1 puts the time into the lap's entry and 0
    // leaves it out, while one row of rules_data also passes 2, which gives an empty entry.
    int showSplit = 1;
    int showLap = 1;
    int position = -1;
};

Step lapStep(qint64 splitMs, qint64 lapMs, int showSplit = 1, int showLap = 1) {
    return {Step::Lap, splitMs, lapMs, showSplit, showLap, -1};
}
Step removeStep(int position) {
    return {Step::Remove, 0, 0, 1, 1, position};
}
Step deleteAllStep() {
    return {Step::DeleteAll, 0, 0, 1, 1, -1};
}

// A fixed offset rather than a named zone, so the +09:00 in the expected marks does not depend on
// the machine's zone.
const QDateTime MARKED_AT(QDate(2026, 12, 20), QTime(14, 6, 35, 123), Qt::OffsetFromUTC, 9 * 3600);

// Plays the steps on a fresh model. Return values are dropped on purpose: a step the model refuses
// shows up as an unchanged state in the caller's checks. Each lap's mark is MARKED_AT plus its
// split, so laps with different splits have different marks and mixed-up slots would be noticed.
run::RunModel apply(const QList<Step>& steps) {
    run::RunModel model;
    for (const Step& step : steps) {
        if (step.kind == Step::Lap)
            model.recordLap(step.splitMs, step.lapMs, MARKED_AT.addMSecs(step.splitMs),
                            step.showSplit, step.showLap);
        else if (step.kind == Step::Remove)
            model.removeListed(step.position);
        else
            model.deleteAll();
    }
    return model;
}

// The list holds lap numbers, and those index the entry slots directly. With lap 2 of three
// removed, this reads slots 1 and 3.
QStringList entriesOf(const run::RunModel& model) {
    QStringList entries;
    for (const int lap : model.listedLaps())
        entries.append(model.texts().entry[size_t(lap)]);
    return entries;
}

QString stateName(run::RunState state) {
    switch (state) {
    case run::RunState::Idle:
        return u"idle"_s;
    case run::RunState::Running:
        return u"running"_s;
    case run::RunState::Stopped:
        return u"stopped"_s;
    }
    // Reached only by a value outside the three states. Without a default label, the compiler can
    // warn when a new state is missing from the switch.
    return {};
}

} // namespace

// Needed for the steps column of rules_data. The macro has to stand at global scope, after Step is
// complete and outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class tst_RunModel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs each slot ending in _data with the slot of the same name: it runs the first to
    // collect the rows and then the second once for each row.
    void rules_data();
    void rules();
    void refusesTheLapAfterTheLast();
    void marksComeFromTheNumbers();
    void recordRoundTrip();
    void damagedRecords_data();
    void damagedRecords();
    void undoSteps_data();
    void undoSteps();
    void runStates_data();
    void runStates();
    void resetStepKeepsOnlyOddEntries_data();
    void resetStepKeepsOnlyOddEntries();
};

void tst_RunModel::rules_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("lapCount");
    QTest::addColumn<QStringList>("entries");
    // The number of the lap shown in the recall boxes, 0 before any lap. It can be larger than
    // lapCount, because delete all resets the count and leaves the recall alone.
    QTest::addColumn<int>("recallLap");
    QTest::addColumn<QStringList>("recall"); // split and lap text of the recall boxes
    // The marks are positions in the list counted from 0, not lap numbers. Both are -1 with fewer
    // than two laps listed, since a single lap has nothing to be compared with.
    QTest::addColumn<int>("fastest");
    QTest::addColumn<int>("slowest");

    QTest::newRow("no laps") << QList<Step>{} << 0 << QStringList{} << 0
                             << QStringList{QString(), QString()} << -1 << -1;
    QTest::newRow("two laps") << QList<Step>{lapStep(1500, 1500), lapStep(4000, 2500)} << 2
                              << QStringList{u"1 | Split 00:00'01\"500 | Lap 00:00'01\"500"_s,
                                             u"2 | Split 00:00'04\"000 | Lap 00:00'02\"500"_s}
                              << 2 << QStringList{u"00:00'04\"000"_s, u"00:00'02\"500"_s} << 0 << 1;
    // The third lap has show option 2 and an empty entry, yet it keeps its place in the list, is
    // marked slowest at position 2, and has both its times in the recall boxes, which ignore the
    // show options.
    QTest::newRow("the show options of each lap's moment")
        << QList<Step>{lapStep(1000, 1000, 0, 1), lapStep(3000, 2000, 1, 0),
                       lapStep(6000, 3000, 2, 1)}
        << 3 << QStringList{u"1 | Lap 00:00'01\"000"_s, u"2 | Split 00:00'03\"000"_s, QString()}
        << 3 << QStringList{u"00:00'06\"000"_s, u"00:00'03\"000"_s} << 0 << 2;
    // Position 1 is lap 2, the slowest at 2,000 ms. Once it is gone the marks are worked out from
    // laps 1 and 3: lap 3's 500 ms is fastest at position 1 and lap 1's 1,000 ms is slowest at
    // position 0.
    QTest::newRow("a removal keeps the count and the numbers")
        << QList<Step>{lapStep(1000, 1000), lapStep(3000, 2000), lapStep(3500, 500), removeStep(1)}
        << 3
        << QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s,
                       u"3 | Split 00:00'03\"500 | Lap 00:00'00\"500"_s}
        << 3 << QStringList{u"00:00'03\"500"_s, u"00:00'00\"500"_s} << 1 << 0;
    // With one lap listed the only valid position is 0, so both 1 and -1 fall outside and are
    // ignored.
    QTest::newRow("a removal past the end changes nothing")
        << QList<Step>{lapStep(1000, 1000), removeStep(1), removeStep(-1)} << 1
        << QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s} << 1
        << QStringList{u"00:00'01\"000"_s, u"00:00'01\"000"_s} << -1 << -1;
    QTest::newRow("delete all keeps the recalled times")
        << QList<Step>{lapStep(1000, 1000), lapStep(3000, 2000), deleteAllStep()} << 0
        << QStringList{} << 2 << QStringList{u"00:00'03\"000"_s, u"00:00'02\"000"_s} << -1 << -1;
    // Delete all clears the list but not the clock: the new lap is number 1 again, while its split
    // of 3,400 goes on from the earlier 3,000. The recall boxes move to the new lap.
    QTest::newRow("numbering starts again after delete all")
        << QList<Step>{lapStep(1000, 1000), lapStep(3000, 2000), deleteAllStep(),
                       lapStep(3400, 400)}
        << 1 << QStringList{u"1 | Split 00:00'03\"400 | Lap 00:00'00\"400"_s} << 1
        << QStringList{u"00:00'03\"400"_s, u"00:00'00\"400"_s} << -1 << -1;
    // 445,506,789 ms is 123 hours, 45 minutes, 6 seconds and 789 ms. The lap is the difference
    // from the first split, 85,506,788 ms, or 23 hours 45'06"788.
    QTest::newRow("hours of any size")
        << QList<Step>{lapStep(360'000'001, 360'000'001), lapStep(445'506'789, 85'506'788)} << 2
        << QStringList{u"1 | Split 100:00'00\"001 | Lap 100:00'00\"001"_s,
                       u"2 | Split 123:45'06\"789 | Lap 23:45'06\"788"_s}
        << 2 << QStringList{u"123:45'06\"789"_s, u"23:45'06\"788"_s} << 1 << 0;
}

void tst_RunModel::rules() {
    QFETCH(QList<Step>, steps);
    QFETCH(int, lapCount);
    QFETCH(QStringList, entries);
    QFETCH(int, recallLap);
    QFETCH(QStringList, recall);
    QFETCH(int, fastest);
    QFETCH(int, slowest);
    const run::RunModel model = apply(steps);
    QCOMPARE(model.lapCount(), lapCount);
    QCOMPARE(entriesOf(model), entries);
    QCOMPARE(model.recallLap(), recallLap);
    QCOMPARE((QStringList{model.recallSplitText(), model.recallLapText()}), recall);
    QCOMPARE(model.marks().fastest, fastest);
    QCOMPARE(model.marks().slowest, slowest);
    // Every slot's texts are those of its numbers.
    for (int lap = 1; lap <= laps::MAX_LAPS; ++lap) {
        const laps::LapTimes& times = model.times(lap);
        // The loop covers slots above the lap count too. A slot without a time must have an empty
        // text, so a text left behind by a removal or a delete all would fail here.
        QCOMPARE(model.texts().splitAt[size_t(lap)],
                 times.splitMs ? engine::timeText(*times.splitMs) : QString());
        QCOMPARE(model.texts().lapAt[size_t(lap)],
                 times.lapMs ? engine::timeText(*times.lapMs) : QString());
    }
}

// Fills the model up to laps::MAX_LAPS and checks that the next lap is refused without touching
// the count, the list or the recall lap.
void tst_RunModel::refusesTheLapAfterTheLast() {
    run::RunModel model;
    for (int n = 1; n <= laps::MAX_LAPS; ++n)
        QCOMPARE(model.recordLap(10 * n, 10, MARKED_AT, 1, 1), n);
    QVERIFY(!model.canRecord());
    // recordLap returns the new lap's number, so 0 can stand for a refusal. This would be lap 256,
    // with a split of 10 * 256.
    QCOMPARE(model.recordLap(2560, 10, MARKED_AT, 1, 1), 0);
    QCOMPARE(model.lapCount(), 255);
    QCOMPARE(model.listedLaps().size(), 255);
    QCOMPARE(model.recallLap(), 255);
    // Removing entries frees no number; only delete all does.
    QVERIFY(model.removeListed(0));
    // The list is one shorter now, but the limit goes by lapCount, which is still 255.
    QVERIFY(!model.canRecord());
    model.deleteAll();
    QCOMPARE(model.recordLap(5, 5, MARKED_AT, 1, 1), 1);
}

void tst_RunModel::marksComeFromTheNumbers() {
    // marked_local in the marks' own zone.
    qputenv("TZ", "Asia/Tokyo");
    // Makes the C library read the changed TZ. The setting belongs to the whole process, so it
    // also holds for the tests that run after this one.
    tzset();
    // 100 h against 99:59'59"999: a parse of the texts' hours would have to get the width
    // right; the numbers need nothing.
    run::RunModel model;
    // The three lap times are 100 hours, 1 ms less and 1 ms more. That makes lap 2 the fastest at
    // position 1 and lap 3 the slowest at position 2. Compared as text, "99:..." would sort after
    // "100:...".
    model.recordLap(360'000'000, 360'000'000, MARKED_AT, 1, 1);
    model.recordLap(719'999'999, 359'999'999, MARKED_AT, 1, 1);
    // Both show options are 0 here, yet the lap's CSV row below has all its fields: the export is
    // made from the numbers, not from the entry. The split adds up to 1,080,000,000 ms, exactly
    // 300 hours.
    model.recordLap(719'999'999 + 360'000'001, 360'000'001, MARKED_AT, 0, 0);
    QCOMPARE(model.marks().fastest, 1);
    QCOMPARE(model.marks().slowest, 2);
    QCOMPARE(model.csvBytes(),
             QByteArrayLiteral("lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local\r\n"
                               "1,100:00:00.000,100:00:00.000,360000000,360000000,"
                               "2026-12-20T14:06:35.123+09:00,2026-12-20 14:06:35.123\r\n"
                               "2,199:59:59.999,99:59:59.999,719999999,359999999,"
                               "2026-12-20T14:06:35.123+09:00,2026-12-20 14:06:35.123\r\n"
                               "3,300:00:00.000,100:00:00.001,1080000000,360000001,"
                               "2026-12-20T14:06:35.123+09:00,2026-12-20 14:06:35.123\r\n"));
    // The sheet text is the CSV with tabs for commas. Replacing every comma is enough because none
    // of the fields contains one. The replacement works on a copy, as it changes the array in
    // place.
    QCOMPARE(model.sheetText().toUtf8(), QByteArray(model.csvBytes()).replace(',', '\t'));
}

void tst_RunModel::recordRoundTrip() {
    // Lap 2 is taken off the list before lap 4 is recorded, so the record has to carry a gap in
    // the list, a count larger than the list, and a lap that shows one of its two times.
    run::RunModel model = apply({lapStep(1000, 1000), lapStep(3000, 2000), lapStep(3500, 500),
                                 removeStep(1), lapStep(9000, 5500, 0, 1)});
    record::RunRecord rec;
    model.writeTo(rec);
    QCOMPARE(rec.lapCount, 4);
    QCOMPARE(rec.entries.size(), 3);
    QCOMPARE(rec.entries[2].text, u"4 | Lap 00:00'05\"500"_s);
    // lapSlots is indexed by lap number while entries follows the list, so entries[2] above is lap
    // 4. The removed lap 2 has no entry but keeps its times in its slot.
    QCOMPARE(rec.lapSlots[2].splitAt, u"00:00'03\"000"_s);
    QCOMPARE(rec.recallUpper, u"00:00'09\"000"_s);

    // Through the file's bytes, as a restart reads it.
    const std::optional<record::RunRecord> again = record::parseRecord(record::formatRecord(rec));
    QVERIFY(again);
    run::RunModel restored;
    QVERIFY(restored.readFrom(*again));
    QCOMPARE(restored.lapCount(), 4);
    QCOMPARE(restored.listedLaps(), (QList<int>{1, 3, 4}));
    QCOMPARE(restored.recallLap(), 4);
    for (int lap = 1; lap <= laps::MAX_LAPS; ++lap) {
        QCOMPARE(restored.times(lap).splitMs, model.times(lap).splitMs);
        QCOMPARE(restored.times(lap).lapMs, model.times(lap).lapMs);
        // Marks are compared as instants, so the offset they are held in does not matter.
        QCOMPARE(restored.times(lap).markedAt.toMSecsSinceEpoch(),
                 model.times(lap).markedAt.toMSecsSinceEpoch());
        QCOMPARE(restored.texts().entry[size_t(lap)], model.texts().entry[size_t(lap)]);
    }
    record::RunRecord againRecord;
    restored.writeTo(againRecord);
    // Writing the restored model out again must give the same formatted record, which also covers
    // record fields not compared one by one above.
    QCOMPARE(record::formatRecord(againRecord), record::formatRecord(rec));
}

void tst_RunModel::damagedRecords_data() {
    // The slot whose texts are overwritten. The model has two laps, so 7 is a slot without a lap.
    QTest::addColumn<int>("lap");
    QTest::addColumn<QString>("splitAt");
    QTest::addColumn<QString>("lapAt");
    // Whether readFrom is expected to accept the record.
    QTest::addColumn<bool>("read");
    // The control row: these are the very texts the model writes for lap 2, so a refusal here
    // would mean the test's own setup is at fault.
    QTest::newRow("as written") << 2 << u"00:00'03\"000"_s << u"00:00'02\"000"_s << true;
    // Empty texts in a slot without a lap are its normal state and must not count as damage.
    QTest::newRow("no times at all") << 7 << QString() << QString() << true;
    // So many hours come to about 3.6e21 ms, far beyond the roughly 9.2e18 a qint64 can hold, so
    // the text must be refused rather than overflow into some other time.
    QTest::newRow("15-digit hours")
        << 2 << u"999999999999999:59'59\"999"_s << u"00:00'02\"000"_s << false;
    QTest::newRow("hours past 2^53 ms")
        << 2 << u"00:00'03\"000"_s << u"2501999792:00'00\"000"_s << false;
    QTest::newRow("not a time") << 2 << u"00:00'03\"000"_s << u"soon"_s << false;
    // Hours are padded to two digits and take a third from 100 up, so "000" is a form the model
    // does not write, even though its value would be clear.
    QTest::newRow("a leading zero too many")
        << 2 << u"000:00'03\"000"_s << u"00:00'02\"000"_s << false;
    // Seconds end at 59; 60 is refused, not carried over into a minute.
    QTest::newRow("seconds 60") << 2 << u"00:00'60\"000"_s << u"00:00'02\"000"_s << false;
}

void tst_RunModel::damagedRecords() {
    QFETCH(int, lap);
    QFETCH(QString, splitAt);
    QFETCH(QString, lapAt);
    QFETCH(bool, read);
    run::RunModel model = apply({lapStep(1000, 1000), lapStep(3000, 2000)});
    record::RunRecord rec;
    model.writeTo(rec);
    rec.lapSlots[size_t(lap)].splitAt = splitAt;
    rec.lapSlots[size_t(lap)].lapAt = lapAt;
    // The boxes get the same texts as the slot, so a refused row is refused for its time and not
    // because the boxes and the slot disagree.
    if (lap == 2) { // the recall boxes show lap 2
        rec.recallUpper = splitAt;
        rec.recallLower = lapAt;
    }
    // The bytes of a record as a crash left them: a reader refuses them whole.
    const std::optional<record::RunRecord> parsed = record::parseRecord(record::formatRecord(rec));
    // Parsing succeeds even for the damaged rows: the record's structure is intact, and it is
    // readFrom that judges the time texts.
    QVERIFY(parsed);
    // The receiving model starts with one lap, not two, so a lap count of 1 afterwards proves that
    // a refused read left it as it was.
    run::RunModel restored = apply({lapStep(500, 500)});
    QCOMPARE(restored.readFrom(*parsed), read);
    QCOMPARE(restored.lapCount(), read ? 2 : 1); // a refused record changes nothing
}

// Undo and redo on the model alone, the entries and the recall lap checked after every
// step: "L s l o" records a lap (split, lap ms, show options o = "11", "01", "10"), "D p"
// removes list position p, "A" deletes all, "R s l" resets with split and lap ms thrown away,
// "U" undoes, "Y" redoes. Each step's check: the entries joined with "/", then "#" and the
// recall lap, then (for U and Y) the outcome and the channel shifts.
void tst_RunModel::undoSteps_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("after");
    // The reset throws away 3,500 ms of split and 500 of lap. After the undo the later lap is
    // number 3 and its 300 ms becomes 300 + 500 = 800. The split channel shifts by 3,500, but the
    // lap channel by 0, because the lap now running began after the reset. Redo takes the same
    // 3,500 away again.
    QTest::newRow("reset with a lap since, undone and redone")
        << QStringList{u"L 1000 1000 11"_s,
                       u"L 3000 2000 11"_s,
                       u"R 3500 500"_s,
                       u"L 300 300 01"_s,
                       u"U"_s,
                       u"Y"_s,
                       u"U"_s}
        << QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000#1"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'03\"000 | Lap 00:00'02\"000#2"_s,
                       u"#2"_s, u"1 | Lap 00:00'00\"300#1"_s,
                       // The later lap renumbered, its times as if never reset, its form
                       // that of its own show options.
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'03\"000 | Lap 00:00'02\"000/"
                       u"3 | Lap 00:00'00\"800#3 done 3500 0"_s,
                       u"1 | Lap 00:00'00\"300#1 done -3500 0"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'03\"000 | Lap 00:00'02\"000/"
                       u"3 | Lap 00:00'00\"800#3 done 3500 0"_s};
    // No lap was recorded after the reset, so the running lap itself was cut short, and the undo
    // gives back 400 ms to the lap channel as well as 1,400 to the split. The second undo finds no
    // step left.
    QTest::newRow("reset with no lap since gives the lap time back")
        << QStringList{u"L 1000 1000 11"_s, u"R 1400 400"_s, u"U"_s, u"U"_s}
        << QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000#1"_s, u"#1"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000#1 done 1400 400"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000#1 nothing 0 0"_s};
    // A reset with nothing to give back leaves no step behind, so the undo reports nothing.
    QTest::newRow("a reset of no laps and no time is no step")
        << QStringList{u"R 0 0"_s, u"U"_s} << QStringList{u"#0"_s, u"#0 nothing 0 0"_s};
    // The second "D" works on the shortened list: position 1 of laps 2 and 3 is lap 3. The first
    // undo therefore returns lap 3 to the end and the second returns lap 1 to the front, and redo
    // removes lap 1 again. The recall lap stays 3 throughout.
    QTest::newRow("removals back in their places, latest first")
        << QStringList{u"L 1000 1000 11"_s,
                       u"L 2000 1000 10"_s,
                       u"L 3000 1000 01"_s,
                       u"D 0"_s,
                       u"D 1"_s,
                       u"U"_s,
                       u"U"_s,
                       u"Y"_s}
        << QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000#1"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'02\"000#2"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'02\"000/3 | Lap 00:00'01\"000#3"_s,
                       u"2 | Split 00:00'02\"000/3 | Lap 00:00'01\"000#3"_s,
                       u"2 | Split 00:00'02\"000#3"_s,
                       u"2 | Split 00:00'02\"000/3 | Lap 00:00'01\"000#3 done 0 0"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'02\"000/3 | Lap 00:00'01\"000#3 done 0 0"_s,
                       u"2 | Split 00:00'02\"000/3 | Lap 00:00'01\"000#3 done 0 0"_s};
    // The undo puts the deleted lap back in front, and the lap recorded since becomes number 2
    // with its times unchanged. Both shifts are 0, as delete all does not touch the clock. The
    // next lap drops the step that could have been redone, so "Y" finds nothing.
    QTest::newRow("delete all, a lap, undo: behind; a lap then empties redo")
        << QStringList{u"L 1000 1000 11"_s, u"A"_s, u"L 1500 500 11"_s, u"U"_s,
                       u"L 1700 200 11"_s,  u"Y"_s}
        << QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000#1"_s,
                       u"#1"_s,
                       u"1 | Split 00:00'01\"500 | Lap 00:00'00\"500#1"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'01\"500 | Lap 00:00'00\"500#2 done 0 0"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'01\"500 | Lap 00:00'00\"500/"
                       u"3 | Split 00:00'01\"700 | Lap 00:00'00\"200#3"_s,
                       u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000/"
                       u"2 | Split 00:00'01\"500 | Lap 00:00'00\"500/"
                       u"3 | Split 00:00'01\"700 | Lap 00:00'00\"200#3 nothing 0 0"_s};
}

void tst_RunModel::undoSteps() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    // Both lists are indexed by the same i below, so they must be equally long.
    QCOMPARE(steps.size(), after.size());
    run::RunModel model;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QStringList words = steps[i].split(u' ');
        // A missing word reads as 0, because value() gives an empty string for an index past the
        // end.
        const auto number = [&](int n) { return words.value(n).toLongLong(); };
        QString outcome;
        // Called for "U" and "Y" only. After other steps outcome stays empty, so their expected
        // text ends with the recall lap.
        const auto told = [&](const run::RunModel::UndoResult& result) {
            const QString what = result.outcome == run::RunModel::Outcome::Done      ? u"done"_s
                                 : result.outcome == run::RunModel::Outcome::Nothing ? u"nothing"_s
                                                                                     : u"refused"_s;
            outcome = u" %1 %2 %3"_s.arg(what).arg(result.splitShiftMs).arg(result.lapShiftMs);
        };
        // The third word has one digit for each show option: "10" shows the split and hides the
        // lap time.
        if (words[0] == u"L")
            model.recordLap(number(1), number(2), MARKED_AT, words[3][0].digitValue(),
                            words[3][1].digitValue());
        else if (words[0] == u"D")
            model.removeListed(int(number(1)));
        else if (words[0] == u"A")
            model.deleteAll();
        else if (words[0] == u"R")
            model.reset(-1, number(1), number(2));
        else if (words[0] == u"U")
            told(model.undo());
        else
            told(model.redo());
        const QString shown =
            entriesOf(model).join(u'/') + u'#' + QString::number(model.recallLap()) + outcome;
        // The message names the step and the state actually reached, which the row's name alone
        // would not tell.
        QVERIFY2(shown == after[i], qPrintable(u"after %1: %2"_s.arg(steps[i], shown)));
    }
}

// The run's state and channels through the commands, as the window gives them: "S t" starts
// at tick t, "P t" is an update pass, "T t" stops (with the pass of the press while running),
// "L t" is a Lap (its pass while running, then the mark), "R t" resets, "U" undoes, "Y"
// redoes. Each step's check: the state, the split and lap elapsed ms of the latest pass, the
// split and lap elapsed ms 100 ms after the step (between passes), and the lap count.
void tst_RunModel::runStates_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("after");
    // The stop at 1600 fixes 600 ms. The second start at 5000 continues from there, so the pause
    // of 3,400 ms is not counted and the pass at 5400 gives 600 + 400 = 1,000.
    QTest::newRow("start, stop, start again resumes")
        << QStringList{u"S 1000"_s, u"P 1500"_s, u"T 1600"_s, u"S 5000"_s, u"P 5400"_s}
        << QStringList{u"running 0 0 100 100 n0"_s, u"running 500 500 600 600 n0"_s,
                       u"stopped 600 600 600 600 n0"_s, u"running 600 600 700 700 n0"_s,
                       u"running 1000 1000 1100 1100 n0"_s};
    // The second start at 1300 neither restarts nor updates anything: the latest pass still reads
    // 200, and at tick 1400 the elapsed time is 400, counted from 1000.
    QTest::newRow("start while running keeps the start ticks")
        << QStringList{u"S 1000"_s, u"P 1200"_s, u"S 1300"_s}
        << QStringList{u"running 0 0 100 100 n0"_s, u"running 200 200 300 300 n0"_s,
                       u"running 200 200 400 400 n0"_s};
    QTest::newRow("stop while stopped")
        << QStringList{u"T 100"_s, u"S 1000"_s, u"T 1300"_s, u"T 2000"_s}
        << QStringList{u"idle 0 0 0 0 n0"_s, u"running 0 0 100 100 n0"_s,
                       u"stopped 300 300 300 300 n0"_s, u"stopped 300 300 300 300 n0"_s};
    // The lap at 2500 sets the lap channel back to 0 while the split stays at 1,500. The reset at
    // 3000 clears both and the lap count, but the run goes on, so the pass at 3400 reads 400 on
    // both.
    QTest::newRow("lap, then reset while running goes on from the reset")
        << QStringList{u"S 1000"_s, u"L 2500"_s, u"P 2800"_s, u"R 3000"_s, u"P 3400"_s, u"L 3600"_s}
        << QStringList{u"running 0 0 100 100 n0"_s,       u"running 1500 0 1600 100 n1"_s,
                       u"running 1800 300 1900 400 n1"_s, u"running 0 0 100 100 n0"_s,
                       u"running 400 400 500 500 n0"_s,   u"running 600 0 700 100 n1"_s};
    QTest::newRow("reset while stopped leaves it idle; the next start runs from zero")
        << QStringList{u"S 1000"_s, u"L 1400"_s, u"T 1800"_s, u"R 2000"_s, u"S 3000"_s, u"P 3250"_s}
        << QStringList{u"running 0 0 100 100 n0"_s,     u"running 400 0 500 100 n1"_s,
                       u"stopped 800 400 800 400 n1"_s, u"idle 0 0 0 0 n0"_s,
                       u"running 0 0 100 100 n0"_s,     u"running 250 250 350 350 n0"_s};
    // A stopped run with nothing measured counts as idle, not stopped.
    QTest::newRow("a start and a stop at one tick measure nothing: idle")
        << QStringList{u"S 1000"_s, u"T 1000"_s}
        << QStringList{u"running 0 0 100 100 n0"_s, u"idle 0 0 0 0 n0"_s};
    // A lap press at 2000 on a stopped run keeps both channels at 500 and the count at 0.
    QTest::newRow("lap while stopped records nothing")
        << QStringList{u"L 500"_s, u"S 1000"_s, u"T 1500"_s, u"L 2000"_s}
        << QStringList{u"idle 0 0 0 0 n0"_s, u"running 0 0 100 100 n0"_s,
                       u"stopped 500 500 500 500 n0"_s, u"stopped 500 500 500 500 n0"_s};
    // At tick 3000 the undo gives 2,000 ms, the full time since the start at 1000: the 1,500
    // thrown away by the reset plus the 500 run since. Redo returns to 500.
    QTest::newRow("undo of a reset while running: the true elapsed time, redo again")
        << QStringList{u"S 1000"_s, u"P 2000"_s, u"R 2500"_s, u"P 3000"_s, u"U"_s, u"Y"_s}
        << QStringList{u"running 0 0 100 100 n0"_s,         u"running 1000 1000 1100 1100 n0"_s,
                       u"running 0 0 100 100 n0"_s,         u"running 500 500 600 600 n0"_s,
                       u"running 2000 2000 2100 2100 n0"_s, u"running 500 500 600 600 n0"_s};
    // The undo brings back the state as well as the times: the run is stopped again, with its lap
    // and the 300 ms after it.
    QTest::newRow("undo of a reset while stopped")
        << QStringList{u"S 1000"_s, u"L 1700"_s, u"T 2000"_s, u"R 2100"_s, u"U"_s}
        << QStringList{u"running 0 0 100 100 n0"_s, u"running 700 0 800 100 n1"_s,
                       u"stopped 1000 300 1000 300 n1"_s, u"idle 0 0 0 0 n0"_s,
                       u"stopped 1000 300 1000 300 n1"_s};
}

void tst_RunModel::runStates() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    QCOMPARE(steps.size(), after.size());
    run::RunModel model;
    QCOMPARE(model.state(), run::RunState::Idle);
    // Kept from step to step, because "U" and "Y" carry no tick; their elapsed times are checked
    // 100 ms after the latest tick given.
    qint64 tick = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QStringList words = steps[i].split(u' ');
        if (words.size() > 1)
            tick = words[1].toLongLong();
        const QChar command = words[0][0];
        if (command == u'S') {
            model.start(tick);
        } else if (command == u'P') {
            model.pass(tick);
        } else if (command == u'T') {
            // stop() takes no tick, so it can only keep the time of the latest pass. Without this
            // pass, a stop at 1600 after a pass at 1500 would lose the last 100 ms.
            if (model.isRunning())
                model.pass(tick);
            model.stop();
        } else if (command == u'L') {
            if (model.isRunning())
                model.pass(tick);
            // Called in every state on purpose: ignoring a lap while idle or stopped is up to the
            // model, not to its caller.
            model.markLap(MARKED_AT, 1, 1);
        } else if (command == u'R') {
            model.resetRun(-1, tick);
        } else if (command == u'U') {
            model.undo();
        } else {
            model.redo();
        }
        const run::Stopwatch& sw = model.stopwatch();
        QCOMPARE(model.isRunning(), model.state() == run::RunState::Running);
        const QString shown = u"%1 %2 %3 %4 %5 n%6"_s.arg(stateName(model.state()))
                                  .arg(sw.splitChannel().elapsedMs)
                                  .arg(sw.lapChannel().elapsedMs)
                                  .arg(sw.splitElapsedAt(tick + 100))
                                  .arg(sw.lapElapsedAt(tick + 100))
                                  .arg(model.lapCount());
        // Columns 1 and 2 show what the latest pass stored, and 3 and 4 what the channels work out
        // for a later tick. On a run that is not running the two pairs must be equal.
        QVERIFY2(shown == after[i], qPrintable(u"after %1: %2"_s.arg(steps[i], shown)));
        // The record's run part is the model's.
        record::RunRecord rec;
        // Written after every step, so the record is checked in each state the row passes through
        // and not only at its end.
        model.writeTo(rec);
        QCOMPARE(rec.running, model.isRunning());
        QCOMPARE(rec.split.elapsedMs, sw.splitChannel().elapsedMs);
        QCOMPARE(rec.lap.startTick, sw.lapChannel().startTick);
        QCOMPARE(rec.lap.text, sw.lapChannel().text);
    }
}

// A Reset's undo step keeps a lap's entry only where it is not the one the lap's number,
// times and show options make, however the slot got its entry: recorded as a lap, read from
// a record, read from a record whose entry differs, or given back by an undo.
void tst_RunModel::resetStepKeepsOnlyOddEntries_data() {
    QTest::addColumn<QString>("source");
    // One string for each lap in the step, in order; an empty one means the entry can be made
    // again from the lap's number, times and show options.
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("recorded") << u"recorded"_s << QStringList{{}, {}, {}};
    QTest::newRow("read from its record") << u"read"_s << QStringList{{}, {}, {}};
    QTest::newRow("an entry unlike its times") << u"odd"_s << QStringList{{}, u"2 | odd"_s, {}};
    // The slot of lap 1 held the lap recorded after the first Reset until the undo.
    QTest::newRow("given back by undo, reset again") << u"undone"_s << QStringList{{}, {}, {}, {}};
}

void tst_RunModel::resetStepKeepsOnlyOddEntries() {
    QFETCH(QString, source);
    QFETCH(QStringList, kept);
    // Each lap has different show options, so an entry made with another lap's options would come
    // out different.
    run::RunModel model =
        apply({lapStep(1000, 1000), lapStep(3000, 2000, 0, 1), lapStep(3500, 500, 1, 0)});
    if (source != u"recorded"_s) {
        record::RunRecord rec;
        model.writeTo(rec);
        if (source == u"odd"_s) {
            // The same lap is reached in two ways: by its number in lapSlots and by its list
            // position, counted from 0, in entries. Both have to carry the odd text.
            rec.lapSlots[2].entry = u"2 | odd"_s;
            rec.entries[1].text = u"2 | odd"_s;
        }
        model = run::RunModel();
        QVERIFY(model.readFrom(rec));
    }
    if (source == u"undone"_s) {
        // The lap time is 0 because the last lap ended exactly at 3,500. The lap recorded next
        // takes slot 1, and the undo moves it to number 4, hence the four entries this row
        // expects.
        model.reset(-1, 3500, 0);
        model.recordLap(300, 300, MARKED_AT, 1, 1);
        QCOMPARE(model.undo().outcome, run::RunModel::Outcome::Done);
    }
    model.reset(-1, 3500, 0);
    record::RunRecord rec;
    // The undo steps can be inspected through the record, where the latest one comes last.
    model.writeTo(rec);
    QVERIFY(!rec.undo.isEmpty());
    QStringList entries;
    for (const record::UndoLapRecord& lap : rec.undo.last().laps)
        entries.append(lap.entry);
    QCOMPARE(entries, kept);
    // Given back, each entry is the one it had.
    QCOMPARE(model.undo().outcome, run::RunModel::Outcome::Done);
    // Lap 2 was recorded with show options 0 and 1, so its remade entry has the lap time alone;
    // the odd text cannot be remade and must come back from the undo step.
    QCOMPARE(model.texts().entry[2],
             source == u"odd"_s ? u"2 | odd"_s : u"2 | Lap 00:00'02\"000"_s);
}

// The guiless main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_RunModel)
#include "tst_RunModel.moc"
