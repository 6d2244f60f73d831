// SPDX-License-Identifier: MIT
// The fastest and slowest lap marks in the list, the list's context menu, the CSV save and
// the tab-separated copy, driven through real input with the fake clock and the fake dialog.
#include "FakeServices.h"
#include "Files.h"
#include "MainWindow.h"
#include "TimeText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>

using namespace Qt::StringLiterals;
using fakes::listing;
using fakes::MainRig;
using fakes::readFile;
using fakes::timeText;
using fakes::writeFile;

namespace {

// These two are compared with the accessible description of an entry. An entry without a mark is
// expected to have an empty description, written as QString() or none in the tests.
const QString FASTEST = u"最速のラップ"_s;
const QString SLOWEST = u"最遅のラップ"_s;
// First line of every expected CSV, with the CR LF ending that the data rows use too.
const QByteArray HEADER = "lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local\r\n";
// Planted in files before a save. Finding the same bytes afterwards proves that the save left the
// file alone.
const QByteArray OLD_CONTENT = "old content, not ours\r\n";

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

QStringList entriesOf(const MainWindow& form) {
    QStringList entries;
    for (int i = 0; i < form.lapList->entryCount(); ++i)
        entries << form.lapList->entryText(i);
    return entries;
}

// What assistive technology reads as each entry's description.
QStringList descriptionsOf(MainWindow& form) {
    QStringList descriptions;
    // Without a platform bridge (offscreen) Qt tells the cached interface of no model change:
    // a fresh one reads the entries as they are now.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(form.lapList))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    // The cached interface was deleted above, so this query builds a new one. A missing list or
    // entry comes back as a placeholder text, which makes the later comparison fail with a
    // readable difference instead of a crash.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.lapList);
    if (list == nullptr)
        return {u"<no accessible list>"_s};
    for (int i = 0; i < form.lapList->entryCount(); ++i) {
        QAccessibleInterface* entry = list->child(i);
        descriptions << (entry ? entry->text(QAccessible::Description) : u"<no entry>"_s);
    }
    return descriptions;
}

// Waits for the popup menu that the next action opens, notes its entries and closes it.
class MenuWatch {
public:
    // Construct the watch before the action that opens the menu. The tests read its results as
    // soon as that action returns, so the polling has to happen in the event loop that runs while
    // the menu is open. The timer is also the connection's context object, so the lambda cannot
    // run once the timer is gone.
    MenuWatch() {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible() || ++m_polls > 20000)
                return;
            // Polling stops at the first visible menu, so only one menu is noted. Position and
            // texts are copied before close(), because the code that opened the menu gets control
            // back after that.
            m_poll.stop();
            openedAtPos = menu->pos();
            for (const QAction* action : menu->actions())
                texts << action->text();
            menu->close();
        });
        m_poll.start();
    }
    // One text per action in menu order. A separator adds an empty text, which is why the expected
    // list contains QString().
    QStringList texts;
    QPoint openedAtPos;

private:
    QTimer m_poll;
    int m_polls = 0;
};

} // namespace

// Qt Test calls the private slots itself. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. init() and cleanup() surround each of these runs,
// so no row sees the laps, files or messages of another. Most tests record laps with recordLaps()
// and then check the window, the fakes or the files in dirOut.
class TestLapMarks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void marksFollowLapsAndDeletions_data();
    void marksFollowLapsAndDeletions();
    void marksGoWithDeleteAllAndReset();
    void marksAreDrawnBesideTheText();
    void marksStayVisibleInLongLists_data();
    void marksStayVisibleInLongLists();
    void markedAtIsTheTimeOfTheMark();
    void contextMenuOpensWithoutMovingTheSelection_data();
    void contextMenuOpensWithoutMovingTheSelection();
    void csvSaveWritesTheTable_data();
    void csvSaveWritesTheTable();
    void csvNameRuleAndOverwriteQuestion_data();
    void csvNameRuleAndOverwriteQuestion();
    void csvFailureNamesTheFileAndTheReason();
    void sheetCopyPutsTheTableOnTheClipboard();
    void workbookSave_data();
    void workbookSave();

private:
    // The reference holds only between init() and cleanup(), because the window comes from the
    // rig.
    MainWindow& mainWindow() { return rig->mainWindow(); }
    // Builds a path inside the test's own directory. It does not create the file.
    QString out(const QString& name) const { return dirOut->filePath(name); }
    // One lap per gap (ms since the previous mark); the clock, wall clock included, moves.
    bool recordLaps(const QList<qint64>& gaps, std::function<void()> after = {});

    std::unique_ptr<MainRig> rig;
    std::unique_ptr<QTemporaryDir> dirOut;
};

