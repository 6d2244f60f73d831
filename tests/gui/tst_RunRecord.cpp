// SPDX-License-Identifier: MIT
// The run record: written after the commands, removed by a normal close, offered back after
// an end nobody chose, and set aside when it cannot be read.
#include "FakeServices.h"
#include "RecordFile.h"
#include "RunRecord.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::Time;

namespace {

const QString QUESTION = u"前回の計測は正常に終了しませんでした。\r\n記録を復元しますか?"_s;
// The question for a run of intLaps laps, running or stopped when the record was written.
QString Question(int intLaps, bool bolRunning) {
    return QUESTION + u"\r\n「いいえ」を選ぶと、この計測 (ラップ %1 個、%2) を履歴に保存します。"_s
                          .arg(intLaps)
                          .arg(bolRunning ? u"計測中"_s : u"停止中"_s);
}
const QString UNREADABLE = u"前回の記録を読み込めませんでした。"_s;

QByteArray ReadRaw(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The record of the window's latest command, once its writer has put it on disk.
QByteArray RecordBytes(frmMain& form) {
    form.FlushRunRecord();
    return ReadRaw(form.RunRecordPath());
}

bool WriteRaw(const QString& strPath, const QByteArray& bytContent) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(bytContent) == bytContent.size();
}

struct Shown {
    QStringList entries;
    int intIndex;
    int intMax;
    int intValue;
    QStringList recall;
    QString strSplit;
    QString strLap;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown Show(const frmMain& form) {
    Shown shown{{},
                form.lstLap->ListIndex(),
                form.vscLap->Max(),
                form.vscLap->Value(),
                {form.picLLap->Text(), form.picLSplit->Text()},
                form.picSplit->Text(),
                form.picLap->Text()};
    for (int i = 0; i < form.lstLap->ListCount(); ++i)
        shown.entries << form.lstLap->List(i);
    return shown;
}

} // namespace

class TestRunRecord : public QObject {
    Q_OBJECT

private slots:
    void WrittenAfterCommandsRemovedByClose();
    void RestoreRunning_data();
    void RestoreRunning();
    void RestoreStopped();
    void RestoreKeepsMarksAndTheirTimes();
    void AnswerNoStartsAfresh();
    void ClockBackRestoresStopped();
    void BadRecordSetAside();
    void WriteFailureIsToldOnce();
    void SecondCopyKeepsItsOwnRecord();
    void ClosingTheQuestionKeepsTheRecord();
    void EveryCopysRecordIsOffered();
    void CopyWithoutARecordSaysSo();
    void OlderFailureNeverToldAfterSuccess();
    void EndNobodyChoseKeepsTheRecord();

private:
    // Start, three laps of 1, 2 and 3 s, then the window is dropped while it runs, as a kill
    // would leave it. Returns the tick of the Start.
    qint64 KilledWhileRunning(MainRig& rig, Shown* shown);
};

qint64 TestRunRecord::KilledWhileRunning(MainRig& rig, Shown* shown) {
    frmMain& form = rig.Create();
    const qint64 lngStart = rig.clock.lngTick;
    QByteArray bytRunning;
    const bool bolRan =
        rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                       [&] { rig.clock.Advance(2000); }, [&] { form.cmdLap->click(); },
                       [&] { rig.clock.Advance(3000); },
                       [&] {
                           form.cmdLap->click();
                           *shown = Show(form);
                           bytRunning = RecordBytes(form);
                       }});
    if (!bolRan)
        return -1;
    // The Stop at the end of the script wrote a stopped record; the kill came before it.
    const QString strPath = form.RunRecordPath();
    rig.Drop();
    if (!WriteRaw(strPath, bytRunning))
        return -1;
    return lngStart;
}

