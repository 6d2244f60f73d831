// SPDX-License-Identifier: MIT
// Undo and redo of Reset, 削除 and 全削除: the entries, the recall boxes and the times after
// each sequence of commands, given through the keys and the list's menu, and an undo after
// a crash that came right after a Reset.
#include "FakeServices.h"
#include "MainWindow.h"
#include "RunRecord.h"
#include "TimeText.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::timeText;

namespace {

// One step of a sequence: the clock moves on by ms, then the command; repeat times.
struct Action {
    // An unknown letter matches no case in perform(), so such a step would only move the clock on.
    char kind; // L lap, D delete the selected entry, A delete all, R reset, U undo, Y redo
    qint64 ms = 0;
    // The clock moves before each repetition, not once for all of them: {'L', 10, 200} takes laps
    // at 10, 20, up to 2000 ms, each 10 ms long.
    int repeat = 1;
};

// Builds the text a list entry must have, with n as the number shown. The two times go in through
// one arg() call, which fills %2 and %3 in a single pass.
QString entry(int n, qint64 split, qint64 lap) {
    return u"%1 | Split %2 | Lap %3"_s.arg(n).arg(timeText(split), timeText(lap));
}

// Reads the list as shown, top to bottom, so that one comparison checks count, order, numbers and
// times together.
QStringList entriesOf(const MainWindow& form) {
    QStringList entries;
    for (int i = 0; i < form.lapList->entryCount(); ++i)
        entries << form.lapList->entryText(i);
    return entries;
}

// Gives the commands as a user does, through the buttons and the list's keys. It needs form to be
// shown and active for U and Y, because Qt does not fire a window's shortcuts while the window is
// inactive.
void perform(MainWindow& form, MainRig& rig, const Action& action) {
    for (int i = 0; i < action.repeat; ++i) {
        rig.clock.advance(action.ms);
        switch (action.kind) {
        case 'L':
            form.lapButton->click();
            break;
        case 'D':
            form.deleteButton->click();
            break;
        case 'A':
            form.deleteAllButton->click();
            break;
        case 'R':
            form.resetButton->click();
            break;
        case 'U':
            QTest::keyClick(form.lapList, Qt::Key_Z, Qt::ControlModifier);
            break;
        case 'Y':
            QTest::keyClick(form.lapList, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        }
    }
}

// Flushes first, so that the bytes hold the state of this moment and not that of an earlier write.
// The array is empty if the file cannot be opened.
QByteArray recordBytes(MainWindow& form) {
    form.flushRunRecord();
    QFile file(form.runRecordPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Laps at 1 s and 3 s, Reset at 3.5 s (inside the run, or after Stop), then the window gone
// as in a crash, its record left as it was right after the Reset. The record's bytes.
QByteArray crashRightAfterReset(MainRig& rig, bool running) {
    // Lives outside the lambda because the bytes must outlast the window, whose later steps may
    // write the record again.
    QByteArray afterReset;
    MainWindow& form = rig.create();
    // Click and read belong together: in the running case the run still goes on to its Stop, and
    // the record must show the moment before that.
    const auto reset = [&] {
        form.resetButton->click();
        afterReset = recordBytes(form);
    };
    std::vector<std::function<void()>> steps = {
        [&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
        [&] { rig.clock.advance(2000); }, [&] { form.lapButton->click(); },
        [&] { rig.clock.advance(500); }};
    // As the last step of the script the Reset falls inside the run, at 1000 + 2000 + 500 = 3500
    // ms.
    if (running)
        steps.push_back(reset);
    if (!rig.runScript(steps))
        return {};
    // runScript() has returned, so the run is stopped at 3500 ms when the Reset comes.
    if (!running)
        reset();
    // Taken before drop(), since form must not be touched once the window is gone.
    const QString path = form.runRecordPath();
    rig.drop();
    // Puts the saved bytes in place of whatever the run's end and the window's going left in the
    // file; opening with WriteOnly cuts off the old content. The next rig.create() then finds the
    // record of the crash.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(afterReset) != afterReset.size())
        return {};
    // Empty bytes stand for a failure on the way, so a caller has to check the parsed record
    // before using it.
    return afterReset;
}

} // namespace

// QTest keeps the values of a column by their meta type. The macro has to stand outside any
// namespace, hence after the unnamed one, and before the first column that uses the list.
Q_DECLARE_METATYPE(QList<Action>)

class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void menuFollowsTheHistory();
    void undoAfterACrashRightAfterReset();
    void undoAfterACrashRightAfterAStoppedReset();
    void restoresARecordOfVersion1();
};

// Each row is one sequence with the state it must end in. The expected times follow from adding up
// the ms of the actions: the clock runs on through R, D and A, and an undone Reset counts as time
// of the same run.
void TestUndo::sequences_data() {
    QTest::addColumn<QList<Action>>("actions"); // all while running; Stop after the last
    QTest::addColumn<QStringList>("entries");
    // The boxes show the last lap taken, not the last entry left, so a deletion does not change
    // them.
    QTest::addColumn<QStringList>("recall"); // upper and lower box
    QTest::addColumn<qint64>("split");       // the read-outs after the Stop
    QTest::addColumn<qint64>("lap");
    QTest::addColumn<int>("refused"); // messages that refused an undo
    QTest::addColumn<int>("told");    // undos and redos that did something

    // Laps at 1000 and 3000, Reset at 3500, undo at 4200. The split reads 4200 as the reset no
    // longer counts, and the lap 4200 - 3000 = 1200.
    QTest::newRow("reset while running, undone: the run goes on as if never reset")
        << QList<Action>{{'L', 1000}, {'L', 2000}, {'R', 500}, {'U', 700}}
        << QStringList{entry(1, 1000, 1000), entry(2, 3000, 2000)}
        << QStringList{timeText(3000), timeText(2000)} << qint64(4200) << qint64(1200) << 0 << 1;
    // The new lap is taken 300 ms after the Reset at 3500. Once undone it becomes number 3 with
    // split 3500 + 300 = 3800, and its lap reaches back to the lap at 3000: 800, not 300.
    QTest::newRow("a lap after the reset goes behind the restored ones")
        << QList<Action>{{'L', 1000}, {'L', 2000}, {'R', 500}, {'L', 300}, {'U', 700}}
        << QStringList{entry(1, 1000, 1000), entry(2, 3000, 2000), entry(3, 3800, 800)}
        << QStringList{timeText(3800), timeText(800)} << qint64(4500) << qint64(700) << 0 << 1;
    // After the redo, times count from the Reset again: 300 + 700 + 100 = 1100 for the split and
    // 1100 - 300 = 800 for the lap. The lap taken since is number 1 once more.
    QTest::newRow("redo takes the reset again")
        << QList<Action>{{'L', 1000}, {'L', 2000}, {'R', 500}, {'L', 300}, {'U', 700}, {'Y', 100}}
        << QStringList{entry(1, 300, 300)} << QStringList{timeText(300), timeText(300)}
        << qint64(1100) << qint64(800) << 0 << 2;
    // The undo step must survive a redo with its times intact: 1000 + 500 + 100 + 100 + 100 =
    // 1800.
    QTest::newRow("undo, redo, undo")
        << QList<Action>{{'L', 1000}, {'R', 500}, {'U', 100}, {'Y', 100}, {'U', 100}}
        << QStringList{entry(1, 1000, 1000)} << QStringList{timeText(1000), timeText(1000)}
        << qint64(1800) << qint64(800) << 0 << 3;
    QTest::newRow("delete one, undone")
        << QList<Action>{{'L', 1000}, {'L', 1500}, {'D', 100}, {'U', 100}}
        << QStringList{entry(1, 1000, 1000), entry(2, 2500, 1500)}
        << QStringList{timeText(2500), timeText(1500)} << qint64(2700) << qint64(200) << 0 << 1;
    // The second entry is gone again, but the recall boxes keep its 2500 and 1500, and the current
    // lap still counts from it: 2800 - 2500 = 300.
    QTest::newRow("delete one, undone and redone")
        << QList<Action>{{'L', 1000}, {'L', 1500}, {'D', 100}, {'U', 100}, {'Y', 100}}
        << QStringList{entry(1, 1000, 1000)} << QStringList{timeText(2500), timeText(1500)}
        << qint64(2800) << qint64(300) << 0 << 2;
    // Deleting the entries leaves the clock alone, so the third lap is at 3000. The undo puts the
    // two old entries before it, and it becomes number 3.
    QTest::newRow("delete all with a lap since, undone: renumbered behind")
        << QList<Action>{{'L', 1000}, {'L', 1000}, {'A', 0}, {'L', 1000}, {'U', 100}}
        << QStringList{entry(1, 1000, 1000), entry(2, 2000, 1000), entry(3, 3000, 1000)}
        << QStringList{timeText(3000), timeText(1000)} << qint64(3100) << qint64(100) << 0 << 1;
    // The first undo takes back A, which restores entry 1 alone; the second takes back D and
    // restores entry 2. In the other order the list could not come out right.
    QTest::newRow("two steps back, in order")
        << QList<Action>{{'L', 1000}, {'L', 1000}, {'D', 0}, {'A', 0}, {'U', 0}, {'U', 0}}
        << QStringList{entry(1, 1000, 1000), entry(2, 2000, 1000)}
        << QStringList{timeText(2000), timeText(1000)} << qint64(2000) << qint64(0) << 0 << 2;
    // An undo or redo with an empty history is silent: no refusal message and no signal.
    QTest::newRow("nothing to undo")
        << QList<Action>{{'L', 1000}, {'U', 0}, {'Y', 0}} << QStringList{entry(1, 1000, 1000)}
        << QStringList{timeText(1000), timeText(1000)} << qint64(1000) << qint64(0) << 0 << 0;
    // The undone deletion could be redone until the lap at 1500 comes; after that Y does nothing,
    // so only the undo is told.
    QTest::newRow("a lap empties redo")
        << QList<Action>{{'L', 1000}, {'D', 0}, {'U', 0}, {'L', 500}, {'Y', 0}}
        << QStringList{entry(1, 1000, 1000), entry(2, 1500, 500)}
        << QStringList{timeText(1500), timeText(500)} << qint64(1500) << qint64(0) << 0 << 1;
    // Undoing the Reset would join 200 and 56 laps to 256, one beyond the limit. The 56 laps since
    // the Reset must stay as they are, with the split at 560.
    QList<Action> tooMany{{'L', 10, 200}, {'R', 0}, {'L', 10, 56}, {'U', 0}};
    QStringList after;
    for (int n = 1; n <= 56; ++n)
        after << entry(n, 10 * n, 10);
    QTest::newRow("more than 255 laps: refused, nothing changed")
        << tooMany << after << QStringList{timeText(560), timeText(10)} << qint64(560) << qint64(0)
        << 1 << 0;
    QList<Action> justFits{{'L', 10, 200}, {'R', 0}, {'L', 10, 55}, {'U', 0}};
    // 200 + 55 = 255 is still allowed, and the split becomes 2000 + 550 = 2550. The entries column
    // stays empty because sequences() checks this row by its name, which must match there.
    QTest::newRow("255 laps just fit")
        << justFits << QStringList{} << QStringList{timeText(2550), timeText(10)} << qint64(2550)
        << qint64(0) << 0 << 1;
}

void TestUndo::sequences() {
    QFETCH(QList<Action>, actions);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, recall);
    QFETCH(qint64, split);
    QFETCH(qint64, lap);
    QFETCH(int, refused);
    QFETCH(int, told);
    MainRig rig;
    MainWindow& form = rig.create();
    form.show();
    // The keys of U and Y depend on the window being active, so the test waits for that before any
    // step.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy spyUndo(&form, &MainWindow::undoApplied);
    std::vector<std::function<void()>> steps;
    // The action is captured by value, as the loop's reference ends with each turn while the steps
    // run later. The rest may go by reference because runScript() is called in this function.
    for (const Action& action : actions)
        steps.push_back([&, action] { perform(form, rig, action); });
    QVERIFY(rig.runScript(steps));
    if (QByteArray(QTest::currentDataTag()) == "255 laps just fit") {
        QCOMPARE(form.lapList->entryCount(), 255);
        // Index 254 is the last entry. Index 200 is the first lap after the Reset: its split of
        // 2010 shows that the times were shifted by the 2000 ms before it.
        QCOMPARE(form.lapList->entryText(254), entry(255, 2550, 10));
        QCOMPARE(form.lapList->entryText(200), entry(201, 2010, 10));
    } else {
        QCOMPARE(entriesOf(form), entries);
    }
    QCOMPARE((QStringList{form.recalledSplit->text(), form.recalledLap->text()}), recall);
    QCOMPARE(form.splitReadout->text(), timeText(split));
    QCOMPARE(form.lapReadout->text(), timeText(lap));
    // The refusal is shown once the undo has returned.
    const auto refusals = [&] {
        // Counts from zero on each call, since QTRY_COMPARE calls this repeatedly until the number
        // fits.
        int refusalCount = 0;
        for (const auto& message : rig.messages.shown)
            refusalCount += message.text == u"元に戻せません。ラップが 255 個を超えます。"_s;
        return refusalCount;
    };
    QTRY_COMPARE(refusals(), refused);
    // Every undo or redo that did something is told once, and only those.
    QCOMPARE(spyUndo.count(), told);
}

// Checks the menu's two actions at each stage: both off at first, undo on after a command, and the
// two swapping as a step moves between undo and redo.
void TestUndo::menuFollowsTheHistory() {
    MainRig rig;
    MainWindow& form = rig.create();
    QCOMPARE(form.undoAction->text(), u"元に戻す"_s);
    QCOMPARE(form.redoAction->text(), u"やり直し"_s);
    QVERIFY(!form.undoAction->isEnabled());
    QVERIFY(!form.redoAction->isEnabled());
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); }}));
    // A lap alone is not a step that can be undone.
    QVERIFY(!form.undoAction->isEnabled());
    form.deleteAllButton->click();
    QVERIFY(form.undoAction->isEnabled());
    QVERIFY(!form.redoAction->isEnabled());
    QSignalSpy spyUndo(&form, &MainWindow::undoApplied);
    form.undoAction->trigger();
    QCOMPARE(entriesOf(form), QStringList{entry(1, 1000, 1000)});
    QCOMPARE(spyUndo.count(), 1);
    QCOMPARE(spyUndo.at(0).at(0).toString(), u"全削除を元に戻しました"_s);
    QVERIFY(!form.undoAction->isEnabled());
    QVERIFY(form.redoAction->isEnabled());
    form.redoAction->trigger();
    QCOMPARE(entriesOf(form), QStringList{});
    QCOMPARE(spyUndo.at(1).at(0).toString(), u"全削除をやり直しました"_s);
    // The time of a reset while stopped comes back too.
    form.undoAction->trigger();
    // The run is stopped at 1000 ms here, and the undo above has brought its entry back, so the
    // Reset has both a time and a list to lose.
    form.resetButton->click();
    QCOMPARE(form.splitReadout->text(), timeText(0));
    form.undoAction->trigger();
    QCOMPARE(form.splitReadout->text(), timeText(1000));
    QCOMPARE(entriesOf(form), QStringList{entry(1, 1000, 1000)});
    QCOMPARE(spyUndo.last().at(0).toString(), u"リセットを元に戻しました"_s);
    // And Start goes on from it.
    QVERIFY(rig.runScript({[&] { rig.clock.advance(250); }}));
    // The 1000 ms restored by the undo plus the 250 ms of the second run.
    QCOMPARE(form.splitReadout->text(), timeText(1250));
}