void TestLapMarks::initTestCase() {
    // The table's local time column is Tokyo time here, like the marks of the fake clock.
    qputenv("TZ", "Asia/Tokyo");
    // qputenv() only changes the variable. tzset() makes the C library read the zone from it, so
    // this has to come second and before the first local time is worked out.
    tzset();
}

// If a check in here fails, Qt Test skips the test function but still calls cleanup().
void TestLapMarks::init() {
    rig = std::make_unique<MainRig>();
    dirOut = std::make_unique<QTemporaryDir>();
    QVERIFY(dirOut->isValid());
    MainWindow& form = rig->create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Activation is only a request to the window system, hence the wait after it. The keyboard
    // rows of the menu test need a window that can hold the focus.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // A known foreign text, so that the copy test cannot pass on something an earlier test left on
    // the clipboard.
    QApplication::clipboard()->setText(u"left by someone else"_s);
}

// The rig goes first, so that it is gone when the QTemporaryDir destructor removes the directory
// with its contents.
void TestLapMarks::cleanup() {
    rig.reset();
    dirOut.reset();
}

// Turns the gaps into script steps and hands them to the rig in one run. Gaps of 1000 and 500 give
// laps with splits 1000 and 1500. The result is false if the script failed, so callers wrap the
// call in QVERIFY.
bool TestLapMarks::recordLaps(const QList<qint64>& gaps, std::function<void()> after) {
    std::vector<std::function<void()>> steps;
    for (qint64 gap : gaps)
        steps.push_back([this, gap] {
            // The clock moves before the click, so the gap becomes the length of the lap that the
            // click records. The gap is captured by value because the loop variable no longer
            // exists when the step runs.
            rig->clock.advance(gap);
            click(mainWindow().lapButton);
        });
    // The extra step runs last in the same script, while the watch is still running. An empty
    // function must not be added, since calling one throws.
    if (after)
        steps.push_back(after);
    return rig->runScript(std::move(steps));
}

void TestLapMarks::marksFollowLapsAndDeletions_data() {
    QTest::addColumn<QList<qint64>>("gaps");
    QTest::addColumn<QList<int>>("deleted"); // list positions deleted one by one afterwards
    QTest::addColumn<QStringList>("descriptions");
    const QString none;
    QTest::newRow("one lap: no marks") << QList<qint64>{1000} << QList<int>{} << QStringList{none};
    QTest::newRow("two laps") << QList<qint64>{1000, 500} << QList<int>{}
                              << QStringList{SLOWEST, FASTEST};
    // The shortest gap, 500, is at position 1 and the longest, 2000, at position 2. The other
    // three stay unmarked.
    QTest::newRow("five laps") << QList<qint64>{1000, 500, 2000, 700, 1500} << QList<int>{}
                               << QStringList{none, FASTEST, SLOWEST, none, none};
    QTest::newRow("ties: the earliest") << QList<qint64>{500, 900, 500, 900} << QList<int>{}
                                        << QStringList{FASTEST, SLOWEST, none, none};
    // Shortest and longest are the same value here, so there is nothing to tell apart and no entry
    // is marked.
    QTest::newRow("all equal: no marks")
        << QList<qint64>{400, 400, 400} << QList<int>{} << QStringList{none, none, none};
    // Without position 1 the laps are 1000, 2000 and 700. The fastest mark must move to 700, which
    // had none before.
    QTest::newRow("fastest deleted") << QList<qint64>{1000, 500, 2000, 700} << QList<int>{1}
                                     << QStringList{none, SLOWEST, FASTEST};
    // Deleting the first 2000 leaves 500, 800, 500, 2000. The later 2000 takes over the slowest
    // mark, and the earlier of the two 500s keeps the fastest.
    QTest::newRow("slowest deleted, a tie moves up")
        << QList<qint64>{2000, 500, 800, 500, 2000} << QList<int>{0}
        << QStringList{FASTEST, none, none, SLOWEST};
    QTest::newRow("deleted down to one")
        << QList<qint64>{1000, 500} << QList<int>{1} << QStringList{none};
}

