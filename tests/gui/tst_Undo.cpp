// SPDX-License-Identifier: MIT
// Undo and redo of Reset, 削除 and 全削除: the entries, the recall boxes and the times after
// each sequence of commands, given through the keys and the list's menu, and an undo after
// a crash that came right after a Reset.
#include "FakeServices.h"
#include "RunRecord.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::Time;

namespace {

// One step of a sequence: the clock moves on by ms, then the command; repeat times.
struct Action {
    char kind; // L lap, D delete the selected entry, A delete all, R reset, U undo, Y redo
    qint64 ms = 0;
    int repeat = 1;
};

QString Entry(int n, qint64 split, qint64 lap) {
    return u"%1 | Split %2 | Lap %3"_s.arg(n).arg(Time(split), Time(lap));
}

QStringList Entries(const frmMain& form) {
    QStringList entries;
    for (int i = 0; i < form.lstLap->ListCount(); ++i)
        entries << form.lstLap->List(i);
    return entries;
}

void Do(frmMain& form, MainRig& rig, const Action& action) {
    for (int i = 0; i < action.repeat; ++i) {
        rig.clock.Advance(action.ms);
        switch (action.kind) {
        case 'L':
            form.cmdLap->click();
            break;
        case 'D':
            form.cmdDel->click();
            break;
        case 'A':
            form.cmdAdel->click();
            break;
        case 'R':
            form.cmdReset->click();
            break;
        case 'U':
            QTest::keyClick(form.lstLap, Qt::Key_Z, Qt::ControlModifier);
            break;
        case 'Y':
            QTest::keyClick(form.lstLap, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        }
    }
}

QByteArray RecordBytes(frmMain& form) {
    form.FlushRunRecord();
    QFile file(form.RunRecordPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Laps at 1 s and 3 s, Reset at 3.5 s (inside the run, or after Stop), then the window gone
// as in a crash, its record left as it was right after the Reset. The record's bytes.
QByteArray CrashRightAfterReset(MainRig& rig, bool bolRunning) {
    QByteArray bytAfterReset;
    frmMain& form = rig.Create();
    const auto reset = [&] {
        form.cmdReset->click();
        bytAfterReset = RecordBytes(form);
    };
    std::vector<std::function<void()>> steps = {
        [&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
        [&] { rig.clock.Advance(2000); }, [&] { form.cmdLap->click(); },
        [&] { rig.clock.Advance(500); }};
    if (bolRunning)
        steps.push_back(reset);
    if (!rig.RunScript(steps))
        return {};
    if (!bolRunning)
        reset();
    const QString strPath = form.RunRecordPath();
    rig.Drop();
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytAfterReset) != bytAfterReset.size())
        return {};
    return bytAfterReset;
}

} // namespace

Q_DECLARE_METATYPE(QList<Action>)

class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void Sequences_data();
    void Sequences();
    void MenuFollowsTheHistory();
    void UndoAfterACrashRightAfterReset();
    void UndoAfterACrashRightAfterAStoppedReset();
    void RestoresARecordOfVersion1();
};

void TestUndo::Sequences_data() {
    QTest::addColumn<QList<Action>>("actions"); // all while running; Stop after the last
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("recall"); // upper and lower box
    QTest::addColumn<qint64>("split");       // the read-outs after the Stop
    QTest::addColumn<qint64>("lap");
    QTest::addColumn<int>("refused"); // messages that refused an undo
    QTest::addColumn<int>("told");    // undos and redos that did something

    QTest::newRow("reset while running, undone: the run goes on as if never reset")
        << QList<Action>{{'L', 1000}, {'L', 2000}, {'R', 500}, {'U', 700}}
        << QStringList{Entry(1, 1000, 1000), Entry(2, 3000, 2000)}
        << QStringList{Time(3000), Time(2000)} << qint64(4200) << qint64(1200) << 0 << 1;
    QTest::newRow("a lap after the reset goes behind the restored ones")
        << QList<Action>{{'L', 1000}, {'L', 2000}, {'R', 500}, {'L', 300}, {'U', 700}}
        << QStringList{Entry(1, 1000, 1000), Entry(2, 3000, 2000), Entry(3, 3800, 800)}
        << QStringList{Time(3800), Time(800)} << qint64(4500) << qint64(700) << 0 << 1;
    QTest::newRow("redo takes the reset again")
        << QList<Action>{{'L', 1000}, {'L', 2000}, {'R', 500}, {'L', 300}, {'U', 700}, {'Y', 100}}
        << QStringList{Entry(1, 300, 300)} << QStringList{Time(300), Time(300)} << qint64(1100)
        << qint64(800) << 0 << 2;
    QTest::newRow("undo, redo, undo")
        << QList<Action>{{'L', 1000}, {'R', 500}, {'U', 100}, {'Y', 100}, {'U', 100}}
        << QStringList{Entry(1, 1000, 1000)} << QStringList{Time(1000), Time(1000)} << qint64(1800)
        << qint64(800) << 0 << 3;
    QTest::newRow("delete one, undone")
        << QList<Action>{{'L', 1000}, {'L', 1500}, {'D', 100}, {'U', 100}}
        << QStringList{Entry(1, 1000, 1000), Entry(2, 2500, 1500)}
        << QStringList{Time(2500), Time(1500)} << qint64(2700) << qint64(200) << 0 << 1;
    QTest::newRow("delete one, undone and redone")
        << QList<Action>{{'L', 1000}, {'L', 1500}, {'D', 100}, {'U', 100}, {'Y', 100}}
        << QStringList{Entry(1, 1000, 1000)} << QStringList{Time(2500), Time(1500)} << qint64(2800)
        << qint64(300) << 0 << 2;
    QTest::newRow("delete all with a lap since, undone: renumbered behind")
        << QList<Action>{{'L', 1000}, {'L', 1000}, {'A', 0}, {'L', 1000}, {'U', 100}}
        << QStringList{Entry(1, 1000, 1000), Entry(2, 2000, 1000), Entry(3, 3000, 1000)}
        << QStringList{Time(3000), Time(1000)} << qint64(3100) << qint64(100) << 0 << 1;
    QTest::newRow("two steps back, in order")
        << QList<Action>{{'L', 1000}, {'L', 1000}, {'D', 0}, {'A', 0}, {'U', 0}, {'U', 0}}
        << QStringList{Entry(1, 1000, 1000), Entry(2, 2000, 1000)}
        << QStringList{Time(2000), Time(1000)} << qint64(2000) << qint64(0) << 0 << 2;
    QTest::newRow("nothing to undo")
        << QList<Action>{{'L', 1000}, {'U', 0}, {'Y', 0}} << QStringList{Entry(1, 1000, 1000)}
        << QStringList{Time(1000), Time(1000)} << qint64(1000) << qint64(0) << 0 << 0;
    QTest::newRow("a lap empties redo")
        << QList<Action>{{'L', 1000}, {'D', 0}, {'U', 0}, {'L', 500}, {'Y', 0}}
        << QStringList{Entry(1, 1000, 1000), Entry(2, 1500, 500)}
        << QStringList{Time(1500), Time(500)} << qint64(1500) << qint64(0) << 0 << 1;
    QList<Action> tooMany{{'L', 10, 200}, {'R', 0}, {'L', 10, 56}, {'U', 0}};
    QStringList after;
    for (int n = 1; n <= 56; ++n)
        after << Entry(n, 10 * n, 10);
    QTest::newRow("more than 255 laps: refused, nothing changed")
        << tooMany << after << QStringList{Time(560), Time(10)} << qint64(560) << qint64(0) << 1
        << 0;
    QList<Action> justFits{{'L', 10, 200}, {'R', 0}, {'L', 10, 55}, {'U', 0}};
    QTest::newRow("255 laps just fit")
        << justFits << QStringList{} << QStringList{Time(2550), Time(10)} << qint64(2550)
        << qint64(0) << 0 << 1;
}

void TestUndo::Sequences() {
    QFETCH(QList<Action>, actions);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, recall);
    QFETCH(qint64, split);
    QFETCH(qint64, lap);
    QFETCH(int, refused);
    QFETCH(int, told);
    MainRig rig;
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy spyUndo(&form, &frmMain::UndoApplied);
    std::vector<std::function<void()>> steps;
    for (const Action& action : actions)
        steps.push_back([&, action] { Do(form, rig, action); });
    QVERIFY(rig.RunScript(steps));
    if (QByteArray(QTest::currentDataTag()) == "255 laps just fit") {
        QCOMPARE(form.lstLap->ListCount(), 255);
        QCOMPARE(form.lstLap->List(254), Entry(255, 2550, 10));
        QCOMPARE(form.lstLap->List(200), Entry(201, 2010, 10));
    } else {
        QCOMPARE(Entries(form), entries);
    }
    QCOMPARE((QStringList{form.picLLap->Text(), form.picLSplit->Text()}), recall);
    QCOMPARE(form.picSplit->Text(), Time(split));
    QCOMPARE(form.picLap->Text(), Time(lap));
    // The refusal is shown once the undo has returned.
    const auto refusals = [&] {
        int intRefusals = 0;
        for (const auto& message : rig.messages.lstShown)
            intRefusals += message.strText == u"元に戻せません。ラップが 255 個を超えます。"_s;
        return intRefusals;
    };
    QTRY_COMPARE(refusals(), refused);
    // Every undo or redo that did something is told once, and only those.
    QCOMPARE(spyUndo.count(), told);
}

