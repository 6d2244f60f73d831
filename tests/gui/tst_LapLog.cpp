// SPDX-License-Identifier: MIT
// The lap log: recording laps, recalling them from the list and the scroll bar, searching by
// lap number and deleting entries, driven through real input with the fake clock.
#include "FakeServices.h"
#include "Pixels.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QTest>

using namespace Qt::StringLiterals;
using fakes::DarkPixels;
using fakes::MainRig;
using fakes::Time;

namespace {

const QString NOT_FOUND = u"番号が見つかりません。\r\nまたは入力が不正です。"_s;

QString Entry(int n, const QString& strSplit, const QString& strLap) {
    return u"%1 | Split %2 | Lap %3"_s.arg(n).arg(strSplit, strLap);
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}
void Click(platform::CheckBox* box) {
    QTest::mouseClick(box->Widget(), Qt::LeftButton);
}

void ClickEntry(platform::ListBox* lst, int intRow) {
    QListWidgetItem* item = lst->item(intRow);
    QVERIFY(item);
    lst->scrollToItem(item);
    QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, lst->visualItemRect(item).center());
}

// Types into the box as a keyboard or an input method would: ASCII as key clicks, anything
// else as key events that carry the character.
void Type(QWidget* widget, const QString& strText) {
    for (QChar ch : strText) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, char(ch.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), {});
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), {});
        }
    }
}

// Clicks into the search box, replaces its text and presses Enter.
void SearchFor(frmMain& form, const QString& strText) {
    Click(form.txtSea);
    QTest::keyClick(form.txtSea, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.txtSea, Qt::Key_Backspace);
    Type(form.txtSea, strText);
    // Otherwise Enter would press Start and run the stopwatch instead.
    QVERIFY(form.cmdSea->IsDefault());
    QTest::keyClick(form.txtSea, Qt::Key_Return);
}

// The upper and the lower recall box.
QStringList Recall(const frmMain& form) {
    return {form.picLLap->Text(), form.picLSplit->Text()};
}

QStringList Entries(const frmMain& form) {
    QStringList entries;
    for (int i = 0; i < form.lstLap->ListCount(); ++i)
        entries << form.lstLap->List(i);
    return entries;
}

} // namespace

class TestLapLog : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void ThreeLapsFillEntriesSlotsRecallAndScrollBar();
    void RecordsItsOwnPassAndRestartsFromIt();
    void EntryFormatFollowsTheOptions_data();
    void EntryFormatFollowsTheOptions();
    void OptionsCountAtTheMomentOfTheMark();
    void StopsRecordingAfterLap255();
    void ClickAndKeysRecallTheEntry();
    void ScrollStepsThroughMinusOneAndBack();
    void ScrollOnAnEmptyListSelectsNothing();
    void Search_data();
    void Search();
    void SearchBoxHoldsTheDefaultButtonWhileFocused();
    void SearchBoxKeepsWholeCharacters_data();
    void SearchBoxKeepsWholeCharacters();
    void DeleteOneTwice();
    void DeleteAllThenLapOneAgain();
    void ResetDeletesAllDuringARun();
    void RecallAndSearchFollowTheEntryAfterADeletion();
    void RecallBoxesKeepTheirDrawing();

private:
    bool Open(const QByteArray& bytSettings = {});
    // One lap mark per gap (milliseconds since the previous mark), each by a click on Lap.
    bool RecordLaps(const QList<qint64>& gaps);

    std::unique_ptr<MainRig> rig;
};