void TestLapMarks::marksFollowLapsAndDeletions() {
    QFETCH(QList<qint64>, gaps);
    QFETCH(QList<int>, deleted);
    QFETCH(QStringList, descriptions);
    MainWindow& form = mainWindow();
    QVERIFY(recordLaps(gaps));
    QStringList entries;
    qint64 split = 0;
    // Builds the expected texts from the gaps alone. The split is the running sum, so gaps 1000,
    // 500, 2000 give splits 1000, 1500, 3500.
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        split += gaps[i];
        entries << u"%1 | Split %2 | Lap %3"_s.arg(i + 1).arg(timeText(split), timeText(gaps[i]));
    }
    // The marks leave the selection and the recall boxes as the last lap left them.
    QCOMPARE(form.lapList->selectedIndex(), int(gaps.size()) - 1);
    QCOMPARE(form.recalledLap->text(), timeText(gaps.last()));

    for (int position : deleted) {
        // The delete button works on the selected entry, so each position is selected first. A
        // position refers to the list as the earlier deletions left it.
        QVERIFY(form.lapList->setSelectedIndex(position));
        click(form.deleteButton);
        // Only the one text is dropped. The remaining entries keep their lap number, split and lap
        // time: deleting position 1 of four leaves laps 1, 3 and 4.
        entries.removeAt(position);
    }
    QCOMPARE(entriesOf(form), entries);
    QCOMPARE(descriptionsOf(form), descriptions);
    if (!deleted.isEmpty())
        QCOMPARE(form.lapList->selectedIndex(), -1); // delete one leaves nothing selected
}

void TestLapMarks::marksGoWithDeleteAllAndReset() {
    MainWindow& form = mainWindow();
    QVERIFY(recordLaps({1000, 500, 2000}));
    QCOMPARE(descriptionsOf(form), (QStringList{QString(), FASTEST, SLOWEST}));
    click(form.deleteAllButton);
    QCOMPARE(form.lapList->entryCount(), 0);

    // The new laps are marked among themselves, not against the deleted ones.
    QStringList duringRun;
    // The last step runs while the watch is timing. It takes the descriptions before the reset
    // clears them, and the comparison follows once the script is over.
    QVERIFY(recordLaps({300, 200}, [&] {
        duringRun = descriptionsOf(form);
        click(form.resetButton);
        rig->clock.advance(900);
        click(form.lapButton);
    }));
    // Measured against the deleted laps, 300 would not be the slowest, since 2000 was among them.
    // Its mark shows that the old laps no longer count.
    QCOMPARE(duringRun, (QStringList{SLOWEST, FASTEST}));
    // After the reset, numbering and time start again from the beginning: lap 1 with 900 ms for
    // both split and lap. Being the only lap, it has no mark.
    QCOMPARE(entriesOf(form), QStringList{u"1 | Split 00:00'00\"900 | Lap 00:00'00\"900"_s});
    QCOMPARE(descriptionsOf(form), QStringList{QString()});
}

void TestLapMarks::marksAreDrawnBesideTheText() {
    MainWindow& form = mainWindow();
    QVERIFY(recordLaps({1000, 500, 2000, 700, 1500}));
    QVERIFY(form.lapList->setSelectedIndex(3)); // a selected entry among them
    // The viewport is grabbed, not the whole list, because visualItemRect() gives viewport
    // coordinates.
    const QImage image = form.lapList->viewport()->grab().toImage();
    // Kept for a look at it: the build folder's screenshots, beside the e2e ones.
    const QString shots = qEnvironmentVariable("ZJ_BUILD_DIR") + u"/screenshots"_s;
    // The picture is a by-product. The test goes on whether or not it can be saved.
    if (QDir().mkpath(shots))
        image.save(shots + u"/gui-lap-marks.png"_s);

    // Per entry: the pixels of the two badge colours in the right end of its row.
    const auto count = [&](int row, QColor badgeColor) {
        const QRect rowRect = form.lapList->visualItemRect(form.lapList->item(row));
        // Rectangles are in logical pixels and the image is in device pixels, so each bound is
        // multiplied by the ratio. At a ratio of 2 the 40 logical columns at the right end become
        // 80.
        const qreal dpr = image.devicePixelRatio();
        int n = 0;
        for (int y = int(rowRect.top() * dpr); y < int(rowRect.bottom() * dpr); ++y) {
            for (int x = int((rowRect.right() - 40) * dpr); x < int(rowRect.right() * dpr); ++x) {
                const QColor col = image.pixelColor(x, y);
                // A pixel matches when its three channel differences add up to less than 30.
                // Differences of 10, 10 and 9 still count, 10, 10 and 10 do not.
                n += qAbs(col.red() - badgeColor.red()) + qAbs(col.green() - badgeColor.green()) +
                                 qAbs(col.blue() - badgeColor.blue()) <
                             30
                         ? 1
                         : 0;
            }
        }
        return n;
    };
    const QColor fast = form.lapList->itemMarkOf(1).mark;
    const QColor slow = form.lapList->itemMarkOf(2).mark;
    // The counts below mean something only if both colours exist and differ.
    QVERIFY(fast.isValid() && slow.isValid() && fast != slow);
    // Rows 0, 3 and 4 have no mark. Row 3 is the selected one, so this also shows that the
    // highlight is not taken for a badge colour.
    for (int row : {0, 3, 4}) {
        QCOMPARE(count(row, fast), 0);
        QCOMPARE(count(row, slow), 0);
    }
    QVERIFY2(count(1, fast) > 40, qPrintable(QString::number(count(1, fast))));
    QCOMPARE(count(1, slow), 0);
    QVERIFY2(count(2, slow) > 40, qPrintable(QString::number(count(2, slow))));
    QCOMPARE(count(2, fast), 0);
    // Not colour alone: the two badges carry different glyphs.
    QVERIFY(!form.lapList->itemMarkOf(1).badgeText.isEmpty());
    QVERIFY(form.lapList->itemMarkOf(1).badgeText != form.lapList->itemMarkOf(2).badgeText);
}

