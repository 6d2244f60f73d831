// SPDX-License-Identifier: MIT
// The run record: written after the commands, removed by a normal close, offered back after
// an end nobody chose, and set aside when it cannot be read.
#include "FakeServices.h"
#include "MainWindow.h"
#include "RecordFile.h"
#include "RunRecord.h"
#include "TimeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::timeText;

namespace {

const QString QUESTION = u"前回の計測は正常に終了しませんでした。\r\n記録を復元しますか?"_s;
// The question for a run of lapCount laps, running or stopped when the record was written.
QString question(int lapCount, bool running) {
    return QUESTION + u"\r\n「いいえ」を選ぶと、この計測 (ラップ %1 個、%2) を履歴に保存します。"_s
                          .arg(lapCount)
                          .arg(running ? u"計測中"_s : u"停止中"_s);
}
const QString UNREADABLE = u"前回の記録を読み込めませんでした。"_s;

QByteArray readRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The record of the window's latest command, once its writer has put it on disk.
QByteArray recordBytes(MainWindow& form) {
    form.flushRunRecord();
    return readRaw(form.runRecordPath());
}

bool writeRaw(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

struct Shown {
    QStringList entries;
    int index;
    int max;
    int value;
    QStringList recall;
    QString splitText;
    QString lapText;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown show(const MainWindow& form) {
    Shown shown{{},
                form.lapList->selectedIndex(),
                form.lapStepper->maximum(),
                form.lapStepper->value(),
                {form.recalledSplit->text(), form.recalledLap->text()},
                form.splitReadout->text(),
                form.lapReadout->text()};
    for (int i = 0; i < form.lapList->entryCount(); ++i)
        shown.entries << form.lapList->entryText(i);
    return shown;
}

} // namespace

class TestRunRecord : public QObject {
    Q_OBJECT

private slots:
    void writtenAfterCommandsRemovedByClose();
    void restoreRunning_data();
    void restoreRunning();
    void restoreStopped();
    void restoreKeepsMarksAndTheirTimes();
    void answerNoStartsAfresh();
    void clockBackRestoresStopped();
    void badRecordSetAside();
    void writeFailureIsToldOnce();
    void secondCopyKeepsItsOwnRecord();
    void closingTheQuestionKeepsTheRecord();
    void everyCopysRecordIsOffered();
    void copyWithoutARecordSaysSo();
    void olderFailureNeverToldAfterSuccess();
    void endNobodyChoseKeepsTheRecord();

private:
    // Start, three laps of 1, 2 and 3 s, then the window is dropped while it runs, as a kill
    // would leave it. Returns the tick of the Start.
    qint64 killedWhileRunning(MainRig& rig, Shown* shown);
};

qint64 TestRunRecord::killedWhileRunning(MainRig& rig, Shown* shown) {
    MainWindow& form = rig.create();
    const qint64 startTick = rig.clock.nowTick;
    QByteArray runningRecord;
    const bool ran =
        rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                       [&] { rig.clock.advance(2000); }, [&] { form.lapButton->click(); },
                       [&] { rig.clock.advance(3000); },
                       [&] {
                           form.lapButton->click();
                           *shown = show(form);
                           runningRecord = recordBytes(form);
                       }});
    if (!ran)
        return -1;
    // The Stop at the end of the script wrote a stopped record; the kill came before it.
    const QString path = form.runRecordPath();
    rig.drop();
    if (!writeRaw(path, runningRecord))
        return -1;
    return startTick;
}