void TestUndo::MenuFollowsTheHistory() {
    MainRig rig;
    frmMain& form = rig.Create();
    QCOMPARE(form.mnuUndo->text(), u"元に戻す"_s);
    QCOMPARE(form.mnuRedo->text(), u"やり直し"_s);
    QVERIFY(!form.mnuUndo->isEnabled());
    QVERIFY(!form.mnuRedo->isEnabled());
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); }}));
    QVERIFY(!form.mnuUndo->isEnabled());
    form.cmdAdel->click();
    QVERIFY(form.mnuUndo->isEnabled());
    QVERIFY(!form.mnuRedo->isEnabled());
    QSignalSpy spyUndo(&form, &frmMain::UndoApplied);
    form.mnuUndo->trigger();
    QCOMPARE(Entries(form), QStringList{Entry(1, 1000, 1000)});
    QCOMPARE(spyUndo.count(), 1);
    QCOMPARE(spyUndo.at(0).at(0).toString(), u"全削除を元に戻しました"_s);
    QVERIFY(!form.mnuUndo->isEnabled());
    QVERIFY(form.mnuRedo->isEnabled());
    form.mnuRedo->trigger();
    QCOMPARE(Entries(form), QStringList{});
    QCOMPARE(spyUndo.at(1).at(0).toString(), u"全削除をやり直しました"_s);
    // The time of a reset while stopped comes back too.
    form.mnuUndo->trigger();
    form.cmdReset->click();
    QCOMPARE(form.picSplit->Text(), Time(0));
    form.mnuUndo->trigger();
    QCOMPARE(form.picSplit->Text(), Time(1000));
    QCOMPARE(Entries(form), QStringList{Entry(1, 1000, 1000)});
    QCOMPARE(spyUndo.last().at(0).toString(), u"リセットを元に戻しました"_s);
    // And Start goes on from it.
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(250); }}));
    QCOMPARE(form.picSplit->Text(), Time(1250));
}