void TestLapMarks::marksStayVisibleInLongLists_data() {
    QTest::addColumn<int>("lapCount");
    QTest::addColumn<int>("fastest"); // list positions
    QTest::addColumn<int>("slowest");
    struct Case {
        const char* name;
        int laps, fastest, slowest;
    };
    // Each case gives the lap count, then the list positions of the fastest and the slowest lap,
    // counted from 0. They include the first row, the last row and rows that need scrolling to.
    const Case cases[] = {
        {"5 laps", 5, 1, 3},       {"12 laps", 12, 2, 10},     {"15 laps", 15, 13, 0},
        {"105 laps", 105, 100, 8}, {"255 laps", 255, 99, 254},
    };
    for (const Case& c : cases) {
        // The test function reads the end of this row name to choose the scroll position, so the
        // name has to keep ending in the scroll word.
        for (const char* scroll : {"left", "right"})
            QTest::addRow("%s, scrolled %s", c.name, scroll) << c.laps << c.fastest << c.slowest;
    }
}

// The badge of each marked row, wherever the list is scrolled: its ink lies in the row's
// height, on the list as shown, and never over the entry's text.
void TestLapMarks::marksStayVisibleInLongLists() {
    QFETCH(int, lapCount);
    QFETCH(int, fastest);
    QFETCH(int, slowest);
    const bool right = QString::fromLatin1(QTest::currentDataTag()).endsWith(u"right"_s);
    MainWindow& form = mainWindow();
    // Equal laps of 1000 ms with a single 300 and a single 3000, so that there are no ties and the
    // marks fall exactly on the two given positions.
    QList<qint64> gaps(lapCount, 1000);
    gaps[fastest] = 300;
    gaps[slowest] = 3000;
    QVERIFY(recordLaps(gaps));
    QVERIFY(form.lapList->setSelectedIndex(-1)); // a selected entry's text is white
    platform::ListBox* list = form.lapList;

    for (const int row : {fastest, slowest}) {
        const QColor mark = list->itemMarkOf(row).mark;
        QVERIFY(mark.isValid());
        // Bring the row into view first and set the horizontal position second, so that
        // scrollToItem() cannot undo it.
        list->scrollToItem(list->item(row));
        QScrollBar* bar = list->horizontalScrollBar();
        bar->setValue(right ? bar->maximum() : bar->minimum());
        // Here the whole list is grabbed, to see the badge on the list as shown. The row's
        // rectangle is therefore moved from viewport to list coordinates.
        const QImage image = list->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QRect rowRect = list->visualItemRect(list->item(row))
                                  .translated(list->viewport()->mapTo(list, QPoint(0, 0)));
        QVERIFY(rowRect.top() >= 0 && rowRect.bottom() < list->height());
        // Inside the frame's lines: the text's dark ink and the badge's colour.
        const int top = int(std::ceil((rowRect.top() + 2) * dpr));
        // Both bounds are rounded inwards, so that no partly covered pixel line is read. At a
        // ratio of 1.5 a top edge of 13 gives 19.5 and becomes 20, and a bottom edge of 29 gives
        // 43.5 and becomes 43, which is itself left out.
        const int bottom = int((rowRect.bottom() - 1) * dpr);
        // The range starts inverted, so the first dark pixel sets both ends. If there is none,
        // textRight stays -1, which the check after the loops reports.
        int textLeft = image.width(), textRight = -1;
        QList<int> badgeX;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor col = image.pixelColor(x, y);
                // Dark means that even the brightest channel is below 90. This is tested before
                // the badge colour, so no pixel counts as both text and badge.
                if (std::max({col.red(), col.green(), col.blue()}) < 90) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                } else if (qAbs(col.red() - mark.red()) + qAbs(col.green() - mark.green()) +
                               qAbs(col.blue() - mark.blue()) <
                           30) {
                    // One entry per pixel, so a column appears as often as it has matching pixels
                    // and the size of the list is the badge's area.
                    badgeX.append(x);
                }
            }
        }
        const QString where = u"row %1 (%2 laps, scale %3)"_s.arg(row + 1).arg(lapCount).arg(dpr);
        QVERIFY2(textRight >= 0, qPrintable(u"no text ink in "_s + where));
        // Over the text means anywhere between its leftmost and rightmost dark column, the gaps
        // between letters included.
        const auto over = std::count_if(badgeX.begin(), badgeX.end(),
                                        [&](int x) { return x >= textLeft && x <= textRight; });
        const auto beside = qsizetype(badgeX.size()) - over;
        QVERIFY2(over == 0, qPrintable(u"%1 badge pixels over the text in "_s.arg(over) + where));
        // A badge of some 8 by 8 logical pixels, more than the frame's side lines.
        QVERIFY2(beside > 60 * dpr * dpr, qPrintable(u"%1 badge pixels in "_s.arg(beside) + where));
    }
}