void TestRunRecord::writtenAfterCommandsRemovedByClose() {
    MainRig rig;
    MainWindow& form = rig.create();
    const QString path = form.runRecordPath();
    QCOMPARE(QFileInfo(path).dir(), QFileInfo(rig.settingsFile()).dir());
    QVERIFY(!QFileInfo::exists(path));
    std::optional<record::RunRecord> runningRecord;
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1500); },
                           [&] {
                               form.lapButton->click();
                               runningRecord = record::parseRecord(recordBytes(form));
                           }}));
    QVERIFY(runningRecord);
    QVERIFY(runningRecord->running);
    QCOMPARE(runningRecord->entries.size(), 1);
    QCOMPARE(runningRecord->entries[0].text, u"1 | Split %1 | Lap %1"_s.arg(timeText(1500)));
    QCOMPARE(runningRecord->bootId, rig.bootInfo.bootIdText);
    QCOMPARE(runningRecord->writtenWallMs, rig.clock.wall.toMSecsSinceEpoch());
    // Stopped: written again as stopped.
    std::optional<record::RunRecord> rec = record::parseRecord(recordBytes(form));
    QVERIFY(rec);
    QVERIFY(!rec->running);
    QCOMPARE(rec->split.text, timeText(1500));
    // Delete one: the list in the record follows.
    form.lapList->setSelectedIndex(0);
    form.deleteButton->click();
    rec = record::parseRecord(recordBytes(form));
    QVERIFY(rec);
    QVERIFY(rec->entries.isEmpty());
    // Reset while stopped: the record keeps only what the Reset can be undone to.
    form.resetButton->click();
    rec = record::parseRecord(recordBytes(form));
    QVERIFY(rec);
    QVERIFY(rec->entries.isEmpty());
    QCOMPARE(rec->undo.size(), 2);
    // A normal close, also while running, leaves no record and no lock.
    QVERIFY(rig.runScript({[&] { rig.clock.advance(500); },
                           [&] {
                               form.flushRunRecord();
                               QVERIFY(QFileInfo::exists(path));
                               form.close();
                           }}));
    QCOMPARE(rig.programEnd.ended, 1);
    QVERIFY(!QFileInfo::exists(path));
    // Beside the settings only the history (with its log while the window is open) stays.
    QStringList left = QDir(rig.programFolder()).entryList(QDir::Files);
    left.removeIf([](const QString& name) { return name.startsWith(u"history.sqlite"_s); });
    QCOMPARE(left, QStringList{u"data.ini"_s});
}

void TestRunRecord::restoreRunning_data() {
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<qint64>("down"); // how long the program was gone
    // How far the wall clock was set meanwhile (a correction, a time-zone mistake): on the
    // same boot the boot clock alone says how long the run went on.
    QTest::addColumn<qint64>("wallSet");
    QTest::newRow("same boot") << false << qint64(4'000) << qint64(0);
    QTest::newRow("same boot, suspended an hour") << false << qint64(3'600'000) << qint64(0);
    QTest::newRow("same boot, wall clock set back an hour")
        << false << qint64(4'000) << qint64(-3'600'000);
    QTest::newRow("same boot, wall clock set a day ahead")
        << false << qint64(4'000) << qint64(86'400'000);
    QTest::newRow("after a reboot") << true << qint64(95'000) << qint64(0);
}

void TestRunRecord::restoreRunning() {
    QFETCH(bool, reboot);
    QFETCH(qint64, down);
    QFETCH(qint64, wallSet);
    MainRig rig;
    Shown before{};
    const qint64 startTick = killedWhileRunning(rig, &before);
    QVERIFY(startTick >= 0);
    const qint64 killed = rig.clock.nowTick;
    if (reboot) {
        // A new boot: its clock starts near zero, the wall clock goes on.
        rig.bootInfo.bootIdText = u"0a0b0c0d-1111-2222-3333-444455556666"_s;
        rig.clock.nowTick = 30'000;
        rig.clock.wall = rig.clock.wall.addMSecs(down);
    } else {
        rig.clock.advance(down); // the wall clock too
        rig.clock.wall = rig.clock.wall.addMSecs(wallSet);
    }
    const qint64 trueTick = killed - startTick + down; // the run's true time now

    rig.messages.answersYes = true;
    MainWindow& form = rig.create();
    QCOMPARE(rig.messages.askedTexts, QStringList{question(3, true)});
    QCOMPARE(rig.messages.askedDefaults,
             QList<platform::DefaultAnswer>{platform::DefaultAnswer::Yes});
    QCOMPARE(form.isRunning(), true);
    QCOMPARE(form.isRunning(), true);
    QVERIFY(form.stopButton->isFormDefault());
    Shown after = show(form);
    QCOMPARE(after.splitText, timeText(trueTick));
    QCOMPARE(after.lapText, timeText(trueTick - 6000));
    after.splitText = before.splitText;
    after.lapText = before.lapText;
    QVERIFY(after == before);
    QCOMPARE(after.entries.size(), 3);

    // It goes on counting: 2 s later a lap records the true times.
    QTimer::singleShot(0, &form, [&] {
        rig.clock.advance(2000);
        form.lapButton->click();
        form.stopButton->click();
    });
    QTRY_COMPARE(form.isRunning(), false);
    QTRY_COMPARE(form.loopDepth(), 0);
    QCOMPARE(form.lapList->entryText(3),
             u"4 | Split %1 | Lap %2"_s.arg(timeText(trueTick + 2000),
                                            timeText(trueTick - 6000 + 2000)));
}

void TestRunRecord::restoreStopped() {
    MainRig rig;
    MainWindow& form = rig.create();
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1234); }, [&] { form.lapButton->click(); }}));
    const Shown before = show(form);
    rig.drop();
    rig.clock.advance(60'000); // the wall clock too
    MainWindow& again = rig.create();
    QCOMPARE(rig.messages.askedTexts, QStringList{question(1, false)});
    QCOMPARE(again.isRunning(), false);
    QCOMPARE(again.isRunning(), false);
    QVERIFY(show(again) == before);
    // Start goes on from the time shown.
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }}));
    QCOMPARE(again.splitReadout->text(), timeText(2234));
}

