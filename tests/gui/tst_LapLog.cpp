// SPDX-License-Identifier: MIT
// The lap log: recording laps, recalling them from the list and the scroll bar, searching by
// lap number and deleting entries, driven through real input with the fake clock.
#include "FakeServices.h"
#include "MainWindow.h"
#include "Pixels.h"
#include "TimeText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QTest>

using namespace Qt::StringLiterals;
using fakes::darkPixels;
using fakes::MainRig;
using fakes::timeText;

namespace {

// Compared as a whole with the warning's text, so the wording, the punctuation and the CR LF
// between the two sentences must all match what the window shows.
const QString NOT_FOUND = u"番号が見つかりません。\r\nまたは入力が不正です。"_s;

// The number goes in first and the two times together in one call, so a percent sign in the first
// time could not be taken for the place of the second.
QString entryOf(int n, const QString& splitText, const QString& lapText) {
    return u"%1 | Split %2 | Lap %3"_s.arg(n).arg(splitText, lapText);
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}
// The check box type is not clicked directly: widget() yields the widget that takes the mouse
// event.
void click(platform::CheckBox* box) {
    QTest::mouseClick(box->widget(), Qt::LeftButton);
}

// Scrolling has to come before the rectangle is read, because visualItemRect() gives viewport
// coordinates that depend on the current scroll position. A row outside the view would otherwise
// put the click at a point the viewport does not show.
void clickEntry(platform::ListBox* lst, int row) {
    QListWidgetItem* item = lst->item(row);
    // On a missing row this returns from the helper only. The test is marked as failed, but its
    // next line still runs.
    QVERIFY(item);
    lst->scrollToItem(item);
    QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, lst->visualItemRect(item).center());
}

// Types into the box as a keyboard or an input method would: ASCII as key clicks, anything
// else as key events that carry the character.
void type(QWidget* widget, const QString& text) {
    // The loop goes by UTF-16 unit, so a character that needs two units would arrive as two
    // separate key presses. The texts typed in these tests have one unit per character; the emoji
    // rows go through the clipboard instead.
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, char(ch.unicode()));
        } else {
            // There is no key code for such a character, so the event's text carries it and the
            // box inserts that text.
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), {});
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), {});
        }
    }
}

// Clicks into the search box, replaces its text and presses Enter.
void searchFor(MainWindow& form, const QString& text) {
    // The click moves the focus into the box. Select all and Backspace then remove the old text
    // even when the new text is empty, so a search for nothing really runs on an empty box.
    click(form.searchBox);
    QTest::keyClick(form.searchBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.searchBox, Qt::Key_Backspace);
    type(form.searchBox, text);
    // Otherwise Enter would press Start and run the stopwatch instead.
    QVERIFY(form.searchButton->isFormDefault());
    QTest::keyClick(form.searchBox, Qt::Key_Return);
}

// The upper and the lower recall box.
QStringList recallOf(const MainWindow& form) {
    // Split first, lap second: expected lists must be written in this order. A null QString
    // compares equal to an empty one, so a pair of QString() checks that both boxes are empty.
    return {form.recalledSplit->text(), form.recalledLap->text()};
}

// Texts come in list order. After a deletion the position no longer tells the lap number; only the
// text does.
QStringList entriesOf(const MainWindow& form) {
    QStringList entries;
    for (int i = 0; i < form.lapList->entryCount(); ++i)
        entries << form.lapList->entryText(i);
    return entries;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a _data slot of the same name
// exists, and calls cleanup() after each run. Tests build a window with open(), drive a run of the
// stopwatch through runScript() or recordLaps(), and then compare list, scroll bar, recall boxes
// and lap slots. Times are exact because only the fake clock moves them.
class TestLapLog : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void threeLapsFillEntriesSlotsRecallAndScrollBar();
    void recordsItsOwnPassAndRestartsFromIt();
    void entryFormatFollowsTheOptions_data();
    void entryFormatFollowsTheOptions();
    void optionsCountAtTheMomentOfTheMark();
    void stopsRecordingAfterLap255();
    void clickAndKeysRecallTheEntry();
    void scrollStepsThroughMinusOneAndBack();
    void scrollOnAnEmptyListSelectsNothing();
    void search_data();
    void search();
    void searchBoxHoldsTheDefaultButtonWhileFocused();
    void searchBoxKeepsWholeCharacters_data();
    void searchBoxKeepsWholeCharacters();
    void deleteOneTwice();
    void deleteAllThenLapOneAgain();
    void resetDeletesAllDuringARun();
    void recallAndSearchFollowTheEntryAfterADeletion();
    void recallBoxesKeepTheirDrawing();

private:
    // With no bytes given, no settings are written before the window is created. False means the
    // window was not exposed or not activated in time, so callers wrap it in QVERIFY.
    bool open(const QByteArray& settingsBytes = {});
    // One lap mark per gap (milliseconds since the previous mark), each by a click on Lap.
    bool recordLaps(const QList<qint64>& gaps);

    // Filled by open() and emptied by cleanup(). References to the window or to its lap slots are
    // valid only in between.
    std::unique_ptr<MainRig> rig;
};

