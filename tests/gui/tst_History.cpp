// SPDX-License-Identifier: MIT
// The history of runs from the window's side: which runs end up in history.sqlite (Reset,
// close, a record not taken back), undo and redo of a Reset, and a history that cannot be
// written keeping its runs in the run record until it can.
#include "FakeServices.h"
#include "HistoryFile.h"
#include "HistorySchema.h"
#include "HistoryStore.h"
#include "MainWindow.h"
#include "RunRecord.h"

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

QList<KeptRun> keptOf(MainWindow& form) {
    [&] { QVERIFY(form.flushHistory(Deadline)); }();
    return testing::withoutIds(testing::readHistoryRuns(form.historyPath()));
}

qint64 wallMs(const MainRig& rig) {
    return rig.clock.wall.toMSecsSinceEpoch();
}

QByteArray readRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

    // Start; laps after 1 s and 3 s; stopped at 3.5 s; the run as the history should keep it
    // after a Reset now (its end still to be set).
    static KeptRun threeLapRun(MainRig& rig, MainWindow& form) {
        const qint64 start = wallMs(rig);
        [&] {
            QVERIFY(
                rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                               [&] { rig.clock.advance(2000); }, [&] { form.lapButton->click(); },
                               [&] { rig.clock.advance(500); }}));
        }();
        return {0, start, 9 * 3600,
                0, 3500,  {{1, 1000, 1000, start + 1000}, {2, 3000, 2000, start + 3000}}};
    }
    // That run ended by Reset: the run the history should keep.
    static KeptRun resetThreeLapRun(MainRig& rig, MainWindow& form) {
        KeptRun run = threeLapRun(rig, form);
        run.endedMs = wallMs(rig);
        form.resetButton->click();
        return run;
    }
    // The record restored with はい: the run's laps are back in the list after an undo
    // of its Reset, and gone again after the redo, with the history as given.
    static MainWindow& undoAndRedoAfterRestore(MainRig& rig, const QList<KeptRun>& atRestore,
                                               const QList<KeptRun>& afterUndo,
                                               const QList<KeptRun>& afterRedo) {
        rig.messages.answers = {platform::Answer::Yes};
        MainWindow& form = rig.create();
        [&] {
            QCOMPARE(form.lapList->entryCount(), 0);
            QCOMPARE(keptOf(form), atRestore);
            form.undoAction->trigger();
            QCOMPARE(form.lapList->entryCount(), 2);
            QCOMPARE(keptOf(form), afterUndo);
            form.redoAction->trigger();
            QCOMPARE(form.lapList->entryCount(), 0);
            QCOMPARE(keptOf(form), afterRedo);
        }();
        return form;
    }