// The CSV's mark times and the fastest/slowest marks come back with the list.
void TestRunRecord::restoreKeepsMarksAndTheirTimes() {
    MainRig rig;
    Shown before{};
    QVERIFY(killedWhileRunning(rig, &before) >= 0);
    MainWindow& again = rig.create();
    QCOMPARE(rig.messages.askedTexts, QStringList{question(3, true)});
    // Laps of 1, 2 and 3 s, marked 1, 3 and 6 s after the Start.
    const QDateTime first = again.lapSlots().markedAt[1];
    QVERIFY(first.isValid());
    QCOMPARE(again.lapSlots().markedAt[2], first.addMSecs(2000));
    QCOMPARE(again.lapSlots().markedAt[3], first.addMSecs(5000));
    QVERIFY(!again.lapSlots().markedAt[4].isValid());
    QVERIFY(again.lapList->itemMarkOf(0).mark.isValid());
    QVERIFY(!again.lapList->itemMarkOf(1).mark.isValid());
    QVERIFY(again.lapList->itemMarkOf(2).mark.isValid());
    QVERIFY(again.lapList->itemMarkOf(0).description != again.lapList->itemMarkOf(2).description);
}

void TestRunRecord::answerNoStartsAfresh() {
    MainRig rig;
    Shown before{};
    QVERIFY(killedWhileRunning(rig, &before) >= 0);
    const QString path = record::recordFilePath(rig.settingsFile(), 1);
    QVERIFY(QFileInfo::exists(path));
    rig.messages.answersYes = false;
    MainWindow& form = rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 1);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(form.lapList->entryCount(), 0);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.splitReadout->text(), timeText(0));
    QCOMPARE(form.recalledSplit->text(), QString());
    // And the next start asks nothing.
    rig.drop();
    rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 1);
}

void TestRunRecord::clockBackRestoresStopped() {
    MainRig rig;
    Shown before{};
    QVERIFY(killedWhileRunning(rig, &before) >= 0);
    // After a reboot the wall clock reads an hour earlier than the record.
    rig.bootInfo.bootIdText = u"0a0b0c0d-1111-2222-3333-444455556666"_s;
    rig.clock.nowTick = 30'000;
    rig.clock.wall = rig.clock.wall.addMSecs(-3'600'000);
    MainWindow& form = rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 1);
    QVERIFY(rig.messages.askedTexts[0].startsWith(QUESTION + u"\r\n"_s));
    QVERIFY(rig.messages.askedTexts[0].size() > QUESTION.size() + 2);
    QCOMPARE(form.isRunning(), false);
    QCOMPARE(form.isRunning(), false);
    // Stopped at the time of the record: the third lap's mark.
    QCOMPARE(form.splitReadout->text(), timeText(6000));
    QCOMPARE(form.lapReadout->text(), timeText(0));
    QCOMPARE(show(form).entries, before.entries);
}

void TestRunRecord::badRecordSetAside() {
    MainRig rig;
    const QString path = record::recordFilePath(rig.settingsFile(), 1);
    QVERIFY(writeRaw(path, QByteArray(1024 * 1024, 'x')));
    MainWindow& form = rig.create();
    QVERIFY(rig.messages.askedTexts.isEmpty());
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text, UNREADABLE);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path + u".bad"_s).size(), 1024 * 1024);
    QCOMPARE(form.lapList->entryCount(), 0);
    QCOMPARE(form.splitReadout->text(), timeText(0));
    // Told once: the next start finds nothing.
    rig.drop();
    rig.create();
    QCOMPARE(rig.messages.shown.size(), 1);
}