// The settings must be written before create(), so that the window starts with them and the first
// lap mark already follows them.
bool TestLapLog::open(const QByteArray& settingsBytes) {
    rig = std::make_unique<MainRig>();
    if (!settingsBytes.isEmpty())
        rig->writeSettings(settingsBytes);
    MainWindow& form = rig->create();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    // Being visible is not enough: hasFocus() is true only in the active window, and the tests
    // rely on focus for the default button and for key input.
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Builds one script step per gap and hands them to the rig, which starts the stopwatch before the
// steps and stops it after them. Gaps add up to the splits: {1000, 2000, 3000} gives splits of
// 1000, 3000 and 6000. The gap is captured by value because the steps run after the loop has
// ended.
bool TestLapLog::recordLaps(const QList<qint64>& gaps) {
    std::vector<std::function<void()>> steps;
    for (qint64 gap : gaps)
        steps.push_back([this, gap] {
            rig->clock.nowTick += gap;
            click(rig->mainWindow().lapButton);
        });
    return rig->runScript(std::move(steps));
}

// Runs after a failed test too, so the next test or data row never meets the window, clock or
// messages of the one before.
void TestLapLog::cleanup() {
    rig.reset();
}

// Checks every lap inside the run, straight after its click, and then the whole list once more
// after Stop.
void TestLapLog::threeLapsFillEntriesSlotsRecallAndScrollBar() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    // Before the first lap the bar already spans -1 to 1, though the list is empty. The first lap
    // then narrows the maximum to 0, the position of the only entry.
    QCOMPARE(form.lapStepper->minimum(), -1);
    QCOMPARE(form.lapStepper->maximum(), 1);
    QCOMPARE(form.lapStepper->value(), 0);
    const QList<qint64> gaps = {1000, 2500, 700};
    std::vector<std::function<void()>> steps;
    qint64 split = 0;
    for (int n = 1; n <= 3; ++n) {
        const qint64 gap = gaps[n - 1];
        split += gap;
        // n, gap and split are copied, because they change or end with the loop while the step
        // runs later. By reference, the steps would not see their own lap's values.
        steps.push_back([&, n, gap, split] {
            rig->clock.nowTick += gap;
            click(form.lapButton);
            const laps::LapSlots& lapSlots = form.lapSlots();
            // Lap slots are numbered from 1 like the laps, while list and scroll bar positions
            // start at 0. Lap 3 is therefore slot 3 but position 2.
            QCOMPARE(int(lapSlots.lapCount), n);
            QCOMPARE(lapSlots.splitAt[size_t(n)], timeText(split));
            QCOMPARE(lapSlots.lapAt[size_t(n)], timeText(gap));
            QCOMPARE(lapSlots.entry[size_t(n)], entryOf(n, timeText(split), timeText(gap)));
            QCOMPARE(form.lapList->entryCount(), n);
            QCOMPARE(form.lapList->selectedIndex(), n - 1);
            QCOMPARE(form.lapList->selectedText(), lapSlots.entry[size_t(n)]);
            // Upper box beside "SPLIIT", lower box beside "LAP".
            QCOMPARE(recallOf(form), (QStringList{timeText(split), timeText(gap)}));
            QCOMPARE(form.lapStepper->maximum(), n - 1);
            QCOMPARE(form.lapStepper->value(), n - 1);
        });
    }
    QVERIFY(rig->runScript(std::move(steps)));
    // The splits are running sums of the gaps: 1000, then 1000 + 2500 = 3500, then 3500 + 700 =
    // 4200.
    QCOMPARE(entriesOf(form), (QStringList{entryOf(1, timeText(1000), timeText(1000)),
                                           entryOf(2, timeText(3500), timeText(2500)),
                                           entryOf(3, timeText(4200), timeText(700))}));
    // Start, three laps and Stop each played the sound.
    QCOMPARE(rig->sound.played.size(), 5);
}