void TestLapMarks::markedAtIsTheTimeOfTheMark() {
    MainWindow& form = mainWindow();
    const QDateTime start = rig->clock.wall;
    bool slowSound = false;
    // The lap's sound takes 300 ms; the mark is the time of the press, not of what follows.
    rig->sound.whilePlaying = [&] {
        // The flag limits the delay to sounds played during the lap click. A sound at any other
        // moment must not move the clock, or the expected time would be off.
        if (slowSound)
            rig->clock.advance(300);
    };
    QVERIFY(rig->runScript({
        [&] { rig->clock.advance(1000); },
        [&] {
            slowSound = true;
            click(form.lapButton);
            slowSound = false;
        },
    }));
    // The only lap is at index 1 of the slots, not at 0.
    QCOMPARE(form.lapSlots().splitAt[1], timeText(1000));
    const QDateTime markedAt = form.lapSlots().markedAt[1];
    // A time taken after the sound would be 1300 ms past the start instead of 1000.
    QCOMPARE(markedAt, start.addMSecs(1000));
    // Comparing two QDateTime values compares instants and ignores the offset, so the offset of
    // 32400 seconds is checked separately.
    QCOMPARE(markedAt.offsetFromUtc(), 9 * 3600);
}

void TestLapMarks::contextMenuOpensWithoutMovingTheSelection_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("right click") << u"right click"_s;
    QTest::newRow("Menu key") << u"Menu key"_s;
    QTest::newRow("Shift+F10") << u"Shift+F10"_s;
}

void TestLapMarks::contextMenuOpensWithoutMovingTheSelection() {
    QFETCH(QString, how);
    MainWindow& form = mainWindow();
    // At the screen's left, so that the menu fits where it opens and is not pushed aside.
    form.move(form.screen()->availableGeometry().topLeft());
    QVERIFY(recordLaps({1000, 500, 2000}));
    QVERIFY(form.lapList->setSelectedIndex(0));
    // The keyboard rows send their events to the list, which should have the focus as it would for
    // a user.
    form.lapList->setFocus(Qt::TabFocusReason);
    const QString recall = form.recalledLap->text();
    QWidget* viewport = form.lapList->viewport();
    const QRect thirdRect = form.lapList->visualItemRect(form.lapList->item(2));

    // Must exist before any of the three branches, because each of them returns only when the menu
    // is closed again.
    MenuWatch watch;
    if (how == u"right click"_s) {
        // Press and release on the third entry, then the context menu event the platform sends.
        QTest::mouseClick(viewport, Qt::RightButton, {}, thirdRect.center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, thirdRect.center(),
                                viewport->mapToGlobal(thirdRect.center()));
        // sendEvent() delivers directly and returns after the handler, so the watch already holds
        // the position on the next line.
        QApplication::sendEvent(viewport, &event);
        QCOMPARE(watch.openedAtPos, viewport->mapToGlobal(thirdRect.center()));
    } else if (how == u"Menu key"_s) {
        // The platform sends the Menu key as a context menu event at the mouse pointer.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1000, 1000),
                                form.lapList->mapToGlobal(QPoint(1000, 1000)));
        // The pointer position in this event is far from the selected entry. The checks below
        // expect the menu at the entry all the same.
        QApplication::sendEvent(form.lapList, &event);
    } else {
        QTest::keyClick(form.lapList, Qt::Key_F10, Qt::ShiftModifier);
    }

    // The exports, then undo and redo after a separator, then the history after another.
    QCOMPARE(watch.texts,
             (QStringList{u"CSVで保存..."_s, u"表計算ファイルで保存..."_s, u"表計算用にコピー"_s,
                          QString(), u"元に戻す"_s, u"やり直し"_s, QString(), u"履歴..."_s}));
    // The menu must open exactly at the bottom edge of the selected first row. Horizontally it
    // only has to start left of the row's width.
    if (how != u"right click"_s) {
        // From the keyboard it opens at the selected entry.
        const QRect firstRect = form.lapList->visualItemRect(form.lapList->item(0));
        const QPoint pos = viewport->mapFromGlobal(watch.openedAtPos);
        QVERIFY2(pos.y() == firstRect.bottom() && pos.x() < firstRect.width(),
                 qPrintable(u"%1,%2"_s.arg(pos.x()).arg(pos.y())));
    }
    // The right click landed on the third entry, yet the first stays selected and its time stays
    // in the recall box.
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(form.recalledLap->text(), recall);
    // The menu was closed without a choice, so no export may have asked for a file name.
    QVERIFY(rig->fileDialog.requests.isEmpty());
}