void TestRunRecord::writeFailureIsToldOnce() {
    MainRig rig;
    MainWindow& form = rig.create();
    const QString path = form.runRecordPath();
    // A folder under the record's name: no write can replace it.
    QVERIFY(QDir().mkpath(path + u"/x"_s));
    int warnings = 0;
    static int* s_warnings = nullptr;
    s_warnings = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && text.contains(u"run record"_s))
                ++*s_warnings;
        });
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                           [&] { form.lapButton->click(); }}));
    // The writer thread has posted every outcome once the records are flushed; the window
    // takes them from its event queue.
    form.flushRunRecord();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    QVERIFY(!form.accessibleDescription().isEmpty());
    QCOMPARE(warnings, 1);
    QVERIFY(rig.messages.shown.isEmpty());
    // The stopwatch went on: both laps are there.
    QCOMPARE(form.lapList->entryCount(), 2);
    // Once writing works again the status goes.
    QVERIFY(QDir(path).removeRecursively());
    form.deleteButton->click();
    form.flushRunRecord();
    QCoreApplication::processEvents();
    QVERIFY(form.accessibleDescription().isEmpty());
    QVERIFY(record::parseRecord(recordBytes(form)));
}

void TestRunRecord::secondCopyKeepsItsOwnRecord() {
    MainRig first;
    MainRig second;
    second.paths.programFolderText = first.programFolder();
    MainWindow& formFirst = first.create();
    MainWindow& formSecond = second.create();
    QCOMPARE(formFirst.runRecordPath(), record::recordFilePath(first.settingsFile(), 1));
    QCOMPARE(formSecond.runRecordPath(), record::recordFilePath(first.settingsFile(), 2));
    QVERIFY(first.runScript(
        {[&] { first.clock.advance(1000); }, [&] { formFirst.lapButton->click(); }}));
    QVERIFY(second.runScript(
        {[&] { second.clock.advance(2000); }, [&] { formSecond.lapButton->click(); }}));
    const auto firstRecord = record::parseRecord(recordBytes(formFirst));
    const auto secondRecord = record::parseRecord(recordBytes(formSecond));
    QVERIFY(firstRecord && secondRecord);
    QCOMPARE(firstRecord->split.text, timeText(1000));
    QCOMPARE(secondRecord->split.text, timeText(2000));
    QVERIFY(second.messages.shown.isEmpty() && second.messages.askedTexts.isEmpty());
}

void TestRunRecord::closingTheQuestionKeepsTheRecord() {
    MainRig rig;
    Shown before{};
    QVERIFY(killedWhileRunning(rig, &before) >= 0);
    const QString path = record::recordFilePath(rig.settingsFile(), 1);
    const QByteArray recordData = readRaw(path);
    // × or Esc on the question: neither answer.
    rig.messages.answers = {platform::Answer::Closed};
    MainWindow& form = rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 1);
    QCOMPARE(form.lapList->entryCount(), 0);
    QCOMPARE(form.isRunning(), false);
    // This session keeps a record of its own beside it, and a normal close leaves the kept
    // one as it was.
    QCOMPARE(form.runRecordPath(), record::recordFilePath(rig.settingsFile(), 2));
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); }}));
    form.flushRunRecord();
    QCOMPARE(readRaw(path), recordData);
    form.close();
    QCOMPARE(readRaw(path), recordData);
    QVERIFY(!QFileInfo::exists(record::recordFilePath(rig.settingsFile(), 2)));
    // Asked again at the next start, and restored.
    rig.drop();
    MainWindow& again = rig.create();
    QCOMPARE(rig.messages.askedTexts.size(), 2);
    QCOMPARE(show(again).entries, before.entries);
}