void TestRunRecord::WrittenAfterCommandsRemovedByClose() {
    MainRig rig;
    frmMain& form = rig.Create();
    const QString strPath = form.RunRecordPath();
    QCOMPARE(QFileInfo(strPath).dir(), QFileInfo(rig.SettingsFile()).dir());
    QVERIFY(!QFileInfo::exists(strPath));
    std::optional<record::RunRecord> recRunning;
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1500); },
                           [&] {
                               form.cmdLap->click();
                               recRunning = record::ParseRecord(RecordBytes(form));
                           }}));
    QVERIFY(recRunning);
    QVERIFY(recRunning->bolRunning);
    QCOMPARE(recRunning->entries.size(), 1);
    QCOMPARE(recRunning->entries[0].strText, u"1 | Split %1 | Lap %1"_s.arg(Time(1500)));
    QCOMPARE(recRunning->strBootId, rig.bootInfo.strBootId);
    QCOMPARE(recRunning->lngWrittenWallMs, rig.clock.dtmWall.toMSecsSinceEpoch());
    // Stopped: written again as stopped.
    std::optional<record::RunRecord> rec = record::ParseRecord(RecordBytes(form));
    QVERIFY(rec);
    QVERIFY(!rec->bolRunning);
    QCOMPARE(rec->split.strText, Time(1500));
    // Delete one: the list in the record follows.
    form.lstLap->SetListIndex(0);
    form.cmdDel->click();
    rec = record::ParseRecord(RecordBytes(form));
    QVERIFY(rec);
    QVERIFY(rec->entries.isEmpty());
    // Reset while stopped: the record keeps only what the Reset can be undone to.
    form.cmdReset->click();
    rec = record::ParseRecord(RecordBytes(form));
    QVERIFY(rec);
    QVERIFY(rec->entries.isEmpty());
    QCOMPARE(rec->undo.size(), 2);
    // A normal close, also while running, leaves no record and no lock.
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(500); },
                           [&] {
                               form.FlushRunRecord();
                               QVERIFY(QFileInfo::exists(strPath));
                               form.close();
                           }}));
    QCOMPARE(rig.programEnd.intEnded, 1);
    QVERIFY(!QFileInfo::exists(strPath));
    // Beside the settings only the history (with its log while the window is open) stays.
    QStringList lstLeft = QDir(rig.ProgramFolder()).entryList(QDir::Files);
    lstLeft.removeIf(
        [](const QString& strName) { return strName.startsWith(u"history.sqlite"_s); });
    QCOMPARE(lstLeft, QStringList{u"data.ini"_s});
}