bool TestLapLog::Open(const QByteArray& bytSettings) {
    rig = std::make_unique<MainRig>();
    if (!bytSettings.isEmpty())
        rig->WriteSettings(bytSettings);
    frmMain& form = rig->Create();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

bool TestLapLog::RecordLaps(const QList<qint64>& gaps) {
    std::vector<std::function<void()>> steps;
    for (qint64 lngGap : gaps)
        steps.push_back([this, lngGap] {
            rig->clock.lngTick += lngGap;
            Click(rig->Form().cmdLap);
        });
    return rig->RunScript(std::move(steps));
}

void TestLapLog::cleanup() {
    rig.reset();
}

void TestLapLog::ThreeLapsFillEntriesSlotsRecallAndScrollBar() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QCOMPARE(form.vscLap->Min(), -1);
    QCOMPARE(form.vscLap->Max(), 1);
    QCOMPARE(form.vscLap->Value(), 0);
    const QList<qint64> gaps = {1000, 2500, 700};
    std::vector<std::function<void()>> steps;
    qint64 lngSplit = 0;
    for (int n = 1; n <= 3; ++n) {
        const qint64 lngGap = gaps[n - 1];
        lngSplit += lngGap;
        steps.push_back([&, n, lngGap, lngSplit] {
            rig->clock.lngTick += lngGap;
            Click(form.cmdLap);
            const laps::cLapSlots& lapSlots = form.LapSlots();
            QCOMPARE(int(lapSlots.bytLapCount), n);
            QCOMPARE(lapSlots.strSplitAt[size_t(n)], Time(lngSplit));
            QCOMPARE(lapSlots.strLapAt[size_t(n)], Time(lngGap));
            QCOMPARE(lapSlots.strEntry[size_t(n)], Entry(n, Time(lngSplit), Time(lngGap)));
            QCOMPARE(form.lstLap->ListCount(), n);
            QCOMPARE(form.lstLap->ListIndex(), n - 1);
            QCOMPARE(form.lstLap->Text(), lapSlots.strEntry[size_t(n)]);
            // Upper box beside "SPLIIT", lower box beside "LAP".
            QCOMPARE(Recall(form), (QStringList{Time(lngSplit), Time(lngGap)}));
            QCOMPARE(form.vscLap->Max(), n - 1);
            QCOMPARE(form.vscLap->Value(), n - 1);
        });
    }
    QVERIFY(rig->RunScript(std::move(steps)));
    QCOMPARE(Entries(form),
             (QStringList{Entry(1, Time(1000), Time(1000)), Entry(2, Time(3500), Time(2500)),
                          Entry(3, Time(4200), Time(700))}));
    // Start, three laps and Stop each played the sound.
    QCOMPARE(rig->sound.lstPlayed.size(), 5);
}

void TestLapLog::RecordsItsOwnPassAndRestartsFromIt() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    // The sound call takes 7 ms; they belong to the next lap.
    rig->sound.fnWhilePlaying = [this] { rig->clock.Advance(7); };
    QString strSplitAfter;
    QString strLapAfter;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.Advance(1000 - 7); },
        [&] {
            // 300 ms after the last pass, a Lap that brings no input event of its own (as an
            // accessibility action does): it takes the clock at delivery.
            rig->clock.Advance(300);
            form.cmdLap->click();
        },
        [&] {
            strSplitAfter = form.picSplit->Text();
            strLapAfter = form.picLap->Text();
        },
    }));
    QCOMPARE(form.LapSlots().strSplitAt[1], Time(1300));
    QCOMPARE(form.LapSlots().strLapAt[1], Time(1300));
    QCOMPARE(form.lstLap->List(0), Entry(1, Time(1300), Time(1300)));
    QCOMPARE(strSplitAfter, Time(1307));
    QCOMPARE(strLapAfter, Time(7));
}

void TestLapLog::EntryFormatFollowsTheOptions_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("entry");
    const QString S = Time(1234);
    const QString L = Time(1234);
    QTest::newRow("split and lap") << QByteArray("1,1,1,1\r\n") << Entry(1, S, L);
    QTest::newRow("lap only") << QByteArray("0,1,1,1\r\n") << u"1 | Lap "_s + L;
    QTest::newRow("split only") << QByteArray("1,0,1,1\r\n") << u"1 | Split "_s + S;
    // A grayed box makes no text: the slot keeps what it held, empty since the last delete
    // all.
    QTest::newRow("split grayed") << QByteArray("2,1,1,1\r\n") << QString();
    QTest::newRow("lap grayed") << QByteArray("1,2,1,1\r\n") << QString();
}

