// SPDX-License-Identifier: MIT
// The history of runs from the window's side: which runs end up in history.sqlite (Reset,
// close, a record not taken back), undo and redo of a Reset, and a history that cannot be
// written keeping its runs in the run record until it can.
#include "FakeServices.h"
#include "HistoryFile.h"
#include "HistorySchema.h"
#include "HistoryStore.h"
#include "RunRecord.h"
#include "MainWindow.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using history::KeptLap;
using history::KeptRun;

namespace {

constexpr int Deadline = 30'000;

QList<KeptRun> Kept(frmMain& form) {
    [&] { QVERIFY(form.FlushHistory(Deadline)); }();
    return testing::WithoutIds(testing::ReadHistoryRuns(form.HistoryPath()));
}

qint64 WallMs(const MainRig& rig) {
    return rig.clock.dtmWall.toMSecsSinceEpoch();
}

QByteArray ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

    // Start; laps after 1 s and 3 s; stopped at 3.5 s; the run as the history should keep it
    // after a Reset now (its end still to be set).
    static KeptRun ThreeLapRun(MainRig& rig, frmMain& form) {
        const qint64 start = WallMs(rig);
        [&] {
            QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                                   [&] { rig.clock.Advance(2000); }, [&] { form.cmdLap->click(); },
                                   [&] { rig.clock.Advance(500); }}));
        }();
        return {0, start, 9 * 3600,
                0, 3500,  {{1, 1000, 1000, start + 1000}, {2, 3000, 2000, start + 3000}}};
    }
    // That run ended by Reset: the run the history should keep.
    static KeptRun ResetThreeLapRun(MainRig& rig, frmMain& form) {
        KeptRun run = ThreeLapRun(rig, form);
        run.endedMs = WallMs(rig);
        form.cmdReset->click();
        return run;
    }
    // The record restored with はい: the run's laps are back in the list after an undo
    // of its Reset, and gone again after the redo, with the history as given.
    static frmMain& UndoAndRedoAfterRestore(MainRig& rig, const QList<KeptRun>& atRestore,
                                            const QList<KeptRun>& afterUndo,
                                            const QList<KeptRun>& afterRedo) {
        rig.messages.lstAnswers = {platform::Answer::Yes};
        frmMain& form = rig.Create();
        [&] {
            QCOMPARE(form.lstLap->ListCount(), 0);
            QCOMPARE(Kept(form), atRestore);
            form.mnuUndo->trigger();
            QCOMPARE(form.lstLap->ListCount(), 2);
            QCOMPARE(Kept(form), afterUndo);
            form.mnuRedo->trigger();
            QCOMPARE(form.lstLap->ListCount(), 0);
            QCOMPARE(Kept(form), afterRedo);
        }();
        return form;
    }