void TestLapMarks::csvSaveWritesTheTable_data() {
    QTest::addColumn<bool>("running");
    QTest::newRow("stopped") << false;
    QTest::newRow("running") << true;
}

void TestLapMarks::csvSaveWritesTheTable() {
    QFETCH(bool, running);
    MainWindow& form = mainWindow();
    rig->paths.currentDirectoryText = dirOut->path();
    // An offset of -04:30 differs from the local zone, so the two time columns cannot be mixed up.
    // 14:06:34.123 there is 18:36:34.123 UTC and 03:36:34.123 in Tokyo on the next day.
    rig->clock.wall = QDateTime(QDate(2026, 12, 20), QTime(14, 6, 34, 123), Qt::OffsetFromUTC,
                                -(4 * 3600 + 1800));
    rig->fileDialog.queueChoice(out(u"kiroku"_s));
    // Lap 2 deleted, lap 3 selected; the save must not walk the list.
    const auto save = [&] {
        // Position 1 is lap 2 at first. Once it is deleted, the same position holds lap 3, which
        // is then selected for the save.
        QVERIFY(form.lapList->setSelectedIndex(1));
        click(form.deleteButton);
        QVERIFY(form.lapList->setSelectedIndex(1));
        form.saveCsvAction->trigger();
        QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned
        // The save must neither stop a running watch nor start a stopped one.
        QCOMPARE(!form.isRunning(), quint8(running ? 0 : 1));
    };
    // The third gap is 3,661,001 ms, or 1 h 1 min 1.001 s, so that each time field is filled. In
    // the running row the save is the script's last step; otherwise it is called after the script,
    // when the watch has stopped.
    QVERIFY(recordLaps({1000, 250, 3'600'000 + 61'001},
                       running ? std::function<void()>(save) : nullptr));
    if (!running)
        save();

    QCOMPARE(rig->fileDialog.requests.size(), 1);
    const platform::FileDialogRequest& request = rig->fileDialog.requests.first();
    const QChar NUL(u'\0');
    QCOMPARE(request.title, u"CSV保存"_s);
    // The filter is a list of description and pattern pairs, each part ended by a NUL character.
    // The NULs are added as QChar so that they become part of the string.
    QCOMPARE(request.filter, u"CSVファイル (*.csv)"_s + NUL + u"*.csv"_s + NUL +
                                 u"All Files (*)"_s + NUL + u"*"_s + NUL);
    QCOMPARE(request.filterIndex, 1);
    // Only the part before the first NUL is compared, so whatever follows it in the field does not
    // matter.
    QCOMPARE(request.defExt.section(NUL, 0, 0), u"csv"_s);
    QCOMPARE(request.flags, 2623494); // with the overwrite question
    QCOMPARE(request.initialDir.section(NUL, 0, 0), dirOut->path());

    // The extension was added to the chosen name, and no other file is left in the directory.
    QCOMPARE(listing(dirOut->path()), QStringList{u"kiroku.csv"_s});
    // The deleted lap leaves a gap in the numbers but still counts in the split: 1000 + 250 +
    // 3661001 = 3662251. Its time of day is 14:06:34.123 plus that split, 15:07:36.374.
    QCOMPARE(readFile(out(u"kiroku.csv"_s)),
             HEADER + "1,00:00:01.000,00:00:01.000,1000,1000,2026-12-20T14:06:35.123-04:30,"
                      "2026-12-21 03:36:35.123\r\n"
                      "3,01:01:02.251,01:01:01.001,3662251,3661001,"
                      "2026-12-20T15:07:36.374-04:30,2026-12-21 04:37:36.374\r\n");
    QVERIFY(rig->messages.shown.isEmpty());
    QVERIFY(rig->messages.askedTexts.isEmpty());
    QCOMPARE(form.lapList->selectedIndex(), 1);
    QCOMPARE(form.recalledLap->text(), timeText(3'661'001));
    QCOMPARE(entriesOf(form), (QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s,
                                           u"3 | Split 01:01'02\"251 | Lap 01:01'01\"001"_s}));
}