void TestLapLog::EntryFormatFollowsTheOptions() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, entry);
    QVERIFY(Open(settings));
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1234}));
    QCOMPARE(Entries(form), QStringList{entry});
    QCOMPARE(form.LapSlots().strEntry[1], entry);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    // The times are recorded and recalled whatever the entry shows.
    QCOMPARE(form.LapSlots().strSplitAt[1], Time(1234));
    QCOMPARE(form.LapSlots().strLapAt[1], Time(1234));
    QCOMPARE(Recall(form), (QStringList{Time(1234), Time(1234)}));
}

void TestLapLog::OptionsCountAtTheMomentOfTheMark() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(rig->RunScript({
        [&] {
            rig->clock.lngTick += 100;
            Click(form.cmdLap);
            Click(form.chkSplit); // off
        },
        [&] {
            rig->clock.lngTick += 200;
            Click(form.cmdLap);
            Click(form.chkSplit); // on
            Click(form.chkLap);   // off
        },
        [&] {
            rig->clock.lngTick += 300;
            Click(form.cmdLap);
        },
    }));
    QCOMPARE(Entries(form), (QStringList{Entry(1, Time(100), Time(100)), u"2 | Lap "_s + Time(200),
                                         u"3 | Split "_s + Time(600)}));
}

void TestLapLog::StopsRecordingAfterLap255() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(rig->RunScript({[&] {
        for (int n = 1; n <= 256; ++n) {
            rig->clock.lngTick += 10;
            Click(form.cmdLap);
        }
    }}));
    const laps::cLapSlots& lapSlots = form.LapSlots();
    QCOMPARE(int(lapSlots.bytLapCount), 255);
    QCOMPARE(form.lstLap->ListCount(), 255);
    QCOMPARE(form.lstLap->List(254), Entry(255, Time(2550), Time(10)));
    QCOMPARE(form.lstLap->ListIndex(), 254);
    QCOMPARE(form.vscLap->Max(), 254);
    QCOMPARE(form.vscLap->Value(), 254);
    QCOMPARE(Recall(form), (QStringList{Time(2550), Time(10)}));
    // The 256th press: sound only. Start, 256 laps, Stop.
    QCOMPARE(rig->sound.lstPlayed.size(), 258);

    // Still none after Stop and Start, until a delete all.
    QVERIFY(RecordLaps({10}));
    QCOMPARE(form.lstLap->ListCount(), 255);
    QCOMPARE(int(lapSlots.bytLapCount), 255);
    QCOMPARE(rig->sound.lstPlayed.size(), 261);
}

void TestLapLog::ClickAndKeysRecallTheEntry() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000, 3000}));
    const QStringList lap1 = {Time(1000), Time(1000)};
    const QStringList lap2 = {Time(3000), Time(2000)};
    const QStringList lap3 = {Time(6000), Time(3000)};

    ClickEntry(form.lstLap, 0);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(Recall(form), lap1);
    QCOMPARE(form.vscLap->Value(), 0);

    QTest::keyClick(form.lstLap, Qt::Key_Down);
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE(Recall(form), lap2);
    QCOMPARE(form.vscLap->Value(), 1);

    QTest::keyClick(form.lstLap, Qt::Key_End);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QCOMPARE(Recall(form), lap3);
    QCOMPARE(form.vscLap->Value(), 2);

    // Clicking the selected entry again changes nothing.
    ClickEntry(form.lstLap, 2);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QCOMPARE(Recall(form), lap3);

    // Nor do the gestures that would empty a selection: the entry stays selected and shown.
    const QPoint ptEntry = form.lstLap->visualItemRect(form.lstLap->item(2)).center();
    QTest::mouseClick(form.lstLap->viewport(), Qt::LeftButton, Qt::ControlModifier, ptEntry);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QTest::keyClick(form.lstLap, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QTest::mouseClick(form.lstLap->viewport(), Qt::LeftButton, {},
                      QPoint(ptEntry.x(), form.lstLap->viewport()->height() - 3));
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QCOMPARE(Recall(form), lap3);
    // And a click on another entry still selects it.
    ClickEntry(form.lstLap, 0);
    QCOMPARE(Recall(form), lap1);
}