void TestRunRecord::everyCopysRecordIsOffered() {
    MainRig rig;
    Shown before{};
    QVERIFY(killedWhileRunning(rig, &before) >= 0);
    // A second copy killed at the same time, with one lap fewer.
    std::optional<record::RunRecord> rec =
        record::parseRecord(readRaw(record::recordFilePath(rig.settingsFile(), 1)));
    QVERIFY(rec && rec->entries.size() == 3);
    rec->entries.removeLast();
    rec->selected = 1;
    rec->running = false;
    QVERIFY(writeRaw(record::recordFilePath(rig.settingsFile(), 2), record::formatRecord(*rec)));
    rig.messages.answers = {platform::Answer::No, platform::Answer::Yes};
    MainWindow& form = rig.create();
    // Each question keeps the one text and adds what tells its record from the other.
    const QStringList asked = rig.messages.askedTexts;
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[0] != asked[1]);
    const QList<QStringList> expected = {
        {u"2 件のうち 1 件目"_s, u"状態: 計測中"_s, u"ラップ: 3 件"_s,
         u"最後のラップ: "_s + before.entries.last()},
        {u"2 件のうち 2 件目"_s, u"状態: 停止中"_s, u"ラップ: 2 件"_s,
         u"最後のラップ: "_s + before.entries[1]}};
    const QStringList questions = {question(3, true), question(2, false)};
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(asked[i].startsWith(questions[i] + u"\r\n\r\n"_s), qPrintable(asked[i]));
        for (const QString& line : expected[i])
            QVERIFY2(asked[i].contains(line), qPrintable(asked[i] + u" lacks "_s + line));
    }
    QCOMPARE(show(form).entries, before.entries.mid(0, 2));
    QVERIFY(!QFileInfo::exists(record::recordFilePath(rig.settingsFile(), 1)));
    // The restored run goes on in the record it came from.
    QCOMPARE(form.runRecordPath(), record::recordFilePath(rig.settingsFile(), 2));
    QCOMPARE(record::parseRecord(recordBytes(form))->entries.size(), 2);
    QVERIFY(form.accessibleDescription().isEmpty());
}

void TestRunRecord::copyWithoutARecordSaysSo() {
    MainRig rig;
    // Nine copies running: every record is taken.
    std::vector<std::unique_ptr<record::RecordFile>> others;
    for (int n = 1; n <= record::MAX_RECORD_FILES; ++n) {
        others.push_back(std::make_unique<record::RecordFile>());
        QVERIFY(others.back()->claim(rig.settingsFile()));
    }
    MainWindow& form = rig.create();
    QSignalSpy spyTrouble(&form, &MainWindow::runRecordTrouble);
    QVERIFY(form.runRecordPath().isEmpty());
    QVERIFY(!form.accessibleDescription().isEmpty());
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); }}));
    QCoreApplication::processEvents();
    QCOMPARE(spyTrouble.size(), 1);
    QCOMPARE(spyTrouble[0][0].toString(), form.accessibleDescription());
}

void TestRunRecord::olderFailureNeverToldAfterSuccess() {
    MainRig rig;
    MainWindow& form = rig.create();
    QSignalSpy spyTrouble(&form, &MainWindow::runRecordTrouble);
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); }}));
    form.flushRunRecord();
    QCoreApplication::processEvents();
    const QString path = form.runRecordPath();
    // One write fails; the Reset after it, with the way clear again, succeeds. Nothing is
    // taken from the event queue in between.
    QVERIFY(QFile::remove(path) && QDir().mkpath(path + u"/x"_s));
    form.lapList->setSelectedIndex(0);
    form.deleteButton->click();
    form.flushRunRecord();
    QVERIFY(QDir(path).removeRecursively());
    form.resetButton->click();
    form.flushRunRecord();
    QCoreApplication::processEvents();
    QVERIFY2(form.accessibleDescription().isEmpty(), qPrintable(form.accessibleDescription()));
    QCOMPARE(spyTrouble.size(), 1); // the failure, told when it happened
    QVERIFY(QFileInfo(path).isFile()); // the Reset's record, which its undo needs
}

void TestRunRecord::endNobodyChoseKeepsTheRecord() {
    // A signal ends the program: the options are written as at a close, and the run waits
    // in its record for the next start, where it is offered.
    MainRig rig;
    MainWindow& form = rig.create();
    QVERIFY(rig.runScript({[&] { rig.clock.advance(1000); }, [&] { form.lapButton->click(); },
                           [&] { form.playSoundOption->widget()->click(); },
                           [&] {
                               form.endKeepingRecord();
                               form.stopButton->click(); // a fake end returns: leave the loop
                           }}));
    QCOMPARE(rig.programEnd.ended, 1);
    QCOMPARE(readRaw(rig.settingsFile()), QByteArray("1,1,1,0\r\n"));
    const std::optional<record::RunRecord> rec =
        record::parseRecord(readRaw(record::recordFilePath(rig.settingsFile(), 1)));
    QVERIFY(rec && rec->running && rec->entries.size() == 1);
    rig.drop();
    MainWindow& again = rig.create();
    QCOMPARE(rig.messages.askedTexts, QStringList{question(1, true)});
    QCOMPARE(again.lapList->entryCount(), 1);
}

QTEST_MAIN(TestRunRecord)
#include "tst_RunRecord.moc"