// A lap mark must record the time of its own click, not the time of the last display update, and
// the next lap must count from that same moment.
void TestLapLog::recordsItsOwnPassAndRestartsFromIt() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    // The sound call takes 7 ms; they belong to the next lap.
    rig->sound.whilePlaying = [this] { rig->clock.advance(7); };
    QString splitAfter;
    QString lapAfter;
    // The sound at Start adds 7 ms and the first step 993, which makes 1000. The second step adds
    // 300, so the click comes at 1300. The sound of the lap itself then moves the clock to 1307.
    QVERIFY(rig->runScript({
        [&] { rig->clock.advance(1000 - 7); },
        [&] {
            // 300 ms after the last pass, a Lap that brings no input event of its own (as an
            // accessibility action does): it takes the clock at delivery.
            rig->clock.advance(300);
            form.lapButton->click();
        },
        [&] {
            // Read one step later, so that the readouts show a pass made after the mark.
            splitAfter = form.splitReadout->text();
            lapAfter = form.lapReadout->text();
        },
    }));
    QCOMPARE(form.lapSlots().splitAt[1], timeText(1300));
    QCOMPARE(form.lapSlots().lapAt[1], timeText(1300));
    QCOMPARE(form.lapList->entryText(0), entryOf(1, timeText(1300), timeText(1300)));
    // The split runs on to 1307, while the new lap shows 7: it began at the marked 1300, not when
    // the sound had ended.
    QCOMPARE(splitAfter, timeText(1307));
    QCOMPARE(lapAfter, timeText(7));
}

// In the settings line the first value stands for the split option and the second for the lap
// option: 1 shows the part, 0 leaves it out and 2 is the grayed state. The last two values are the
// same in all rows.
void TestLapLog::entryFormatFollowsTheOptions_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("entry");
    // Split and lap are equal here because the run has a single lap, which begins at Start.
    const QString S = timeText(1234);
    const QString L = timeText(1234);
    QTest::newRow("split and lap") << QByteArray("1,1,1,1\r\n") << entryOf(1, S, L);
    QTest::newRow("lap only") << QByteArray("0,1,1,1\r\n") << u"1 | Lap "_s + L;
    QTest::newRow("split only") << QByteArray("1,0,1,1\r\n") << u"1 | Split "_s + S;
    // A grayed box makes no text: the slot keeps what it held, empty since the last delete
    // all.
    QTest::newRow("split grayed") << QByteArray("2,1,1,1\r\n") << QString();
    QTest::newRow("lap grayed") << QByteArray("1,2,1,1\r\n") << QString();
}

void TestLapLog::entryFormatFollowsTheOptions() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, entry);
    QVERIFY(open(settings));
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1234}));
    // A grayed option still adds an entry: the list then holds one item with empty text, not zero
    // items, and that item gets selected.
    QCOMPARE(entriesOf(form), QStringList{entry});
    QCOMPARE(form.lapSlots().entry[1], entry);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    // The times are recorded and recalled whatever the entry shows.
    QCOMPARE(form.lapSlots().splitAt[1], timeText(1234));
    QCOMPARE(form.lapSlots().lapAt[1], timeText(1234));
    QCOMPARE(recallOf(form), (QStringList{timeText(1234), timeText(1234)}));
}

// Each entry is built from the options as they are at its click. Changing them later neither
// rewrites older entries nor waits for the next step.
void TestLapLog::optionsCountAtTheMomentOfTheMark() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(rig->runScript({
        [&] {
            rig->clock.nowTick += 100;
            click(form.lapButton);
            click(form.showSplitOption); // off
        },
        [&] {
            rig->clock.nowTick += 200;
            click(form.lapButton);
            click(form.showSplitOption); // on
            click(form.showLapOption);   // off
        },
        [&] {
            rig->clock.nowTick += 300;
            click(form.lapButton);
        },
    }));
    // Marks fall at 100, 300 and 600. Lap 1 has both parts, lap 2 shows only its own 200, and lap
    // 3 shows only the split, 100 + 200 + 300 = 600.
    QCOMPARE(entriesOf(form),
             (QStringList{entryOf(1, timeText(100), timeText(100)), u"2 | Lap "_s + timeText(200),
                          u"3 | Split "_s + timeText(600)}));
}