void TestLapLog::ScrollStepsThroughMinusOneAndBack() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000, 3000}));
    const QStringList lap1 = {Time(1000), Time(1000)};
    QCOMPARE(form.vscLap->Value(), 2);

    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(form.vscLap->Value(), 1);
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE(Recall(form), (QStringList{Time(3000), Time(2000)}));

    form.vscLap->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(form.vscLap->Value(), 0);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(Recall(form), lap1);

    // -1 is a resting position: the selection and the recall boxes stay.
    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(form.vscLap->Value(), -1);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(Recall(form), lap1);
    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(form.vscLap->Value(), -1);

    // With no selection, stepping down from -1 selects the first entry again.
    SearchFor(form, u"0"_s);
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QTest::keyClick(form.vscLap, Qt::Key_Down);
    QCOMPARE(form.vscLap->Value(), 0);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(Recall(form), lap1);

    // Past Max the scroll bar does not go.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(form.vscLap, Qt::Key_Down);
    QCOMPARE(form.vscLap->Value(), 2);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestLapLog::ScrollOnAnEmptyListSelectsNothing() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QTest::keyClick(form.vscLap, Qt::Key_Down);
    QCOMPARE(form.vscLap->Value(), 1);
    form.vscLap->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(form.vscLap->Value(), -1);
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QCOMPARE(Recall(form), (QStringList{QString(), QString()}));
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestLapLog::Search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // -2: the warning, and nothing changes
    QTest::newRow("3") << u"3"_s << 2;
    QTest::newRow("1.5 rounds 0.5 to 0") << u"1.5"_s << 0;
    QTest::newRow("2.5 rounds 1.5 to 2") << u"2.5"_s << 2;
    QTest::newRow("0.5 rounds -0.5 to 0") << u"0.5"_s << 0;
    QTest::newRow("0 clears") << u"0"_s << -1;
    QTest::newRow("empty") << QString() << -2;
    QTest::newRow("letters") << u"a"_s << -2;
    QTest::newRow("-1") << u"-1"_s << -2;
    QTest::newRow("999") << u"999"_s << -2;
    QTest::newRow("one past the end") << u"4"_s << -2;
    QTest::newRow("typed past 3 characters") << u"1234"_s << -2;
    QTest::newRow("full-width 3") << u"３"_s << 2;
    QTest::newRow("full-width 1.5") << u"１．５"_s << 0;
    QTest::newRow("full-width -0 clears") << u"－０"_s << -1;
    QTest::newRow("full-width 4") << u"４"_s << -2;
}

void TestLapLog::Search() {
    QFETCH(QString, text);
    QFETCH(int, index);
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000, 3000}));
    const QList<QStringList> recall = {
        {Time(1000), Time(1000)}, {Time(3000), Time(2000)}, {Time(6000), Time(3000)}};
    ClickEntry(form.lstLap, 1);
    QCOMPARE(form.lstLap->ListIndex(), 1);

    SearchFor(form, text);
    if (index == -2) {
        QCOMPARE(rig->messages.lstShown.size(), 1);
        QCOMPARE(rig->messages.lstShown[0].strText, NOT_FOUND);
        QCOMPARE(rig->messages.lstShown[0].icon, platform::MessageIcon::Warning);
        QCOMPARE(form.lstLap->ListIndex(), 1);
        QCOMPARE(Recall(form), recall[1]);
    } else if (index == -1) {
        QVERIFY(rig->messages.lstShown.isEmpty());
        QCOMPARE(form.lstLap->ListIndex(), -1);
        QCOMPARE(Recall(form), (QStringList{QString(), QString()}));
    } else {
        QVERIFY(rig->messages.lstShown.isEmpty());
        QCOMPARE(form.lstLap->ListIndex(), index);
        QCOMPARE(Recall(form), recall[index]);
        QCOMPARE(form.vscLap->Value(), index);
    }
    // The text stays (cut to three characters) and so does the focus.
    QCOMPARE(form.txtSea->Text(), text.left(3));
    QVERIFY(form.txtSea->hasFocus());
    QVERIFY(form.cmdSea->IsDefault());
}