void TestUndo::undoAfterACrashRightAfterReset() {
    MainRig rig;
    const QByteArray afterReset = crashRightAfterReset(rig, true);
    // The record of the moment after the Reset, running, with its undo step.
    const std::optional<record::RunRecord> rec = record::parseRecord(afterReset);
    QVERIFY(rec);
    QVERIFY(rec->running);
    QCOMPARE(rec->undo.size(), 1);
    QCOMPARE(rec->undo[0].command, record::UndoCommand::Reset);
    QCOMPARE(rec->undo[0].splitMs, 3500);
    rig.clock.advance(4000); // the program was gone 4 s
    // The answer must be set before create(), because the question whether to restore comes up
    // while the window is made.
    rig.messages.answersYes = true;
    MainWindow& form = rig.create();
    QCOMPARE(form.isRunning(), true);
    QVERIFY(form.undoAction->isEnabled());
    // Runs when the waits below process events, by which time the restored run is going. The undo
    // falls 100 ms and the Stop 500 ms after the restore.
    QTimer::singleShot(0, &form, [&] {
        rig.clock.advance(100);
        form.undoAction->trigger();
        rig.clock.advance(400);
        form.stopButton->click();
    });
    QTRY_COMPARE(form.isRunning(), false);
    QTRY_COMPARE(form.loopDepth(), 0);
    QCOMPARE(entriesOf(form), (QStringList{entry(1, 1000, 1000), entry(2, 3000, 2000)}));
    // As if never reset: 3.5 s before the reset, 4 s gone, 0.5 s after the restore.
    QCOMPARE(form.splitReadout->text(), timeText(3500 + 4000 + 500));
    // The last lap was at 3000, so 500 ms of the lap had passed at the Reset; with the gap and the
    // time after it that makes 5000.
    QCOMPARE(form.lapReadout->text(), timeText(500 + 4000 + 500));
}