void TestRunRecord::RestoreRunning_data() {
    QTest::addColumn<bool>("bolReboot");
    QTest::addColumn<qint64>("lngDown"); // how long the program was gone
    // How far the wall clock was set meanwhile (a correction, a time-zone mistake): on the
    // same boot the boot clock alone says how long the run went on.
    QTest::addColumn<qint64>("lngWallSet");
    QTest::newRow("same boot") << false << qint64(4'000) << qint64(0);
    QTest::newRow("same boot, suspended an hour") << false << qint64(3'600'000) << qint64(0);
    QTest::newRow("same boot, wall clock set back an hour")
        << false << qint64(4'000) << qint64(-3'600'000);
    QTest::newRow("same boot, wall clock set a day ahead")
        << false << qint64(4'000) << qint64(86'400'000);
    QTest::newRow("after a reboot") << true << qint64(95'000) << qint64(0);
}

void TestRunRecord::RestoreRunning() {
    QFETCH(bool, bolReboot);
    QFETCH(qint64, lngDown);
    QFETCH(qint64, lngWallSet);
    MainRig rig;
    Shown before{};
    const qint64 lngStart = KilledWhileRunning(rig, &before);
    QVERIFY(lngStart >= 0);
    const qint64 lngKilled = rig.clock.lngTick;
    if (bolReboot) {
        // A new boot: its clock starts near zero, the wall clock goes on.
        rig.bootInfo.strBootId = u"0a0b0c0d-1111-2222-3333-444455556666"_s;
        rig.clock.lngTick = 30'000;
        rig.clock.dtmWall = rig.clock.dtmWall.addMSecs(lngDown);
    } else {
        rig.clock.Advance(lngDown); // the wall clock too
        rig.clock.dtmWall = rig.clock.dtmWall.addMSecs(lngWallSet);
    }
    const qint64 lngTrue = lngKilled - lngStart + lngDown; // the run's true time now

    rig.messages.bolAnswer = true;
    frmMain& form = rig.Create();
    QCOMPARE(rig.messages.lstAsked, QStringList{Question(3, true)});
    QCOMPARE(rig.messages.lstAskedDefaults,
             QList<platform::DefaultAnswer>{platform::DefaultAnswer::Yes});
    QCOMPARE(form.Running(), 1);
    QCOMPARE(form.Stopped(), 0);
    QVERIFY(form.cmdStop->IsDefault());
    Shown after = Show(form);
    QCOMPARE(after.strSplit, Time(lngTrue));
    QCOMPARE(after.strLap, Time(lngTrue - 6000));
    after.strSplit = before.strSplit;
    after.strLap = before.strLap;
    QVERIFY(after == before);
    QCOMPARE(after.entries.size(), 3);

    // It goes on counting: 2 s later a lap records the true times.
    QTimer::singleShot(0, &form, [&] {
        rig.clock.Advance(2000);
        form.cmdLap->click();
        form.cmdStop->click();
    });
    QTRY_COMPARE(form.Stopped(), 1);
    QTRY_COMPARE(form.LoopDepth(), 0);
    QCOMPARE(form.lstLap->List(3),
             u"4 | Split %1 | Lap %2"_s.arg(Time(lngTrue + 2000), Time(lngTrue - 6000 + 2000)));
}

void TestRunRecord::RestoreStopped() {
    MainRig rig;
    frmMain& form = rig.Create();
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1234); }, [&] { form.cmdLap->click(); }}));
    const Shown before = Show(form);
    rig.Drop();
    rig.clock.Advance(60'000); // the wall clock too
    frmMain& again = rig.Create();
    QCOMPARE(rig.messages.lstAsked, QStringList{Question(1, false)});
    QCOMPARE(again.Stopped(), 1);
    QCOMPARE(again.Running(), 0);
    QVERIFY(Show(again) == before);
    // Start goes on from the time shown.
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }}));
    QCOMPARE(again.picSplit->Text(), Time(2234));
}

// The CSV's mark times and the fastest/slowest marks come back with the list.
void TestRunRecord::RestoreKeepsMarksAndTheirTimes() {
    MainRig rig;
    Shown before{};
    QVERIFY(KilledWhileRunning(rig, &before) >= 0);
    frmMain& again = rig.Create();
    QCOMPARE(rig.messages.lstAsked, QStringList{Question(3, true)});
    // Laps of 1, 2 and 3 s, marked 1, 3 and 6 s after the Start.
    const QDateTime dtmFirst = again.LapSlots().dtmMarkedAt[1];
    QVERIFY(dtmFirst.isValid());
    QCOMPARE(again.LapSlots().dtmMarkedAt[2], dtmFirst.addMSecs(2000));
    QCOMPARE(again.LapSlots().dtmMarkedAt[3], dtmFirst.addMSecs(5000));
    QVERIFY(!again.LapSlots().dtmMarkedAt[4].isValid());
    QVERIFY(again.lstLap->ItemMarkOf(0).colMark.isValid());
    QVERIFY(!again.lstLap->ItemMarkOf(1).colMark.isValid());
    QVERIFY(again.lstLap->ItemMarkOf(2).colMark.isValid());
    QVERIFY(again.lstLap->ItemMarkOf(0).strDescription !=
            again.lstLap->ItemMarkOf(2).strDescription);
}