void TestLapLog::SearchBoxHoldsTheDefaultButtonWhileFocused() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000}));
    QVERIFY(form.cmdOn->IsDefault());
    Click(form.txtSea);
    QVERIFY(form.cmdSea->IsDefault());
    QTest::keyClicks(form.txtSea, u"1"_s);
    // The search button itself runs the search too.
    Click(form.cmdSea);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QVERIFY(form.cmdOn->IsDefault()); // the box lost the focus while stopped

    int intStopped = -1;
    QVERIFY(rig->RunScript({
        [&] {
            Click(form.txtSea);
            QVERIFY(form.cmdSea->IsDefault());
            QTest::keyClick(form.txtSea, Qt::Key_Backspace);
            QTest::keyClicks(form.txtSea, u"2"_s);
            QTest::keyClick(form.txtSea, Qt::Key_Return); // searches, does not stop
            QCOMPARE(form.lstLap->ListIndex(), 1);
            intStopped = form.Stopped();
            ClickEntry(form.lstLap, 0);
            QVERIFY(form.cmdStop->IsDefault()); // lost the focus while running
        },
    }));
    QCOMPARE(intStopped, 0);
    QCOMPARE(form.lstLap->ListCount(), 2);
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestLapLog::DeleteOneTwice() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000, 3000}));
    const laps::cLapSlots before = form.LapSlots();
    ClickEntry(form.lstLap, 1);
    const QStringList lap2 = {Time(3000), Time(2000)};
    QCOMPARE(Recall(form), lap2);

    Click(form.cmdDel);
    QCOMPARE(Entries(form), (QStringList{before.strEntry[1], before.strEntry[3]}));
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QCOMPARE(Recall(form), lap2);
    QCOMPARE(form.vscLap->Max(), 2);
    QCOMPARE(form.vscLap->Value(), 1);

    // The second press finds no selection (this time by its access key).
    QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
    QCOMPARE(form.lstLap->ListCount(), 2);
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QCOMPARE(Recall(form), lap2);

    const laps::cLapSlots& after = form.LapSlots();
    QCOMPARE(after.bytLapCount, before.bytLapCount);
    QVERIFY(after.strEntry == before.strEntry);
    QVERIFY(after.strLapAt == before.strLapAt);
    QVERIFY(after.strSplitAt == before.strSplitAt);

    // Search 0 with nothing selected still empties the recall boxes.
    SearchFor(form, u"0"_s);
    QCOMPARE(Recall(form), (QStringList{QString(), QString()}));
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestLapLog::DeleteAllThenLapOneAgain() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000, 3000}));
    SearchFor(form, u"2"_s);
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QTest::keyClick(form.vscLap, Qt::Key_Down); // back to lap 3: the bar rests at Max
    QCOMPARE(form.vscLap->Value(), 2);
    const laps::cLapSlots before = form.LapSlots();

    Click(form.cmdAdel);
    const laps::cLapSlots& lapSlots = form.LapSlots();
    QCOMPARE(form.lstLap->ListCount(), 0);
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QCOMPARE(int(lapSlots.bytLapCount), 0);
    for (const QString& strEntry : lapSlots.strEntry)
        QVERIFY(strEntry.isEmpty());
    QVERIFY(lapSlots.strLapAt == before.strLapAt);
    QVERIFY(lapSlots.strSplitAt == before.strSplitAt);
    QCOMPARE(Recall(form), (QStringList{Time(6000), Time(3000)}));
    QCOMPARE(form.vscLap->Max(), 2);
    QCOMPARE(form.vscLap->Value(), 2);
    QCOMPARE(form.txtSea->Text(), u"2"_s);

    // An empty list: a scroll step selects nothing and the recall boxes stay.
    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QCOMPARE(Recall(form), (QStringList{Time(6000), Time(3000)}));
    QTest::keyClick(form.vscLap, Qt::Key_Down);
    QCOMPARE(form.vscLap->Value(), 2);

    QString strSplit;
    QString strLap;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 400; },
        [&] {
            strSplit = form.picSplit->Text();
            strLap = form.picLap->Text();
            Click(form.cmdLap);
        },
    }));
    QCOMPARE(Entries(form), QStringList{Entry(1, strSplit, strLap)});
    QCOMPARE(int(lapSlots.bytLapCount), 1);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(lapSlots.strSplitAt[1], strSplit);
    QCOMPARE(lapSlots.strLapAt[1], strLap);
    QCOMPARE(lapSlots.strLapAt[2], Time(2000)); // not reached yet, so not overwritten
    QCOMPARE(Recall(form), (QStringList{strSplit, strLap}));
    QCOMPARE(form.vscLap->Max(), 0);
    QCOMPARE(form.vscLap->Value(), 0);
}