void TestUndo::undoAfterACrashRightAfterAStoppedReset() {
    // Stopped at zero with an empty list, the undo step is still something to lose.
    MainRig rig;
    const std::optional<record::RunRecord> rec =
        record::parseRecord(crashRightAfterReset(rig, false));
    QVERIFY(rec);
    QVERIFY(!rec->running);
    QVERIFY(rec->entries.isEmpty());
    QCOMPARE(rec->undo.size(), 1);
    QCOMPARE(rec->undo[0].command, record::UndoCommand::Reset);
    rig.messages.answersYes = true;
    MainWindow& form = rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 1);
    QCOMPARE(entriesOf(form), QStringList{});
    QVERIFY(form.undoAction->isEnabled());
    form.undoAction->trigger();
    QCOMPARE(entriesOf(form), (QStringList{entry(1, 1000, 1000), entry(2, 3000, 2000)}));
    QCOMPARE(form.splitReadout->text(), timeText(3500));
}

void TestUndo::restoresARecordOfVersion1() {
    // As version 0.7.0 left it: three laps, the second deleted, stopped at 7.5 s.
    const QString fixture = QFINDTESTDATA("data/run-record-v1.json");
    QVERIFY(!fixture.isEmpty());
    MainRig rig;
    // The copy has to be in the program folder before create() looks for a record there.
    QVERIFY(QFile::copy(fixture, rig.programFolder() + u"/run-record.json"_s));
    rig.messages.answersYes = true;
    MainWindow& form = rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 1);
    // The numbers keep their gap, and entry 3 keeps its lap of 7500 - 5500 = 2000, measured from
    // the deleted second lap and not from entry 1.
    QCOMPARE(entriesOf(form), (QStringList{entry(1, 3000, 3000), entry(3, 7500, 2000)}));
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE((QStringList{form.recalledSplit->text(), form.recalledLap->text()}),
             (QStringList{timeText(7500), timeText(2000)}));
    QCOMPARE(form.splitReadout->text(), timeText(7500));
    QCOMPARE(form.runModel().times(3).lapMs, 2000);
    // The model still knows the deleted lap's split, though the list no longer shows it.
    QCOMPARE(form.runModel().times(2).splitMs, 5500);
    // Picks the third line of the sheet and its first five columns: number, split and lap as text,
    // then both in milliseconds.
    QCOMPARE(form.runModel().sheetText().section(u"\r\n"_s, 2, 2).section(u'\t', 0, 4),
             u"3\t00:00:07.500\t00:00:02.000\t7500\t2000"_s);
    // It is written again in today's version, and a reset of it can be undone.
    form.resetButton->click();
    QCOMPARE(entriesOf(form), QStringList{});
    form.undoAction->trigger();
    QCOMPARE(entriesOf(form), (QStringList{entry(1, 3000, 3000), entry(3, 7500, 2000)}));
    QCOMPARE(form.splitReadout->text(), timeText(7500));
    const std::optional<record::RunRecord> rec = record::parseRecord(recordBytes(form));
    QVERIFY(rec);
    // The undone Reset has moved to the redo side, and the record keeps that side too.
    QCOMPARE(rec->redo.size(), 1);
    QVERIFY(recordBytes(form).contains("\"version\":2"));
}

QTEST_MAIN(TestUndo)
#include "tst_Undo.moc"