void TestUndo::UndoAfterACrashRightAfterReset() {
    MainRig rig;
    const QByteArray bytAfterReset = CrashRightAfterReset(rig, true);
    // The record of the moment after the Reset, running, with its undo step.
    const std::optional<record::RunRecord> rec = record::ParseRecord(bytAfterReset);
    QVERIFY(rec);
    QVERIFY(rec->bolRunning);
    QCOMPARE(rec->undo.size(), 1);
    QCOMPARE(rec->undo[0].command, record::UndoCommand::Reset);
    QCOMPARE(rec->undo[0].lngSplitMs, 3500);
    rig.clock.Advance(4000); // the program was gone 4 s
    rig.messages.bolAnswer = true;
    frmMain& form = rig.Create();
    QCOMPARE(form.Running(), 1);
    QVERIFY(form.mnuUndo->isEnabled());
    QTimer::singleShot(0, &form, [&] {
        rig.clock.Advance(100);
        form.mnuUndo->trigger();
        rig.clock.Advance(400);
        form.cmdStop->click();
    });
    QTRY_COMPARE(form.Stopped(), 1);
    QTRY_COMPARE(form.LoopDepth(), 0);
    QCOMPARE(Entries(form), (QStringList{Entry(1, 1000, 1000), Entry(2, 3000, 2000)}));
    // As if never reset: 3.5 s before the reset, 4 s gone, 0.5 s after the restore.
    QCOMPARE(form.picSplit->Text(), Time(3500 + 4000 + 500));
    QCOMPARE(form.picLap->Text(), Time(500 + 4000 + 500));
}