// The log holds 255 laps. One more press must leave count, list, bar and recall boxes as they
// were, while the sound still plays.
void TestLapLog::stopsRecordingAfterLap255() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(rig->runScript({[&] {
        // All presses happen within one step, 10 ms apart, so lap 255 falls at 2550 and the
        // refused press at 2560.
        for (int n = 1; n <= 256; ++n) {
            rig->clock.nowTick += 10;
            click(form.lapButton);
        }
    }}));
    const laps::LapSlots& lapSlots = form.lapSlots();
    QCOMPARE(int(lapSlots.lapCount), 255);
    QCOMPARE(form.lapList->entryCount(), 255);
    QCOMPARE(form.lapList->entryText(254), entryOf(255, timeText(2550), timeText(10)));
    QCOMPARE(form.lapList->selectedIndex(), 254);
    QCOMPARE(form.lapStepper->maximum(), 254);
    QCOMPARE(form.lapStepper->value(), 254);
    // Still lap 255: the refused press at 2560 does not reach the recall boxes.
    QCOMPARE(recallOf(form), (QStringList{timeText(2550), timeText(10)}));
    // The 256th press: sound only. Start, 256 laps, Stop.
    QCOMPARE(rig->sound.played.size(), 258);

    // Still none after Stop and Start, until a delete all.
    QVERIFY(recordLaps({10}));
    QCOMPARE(form.lapList->entryCount(), 255);
    QCOMPARE(int(lapSlots.lapCount), 255);
    // The second run adds three sounds to the 258: Start, one refused lap and Stop.
    QCOMPARE(rig->sound.played.size(), 261);
}

void TestLapLog::clickAndKeysRecallTheEntry() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000, 3000}));
    // Each pair is split, then lap. Lap 2 began at 1000 and took 2000, hence a split of 3000.
    const QStringList lap1 = {timeText(1000), timeText(1000)};
    const QStringList lap2 = {timeText(3000), timeText(2000)};
    const QStringList lap3 = {timeText(6000), timeText(3000)};

    // Recording left lap 3 selected, so this click is a real change of selection, and the bar must
    // follow it from 2 to 0.
    clickEntry(form.lapList, 0);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(recallOf(form), lap1);
    QCOMPARE(form.lapStepper->value(), 0);

    QTest::keyClick(form.lapList, Qt::Key_Down);
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE(recallOf(form), lap2);
    QCOMPARE(form.lapStepper->value(), 1);

    QTest::keyClick(form.lapList, Qt::Key_End);
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QCOMPARE(recallOf(form), lap3);
    QCOMPARE(form.lapStepper->value(), 2);

    // Clicking the selected entry again changes nothing.
    clickEntry(form.lapList, 2);
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QCOMPARE(recallOf(form), lap3);

    // Nor do the gestures that would empty a selection: the entry stays selected and shown.
    const QPoint entryPos = form.lapList->visualItemRect(form.lapList->item(2)).center();
    QTest::mouseClick(form.lapList->viewport(), Qt::LeftButton, Qt::ControlModifier, entryPos);
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QTest::keyClick(form.lapList, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(form.lapList->selectedIndex(), 2);
    // Three pixels above the bottom edge is meant to be blank space below the last entry. This
    // needs a list tall enough that three entries do not fill it.
    QTest::mouseClick(form.lapList->viewport(), Qt::LeftButton, {},
                      QPoint(entryPos.x(), form.lapList->viewport()->height() - 3));
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QCOMPARE(recallOf(form), lap3);
    // And a click on another entry still selects it.
    clickEntry(form.lapList, 0);
    QCOMPARE(recallOf(form), lap1);
}

void TestLapLog::scrollStepsThroughMinusOneAndBack() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000, 3000}));
    const QStringList lap1 = {timeText(1000), timeText(1000)};
    QCOMPARE(form.lapStepper->value(), 2);

    // Up lowers the value by one. Recording three laps left the bar at 2, so this reaches position
    // 1, which is lap 2.
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(form.lapStepper->value(), 1);
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE(recallOf(form), (QStringList{timeText(3000), timeText(2000)}));

    // The same single step as the Up key, but triggered on the scroll bar without a key event.
    form.lapStepper->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(form.lapStepper->value(), 0);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(recallOf(form), lap1);

    // -1 is a resting position: the selection and the recall boxes stay.
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(form.lapStepper->value(), -1);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(recallOf(form), lap1);
    // -1 is the minimum, so a further step up does not move the bar.
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(form.lapStepper->value(), -1);

    // With no selection, stepping down from -1 selects the first entry again.
    searchFor(form, u"0"_s);
    // Searching for 0 cleared the selection and left the bar at -1, which is why a single step
    // down now lands on 0.
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QTest::keyClick(form.lapStepper, Qt::Key_Down);
    QCOMPARE(form.lapStepper->value(), 0);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(recallOf(form), lap1);

    // Past Max the scroll bar does not go.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(form.lapStepper, Qt::Key_Down);
    // Five steps down from 0 would give 5; the bar stops at 2, the position of the last of three
    // entries.
    QCOMPARE(form.lapStepper->value(), 2);
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QVERIFY(rig->messages.shown.isEmpty());
}