void TestRunRecord::AnswerNoStartsAfresh() {
    MainRig rig;
    Shown before{};
    QVERIFY(KilledWhileRunning(rig, &before) >= 0);
    const QString strPath = record::RecordFilePath(rig.SettingsFile(), 1);
    QVERIFY(QFileInfo::exists(strPath));
    rig.messages.bolAnswer = false;
    frmMain& form = rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 1);
    QVERIFY(!QFileInfo::exists(strPath));
    QCOMPARE(form.lstLap->ListCount(), 0);
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.picSplit->Text(), Time(0));
    QCOMPARE(form.picLLap->Text(), QString());
    // And the next start asks nothing.
    rig.Drop();
    rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 1);
}

void TestRunRecord::ClockBackRestoresStopped() {
    MainRig rig;
    Shown before{};
    QVERIFY(KilledWhileRunning(rig, &before) >= 0);
    // After a reboot the wall clock reads an hour earlier than the record.
    rig.bootInfo.strBootId = u"0a0b0c0d-1111-2222-3333-444455556666"_s;
    rig.clock.lngTick = 30'000;
    rig.clock.dtmWall = rig.clock.dtmWall.addMSecs(-3'600'000);
    frmMain& form = rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 1);
    QVERIFY(rig.messages.lstAsked[0].startsWith(QUESTION + u"\r\n"_s));
    QVERIFY(rig.messages.lstAsked[0].size() > QUESTION.size() + 2);
    QCOMPARE(form.Stopped(), 1);
    QCOMPARE(form.Running(), 0);
    // Stopped at the time of the record: the third lap's mark.
    QCOMPARE(form.picSplit->Text(), Time(6000));
    QCOMPARE(form.picLap->Text(), Time(0));
    QCOMPARE(Show(form).entries, before.entries);
}

void TestRunRecord::BadRecordSetAside() {
    MainRig rig;
    const QString strPath = record::RecordFilePath(rig.SettingsFile(), 1);
    QVERIFY(WriteRaw(strPath, QByteArray(1024 * 1024, 'x')));
    frmMain& form = rig.Create();
    QVERIFY(rig.messages.lstAsked.isEmpty());
    QCOMPARE(rig.messages.lstShown.size(), 1);
    QCOMPARE(rig.messages.lstShown[0].strText, UNREADABLE);
    QVERIFY(!QFileInfo::exists(strPath));
    QCOMPARE(QFileInfo(strPath + u".bad"_s).size(), 1024 * 1024);
    QCOMPARE(form.lstLap->ListCount(), 0);
    QCOMPARE(form.picSplit->Text(), Time(0));
    // Told once: the next start finds nothing.
    rig.Drop();
    rig.Create();
    QCOMPARE(rig.messages.lstShown.size(), 1);
}

void TestRunRecord::WriteFailureIsToldOnce() {
    MainRig rig;
    frmMain& form = rig.Create();
    const QString strPath = form.RunRecordPath();
    // A folder under the record's name: no write can replace it.
    QVERIFY(QDir().mkpath(strPath + u"/x"_s));
    int intWarnings = 0;
    static int* s_pintWarnings = nullptr;
    s_pintWarnings = &intWarnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& strText) {
            if (type == QtWarningMsg && strText.contains(u"run record"_s))
                ++*s_pintWarnings;
        });
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                           [&] { form.cmdLap->click(); }}));
    // The writer thread has posted every outcome once the records are flushed; the window
    // takes them from its event queue.
    form.FlushRunRecord();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    QVERIFY(!form.accessibleDescription().isEmpty());
    QCOMPARE(intWarnings, 1);
    QVERIFY(rig.messages.lstShown.isEmpty());
    // The stopwatch went on: both laps are there.
    QCOMPARE(form.lstLap->ListCount(), 2);
    // Once writing works again the status goes.
    QVERIFY(QDir(strPath).removeRecursively());
    form.cmdDel->click();
    form.FlushRunRecord();
    QCoreApplication::processEvents();
    QVERIFY(form.accessibleDescription().isEmpty());
    QVERIFY(record::ParseRecord(RecordBytes(form)));
}