private slots:
    // The laps of the list in list order, numbered as the log numbers them; the start of
    // the run's first Start, kept across Stop and Start.
    void resetKeepsTheListedLaps() {
        MainRig rig;
        MainWindow& form = rig.create();
        KeptRun expected = threeLapRun(rig, form);
        rig.clock.advance(60'000); // stopped a minute, then on
        QVERIFY(
            rig.runScript({[&] { rig.clock.advance(1500); }, [&] { form.lapButton->click(); }}));
        form.lapList->setSelectedIndex(0);
        form.deleteButton->click(); // lap 1 leaves the list
        expected.laps = {{2, 3000, 2000, expected.startedMs + 3000},
                         {3, 5000, 2000, expected.startedMs + 3500 + 60'000 + 1500}};
        expected.splitMs = 5000;
        rig.clock.advance(4000);
        expected.endedMs = wallMs(rig);
        form.resetButton->click();
        QCOMPARE(keptOf(form), QList<KeptRun>{expected});
        QCOMPARE(form.historyPath(), history::historyFilePath(form.settingsPath()));

        // The next run has its own start.
        const qint64 secondStart = wallMs(rig);
        QVERIFY(rig.runScript({[&] { rig.clock.advance(700); }}));
        form.resetButton->click();
        const QList<KeptRun> runs = keptOf(form);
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
        MainWindow& form = rig.create();
        KeptRun expected = resetThreeLapRun(rig, form);
        if (waitBetween)
            QCOMPARE(keptOf(form), QList<KeptRun>{expected});
        form.undoAction->trigger();
        QCOMPARE(form.lapList->entryCount(), 2);
        QCOMPARE(keptOf(form), QList<KeptRun>{});

        form.redoAction->trigger();
        QCOMPARE(form.lapList->entryCount(), 0);
        QCOMPARE(keptOf(form), QList<KeptRun>{expected});

        // Undone again, the run goes on under its first start to the next Reset.
        form.undoAction->trigger();
        rig.clock.advance(10'000);
        QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }}));
        expected.splitMs += 1000;
        expected.endedMs = wallMs(rig);
        form.resetButton->click();
        QCOMPARE(keptOf(form), QList<KeptRun>{expected});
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
        const QString path = history::historyFilePath(rig.settingsFile());
        if (!landedBeforeKill)
            QVERIFY(QDir().mkpath(path)); // not writable until the restart
        KeptRun expected;
        {
            MainWindow& form = rig.create();
            expected = resetThreeLapRun(rig, form);
            QVERIFY(form.flushHistory(Deadline));
            form.flushRunRecord();
            rig.drop();
        }
        if (!landedBeforeKill)
            QVERIFY(QDir(path).removeRecursively());
        {
            MainWindow& form = undoAndRedoAfterRestore(rig, {expected}, {}, {expected});
            QVERIFY(!QTest::currentTestFailed());
            QCOMPARE(rig.messages.askedTexts.size(), 1);
            form.undoAction->trigger();
            QCOMPARE(keptOf(form), QList<KeptRun>{});
            form.flushRunRecord();
            rig.drop();
        }
        // The Reset to redo comes back with the record, and its redo keeps the run again.
        rig.messages.answers = {platform::Answer::Yes};
        MainWindow& again = rig.create();
        QCOMPARE(again.lapList->entryCount(), 2);
        QCOMPARE(keptOf(again), QList<KeptRun>{});
        again.redoAction->trigger();
        QCOMPARE(again.lapList->entryCount(), 0);
        QCOMPARE(keptOf(again), QList<KeptRun>{expected});
    }

    // A run taken out of the history (the 履歴 window's 削除) after its Reset stays out when
    // the record from before a kill is restored; its undo has nothing to take out, and a redo
    // is a Reset again, which keeps it.
    void deletedRunStaysOutAfterRestore() {
        MainRig rig;
        KeptRun expected;
        {
            MainWindow& form = rig.create();
            expected = resetThreeLapRun(rig, form);
            QCOMPARE(keptOf(form), QList<KeptRun>{expected});
            const QList<KeptRun> inFile = testing::readHistoryRuns(form.historyPath());
            QCOMPARE(inFile.size(), 1);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"deleting"_s);
                db.setDatabaseName(form.historyPath());
                QVERIFY(db.open());
                QVERIFY(history::RunStatements(db).remove(inFile[0].id));
            }
            QSqlDatabase::removeDatabase(u"deleting"_s);
            QCOMPARE(keptOf(form), QList<KeptRun>{});
            // The record written once the run landed no longer lists it as unkept.
            QCoreApplication::processEvents();
            form.flushRunRecord();
            rig.drop();
        }
        undoAndRedoAfterRestore(rig, {}, {}, {expected});
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(rig.messages.askedTexts.size(), 1);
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
        MainWindow& form = rig.create();
        const QString path = form.historyPath();
        const qint64 start = wallMs(rig);
        qint64 end = 0;
        if (script == u"running"_s) {
            QVERIFY(
                rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                               [&] { rig.clock.advance(250); },
                               [&] {
                                   end = wallMs(rig);
                                   form.close();
                               }}));
        } else if (script == u"stopped"_s) {
            QVERIFY(
                rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                               [&] { rig.clock.advance(250); }}));
            rig.clock.advance(5000);
            end = wallMs(rig);
            form.close();
        } else {
            if (script == u"zero"_s)
                QVERIFY(rig.runScript({}));
            form.resetButton->click(); // a Reset of nothing keeps nothing either
            form.close();
        }
        QCOMPARE(rig.programEnd.ended, 1);
        // The close waited for the writer: nothing to flush.
        const QList<KeptRun> runs = testing::withoutIds(testing::readHistoryRuns(path));
        if (!kept) {
            QVERIFY(runs.isEmpty());
            return;
        }
        QCOMPARE(runs, (QList<KeptRun>{
                           {0, start, 9 * 3600, end, 1250, {{1, 1000, 1000, start + 1000}}}}));
        QVERIFY(!QFile::exists(form.runRecordPath()));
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
            MainWindow& form = rig.create();
            start = wallMs(rig);
            QVERIFY(
                rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                               [&] { rig.clock.advance(2000); },
                               [&] {
                                   form.lapButton->click();
                                   written = wallMs(rig);
                                   form.flushRunRecord();
                                   running = readRaw(form.runRecordPath());
                               }}));
            recordPath = form.runRecordPath();
            QVERIFY(form.flushHistory(Deadline));
            rig.drop();
        }
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(running);
        file.close();
        rig.clock.advance(120'000);

        rig.messages.answers = {platform::Answer::No};
        MainWindow& again = rig.create();
        QCOMPARE(rig.messages.askedTexts.size(), 1);
        QVERIFY(rig.messages.askedTexts[0].endsWith(
            u"\r\n「いいえ」を選ぶと、この計測 (ラップ 2 個、計測中) を履歴に保存します。"_s));
        QCOMPARE(again.lapList->entryCount(), 0);
        QCOMPARE(
            keptOf(again),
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
        const QString path = history::historyFilePath(rig.settingsFile());
        QVERIFY(QDir().mkpath(path));
        QList<KeptRun> expected;
        {
            MainWindow& form = rig.create();
            QSignalSpy told(&form, &MainWindow::runRecordTrouble);
            for (int run = 0; run < 2; ++run) {
                KeptRun kept = threeLapRun(rig, form);
                kept.endedMs = wallMs(rig);
                form.resetButton->click();
                expected.append(kept);
                QVERIFY(form.flushHistory(Deadline));
            }
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0][0].toString(),
                     u"計測の履歴を保存できません。計測は記録に残し、あとで保存し直します。"_s);
            form.flushRunRecord();
            const std::optional<record::RunRecord> rec =
                record::parseRecord(readRaw(form.runRecordPath()));
            QVERIFY(rec);
            QCOMPARE(rec->unkept.size(), 2);
            const QString recordPath = form.runRecordPath();
            form.close();
            QCOMPARE(rig.programEnd.ended, 1);
            // Left behind for the next start, holding only the runs.
            const std::optional<record::RunRecord> left = record::parseRecord(readRaw(recordPath));
            QVERIFY(left);
            QCOMPARE(left->unkept.size(), 2);
            QVERIFY(left->entries.isEmpty() && left->undo.isEmpty() && !left->running);
            rig.drop();
        }
        { // still unwritable at the next start: the runs go on waiting in its record
            MainWindow& form = rig.create();
            QVERIFY(rig.messages.askedTexts.isEmpty()); // nothing to restore: nothing asked
            QVERIFY(form.flushHistory(Deadline));
            form.flushRunRecord();
            const std::optional<record::RunRecord> rec =
                record::parseRecord(readRaw(form.runRecordPath()));
            QVERIFY(rec);
            QCOMPARE(rec->unkept.size(), 2);
            rig.drop(); // killed this time
        }
        QVERIFY(QDir(path).removeRecursively());
        MainWindow& again = rig.create();
        QVERIFY(rig.messages.askedTexts.isEmpty());
        QCOMPARE(keptOf(again), expected);
        // Once they landed, the record has nothing left to keep.
        again.flushRunRecord();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(again.runRecordPath()), Deadline);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_History.moc"
