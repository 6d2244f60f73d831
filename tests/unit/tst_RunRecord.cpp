// SPDX-License-Identifier: MIT
#include "RestoreRule.h"
#include "RunRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using record::RunRecord;

namespace {

// Checks that a stopwatch run survives being written as a JSON record and read back, and that the
// restore rule gives the right times afterwards. sample() builds the run; the round trips alter a
// copy, format it, parse the bytes and compare. sampleObject() turns the formatted sample into a
// JSON object, so that a bad-record row can spoil one member and leave the others valid.
// parseRecord answers with an empty optional for content it refuses, which the bad-record and
// truncation tests look for. The restore tests hand the same sample to restoreRun with differing
// boot ids, ticks and wall times.
const QString BOOT_A = u"2b1c6a4e-0d7f-4f55-9a40-6f2c3f1e7a01"_s;
const QString BOOT_B = u"9e0f4a21-77c3-4b8e-8d1a-0c5e2b6f9d42"_s;

// A run of three laps, the middle one deleted, the last one selected, still running.
RunRecord sample() {
    RunRecord rec;
    rec.running = true;
    // The channels below agree with this tick: for the split, 5'000'000 - 4'990'000 + 1'500
    // carried = 11'500 ms, and for the lap, 5'000'000 - 4'996'000 + 0 = 4'000 ms. Change one of
    // these numbers and the expected times in restoreRule_data() must follow.
    rec.writtenTick = 5'000'000;
    rec.bootId = BOOT_A;
    rec.writtenWallMs = 1'766'246'400'000;
    rec.split = {4'990'000, 1'500, 11'500, u"00:00'11\"500"_s};
    rec.lap = {4'996'000, 0, 4'000, u"00:00'04\"000"_s};
    rec.lapCount = 3;
    rec.entries = {{1, u"1 | Split 00:00'03\"000 | Lap 00:00'03\"000"_s},
                   {3, u"3 | Split 00:00'07\"500 | Lap 00:00'02\"000"_s}};
    // A zero-based index into entries, so 1 picks lap 3, and the recall texts below are that lap's
    // split and lap times. With two entries the highest valid index is 1; the bad records use 2
    // and -2 as the nearest refused values.
    rec.selected = 1;
    rec.scrollMax = 2;
    rec.scrollValue = 1;
    rec.recallUpper = u"00:00'07\"500"_s;
    rec.recallLower = u"00:00'02\"000"_s;
    rec.lapSlots[1] = {rec.entries[0].text, u"00:00'03\"000"_s, u"00:00'03\"000"_s, std::nullopt};
    // Lap 2 keeps its slot although its entry is gone from the list. The laps still add up: 3.0 +
    // 2.5 + 2.0 s gives lap 3's split of 7.5 s, and the running lap's 4.0 s brings it to 11.5 s.
    rec.lapSlots[2] = {u"2 | Split 00:00'05\"500 | Lap 00:00'02\"500"_s, u"00:00'02\"500"_s,
                       u"00:00'05\"500"_s, 1'766'246'390'000};
    rec.lapSlots[3] = {rec.entries[1].text, u"00:00'02\"000"_s, u"00:00'07\"500"_s, std::nullopt};
    // Kept by recall after a delete all, with no entry text.
    rec.lapSlots[255] = {QString(), u"00:00'00\"001"_s, u"99:59'59\"999"_s, std::nullopt};
    return rec;
}

QJsonObject sampleObject() {
    // Goes through the real writer, so the member names and types stay those of formatRecord and
    // need no second copy here. QJsonObject keeps its keys sorted, so bytes() may order members
    // differently from the writer.
    return QJsonDocument::fromJson(record::formatRecord(sample())).object();
}

QByteArray bytes(const QJsonObject& obj) {
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without the ending. The two names must therefore stay in step.
class tst_RunRecord : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void roundTripEmpty();
    void roundTripOddTexts();
    void unknownMembersAreIgnored();
    void historyPartsRoundTrip();
    void largestRecordIsRead();
    void badRecords_data();
    void badRecords();
    void truncatedAtEveryLength();
    void restoreRule_data();
    void restoreRule();
};

void tst_RunRecord::roundTrip() {
    const QByteArray recordData = record::formatRecord(sample());
    const std::optional<RunRecord> rec = record::parseRecord(recordData);
    QVERIFY(rec);
    QVERIFY(*rec == sample());
    // Stable bytes: a second round gives the same file.
    QCOMPARE(record::formatRecord(*rec), recordData);
}

void tst_RunRecord::roundTripEmpty() {
    // A record with nothing set must be readable too: default values and empty lists may not trip
    // the checks that refuse bad records.
    const RunRecord empty;
    const std::optional<RunRecord> rec = record::parseRecord(record::formatRecord(empty));
    QVERIFY(rec);
    QVERIFY(*rec == empty);
}

void tst_RunRecord::roundTripOddTexts() {
    // Quotes, a backslash, control characters, Japanese, a lone surrogate: all come back.
    RunRecord rec = sample();
    rec.bootId = u"a\"b\\c\r\n\t\x01"_s;
    rec.recallUpper = u"前回の計測"_s;
    // The x keeps the two surrogates apart, so neither has a partner. UTF-8 has no form for a lone
    // surrogate, and a plain conversion would put a replacement character in its place, which the
    // comparison below would catch.
    rec.recallLower = QString(QChar(0xd800)) + u"x"_s + QChar(0xdfff);
    rec.lapSlots[7].entry = QString(QChar(0x7f)) + QChar(0xffff) + u"🙂"_s;
    const QByteArray recordData = record::formatRecord(rec);
    const std::optional<RunRecord> again = record::parseRecord(recordData);
    QVERIFY(again);
    // The texts are compared one by one before the whole record, because QCOMPARE prints both
    // values while the final QVERIFY can only say that something differs.
    QCOMPARE(again->bootId, rec.bootId);
    QCOMPARE(again->recallUpper, rec.recallUpper);
    QCOMPARE(again->recallLower, rec.recallLower);
    QCOMPARE(again->lapSlots[7].entry, rec.lapSlots[7].entry);
    QVERIFY(*again == rec);
}

void tst_RunRecord::unknownMembersAreIgnored() {
    // A later version 1 writer may add members; this reader keeps what it knows.
    QJsonObject obj = sampleObject();
    obj.insert(u"future"_s, u"something"_s);
    const std::optional<RunRecord> rec = record::parseRecord(bytes(obj));
    QVERIFY(rec);
    QVERIFY(*rec == sample());
}

// Builds a run with the full number of laps, each 99'999 ms long. Lap n ends at n * 99'999 ms, so
// lap 255 ends at 25'499'745 ms, which is also the run's split and its end after startedMs. The
// 255 written out here has to match RECORD_MAX_LAPS for that to hold.
static record::UnkeptRunRecord fullUnkeptRun(qint64 startedMs) {
    record::UnkeptRunRecord run{startedMs, 32400, startedMs + 255 * 99'999, 255 * 99'999, {}};
    for (int n = 1; n <= record::RECORD_MAX_LAPS; ++n)
        run.laps.append({n, n * 99'999LL, 99'999, startedMs + n * 99'999LL});
    return run;
}

void tst_RunRecord::historyPartsRoundTrip() {
    // A record without them (every older file) has neither, and a record with them keeps
    // both; a lap with no known mark time stays 0.
    QVERIFY(!record::parseRecord(record::formatRecord(sample()))->startedWallMs);
    RunRecord rec = sample();
    rec.startedWallMs = 1'766'246'388'500;
    // Comes to -12'600 s, three and a half hours behind UTC: a negative offset that is not a whole
    // number of hours, so that a lost sign or rounding to hours would show.
    rec.startedOffsetS = -3 * 3600 - 1800;
    // Three shapes of run: one with all laps, one whose single lap is numbered 2 and has no mark
    // time, and one with no laps. The third shows that an empty lap list is valid.
    rec.unkept = {fullUnkeptRun(1'766'000'000'000),
                  {1'766'100'000'000, 0, 1'766'100'005'000, 5'000, {{2, 700, 700, 0}}},
                  {1'766'200'000'000, 3600, 1'766'200'000'010, 10, {}}};
    // The run each Reset kept, where it kept one.
    record::UndoRecord reset;
    reset.command = record::UndoCommand::Reset;
    reset.splitMs = 5'000;
    // Starts as two equal steps; only the second then gets a kept run. The pair shows that a Reset
    // with a kept run and one without stay distinct, and redo takes a copy of the second to cover
    // that list as well.
    rec.undo = {reset, reset};
    rec.undo[1].kept = record::UndoRecord::KeptRun{1'766'100'000'000, -9 * 3600, 1'766'100'005'000};
    rec.redo = {rec.undo[1]};
    const std::optional<RunRecord> again = record::parseRecord(record::formatRecord(rec));
    QVERIFY(again);
    QCOMPARE(again->startedWallMs, rec.startedWallMs);
    QCOMPARE(again->startedOffsetS, rec.startedOffsetS);
    QCOMPARE(again->unkept, rec.unkept);
    QVERIFY(*again == rec);
}

void tst_RunRecord::largestRecordIsRead() {
    // Every slot, every step holding 255 laps, and the most unkept runs of 255 laps each.
    RunRecord rec = sample();
    record::UndoRecord step;
    step.command = record::UndoCommand::Reset;
    step.lapCount = record::RECORD_MAX_LAPS;
    // Uses long numbers to make the record large: 16 digits and a sign for the start, still below
    // 2^53 and so exact as a JSON number. The offset is a full day, 86'400 s, and must be
    // accepted; a bad-record row shows two days refused.
    step.kept = record::UndoRecord::KeptRun{-1'766'246'400'000'000, -86'400, 1'766'246'400'000'000};
    for (int n = 1; n <= record::RECORD_MAX_LAPS; ++n) {
        step.listed.append(n);
        step.laps.append({n * 99'999LL, 99'999, 1'766'246'400'000 + n, 32400,
                          u"%1 | Split 99:59'59\"999 | Lap 99:59'59\"999"_s.arg(n), 1, 1});
        // Fills slots 1 to 255, replacing what sample() put there. Slots are indexed by lap
        // number, so slot 0 stays untouched.
        rec.lapSlots[size_t(n)] = {u"%1 | Split 99:59'59\"999 | Lap 99:59'59\"999"_s.arg(n),
                                   u"99:59'59\"999"_s, u"99:59'59\"999"_s, 1'766'246'400'000};
    }
    for (int i = 0; i < record::RECORD_MAX_STEPS; ++i)
        rec.undo.append(step);
    // The starts lie 100'000'000 ms apart and each run lasts 25'499'745 ms, so the runs do not
    // overlap.
    for (int i = 0; i < record::RECORD_MAX_UNKEPT; ++i)
        rec.unkept.append(fullUnkeptRun(1'766'000'000'000 + i * 100'000'000LL));
    const QByteArray recordData = record::formatRecord(rec);
    // The writer must stay below the reader's size limit even here, or a full record could be
    // saved and then not be read again. On failure the message gives the actual size, which helps
    // when a new member makes records grow.
    QVERIFY2(recordData.size() < record::MAX_RECORD_BYTES, QByteArray::number(recordData.size()));
    const std::optional<RunRecord> again = record::parseRecord(recordData);
    QVERIFY(again);
    QVERIFY(*again == rec);
}

void tst_RunRecord::badRecords_data() {
    QTest::addColumn<QByteArray>("content");
    // Each helper starts from a fresh sample object, so a row has one flaw and changes made for
    // one row do not reach the next. insert() replaces a member that is already there.
    const auto with = [](const QString& key, const QJsonValue& value) {
        QJsonObject obj = sampleObject();
        obj.insert(key, value);
        return bytes(obj);
    };
    const auto without = [](const QString& key) {
        QJsonObject obj = sampleObject();
        obj.remove(key);
        return bytes(obj);
    };
    const auto inside = [](const QString& key, const QString& member, const QJsonValue& value) {
        QJsonObject obj = sampleObject();
        QJsonObject part = obj[key].toObject();
        part.insert(member, value);
        // toObject() returned a copy, so the changed part has to be put back; without this line
        // the row would hold a good record and the test would fail.
        obj.insert(key, part);
        return bytes(obj);
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not json") << QByteArray("1,1,1,1\r\n");
    QTest::newRow("json array") << QByteArray("[1,2,3]");
    QTest::newRow("1 MB of junk") << QByteArray(1024 * 1024, '\x5a');
    // Blanks before a JSON value are legal and the record after them is good, so neither the
    // syntax nor a member can be the reason for refusing this row.
    QTest::newRow("1 MB of json spaces")
        << QByteArray(1024 * 1024, ' ') + record::formatRecord(sample());
    QTest::newRow("foreign format") << with(u"format"_s, u"another program"_s);
    QTest::newRow("newer version") << with(u"version"_s, record::RECORD_VERSION + 1);
    QTest::newRow("version 0") << with(u"version"_s, 0);
    QTest::newRow("version as text") << with(u"version"_s, u"1"_s);
    QTest::newRow("no version") << without(u"version"_s);
    QTest::newRow("running not bool") << with(u"running"_s, 1);
    QTest::newRow("no written") << without(u"written"_s);
    // JSON has one number type, so whole-number members need a check of their own: 1.5 must not be
    // cut down to 1, and 1e300, though whole, lies far beyond what a 64-bit integer holds.
    QTest::newRow("tick a fraction") << inside(u"written"_s, u"tick"_s, 1.5);
    QTest::newRow("tick beyond 2^53") << inside(u"written"_s, u"tick"_s, 1e300);
    QTest::newRow("no split") << without(u"split"_s);
    QTest::newRow("negative carry") << inside(u"lap"_s, u"carry"_s, -1);
    QTest::newRow("text not a string") << inside(u"split"_s, u"text"_s, 12);
    QTest::newRow("text far too long") << inside(u"split"_s, u"text"_s, QString(300, u'0'));
    // Lap numbers run from 1 to 255. This row and the rows for lap 0 and slot 256 sit just outside
    // that range, in three different members.
    QTest::newRow("lap count 256") << with(u"lap_count"_s, 256);
    QTest::newRow("entry of lap 0")
        << with(u"list"_s, QJsonArray{QJsonObject{{u"lap"_s, 0}, {u"text"_s, u"x"_s}}});
    QTest::newRow("selected past the list") << with(u"selected"_s, 2);
    QTest::newRow("selected below -1") << with(u"selected"_s, -2);
    // The sample's scroll maximum is 2, so 3 is the first value above it.
    QTest::newRow("scroll value above max") << inside(u"scroll"_s, u"value"_s, 3);
    QTest::newRow("one recall box") << with(u"recall"_s, QJsonArray{u"a"_s});
    QTest::newRow("slot 256") << with(
        u"slots"_s,
        QJsonArray{QJsonObject{
            {u"lap"_s, 256}, {u"entry"_s, u""_s}, {u"lap_at"_s, u""_s}, {u"split_at"_s, u""_s}}});
    const QJsonObject slot{
        {u"lap"_s, 4}, {u"entry"_s, u""_s}, {u"lap_at"_s, u""_s}, {u"split_at"_s, u""_s}};
    // Two entries for lap 4 would leave it open which one counts, so a repeated lap number makes
    // the whole record bad.
    QTest::newRow("slot twice") << with(u"slots"_s, QJsonArray{slot, slot});
    QJsonObject slotBadMark = slot;
    slotBadMark.insert(u"mark_wall_ms"_s, u"noon"_s);
    QTest::newRow("mark time not a number") << with(u"slots"_s, QJsonArray{slotBadMark});
    QTest::newRow("started without its offset")
        << with(u"started"_s, QJsonObject{{u"wall_ms"_s, 5}});
    QTest::newRow("started offset of two days")
        << with(u"started"_s, QJsonObject{{u"wall_ms"_s, 5}, {u"utc_offset_s"_s, 172800}});
    const QJsonObject unkeptRun{{u"started_ms"_s, 1},
                                {u"utc_offset_s"_s, 0},
                                {u"ended_ms"_s, 2},
                                {u"split_ms"_s, 1},
                                {u"laps"_s, QJsonArray{QJsonArray{1, 1, 1, 0}}}};
    // If this base were refused, the rows below would pass for the wrong reason. The check makes
    // sure that only the change made in each row can cause the refusal.
    QVERIFY(record::parseRecord(with(u"unkept"_s, QJsonArray{unkeptRun}))); // the base is sound
    QTest::newRow("unkept not a list") << with(u"unkept"_s, unkeptRun);
    QJsonArray tooMany;
    // Counts up to and including the limit, which makes one run too many. largestRecordIsRead()
    // covers exactly the limit, which is accepted.
    for (int i = 0; i <= record::RECORD_MAX_UNKEPT; ++i)
        tooMany.append(unkeptRun);
    QTest::newRow("unkept runs past the most") << with(u"unkept"_s, tooMany);
    const auto unkeptWith = [&](const QString& key, const QJsonValue& value) {
        QJsonObject run = unkeptRun;
        run.insert(key, value);
        return with(u"unkept"_s, QJsonArray{run});
    };
    QTest::newRow("unkept negative split") << unkeptWith(u"split_ms"_s, -1);
    QTest::newRow("unkept lap 0") << unkeptWith(u"laps"_s, QJsonArray{QJsonArray{0, 1, 1, 0}});
    // The second split is larger than the first, so the order of times is fine and only the
    // repeated number 3 is wrong.
    QTest::newRow("unkept lap twice")
        << unkeptWith(u"laps"_s, QJsonArray{QJsonArray{3, 1, 1, 0}, QJsonArray{3, 2, 1, 0}});
    QTest::newRow("unkept lap of three numbers")
        << unkeptWith(u"laps"_s, QJsonArray{QJsonArray{1, 1, 1}});
    QTest::newRow("unkept without its end") << [&] {
        QJsonObject run = unkeptRun;
        run.remove(u"ended_ms"_s);
        return with(u"unkept"_s, QJsonArray{run});
    }();
}

void tst_RunRecord::badRecords() {
    QFETCH(QByteArray, content);
    QVERIFY(!record::parseRecord(content));
}

void tst_RunRecord::truncatedAtEveryLength() {
    // Only the final line end may go missing: every shorter cut is refused.
    const QByteArray recordData = record::formatRecord(sample());
    // For a record of 100 bytes this tries cuts of 0 to 98 bytes. The cut of 99 is left out
    // because it drops only the line end and leaves a complete JSON object.
    for (qsizetype n = 0; n < recordData.size() - 1; ++n) {
        if (record::parseRecord(recordData.left(n)))
            QFAIL(qPrintable(
                u"a record cut at %1 of %2 bytes was read"_s.arg(n).arg(recordData.size())));
    }
}

void tst_RunRecord::restoreRule_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("bootNow");
    QTest::addColumn<qint64>("tickNow");
    QTest::addColumn<qint64>("wallNow");
    QTest::addColumn<bool>("goesOn");
    // Tells the caller that a running run was stopped because the wall clock lies before the time
    // of writing. It stays false for a run that was already stopped and for one restored by the
    // boot clock.
    QTest::addColumn<bool>("clockBack");
    QTest::addColumn<qint64>("split"); // elapsed ms at the moment now
    QTest::addColumn<qint64>("lap");

    // Written at tick 5'000'000 (split 11.5 s, lap 4 s), wall 1'766'246'400'000.
    const qint64 wall = 1'766'246'400'000;
    // Same boot, 2 s later on the boot clock; the wall clock was moved back meanwhile.
    QTest::newRow("same boot") << true << BOOT_A << qint64(5'002'000) << wall - 3'600'000 << true
                               << false << qint64(13'500) << qint64(6'000);
    // A suspend of an hour: the boot clock counts it.
    QTest::newRow("same boot, suspended")
        << true << BOOT_A << qint64(8'600'000) << wall + 3'600'000 << true << false
        << qint64(3'611'500) << qint64(3'604'000);
    // After a reboot the tick starts again near zero: the wall clock says 90 s went by.
    QTest::newRow("other boot") << true << BOOT_B << qint64(20'000) << wall + 90'000 << true
                                << false << qint64(101'500) << qint64(94'000);
    // An empty id cannot equal the stored one, so the wall clock is used as after a reboot: 11'500
    // + 90'000 = 101'500 ms and 4'000 + 90'000 = 94'000 ms.
    QTest::newRow("boot id unknown now") << true << QString() << qint64(20'000) << wall + 90'000
                                         << true << false << qint64(101'500) << qint64(94'000);
    // One millisecond back is enough: the run comes back stopped, with the times it had when
    // written, rather than counting a negative gap.
    QTest::newRow("other boot, wall clock back")
        << true << BOOT_B << qint64(20'000) << wall - 1 << false << true << qint64(11'500)
        << qint64(4'000);
    // The other side of that limit: a gap of exactly zero is valid, so the run goes on and adds
    // nothing.
    QTest::newRow("other boot, wall clock the same")
        << true << BOOT_B << qint64(20'000) << wall << true << false << qint64(11'500)
        << qint64(4'000);
    // Stopped runs show what they showed, whatever the clocks say.
    QTest::newRow("stopped, other boot, wall clock back")
        << false << BOOT_B << qint64(20'000) << wall - 90'000 << false << false << qint64(11'500)
        << qint64(4'000);
    QTest::newRow("stopped, same boot") << false << BOOT_A << qint64(9'000'000) << wall << false
                                        << false << qint64(11'500) << qint64(4'000);
}

void tst_RunRecord::restoreRule() {
    QFETCH(bool, running);
    QFETCH(QString, bootNow);
    QFETCH(qint64, tickNow);
    QFETCH(qint64, wallNow);
    QFETCH(bool, goesOn);
    QFETCH(bool, clockBack);
    QFETCH(qint64, split);
    QFETCH(qint64, lap);

    RunRecord rec = sample();
    rec.running = running;
    const record::RestoredRun run =
        record::restoreRun(rec, record::Moment{tickNow, wallNow, bootNow});
    QCOMPARE(run.running, goesOn);
    QCOMPARE(run.clockBack, clockBack);
    QCOMPARE(run.splitChannel.elapsedMs, split);
    QCOMPARE(run.lapChannel.elapsedMs, lap);
    // Splits the milliseconds into clock parts. For 3'611'500 that is 1 hour, 60 % 60 = 0 minutes,
    // 3'611 % 60 = 11 seconds and 500 ms.
    QCOMPARE(run.splitChannel.text, engine::formatTimeText(split / 3'600'000, split / 60'000 % 60,
                                                           split / 1000 % 60, split % 1000));
    // The channels go on counting from now: one second later they show one second more.
    engine::TimeChannel splitChannel = run.splitChannel;
    // Follows the restored state, not the recorded one: a run that was running but met a wall
    // clock set back takes the second branch.
    if (run.running) {
        splitChannel.updateChannel(tickNow + 1000);
        QCOMPARE(splitChannel.elapsedMs, split + 1000);
    } else {
        // Start resumes from the time shown.
        splitChannel.resume(tickNow + 5000);
        splitChannel.updateChannel(tickNow + 6000);
        QCOMPARE(splitChannel.elapsedMs, split + 1000);
    }
}

QTEST_GUILESS_MAIN(tst_RunRecord)
#include "tst_RunRecord.moc"