void TestRunRecord::SecondCopyKeepsItsOwnRecord() {
    MainRig first;
    MainRig second;
    second.paths.strProgramFolder = first.ProgramFolder();
    frmMain& formFirst = first.Create();
    frmMain& formSecond = second.Create();
    QCOMPARE(formFirst.RunRecordPath(), record::RecordFilePath(first.SettingsFile(), 1));
    QCOMPARE(formSecond.RunRecordPath(), record::RecordFilePath(first.SettingsFile(), 2));
    QVERIFY(
        first.RunScript({[&] { first.clock.Advance(1000); }, [&] { formFirst.cmdLap->click(); }}));
    QVERIFY(second.RunScript(
        {[&] { second.clock.Advance(2000); }, [&] { formSecond.cmdLap->click(); }}));
    const auto recFirst = record::ParseRecord(RecordBytes(formFirst));
    const auto recSecond = record::ParseRecord(RecordBytes(formSecond));
    QVERIFY(recFirst && recSecond);
    QCOMPARE(recFirst->split.strText, Time(1000));
    QCOMPARE(recSecond->split.strText, Time(2000));
    QVERIFY(second.messages.lstShown.isEmpty() && second.messages.lstAsked.isEmpty());
}

void TestRunRecord::ClosingTheQuestionKeepsTheRecord() {
    MainRig rig;
    Shown before{};
    QVERIFY(KilledWhileRunning(rig, &before) >= 0);
    const QString strPath = record::RecordFilePath(rig.SettingsFile(), 1);
    const QByteArray bytRecord = ReadRaw(strPath);
    // × or Esc on the question: neither answer.
    rig.messages.lstAnswers = {platform::Answer::Closed};
    frmMain& form = rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 1);
    QCOMPARE(form.lstLap->ListCount(), 0);
    QCOMPARE(form.Stopped(), 1);
    // This session keeps a record of its own beside it, and a normal close leaves the kept
    // one as it was.
    QCOMPARE(form.RunRecordPath(), record::RecordFilePath(rig.SettingsFile(), 2));
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); }}));
    form.FlushRunRecord();
    QCOMPARE(ReadRaw(strPath), bytRecord);
    form.close();
    QCOMPARE(ReadRaw(strPath), bytRecord);
    QVERIFY(!QFileInfo::exists(record::RecordFilePath(rig.SettingsFile(), 2)));
    // Asked again at the next start, and restored.
    rig.Drop();
    frmMain& again = rig.Create();
    QCOMPARE(rig.messages.lstAsked.size(), 2);
    QCOMPARE(Show(again).entries, before.entries);
}

void TestRunRecord::EveryCopysRecordIsOffered() {
    MainRig rig;
    Shown before{};
    QVERIFY(KilledWhileRunning(rig, &before) >= 0);
    // A second copy killed at the same time, with one lap fewer.
    std::optional<record::RunRecord> rec =
        record::ParseRecord(ReadRaw(record::RecordFilePath(rig.SettingsFile(), 1)));
    QVERIFY(rec && rec->entries.size() == 3);
    rec->entries.removeLast();
    rec->intSelected = 1;
    rec->bolRunning = false;
    QVERIFY(WriteRaw(record::RecordFilePath(rig.SettingsFile(), 2), record::FormatRecord(*rec)));
    rig.messages.lstAnswers = {platform::Answer::No, platform::Answer::Yes};
    frmMain& form = rig.Create();
    // Each question keeps the one text and adds what tells its record from the other.
    const QStringList asked = rig.messages.lstAsked;
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[0] != asked[1]);
    const QList<QStringList> expected = {
        {u"2 件のうち 1 件目"_s, u"状態: 計測中"_s, u"ラップ: 3 件"_s,
         u"最後のラップ: "_s + before.entries.last()},
        {u"2 件のうち 2 件目"_s, u"状態: 停止中"_s, u"ラップ: 2 件"_s,
         u"最後のラップ: "_s + before.entries[1]}};
    const QStringList questions = {Question(3, true), Question(2, false)};
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(asked[i].startsWith(questions[i] + u"\r\n\r\n"_s), qPrintable(asked[i]));
        for (const QString& strLine : expected[i])
            QVERIFY2(asked[i].contains(strLine), qPrintable(asked[i] + u" lacks "_s + strLine));
    }
    QCOMPARE(Show(form).entries, before.entries.mid(0, 2));
    QVERIFY(!QFileInfo::exists(record::RecordFilePath(rig.SettingsFile(), 1)));
    // The restored run goes on in the record it came from.
    QCOMPARE(form.RunRecordPath(), record::RecordFilePath(rig.SettingsFile(), 2));
    QCOMPARE(record::ParseRecord(RecordBytes(form))->entries.size(), 2);
    QVERIFY(form.accessibleDescription().isEmpty());
}