// The bar can move although there is nothing to select: its range is -1 to 1 before the first lap.
// It goes from 0 to 1, then back over 0 to -1, without a selection, a recalled time or a warning.
void TestLapLog::scrollOnAnEmptyListSelectsNothing() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QTest::keyClick(form.lapStepper, Qt::Key_Down);
    QCOMPARE(form.lapStepper->value(), 1);
    form.lapStepper->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(form.lapStepper->value(), -1);
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QCOMPARE(recallOf(form), (QStringList{QString(), QString()}));
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestLapLog::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // -2: the warning, and nothing changes
    QTest::newRow("3") << u"3"_s << 2;
    QTest::newRow("1.5 rounds 0.5 to 0") << u"1.5"_s << 0;
    QTest::newRow("2.5 rounds 1.5 to 2") << u"2.5"_s << 2;
    QTest::newRow("0.5 rounds -0.5 to 0") << u"0.5"_s << 0;
    QTest::newRow("0 clears") << u"0"_s << -1;
    QTest::newRow("empty") << QString() << -2;
    QTest::newRow("letters") << u"a"_s << -2;
    // One less than -1 is -2, which is below the clearing position -1, so the search is refused.
    // The 0 row stops exactly at -1 and is accepted.
    QTest::newRow("-1") << u"-1"_s << -2;
    QTest::newRow("999") << u"999"_s << -2;
    QTest::newRow("one past the end") << u"4"_s << -2;
    // The box keeps only 123, and no lap has that number.
    QTest::newRow("typed past 3 characters") << u"1234"_s << -2;
    QTest::newRow("full-width 3") << u"３"_s << 2;
    QTest::newRow("full-width 1.5") << u"１．５"_s << 0;
    // Full-width minus and zero are read as -0, which equals 0 and clears the selection like the
    // plain digit.
    QTest::newRow("full-width -0 clears") << u"－０"_s << -1;
    QTest::newRow("full-width 4") << u"４"_s << -2;
}

void TestLapLog::search() {
    QFETCH(QString, text);
    QFETCH(int, index);
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000, 3000}));
    // Indexed by list position, so recall[index] is the pair expected for the entry found.
    const QList<QStringList> recall = {{timeText(1000), timeText(1000)},
                                       {timeText(3000), timeText(2000)},
                                       {timeText(6000), timeText(3000)}};
    // Starting on the middle entry makes the outcomes distinguishable: a refused search leaves 1,
    // a clearing one gives -1, and the successful rows move to 0 or 2.
    clickEntry(form.lapList, 1);
    QCOMPARE(form.lapList->selectedIndex(), 1);

    searchFor(form, text);
    if (index == -2) {
        QCOMPARE(rig->messages.shown.size(), 1);
        QCOMPARE(rig->messages.shown[0].text, NOT_FOUND);
        QCOMPARE(rig->messages.shown[0].icon, platform::MessageIcon::Warning);
        QCOMPARE(form.lapList->selectedIndex(), 1);
        QCOMPARE(recallOf(form), recall[1]);
    } else if (index == -1) {
        QVERIFY(rig->messages.shown.isEmpty());
        QCOMPARE(form.lapList->selectedIndex(), -1);
        QCOMPARE(recallOf(form), (QStringList{QString(), QString()}));
    } else {
        QVERIFY(rig->messages.shown.isEmpty());
        QCOMPARE(form.lapList->selectedIndex(), index);
        QCOMPARE(recallOf(form), recall[index]);
        QCOMPARE(form.lapStepper->value(), index);
    }
    // The text stays (cut to three characters) and so does the focus.
    QCOMPARE(form.searchBox->text(), text.left(3));
    QVERIFY(form.searchBox->hasFocus());
    QVERIFY(form.searchButton->isFormDefault());
}