void TestUndo::UndoAfterACrashRightAfterAStoppedReset() {
    // Stopped at zero with an empty list, the undo step is still something to lose.
    MainRig rig;
    const std::optional<record::RunRecord> rec =
        record::ParseRecord(CrashRightAfterReset(rig, false));
    QVERIFY(rec);
    QVERIFY(!rec->bolRunning);
    QVERIFY(rec->entries.isEmpty());
    QCOMPARE(rec->undo.size(), 1);
    QCOMPARE(rec->undo[0].command, record::UndoCommand::Reset);
    rig.messages.bolAnswer = true;
    frmMain& form = rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 1);
    QCOMPARE(Entries(form), QStringList{});
    QVERIFY(form.mnuUndo->isEnabled());
    form.mnuUndo->trigger();
    QCOMPARE(Entries(form), (QStringList{Entry(1, 1000, 1000), Entry(2, 3000, 2000)}));
    QCOMPARE(form.picSplit->Text(), Time(3500));
}

void TestUndo::RestoresARecordOfVersion1() {
    // As version 0.7.0 left it: three laps, the second deleted, stopped at 7.5 s.
    const QString strFixture = QFINDTESTDATA("data/run-record-v1.json");
    QVERIFY(!strFixture.isEmpty());
    MainRig rig;
    QVERIFY(QFile::copy(strFixture, rig.ProgramFolder() + u"/run-record.json"_s));
    rig.messages.bolAnswer = true;
    frmMain& form = rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 1);
    QCOMPARE(Entries(form), (QStringList{Entry(1, 3000, 3000), Entry(3, 7500, 2000)}));
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE((QStringList{form.picLLap->Text(), form.picLSplit->Text()}),
             (QStringList{Time(7500), Time(2000)}));
    QCOMPARE(form.picSplit->Text(), Time(7500));
    QCOMPARE(form.RunModel().times(3).lapMs, 2000);
    QCOMPARE(form.RunModel().times(2).splitMs, 5500);
    QCOMPARE(form.RunModel().sheetText().section(u"\r\n"_s, 2, 2).section(u'\t', 0, 4),
             u"3\t00:00:07.500\t00:00:02.000\t7500\t2000"_s);
    // It is written again in today's version, and a reset of it can be undone.
    form.cmdReset->click();
    QCOMPARE(Entries(form), QStringList{});
    form.mnuUndo->trigger();
    QCOMPARE(Entries(form), (QStringList{Entry(1, 3000, 3000), Entry(3, 7500, 2000)}));
    QCOMPARE(form.picSplit->Text(), Time(7500));
    const std::optional<record::RunRecord> rec = record::ParseRecord(RecordBytes(form));
    QVERIFY(rec);
    QCOMPARE(rec->redo.size(), 1);
    QVERIFY(RecordBytes(form).contains("\"version\":2"));
}

QTEST_MAIN(TestUndo)
#include "tst_Undo.moc"