void TestRunRecord::CopyWithoutARecordSaysSo() {
    MainRig rig;
    // Nine copies running: every record is taken.
    std::vector<std::unique_ptr<record::cRecordFile>> others;
    for (int n = 1; n <= record::MAX_RECORD_FILES; ++n) {
        others.push_back(std::make_unique<record::cRecordFile>());
        QVERIFY(others.back()->Claim(rig.SettingsFile()));
    }
    frmMain& form = rig.Create();
    QSignalSpy spyTrouble(&form, &frmMain::RunRecordTrouble);
    QVERIFY(form.RunRecordPath().isEmpty());
    QVERIFY(!form.accessibleDescription().isEmpty());
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); }}));
    QCoreApplication::processEvents();
    QCOMPARE(spyTrouble.size(), 1);
    QCOMPARE(spyTrouble[0][0].toString(), form.accessibleDescription());
}

void TestRunRecord::OlderFailureNeverToldAfterSuccess() {
    MainRig rig;
    frmMain& form = rig.Create();
    QSignalSpy spyTrouble(&form, &frmMain::RunRecordTrouble);
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); }}));
    form.FlushRunRecord();
    QCoreApplication::processEvents();
    const QString strPath = form.RunRecordPath();
    // One write fails; the Reset after it, with the way clear again, succeeds. Nothing is
    // taken from the event queue in between.
    QVERIFY(QFile::remove(strPath) && QDir().mkpath(strPath + u"/x"_s));
    form.lstLap->SetListIndex(0);
    form.cmdDel->click();
    form.FlushRunRecord();
    QVERIFY(QDir(strPath).removeRecursively());
    form.cmdReset->click();
    form.FlushRunRecord();
    QCoreApplication::processEvents();
    QVERIFY2(form.accessibleDescription().isEmpty(), qPrintable(form.accessibleDescription()));
    QCOMPARE(spyTrouble.size(), 1); // the failure, told when it happened
    QVERIFY(QFileInfo(strPath).isFile()); // the Reset's record, which its undo needs
}

void TestRunRecord::EndNobodyChoseKeepsTheRecord() {
    // A signal ends the program: the options are written as at a close, and the run waits
    // in its record for the next start, where it is offered.
    MainRig rig;
    frmMain& form = rig.Create();
    QVERIFY(rig.RunScript({[&] { rig.clock.Advance(1000); }, [&] { form.cmdLap->click(); },
                           [&] { form.chkUS->Widget()->click(); },
                           [&] {
                               form.EndKeepingRecord();
                               form.cmdStop->click(); // a fake end returns: leave the loop
                           }}));
    QCOMPARE(rig.programEnd.intEnded, 1);
    QCOMPARE(ReadRaw(rig.SettingsFile()), QByteArray("1,1,1,0\r\n"));
    const std::optional<record::RunRecord> rec =
        record::ParseRecord(ReadRaw(record::RecordFilePath(rig.SettingsFile(), 1)));
    QVERIFY(rec && rec->bolRunning && rec->entries.size() == 1);
    rig.Drop();
    frmMain& again = rig.Create();
    QCOMPARE(rig.messages.lstAsked, QStringList{Question(1, true)});
    QCOMPARE(again.lstLap->ListCount(), 1);
}

QTEST_MAIN(TestRunRecord)
#include "tst_RunRecord.moc"