void TestLapMarks::csvNameRuleAndOverwriteQuestion_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("written"); // empty: nothing written
    QTest::addColumn<int>("asked");
    QTest::newRow("no extension") << u"laps"_s << true << u"laps.csv"_s << 0;
    QTest::newRow("an extension of its own") << u"laps.txt"_s << true << u"laps.txt"_s << 0;
    // The name was completed after the dialog had closed, so the dialog could not have known about
    // old.csv. The application has to ask.
    QTest::newRow("old.csv behind the name, yes") << u"old"_s << true << u"old.csv"_s << 1;
    QTest::newRow("old.csv behind the name, no") << u"old"_s << false << QString() << 1;
    // The dialog asked about the name it returned itself.
    QTest::newRow("old.csv chosen") << u"old.csv"_s << false << u"old.csv"_s << 0;
}

void TestLapMarks::csvNameRuleAndOverwriteQuestion() {
    QFETCH(QString, chosen);
    QFETCH(bool, answer);
    QFETCH(QString, written);
    QFETCH(int, asked);
    MainWindow& form = mainWindow();
    QVERIFY(recordLaps({1000}));
    // old.csv exists in each row, including those where the chosen name does not touch it.
    QVERIFY(writeFile(out(u"old.csv"_s), OLD_CONTENT));
    rig->messages.answersYes = answer;
    rig->fileDialog.queueChoice(out(chosen));

    form.saveCsvAction->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned

    QCOMPARE(rig->messages.askedTexts.size(), asked);
    if (asked > 0)
        QCOMPARE(rig->messages.askedTexts.first(),
                 u"old.csv は既に存在します。\r\n置き換えますか?"_s);
    QVERIFY(rig->messages.shown.isEmpty());
    // The fake wall clock starts at 12:34:56, so a lap after 1000 ms is marked at 12:34:57.
    const QByteArray table = HEADER +
                             "1,00:00:01.000,00:00:01.000,1000,1000,2026-12-20T12:34:57.000+09:00,"
                             "2026-12-20 12:34:57.000\r\n";
    QStringList files{u"old.csv"_s};
    // A save over old.csv adds no second name to the directory. The list is then sorted to match
    // the order of listing().
    if (!written.isEmpty() && !files.contains(written))
        files << written;
    files.sort();
    QCOMPARE(listing(dirOut->path()), files);
    // After a refusal the old bytes must still be there. In the other rows the written file holds
    // exactly the new table, with nothing left of the old content.
    if (written.isEmpty())
        QCOMPARE(readFile(out(u"old.csv"_s)), OLD_CONTENT);
    else
        QCOMPARE(readFile(out(written)), table);
}

void TestLapMarks::csvFailureNamesTheFileAndTheReason() {
    MainWindow& form = mainWindow();
    QVERIFY(recordLaps({1000}));
    QVERIFY(writeFile(out(u"file"_s), OLD_CONTENT));
    // A plain file stands where the path needs a directory, so the write fails whatever rights the
    // user has.
    rig->fileDialog.queueChoice(out(u"file/laps.csv"_s));

    form.saveCsvAction->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned

    QCOMPARE(rig->messages.shown.size(), 1);
    const QString text = rig->messages.shown.first().text;
    const QString lead =
        QDir::toNativeSeparators(out(u"file/laps.csv"_s)) + u"を保存できませんでした: "_s;
    // The reason's wording depends on the system, so only its presence is checked: the message
    // must go on after the fixed part.
    QVERIFY2(text.startsWith(lead) && text.size() > lead.size(), qPrintable(text));
    QCOMPARE(listing(dirOut->path()), QStringList{u"file"_s});
    QCOMPARE(readFile(out(u"file"_s)), OLD_CONTENT);
}