// Enter presses the form's default button, so this button must change with the focus: Search while
// the box has it, otherwise Start when stopped and Stop when running.
void TestLapLog::searchBoxHoldsTheDefaultButtonWhileFocused() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000}));
    QVERIFY(form.startButton->isFormDefault());
    click(form.searchBox);
    QVERIFY(form.searchButton->isFormDefault());
    QTest::keyClicks(form.searchBox, u"1"_s);
    // The search button itself runs the search too.
    click(form.searchButton);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QVERIFY(form.startButton->isFormDefault()); // the box lost the focus while stopped

    // Starts at -1 so that a step left early by a failed check cannot be mistaken for the expected
    // 0.
    int stopped = -1;
    QVERIFY(rig->runScript({
        [&] {
            click(form.searchBox);
            QVERIFY(form.searchButton->isFormDefault());
            // The box still holds the 1 from the first search. Without removing it, the next digit
            // would make 12, which matches no lap.
            QTest::keyClick(form.searchBox, Qt::Key_Backspace);
            QTest::keyClicks(form.searchBox, u"2"_s);
            QTest::keyClick(form.searchBox, Qt::Key_Return); // searches, does not stop
            QCOMPARE(form.lapList->selectedIndex(), 1);
            stopped = !form.isRunning();
            clickEntry(form.lapList, 0);
            QVERIFY(form.stopButton->isFormDefault()); // lost the focus while running
        },
    }));
    // 0 means the stopwatch was still running after Enter.
    QCOMPARE(stopped, 0);
    // Neither Enter in the box nor the second run added a lap.
    QCOMPARE(form.lapList->entryCount(), 2);
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestLapLog::deleteOneTwice() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000, 3000}));
    // A copy, not a reference: it has to keep the state before the deletion for the comparison
    // further down.
    const laps::LapSlots before = form.lapSlots();
    clickEntry(form.lapList, 1);
    const QStringList lap2 = {timeText(3000), timeText(2000)};
    QCOMPARE(recallOf(form), lap2);

    click(form.deleteButton);
    // Only the middle entry goes, and the others keep their text, so lap 3 is now at position 1
    // but still named 3.
    QCOMPARE(entriesOf(form), (QStringList{before.entry[1], before.entry[3]}));
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QCOMPARE(recallOf(form), lap2);
    // Deleting one entry does not touch the bar: its maximum remains 2 although the last position
    // is now 1.
    QCOMPARE(form.lapStepper->maximum(), 2);
    QCOMPARE(form.lapStepper->value(), 1);

    // The second press finds no selection (this time by its access key).
    QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
    QCOMPARE(form.lapList->entryCount(), 2);
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QCOMPARE(recallOf(form), lap2);

    // A reference to the live slots. Deleting removes the list entry only, so the lap count and
    // the stored texts and times must equal the copy.
    const laps::LapSlots& after = form.lapSlots();
    QCOMPARE(after.lapCount, before.lapCount);
    QVERIFY(after.entry == before.entry);
    QVERIFY(after.lapAt == before.lapAt);
    QVERIFY(after.splitAt == before.splitAt);

    // Search 0 with nothing selected still empties the recall boxes.
    searchFor(form, u"0"_s);
    QCOMPARE(recallOf(form), (QStringList{QString(), QString()}));
    QVERIFY(rig->messages.shown.isEmpty());
}

// Delete all empties the list, the entry texts and the lap count, but leaves the stored times, the
// recall boxes, the bar and the search text. The next lap is number 1 again.
void TestLapLog::deleteAllThenLapOneAgain() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000, 3000}));
    searchFor(form, u"2"_s);
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QTest::keyClick(form.lapStepper, Qt::Key_Down); // back to lap 3: the bar rests at Max
    QCOMPARE(form.lapStepper->value(), 2);
    // Copied because the times are compared after the deletion, when a reference would show the
    // new state on both sides.
    const laps::LapSlots before = form.lapSlots();

    click(form.deleteAllButton);
    const laps::LapSlots& lapSlots = form.lapSlots();
    QCOMPARE(form.lapList->entryCount(), 0);
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QCOMPARE(int(lapSlots.lapCount), 0);
    for (const QString& entry : lapSlots.entry)
        QVERIFY(entry.isEmpty());
    QVERIFY(lapSlots.lapAt == before.lapAt);
    QVERIFY(lapSlots.splitAt == before.splitAt);
    QCOMPARE(recallOf(form), (QStringList{timeText(6000), timeText(3000)}));
    // The bar keeps its range over an empty list. The next lap mark sets it anew, which brings the
    // maximum down to 0 at the end of this test.
    QCOMPARE(form.lapStepper->maximum(), 2);
    QCOMPARE(form.lapStepper->value(), 2);
    QCOMPARE(form.searchBox->text(), u"2"_s);

    // An empty list: a scroll step selects nothing and the recall boxes stay.
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QCOMPARE(recallOf(form), (QStringList{timeText(6000), timeText(3000)}));
    QTest::keyClick(form.lapStepper, Qt::Key_Down);
    QCOMPARE(form.lapStepper->value(), 2);

    QString splitText;
    QString lapText;
    // The clock moves in the first step and the readouts are read in the second, after a pass has
    // shown the new time. The click follows without moving the clock, so the recorded lap must
    // equal the readouts.
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 400; },
        [&] {
            splitText = form.splitReadout->text();
            lapText = form.lapReadout->text();
            click(form.lapButton);
        },
    }));
    QCOMPARE(entriesOf(form), QStringList{entryOf(1, splitText, lapText)});
    // lapSlots still refers to the live slots, so it shows the new lap without being fetched
    // again.
    QCOMPARE(int(lapSlots.lapCount), 1);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(lapSlots.splitAt[1], splitText);
    QCOMPARE(lapSlots.lapAt[1], lapText);
    QCOMPARE(lapSlots.lapAt[2], timeText(2000)); // not reached yet, so not overwritten
    QCOMPARE(recallOf(form), (QStringList{splitText, lapText}));
    QCOMPARE(form.lapStepper->maximum(), 0);
    QCOMPARE(form.lapStepper->value(), 0);
}