void TestLapLog::ResetDeletesAllDuringARun() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(rig->RunScript({
        [&] {
            rig->clock.lngTick += 500;
            Click(form.cmdLap);
            rig->clock.lngTick += 500;
            Click(form.cmdLap);
            Click(form.cmdReset);
            QCOMPARE(form.lstLap->ListCount(), 0);
            QCOMPARE(int(form.LapSlots().bytLapCount), 0);
            QVERIFY(form.LapSlots().strEntry[2].isEmpty());
        },
        [&] {
            rig->clock.lngTick += 250;
            Click(form.cmdLap);
        },
    }));
    QCOMPARE(Entries(form), QStringList{Entry(1, Time(250), Time(250))});
    QCOMPARE(form.LapSlots().strLapAt[2], Time(500));
    QCOMPARE(Recall(form), (QStringList{Time(250), Time(250)}));
}

void TestLapLog::RecallAndSearchFollowTheEntryAfterADeletion() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000, 3000, 4000}));
    const QStringList lap1 = {Time(1000), Time(1000)};
    const QStringList lap3 = {Time(6000), Time(3000)};
    const QStringList lap4 = {Time(10000), Time(4000)};
    ClickEntry(form.lstLap, 1);
    Click(form.cmdDel);
    QCOMPARE(form.lstLap->ListCount(), 3);
    QVERIFY(form.lstLap->List(1).startsWith(u"3 | "_s));

    // Every entry recalls the lap it names, however it is reached.
    ClickEntry(form.lstLap, 1);
    QCOMPARE(Recall(form), lap3);
    QCOMPARE(form.vscLap->Value(), 1);
    QTest::keyClick(form.lstLap, Qt::Key_Down);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QCOMPARE(Recall(form), lap4);
    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE(Recall(form), lap3);
    QTest::keyClick(form.vscLap, Qt::Key_Up);
    QCOMPARE(Recall(form), lap1);

    // Search k selects the entry of lap k.
    SearchFor(form, u"4"_s);
    QCOMPARE(form.lstLap->ListIndex(), 2);
    QCOMPARE(Recall(form), lap4);
    SearchFor(form, u"3"_s);
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE(Recall(form), lap3);
    QVERIFY(rig->messages.lstShown.isEmpty());
    SearchFor(form, u"2"_s); // deleted
    QCOMPARE(rig->messages.lstShown.size(), 1);
    QCOMPARE(rig->messages.lstShown[0].strText, NOT_FOUND);
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE(Recall(form), lap3);
    SearchFor(form, u"0"_s);
    QCOMPARE(form.lstLap->ListIndex(), -1);
    QCOMPARE(Recall(form), (QStringList{QString(), QString()}));
    QCOMPARE(rig->messages.lstShown.size(), 1);

    // A lap mark appends, selects and shows the new lap; the bar ends at its position.
    QStringList lap5;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 500; },
        [&] {
            lap5 = QStringList{form.picSplit->Text(), form.picLap->Text()};
            Click(form.cmdLap);
        },
    }));
    QCOMPARE(form.lstLap->ListCount(), 4);
    QCOMPARE(form.lstLap->List(3), Entry(5, lap5[0], lap5[1]));
    QCOMPARE(form.lstLap->ListIndex(), 3);
    QCOMPARE(Recall(form), lap5);
    QCOMPARE(form.vscLap->Max(), 3);
    QCOMPARE(form.vscLap->Value(), 3);
    ClickEntry(form.lstLap, 0);
    QCOMPARE(Recall(form), lap1);
    SearchFor(form, u"5"_s);
    QCOMPARE(form.lstLap->ListIndex(), 3);
    QCOMPARE(Recall(form), lap5);

    // The walks of copy all and save all end on the last entry, shown the right way round.
    ClickEntry(form.lstLap, 0);
    Click(form.cmdAC);
    QCOMPARE(form.lstLap->ListIndex(), 3);
    QCOMPARE(Recall(form), lap5);
    ClickEntry(form.lstLap, 0);
    rig->fileDialog.QueueChoice(rig->ProgramFolder() + u"/laps.txt"_s);
    Click(form.cmdASave);
    QCOMPARE(rig->fileDialog.lstRequests.size(), 1);
    QCOMPARE(form.lstLap->ListIndex(), 3);
    QCOMPARE(Recall(form), lap5);
}