void TestLapMarks::sheetCopyPutsTheTableOnTheClipboard() {
    MainWindow& form = mainWindow();
    // With no laps the copy still replaces the clipboard, with the header line alone.
    form.copyForSheetAction->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned
    QCOMPARE(QApplication::clipboard()->text(),
             u"lap\tsplit\tlap_time\tsplit_ms\tlap_ms\tmarked_at\tmarked_local\r\n"_s);

    // The second row's split is 1000 + 500 = 1500, and its mark is half a second after the first.
    QVERIFY(recordLaps({1000, 500}));
    QVERIFY(form.lapList->setSelectedIndex(0));
    form.copyForSheetAction->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned
    QCOMPARE(QApplication::clipboard()->text(),
             u"lap\tsplit\tlap_time\tsplit_ms\tlap_ms\tmarked_at\tmarked_local\r\n"
             u"1\t00:00:01.000\t00:00:01.000\t1000\t1000\t2026-12-20T12:34:57.000+09:00\t"
             u"2026-12-20 12:34:57.000\r\n"
             u"2\t00:00:01.500\t00:00:00.500\t1500\t500\t2026-12-20T12:34:57.500+09:00\t"
             u"2026-12-20 12:34:57.500\r\n"_s);
    QCOMPARE(form.lapList->selectedIndex(), 0);
    QCOMPARE(form.recalledLap->text(), timeText(1000));
}

void TestLapMarks::workbookSave_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written"); // empty: the save fails
    QTest::newRow("extension added") << u"kiroku"_s << u"kiroku.xlsx"_s;
    QTest::newRow("own extension kept") << u"kiroku.xls"_s << u"kiroku.xls"_s;
    QTest::newRow("under a plain file") << u"file/laps.xlsx"_s << QString();
}

void TestLapMarks::workbookSave() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    MainWindow& form = mainWindow();
    QVERIFY(recordLaps({1000, 500}));
    QVERIFY(form.lapList->setSelectedIndex(0));
    // Present in each row, so the directory listing has to include it for the successful saves
    // too.
    QVERIFY(writeFile(out(u"file"_s), OLD_CONTENT));
    rig->fileDialog.queueChoice(out(chosen));

    form.saveWorkbookAction->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned

    QCOMPARE(rig->fileDialog.requests.size(), 1);
    const platform::FileDialogRequest& request = rig->fileDialog.requests.first();
    const QChar NUL(u'\0');
    QCOMPARE(request.title, u"表計算ファイル保存"_s);
    QCOMPARE(request.filter, u"Excel ブック (*.xlsx)"_s + NUL + u"*.xlsx"_s + NUL +
                                 u"All Files (*)"_s + NUL + u"*"_s + NUL);
    QCOMPARE(request.defExt.section(NUL, 0, 0), u"xlsx"_s);
    QCOMPARE(form.lapList->selectedIndex(), 0); // the save does not walk the list
    if (written.isEmpty()) {
        QCOMPARE(rig->messages.shown.size(), 1);
        const QString text = rig->messages.shown.first().text;
        // The chosen name already has its extension in the failing row, so the message shows it
        // unchanged.
        const QString lead = QDir::toNativeSeparators(out(chosen)) + u"を保存できませんでした: "_s;
        QVERIFY2(text.startsWith(lead) && text.size() > lead.size(), qPrintable(text));
        QCOMPARE(listing(dirOut->path()), QStringList{u"file"_s});
        QCOMPARE(readFile(out(u"file"_s)), OLD_CONTENT);
        // Nothing was written, so there is no workbook to look into.
        return;
    }
    QVERIFY(rig->messages.shown.isEmpty());
    QCOMPARE(listing(dirOut->path()), (QStringList{u"file"_s, written}));
    // A zip archive holding the sheet (its cells are read by the spreadsheet tests).
    const QByteArray book = readFile(out(written));
    // These four bytes open the first file entry of a zip archive.
    QVERIFY(book.startsWith("PK\x03\x04"));
    // A zip archive stores the names of its entries uncompressed, so the sheet's path can be found
    // in the raw bytes.
    QVERIFY(book.contains("xl/worksheets/sheet1.xml"));
}

// Supplies main() with the application object and runs the slots of the class. The moc file is
// included after it because a class with Q_OBJECT in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(TestLapMarks)
#include "tst_LapMarks.moc"