// Reset during a run clears the laps and restarts the time, but the stopwatch goes on: the
// following step can mark a lap without another Start.
void TestLapLog::resetDeletesAllDuringARun() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(rig->runScript({
        [&] {
            rig->clock.nowTick += 500;
            click(form.lapButton);
            rig->clock.nowTick += 500;
            click(form.lapButton);
            click(form.resetButton);
            QCOMPARE(form.lapList->entryCount(), 0);
            QCOMPARE(int(form.lapSlots().lapCount), 0);
            QVERIFY(form.lapSlots().entry[2].isEmpty());
        },
        [&] {
            rig->clock.nowTick += 250;
            click(form.lapButton);
        },
    }));
    // The new lap counts from the reset. Without the restart its split would be 1250 instead of
    // 250.
    QCOMPARE(entriesOf(form), QStringList{entryOf(1, timeText(250), timeText(250))});
    // Slot 2 still has the time from before the reset. Only slot 1 was overwritten by the new lap.
    QCOMPARE(form.lapSlots().lapAt[2], timeText(500));
    QCOMPARE(recallOf(form), (QStringList{timeText(250), timeText(250)}));
}

// Once an entry is deleted, position and lap number differ: positions 0, 1 and 2 hold laps 1, 3
// and 4. Recall and search must go by the lap number, while the selection and the bar go by
// position.
void TestLapLog::recallAndSearchFollowTheEntryAfterADeletion() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000, 3000, 4000}));
    const QStringList lap1 = {timeText(1000), timeText(1000)};
    const QStringList lap3 = {timeText(6000), timeText(3000)};
    // The split of lap 4 is the sum of all four gaps, 1000 + 2000 + 3000 + 4000 = 10000.
    const QStringList lap4 = {timeText(10000), timeText(4000)};
    clickEntry(form.lapList, 1);
    click(form.deleteButton);
    QCOMPARE(form.lapList->entryCount(), 3);
    QVERIFY(form.lapList->entryText(1).startsWith(u"3 | "_s));

    // Every entry recalls the lap it names, however it is reached.
    clickEntry(form.lapList, 1);
    QCOMPARE(recallOf(form), lap3);
    // The bar shows position 1, not a value derived from lap number 3.
    QCOMPARE(form.lapStepper->value(), 1);
    QTest::keyClick(form.lapList, Qt::Key_Down);
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QCOMPARE(recallOf(form), lap4);
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE(recallOf(form), lap3);
    QTest::keyClick(form.lapStepper, Qt::Key_Up);
    QCOMPARE(recallOf(form), lap1);

    // Search k selects the entry of lap k.
    searchFor(form, u"4"_s);
    // Position 2, not 3: a search that merely took one from the number would run past the three
    // entries left.
    QCOMPARE(form.lapList->selectedIndex(), 2);
    QCOMPARE(recallOf(form), lap4);
    searchFor(form, u"3"_s);
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE(recallOf(form), lap3);
    QVERIFY(rig->messages.shown.isEmpty());
    searchFor(form, u"2"_s); // deleted
    QCOMPARE(rig->messages.shown.size(), 1);
    QCOMPARE(rig->messages.shown[0].text, NOT_FOUND);
    // The refused search leaves the entry of lap 3 selected and recalled.
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE(recallOf(form), lap3);
    searchFor(form, u"0"_s);
    QCOMPARE(form.lapList->selectedIndex(), -1);
    QCOMPARE(recallOf(form), (QStringList{QString(), QString()}));
    // Still the one warning from the deleted lap: clearing with 0 adds none.
    QCOMPARE(rig->messages.shown.size(), 1);

    // A lap mark appends, selects and shows the new lap; the bar ends at its position.
    QStringList lap5;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 500; },
        [&] {
            lap5 = QStringList{form.splitReadout->text(), form.lapReadout->text()};
            click(form.lapButton);
        },
    }));
    QCOMPARE(form.lapList->entryCount(), 4);
    // Numbering continues from the laps recorded, not from the entries left, so the fourth entry
    // is lap 5.
    QCOMPARE(form.lapList->entryText(3), entryOf(5, lap5[0], lap5[1]));
    QCOMPARE(form.lapList->selectedIndex(), 3);
    QCOMPARE(recallOf(form), lap5);
    QCOMPARE(form.lapStepper->maximum(), 3);
    QCOMPARE(form.lapStepper->value(), 3);
    clickEntry(form.lapList, 0);
    QCOMPARE(recallOf(form), lap1);
    searchFor(form, u"5"_s);
    QCOMPARE(form.lapList->selectedIndex(), 3);
    QCOMPARE(recallOf(form), lap5);

    // The walks of copy all and save all end on the last entry, shown the right way round.
    clickEntry(form.lapList, 0);
    click(form.copyAllButton);
    QCOMPARE(form.lapList->selectedIndex(), 3);
    QCOMPARE(recallOf(form), lap5);
    clickEntry(form.lapList, 0);
    // The answer has to be queued before the click, because the save asks the file dialog while
    // the click is being handled.
    rig->fileDialog.queueChoice(rig->programFolder() + u"/laps.txt"_s);
    click(form.saveAllButton);
    QCOMPARE(rig->fileDialog.requests.size(), 1);
    QCOMPARE(form.lapList->selectedIndex(), 3);
    QCOMPARE(recallOf(form), lap5);
}