void TestLapLog::RecallBoxesKeepTheirDrawing() {
    QVERIFY(Open());
    frmMain& form = rig->Form();
    QVERIFY(RecordLaps({1000, 2000}));
    ClickEntry(form.lstLap, 0);
    QTRY_VERIFY(DarkPixels(form.picLLap->grab().toImage()) > 0);
    const QImage imageUpper = form.picLLap->grab().toImage();
    const QImage imageLower = form.picLSplit->grab().toImage();
    QVERIFY(DarkPixels(imageLower) > 0);

    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const qint64 lngUpperPaints = form.picLLap->PaintCount();
    const qint64 lngLowerPaints = form.picLSplit->PaintCount();
    form.picLLap->update();
    form.picLSplit->update();
    QTRY_VERIFY(form.picLLap->PaintCount() > lngUpperPaints &&
                form.picLSplit->PaintCount() > lngLowerPaints);
    QCOMPARE(form.picLLap->grab().toImage(), imageUpper);
    QCOMPARE(form.picLSplit->grab().toImage(), imageLower);
    QCOMPARE(Recall(form), (QStringList{Time(1000), Time(1000)}));
}

void TestLapLog::SearchBoxKeepsWholeCharacters_data() {
    QTest::addColumn<QString>("strPasted");
    QTest::addColumn<QString>("strKept");
    QTest::newRow("two emoji, cut at 3 units") << u"😀😀"_s << u"😀"_s;
    QTest::newRow("digit and emoji") << u"1😀"_s << u"1😀"_s;
    QTest::newRow("two digits and emoji") << u"12😀"_s << u"12"_s;
    QTest::newRow("full-width digits") << u"１２３４"_s << u"１２３"_s;
}

void TestLapLog::SearchBoxKeepsWholeCharacters() {
    QFETCH(QString, strPasted);
    QFETCH(QString, strKept);
    MainRig rig;
    frmMain& form = rig.Create();
    QApplication::clipboard()->setText(strPasted);
    Click(form.txtSea);
    QTest::keyClick(form.txtSea, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.txtSea->Text(), strKept);
}

QTEST_MAIN(TestLapLog)
#include "tst_LapLog.moc"