private slots:
    // The laps of the list in list order, numbered as the log numbers them; the start of
    // the run's first Start, kept across Stop and Start.
    void resetKeepsTheListedLaps() {
        MainRig rig;
        frmMain& form = rig.Create();
        KeptRun expected = ThreeLapRun(rig, form);
        rig.clock.Advance(60'000); // stopped a minute, then on
        QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1500); }, [&] { form.cmdLap->click(); }}));
        form.lstLap->SetListIndex(0);
        form.cmdDel->click(); // lap 1 leaves the list
        expected.laps = {{2, 3000, 2000, expected.startedMs + 3000},
                         {3, 5000, 2000, expected.startedMs + 3500 + 60'000 + 1500}};
        expected.splitMs = 5000;
        rig.clock.Advance(4000);
        expected.endedMs = WallMs(rig);
        form.cmdReset->click();
        QCOMPARE(Kept(form), QList<KeptRun>{expected});
        QCOMPARE(form.HistoryPath(), history::HistoryFilePath(form.SettingsPath()));

        // The next run has its own start.
        const qint64 secondStart = WallMs(rig);
        QVERIFY(rig.RunScript({[&] { rig.clock.Advance(700); }}));
        form.cmdReset->click();
        const QList<KeptRun> runs = Kept(form);
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[1].startedMs, secondStart);
        QCOMPARE(runs[1].splitMs, 700);
        QVERIFY(runs[1].laps.isEmpty());
    }

    // Undo of a Reset takes its run out again (also before the writer knew its id), and gives
    // the run its start back; redo keeps it again.
    void undoOfResetTakesTheRunOut_data() {
        QTest::addColumn<bool>("waitBetween");
        QTest::newRow("undo after the run landed") << true;
        QTest::newRow("undo right after the Reset") << false;
    }
    void undoOfResetTakesTheRunOut() {
        QFETCH(bool, waitBetween);
        MainRig rig;
        frmMain& form = rig.Create();
        KeptRun expected = ResetThreeLapRun(rig, form);
        if (waitBetween)
            QCOMPARE(Kept(form), QList<KeptRun>{expected});
        form.mnuUndo->trigger();
        QCOMPARE(form.lstLap->ListCount(), 2);
        QCOMPARE(Kept(form), QList<KeptRun>{});

        form.mnuRedo->trigger();
        QCOMPARE(form.lstLap->ListCount(), 0);
        QCOMPARE(Kept(form), QList<KeptRun>{expected});

        // Undone again, the run goes on under its first start to the next Reset.
        form.mnuUndo->trigger();
        rig.clock.Advance(10'000);
        QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }}));
        expected.splitMs += 1000;
        expected.endedMs = WallMs(rig);
        form.cmdReset->click();
        QCOMPARE(Kept(form), QList<KeptRun>{expected});
    }

    // Killed after a Reset and restored: undo still takes its run out of the history and
    // redo puts it back, also when the run reached the file only at the restart, and across
    // a second kill after the undo.
    void undoAfterRestartTakesTheRunOut_data() {
        QTest::addColumn<bool>("landedBeforeKill");
        QTest::newRow("in the file before the kill") << true;
        QTest::newRow("in the record only, until the restart") << false;
    }
    void undoAfterRestartTakesTheRunOut() {
        QFETCH(bool, landedBeforeKill);
        MainRig rig;
        const QString path = history::HistoryFilePath(rig.SettingsFile());
        if (!landedBeforeKill)
            QVERIFY(QDir().mkpath(path)); // not writable until the restart
        KeptRun expected;
        {
            frmMain& form = rig.Create();
            expected = ResetThreeLapRun(rig, form);
            QVERIFY(form.FlushHistory(Deadline));
            form.FlushRunRecord();
            rig.Drop();
        }
        if (!landedBeforeKill)
            QVERIFY(QDir(path).removeRecursively());
        {
            frmMain& form = UndoAndRedoAfterRestore(rig, {expected}, {}, {expected});
            QVERIFY(!QTest::currentTestFailed());
            QCOMPARE(rig.messages.lstAsked.size(), 1);
            form.mnuUndo->trigger();
            QCOMPARE(Kept(form), QList<KeptRun>{});
            form.FlushRunRecord();
            rig.Drop();
        }
        // The Reset to redo comes back with the record, and its redo keeps the run again.
        rig.messages.lstAnswers = {platform::Answer::Yes};
        frmMain& again = rig.Create();
        QCOMPARE(again.lstLap->ListCount(), 2);
        QCOMPARE(Kept(again), QList<KeptRun>{});
        again.mnuRedo->trigger();
        QCOMPARE(again.lstLap->ListCount(), 0);
        QCOMPARE(Kept(again), QList<KeptRun>{expected});
    }

    // A run taken out of the history (the 履歴 window's 削除) after its Reset stays out when
    // the record from before a kill is restored; its undo has nothing to take out, and a redo
    // is a Reset again, which keeps it.
    void deletedRunStaysOutAfterRestore() {
        MainRig rig;
        KeptRun expected;
        {
            frmMain& form = rig.Create();
            expected = ResetThreeLapRun(rig, form);
            QCOMPARE(Kept(form), QList<KeptRun>{expected});
            const QList<KeptRun> inFile = testing::ReadHistoryRuns(form.HistoryPath());
            QCOMPARE(inFile.size(), 1);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"deleting"_s);
                db.setDatabaseName(form.HistoryPath());
                QVERIFY(db.open());
                QVERIFY(history::RunStatements(db).remove(inFile[0].id));
            }
            QSqlDatabase::removeDatabase(u"deleting"_s);
            QCOMPARE(Kept(form), QList<KeptRun>{});
            // The record written once the run landed no longer lists it as unkept.
            QCoreApplication::processEvents();
            form.FlushRunRecord();
            rig.Drop();
        }
        UndoAndRedoAfterRestore(rig, {}, {}, {expected});
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(rig.messages.lstAsked.size(), 1);
    }

    // A close keeps the run, running or stopped; a run without a lap or time is never kept.
    void closeKeepsTheRun_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("kept");
        QTest::newRow("close while running") << u"running"_s << true;
        QTest::newRow("close while stopped") << u"stopped"_s << true;
        QTest::newRow("Start and Stop at once") << u"zero"_s << false;
        QTest::newRow("never started") << u"idle"_s << false;
    }
    void closeKeepsTheRun() {
        QFETCH(QString, script);
        QFETCH(bool, kept);
        MainRig rig;
        frmMain& form = rig.Create();
        const QString path = form.HistoryPath();
        const qint64 start = WallMs(rig);
        qint64 end = 0;
        if (script == u"running"_s) {
            QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                                   [&] { rig.clock.Advance(250); },
                                   [&] {
                                       end = WallMs(rig);
                                       form.close();
                                   }}));
        } else if (script == u"stopped"_s) {
            QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                                   [&] { rig.clock.Advance(250); }}));
            rig.clock.Advance(5000);
            end = WallMs(rig);
            form.close();
        } else {
            if (script == u"zero"_s)
                QVERIFY(rig.RunScript({}));
            form.cmdReset->click(); // a Reset of nothing keeps nothing either
            form.close();
        }
        QCOMPARE(rig.programEnd.intEnded, 1);
        // The close waited for the writer: nothing to flush.
        const QList<KeptRun> runs = testing::WithoutIds(testing::ReadHistoryRuns(path));
        if (!kept) {
            QVERIFY(runs.isEmpty());
            return;
        }
        QCOMPARE(runs, (QList<KeptRun>{
                           {0, start, 9 * 3600, end, 1250, {{1, 1000, 1000, start + 1000}}}}));
        QVERIFY(!QFile::exists(form.RunRecordPath()));
    }

    // A record of a killed copy, answered いいえ: its run goes to the history, as it was when
    // the record was written, with the start it recorded; the question says so.
    void answerNoKeepsTheRecordedRun() {
        MainRig rig;
        QByteArray running;
        QString recordPath;
        qint64 start = 0;
        qint64 written = 0;
        {
            frmMain& form = rig.Create();
            start = WallMs(rig);
            QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                                   [&] { rig.clock.Advance(2000); },
                                   [&] {
                                       form.cmdLap->click();
                                       written = WallMs(rig);
                                       form.FlushRunRecord();
                                       running = ReadRaw(form.RunRecordPath());
                                   }}));
            recordPath = form.RunRecordPath();
            QVERIFY(form.FlushHistory(Deadline));
            rig.Drop();
        }
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(running);
        file.close();
        rig.clock.Advance(120'000);

        rig.messages.lstAnswers = {platform::Answer::No};
        frmMain& again = rig.Create();
        QCOMPARE(rig.messages.lstAsked.size(), 1);
        QVERIFY(rig.messages.lstAsked[0].endsWith(
            u"\r\n「いいえ」を選ぶと、この計測 (ラップ 2 個、計測中) を履歴に保存します。"_s));
        QCOMPARE(again.lstLap->ListCount(), 0);
        QCOMPARE(
            Kept(again),
            (QList<KeptRun>{{0,
                             start,
                             9 * 3600,
                             written,
                             3000,
                             {{1, 1000, 1000, start + 1000}, {2, 3000, 2000, start + 3000}}}}));
    }

    // The history cannot be written (here: a folder under its name): told once, the runs
    // wait in the run record, also across a close, and land at the next start once it can be.
    void unwritableHistoryKeepsItsRunsInTheRecord() {
        MainRig rig;
        const QString path = history::HistoryFilePath(rig.SettingsFile());
        QVERIFY(QDir().mkpath(path));
        QList<KeptRun> expected;
        {
            frmMain& form = rig.Create();
            QSignalSpy told(&form, &frmMain::RunRecordTrouble);
            for (int run = 0; run < 2; ++run) {
                KeptRun kept = ThreeLapRun(rig, form);
                kept.endedMs = WallMs(rig);
                form.cmdReset->click();
                expected.append(kept);
                QVERIFY(form.FlushHistory(Deadline));
            }
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0][0].toString(),
                     u"計測の履歴を保存できません。計測は記録に残し、あとで保存し直します。"_s);
            form.FlushRunRecord();
            const std::optional<record::RunRecord> rec =
                record::ParseRecord(ReadRaw(form.RunRecordPath()));
            QVERIFY(rec);
            QCOMPARE(rec->unkept.size(), 2);
            const QString recordPath = form.RunRecordPath();
            form.close();
            QCOMPARE(rig.programEnd.intEnded, 1);
            // Left behind for the next start, holding only the runs.
            const std::optional<record::RunRecord> left = record::ParseRecord(ReadRaw(recordPath));
            QVERIFY(left);
            QCOMPARE(left->unkept.size(), 2);
            QVERIFY(left->entries.isEmpty() && left->undo.isEmpty() && !left->bolRunning);
            rig.Drop();
        }
        { // still unwritable at the next start: the runs go on waiting in its record
            frmMain& form = rig.Create();
            QVERIFY(rig.messages.lstAsked.isEmpty()); // nothing to restore: nothing asked
            QVERIFY(form.FlushHistory(Deadline));
            form.FlushRunRecord();
            const std::optional<record::RunRecord> rec =
                record::ParseRecord(ReadRaw(form.RunRecordPath()));
            QVERIFY(rec);
            QCOMPARE(rec->unkept.size(), 2);
            rig.Drop(); // killed this time
        }
        QVERIFY(QDir(path).removeRecursively());
        frmMain& again = rig.Create();
        QVERIFY(rig.messages.lstAsked.isEmpty());
        QCOMPARE(Kept(again), expected);
        // Once they landed, the record has nothing left to keep.
        again.FlushRunRecord();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(again.RunRecordPath()), Deadline);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_History.moc"