// The recalled times must come back pixel for pixel after the window was hidden and the boxes were
// painted again.
void TestLapLog::recallBoxesKeepTheirDrawing() {
    QVERIFY(open());
    MainWindow& form = rig->mainWindow();
    QVERIFY(recordLaps({1000, 2000}));
    clickEntry(form.lapList, 0);
    // Waits until the upper box has drawn something dark. Without this and the check of the lower
    // box, two blank pictures could match and prove nothing.
    QTRY_VERIFY(darkPixels(form.recalledSplit->grab().toImage()) > 0);
    const QImage imageUpper = form.recalledSplit->grab().toImage();
    const QImage imageLower = form.recalledLap->grab().toImage();
    QVERIFY(darkPixels(imageLower) > 0);

    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The counts are read before update() so that the wait below ends only when both boxes have
    // painted again. The comparison then sees a new drawing.
    const qint64 upperPaints = form.recalledSplit->paintCount();
    const qint64 lowerPaints = form.recalledLap->paintCount();
    form.recalledSplit->update();
    form.recalledLap->update();
    QTRY_VERIFY(form.recalledSplit->paintCount() > upperPaints &&
                form.recalledLap->paintCount() > lowerPaints);
    QCOMPARE(form.recalledSplit->grab().toImage(), imageUpper);
    QCOMPARE(form.recalledLap->grab().toImage(), imageLower);
    QCOMPARE(recallOf(form), (QStringList{timeText(1000), timeText(1000)}));
}

// The limit is three UTF-16 units and an emoji takes two. 1 and an emoji fit exactly; 12 and an
// emoji need four, and the cut would leave half an emoji, so it is dropped whole. Full-width
// digits take one unit each.
void TestLapLog::searchBoxKeepsWholeCharacters_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("two emoji, cut at 3 units") << u"😀😀"_s << u"😀"_s;
    QTest::newRow("digit and emoji") << u"1😀"_s << u"1😀"_s;
    QTest::newRow("two digits and emoji") << u"12😀"_s << u"12"_s;
    QTest::newRow("full-width digits") << u"１２３４"_s << u"１２３"_s;
}

// Pastes instead of typing, so the text arrives in one piece and not as single units. A local rig
// hides the member of the same name here and is destroyed when the function returns.
void TestLapLog::searchBoxKeepsWholeCharacters() {
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    MainRig rig;
    MainWindow& form = rig.create();
    QApplication::clipboard()->setText(pasted);
    click(form.searchBox);
    QTest::keyClick(form.searchBox, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.searchBox->text(), kept);
}

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestLapLog)
#include "tst_LapLog.moc"
