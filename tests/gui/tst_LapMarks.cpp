// SPDX-License-Identifier: MIT
// The fastest and slowest lap marks in the list, the list's context menu, the CSV save and
// the tab-separated copy, driven through real input with the fake clock and the fake dialog.
#include "FakeServices.h"
#include "Files.h"
#include "TimeText.h"
#include "MainWindow.h"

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
using fakes::Listing;
using fakes::MainRig;
using fakes::ReadFile;
using fakes::Time;
using fakes::WriteFile;

namespace {

const QString FASTEST = u"最速のラップ"_s;
const QString SLOWEST = u"最遅のラップ"_s;
const QByteArray HEADER = "lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local\r\n";
const QByteArray OLD_CONTENT = "old content, not ours\r\n";

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

QStringList Entries(const frmMain& form) {
    QStringList entries;
    for (int i = 0; i < form.lstLap->ListCount(); ++i)
        entries << form.lstLap->List(i);
    return entries;
}

// What assistive technology reads as each entry's description.
QStringList Descriptions(frmMain& form) {
    QStringList descriptions;
    // Without a platform bridge (offscreen) Qt tells the cached interface of no model change:
    // a fresh one reads the entries as they are now.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(form.lstLap))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.lstLap);
    if (list == nullptr)
        return {u"<no accessible list>"_s};
    for (int i = 0; i < form.lstLap->ListCount(); ++i) {
        QAccessibleInterface* entry = list->child(i);
        descriptions << (entry ? entry->text(QAccessible::Description) : u"<no entry>"_s);
    }
    return descriptions;
}

// Waits for the popup menu that the next action opens, notes its entries and closes it.
class MenuWatch {
public:
    MenuWatch() {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible() || ++m_intPolls > 20000)
                return;
            m_poll.stop();
            ptOpenedAt = menu->pos();
            for (const QAction* action : menu->actions())
                colTexts << action->text();
            menu->close();
        });
        m_poll.start();
    }
    QStringList colTexts;
    QPoint ptOpenedAt;

private:
    QTimer m_poll;
    int m_intPolls = 0;
};

} // namespace

class TestLapMarks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void MarksFollowLapsAndDeletions_data();
    void MarksFollowLapsAndDeletions();
    void MarksGoWithDeleteAllAndReset();
    void MarksAreDrawnBesideTheText();
    void MarksStayVisibleInLongLists_data();
    void MarksStayVisibleInLongLists();
    void MarkedAtIsTheTimeOfTheMark();
    void ContextMenuOpensWithoutMovingTheSelection_data();
    void ContextMenuOpensWithoutMovingTheSelection();
    void CsvSaveWritesTheTable_data();
    void CsvSaveWritesTheTable();
    void CsvNameRuleAndOverwriteQuestion_data();
    void CsvNameRuleAndOverwriteQuestion();
    void CsvFailureNamesTheFileAndTheReason();
    void SheetCopyPutsTheTableOnTheClipboard();
    void WorkbookSave_data();
    void WorkbookSave();

private:
    frmMain& Form() { return rig->Form(); }
    QString Out(const QString& strName) const { return dirOut->filePath(strName); }
    // One lap per gap (ms since the previous mark); the clock, wall clock included, moves.
    bool RecordLaps(const QList<qint64>& gaps, std::function<void()> fnAfter = {});

    std::unique_ptr<MainRig> rig;
    std::unique_ptr<QTemporaryDir> dirOut;
};

void TestLapMarks::initTestCase() {
    // The table's local time column is Tokyo time here, like the marks of the fake clock.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
}

void TestLapMarks::init() {
    rig = std::make_unique<MainRig>();
    dirOut = std::make_unique<QTemporaryDir>();
    QVERIFY(dirOut->isValid());
    frmMain& form = rig->Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QApplication::clipboard()->setText(u"left by someone else"_s);
}

void TestLapMarks::cleanup() {
    rig.reset();
    dirOut.reset();
}

bool TestLapMarks::RecordLaps(const QList<qint64>& gaps, std::function<void()> fnAfter) {
    std::vector<std::function<void()>> steps;
    for (qint64 lngGap : gaps)
        steps.push_back([this, lngGap] {
            rig->clock.Advance(lngGap);
            Click(Form().cmdLap);
        });
    if (fnAfter)
        steps.push_back(fnAfter);
    return rig->RunScript(std::move(steps));
}

void TestLapMarks::MarksFollowLapsAndDeletions_data() {
    QTest::addColumn<QList<qint64>>("gaps");
    QTest::addColumn<QList<int>>("deleted"); // list positions deleted one by one afterwards
    QTest::addColumn<QStringList>("descriptions");
    const QString none;
    QTest::newRow("one lap: no marks") << QList<qint64>{1000} << QList<int>{} << QStringList{none};
    QTest::newRow("two laps") << QList<qint64>{1000, 500} << QList<int>{}
                              << QStringList{SLOWEST, FASTEST};
    QTest::newRow("five laps") << QList<qint64>{1000, 500, 2000, 700, 1500} << QList<int>{}
                               << QStringList{none, FASTEST, SLOWEST, none, none};
    QTest::newRow("ties: the earliest") << QList<qint64>{500, 900, 500, 900} << QList<int>{}
                                        << QStringList{FASTEST, SLOWEST, none, none};
    QTest::newRow("all equal: no marks")
        << QList<qint64>{400, 400, 400} << QList<int>{} << QStringList{none, none, none};
    QTest::newRow("fastest deleted") << QList<qint64>{1000, 500, 2000, 700} << QList<int>{1}
                                     << QStringList{none, SLOWEST, FASTEST};
    QTest::newRow("slowest deleted, a tie moves up")
        << QList<qint64>{2000, 500, 800, 500, 2000} << QList<int>{0}
        << QStringList{FASTEST, none, none, SLOWEST};
    QTest::newRow("deleted down to one")
        << QList<qint64>{1000, 500} << QList<int>{1} << QStringList{none};
}

void TestLapMarks::MarksFollowLapsAndDeletions() {
    QFETCH(QList<qint64>, gaps);
    QFETCH(QList<int>, deleted);
    QFETCH(QStringList, descriptions);
    frmMain& form = Form();
    QVERIFY(RecordLaps(gaps));
    QStringList colEntries;
    qint64 lngSplit = 0;
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        lngSplit += gaps[i];
        colEntries << u"%1 | Split %2 | Lap %3"_s.arg(i + 1).arg(Time(lngSplit), Time(gaps[i]));
    }
    // The marks leave the selection and the recall boxes as the last lap left them.
    QCOMPARE(form.lstLap->ListIndex(), int(gaps.size()) - 1);
    QCOMPARE(form.picLSplit->Text(), Time(gaps.last()));

    for (int intPosition : deleted) {
        QVERIFY(form.lstLap->SetListIndex(intPosition));
        Click(form.cmdDel);
        colEntries.removeAt(intPosition);
    }
    QCOMPARE(Entries(form), colEntries);
    QCOMPARE(Descriptions(form), descriptions);
    if (!deleted.isEmpty())
        QCOMPARE(form.lstLap->ListIndex(), -1); // delete one leaves nothing selected
}

void TestLapMarks::MarksGoWithDeleteAllAndReset() {
    frmMain& form = Form();
    QVERIFY(RecordLaps({1000, 500, 2000}));
    QCOMPARE(Descriptions(form), (QStringList{QString(), FASTEST, SLOWEST}));
    Click(form.cmdAdel);
    QCOMPARE(form.lstLap->ListCount(), 0);

    // The new laps are marked among themselves, not against the deleted ones.
    QStringList colDuringRun;
    QVERIFY(RecordLaps({300, 200}, [&] {
        colDuringRun = Descriptions(form);
        Click(form.cmdReset);
        rig->clock.Advance(900);
        Click(form.cmdLap);
    }));
    QCOMPARE(colDuringRun, (QStringList{SLOWEST, FASTEST}));
    QCOMPARE(Entries(form), QStringList{u"1 | Split 00:00'00\"900 | Lap 00:00'00\"900"_s});
    QCOMPARE(Descriptions(form), QStringList{QString()});
}

void TestLapMarks::MarksAreDrawnBesideTheText() {
    frmMain& form = Form();
    QVERIFY(RecordLaps({1000, 500, 2000, 700, 1500}));
    QVERIFY(form.lstLap->SetListIndex(3)); // a selected entry among them
    const QImage image = form.lstLap->viewport()->grab().toImage();
    // Kept for a look at it: the build folder's screenshots, beside the e2e ones.
    const QString strShots = qEnvironmentVariable("ZJ_BUILD_DIR") + u"/screenshots"_s;
    if (QDir().mkpath(strShots))
        image.save(strShots + u"/gui-lap-marks.png"_s);

    // Per entry: the pixels of the two badge colours in the right end of its row.
    const auto count = [&](int intRow, QColor colBadge) {
        const QRect rectRow = form.lstLap->visualItemRect(form.lstLap->item(intRow));
        const qreal dpr = image.devicePixelRatio();
        int n = 0;
        for (int y = int(rectRow.top() * dpr); y < int(rectRow.bottom() * dpr); ++y) {
            for (int x = int((rectRow.right() - 40) * dpr); x < int(rectRow.right() * dpr); ++x) {
                const QColor col = image.pixelColor(x, y);
                n += qAbs(col.red() - colBadge.red()) + qAbs(col.green() - colBadge.green()) +
                                 qAbs(col.blue() - colBadge.blue()) <
                             30
                         ? 1
                         : 0;
            }
        }
        return n;
    };
    const QColor colFast = form.lstLap->ItemMarkOf(1).colMark;
    const QColor colSlow = form.lstLap->ItemMarkOf(2).colMark;
    QVERIFY(colFast.isValid() && colSlow.isValid() && colFast != colSlow);
    for (int intRow : {0, 3, 4}) {
        QCOMPARE(count(intRow, colFast), 0);
        QCOMPARE(count(intRow, colSlow), 0);
    }
    QVERIFY2(count(1, colFast) > 40, qPrintable(QString::number(count(1, colFast))));
    QCOMPARE(count(1, colSlow), 0);
    QVERIFY2(count(2, colSlow) > 40, qPrintable(QString::number(count(2, colSlow))));
    QCOMPARE(count(2, colFast), 0);
    // Not colour alone: the two badges carry different glyphs.
    QVERIFY(!form.lstLap->ItemMarkOf(1).strBadge.isEmpty());
    QVERIFY(form.lstLap->ItemMarkOf(1).strBadge != form.lstLap->ItemMarkOf(2).strBadge);
}

void TestLapMarks::MarksStayVisibleInLongLists_data() {
    QTest::addColumn<int>("intLaps");
    QTest::addColumn<int>("intFastest"); // list positions
    QTest::addColumn<int>("intSlowest");
    struct Case {
        const char* name;
        int laps, fastest, slowest;
    };
    const Case cases[] = {
        {"5 laps", 5, 1, 3},       {"12 laps", 12, 2, 10},     {"15 laps", 15, 13, 0},
        {"105 laps", 105, 100, 8}, {"255 laps", 255, 99, 254},
    };
    for (const Case& c : cases) {
        for (const char* scroll : {"left", "right"})
            QTest::addRow("%s, scrolled %s", c.name, scroll) << c.laps << c.fastest << c.slowest;
    }
}

// The badge of each marked row, wherever the list is scrolled: its ink lies in the row's
// height, on the list as shown, and never over the entry's text.
void TestLapMarks::MarksStayVisibleInLongLists() {
    QFETCH(int, intLaps);
    QFETCH(int, intFastest);
    QFETCH(int, intSlowest);
    const bool bolRight = QString::fromLatin1(QTest::currentDataTag()).endsWith(u"right"_s);
    frmMain& form = Form();
    QList<qint64> gaps(intLaps, 1000);
    gaps[intFastest] = 300;
    gaps[intSlowest] = 3000;
    QVERIFY(RecordLaps(gaps));
    QVERIFY(form.lstLap->SetListIndex(-1)); // a selected entry's text is white
    platform::ListBox* list = form.lstLap;

    for (const int intRow : {intFastest, intSlowest}) {
        const QColor colMark = list->ItemMarkOf(intRow).colMark;
        QVERIFY(colMark.isValid());
        list->scrollToItem(list->item(intRow));
        QScrollBar* bar = list->horizontalScrollBar();
        bar->setValue(bolRight ? bar->maximum() : bar->minimum());
        const QImage image = list->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QRect rectRow = list->visualItemRect(list->item(intRow))
                                  .translated(list->viewport()->mapTo(list, QPoint(0, 0)));
        QVERIFY(rectRow.top() >= 0 && rectRow.bottom() < list->height());
        // Inside the frame's lines: the text's dark ink and the badge's colour.
        const int intTop = int(std::ceil((rectRow.top() + 2) * dpr));
        const int intBottom = int((rectRow.bottom() - 1) * dpr);
        int intTextLeft = image.width(), intTextRight = -1;
        QList<int> colBadgeX;
        for (int y = intTop; y < intBottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor col = image.pixelColor(x, y);
                if (std::max({col.red(), col.green(), col.blue()}) < 90) {
                    intTextLeft = std::min(intTextLeft, x);
                    intTextRight = std::max(intTextRight, x);
                } else if (qAbs(col.red() - colMark.red()) + qAbs(col.green() - colMark.green()) +
                               qAbs(col.blue() - colMark.blue()) <
                           30) {
                    colBadgeX.append(x);
                }
            }
        }
        const QString strWhere =
            u"row %1 (%2 laps, scale %3)"_s.arg(intRow + 1).arg(intLaps).arg(dpr);
        QVERIFY2(intTextRight >= 0, qPrintable(u"no text ink in "_s + strWhere));
        const auto over = std::count_if(colBadgeX.begin(), colBadgeX.end(), [&](int x) {
            return x >= intTextLeft && x <= intTextRight;
        });
        const auto beside = qsizetype(colBadgeX.size()) - over;
        QVERIFY2(over == 0,
                 qPrintable(u"%1 badge pixels over the text in "_s.arg(over) + strWhere));
        // A badge of some 8 by 8 logical pixels, more than the frame's side lines.
        QVERIFY2(beside > 60 * dpr * dpr,
                 qPrintable(u"%1 badge pixels in "_s.arg(beside) + strWhere));
    }
}

void TestLapMarks::MarkedAtIsTheTimeOfTheMark() {
    frmMain& form = Form();
    const QDateTime dtmStart = rig->clock.dtmWall;
    bool bolSlowSound = false;
    // The lap's sound takes 300 ms; the mark is the time of the press, not of what follows.
    rig->sound.fnWhilePlaying = [&] {
        if (bolSlowSound)
            rig->clock.Advance(300);
    };
    QVERIFY(rig->RunScript({
        [&] { rig->clock.Advance(1000); },
        [&] {
            bolSlowSound = true;
            Click(form.cmdLap);
            bolSlowSound = false;
        },
    }));
    QCOMPARE(form.LapSlots().strSplitAt[1], Time(1000));
    const QDateTime dtmMarkedAt = form.LapSlots().dtmMarkedAt[1];
    QCOMPARE(dtmMarkedAt, dtmStart.addMSecs(1000));
    QCOMPARE(dtmMarkedAt.offsetFromUtc(), 9 * 3600);
}

void TestLapMarks::ContextMenuOpensWithoutMovingTheSelection_data() {
    QTest::addColumn<QString>("strHow");
    QTest::newRow("right click") << u"right click"_s;
    QTest::newRow("Menu key") << u"Menu key"_s;
    QTest::newRow("Shift+F10") << u"Shift+F10"_s;
}

void TestLapMarks::ContextMenuOpensWithoutMovingTheSelection() {
    QFETCH(QString, strHow);
    frmMain& form = Form();
    // At the screen's left, so that the menu fits where it opens and is not pushed aside.
    form.move(form.screen()->availableGeometry().topLeft());
    QVERIFY(RecordLaps({1000, 500, 2000}));
    QVERIFY(form.lstLap->SetListIndex(0));
    form.lstLap->setFocus(Qt::TabFocusReason);
    const QString strRecall = form.picLSplit->Text();
    QWidget* viewport = form.lstLap->viewport();
    const QRect rectThird = form.lstLap->visualItemRect(form.lstLap->item(2));

    MenuWatch watch;
    if (strHow == u"right click"_s) {
        // Press and release on the third entry, then the context menu event the platform sends.
        QTest::mouseClick(viewport, Qt::RightButton, {}, rectThird.center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, rectThird.center(),
                                viewport->mapToGlobal(rectThird.center()));
        QApplication::sendEvent(viewport, &event);
        QCOMPARE(watch.ptOpenedAt, viewport->mapToGlobal(rectThird.center()));
    } else if (strHow == u"Menu key"_s) {
        // The platform sends the Menu key as a context menu event at the mouse pointer.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1000, 1000),
                                form.lstLap->mapToGlobal(QPoint(1000, 1000)));
        QApplication::sendEvent(form.lstLap, &event);
    } else {
        QTest::keyClick(form.lstLap, Qt::Key_F10, Qt::ShiftModifier);
    }

    // The exports, then undo and redo after a separator, then the history after another.
    QCOMPARE(watch.colTexts,
             (QStringList{u"CSVで保存..."_s, u"表計算ファイルで保存..."_s, u"表計算用にコピー"_s,
                          QString(), u"元に戻す"_s, u"やり直し"_s, QString(), u"履歴..."_s}));
    if (strHow != u"right click"_s) {
        // From the keyboard it opens at the selected entry.
        const QRect rectFirst = form.lstLap->visualItemRect(form.lstLap->item(0));
        const QPoint ptAt = viewport->mapFromGlobal(watch.ptOpenedAt);
        QVERIFY2(ptAt.y() == rectFirst.bottom() && ptAt.x() < rectFirst.width(),
                 qPrintable(u"%1,%2"_s.arg(ptAt.x()).arg(ptAt.y())));
    }
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(form.picLSplit->Text(), strRecall);
    QVERIFY(rig->fileDialog.lstRequests.isEmpty());
}

void TestLapMarks::CsvSaveWritesTheTable_data() {
    QTest::addColumn<bool>("bolRunning");
    QTest::newRow("stopped") << false;
    QTest::newRow("running") << true;
}

void TestLapMarks::CsvSaveWritesTheTable() {
    QFETCH(bool, bolRunning);
    frmMain& form = Form();
    rig->paths.strCurrentDirectory = dirOut->path();
    rig->clock.dtmWall = QDateTime(QDate(2026, 12, 20), QTime(14, 6, 34, 123), Qt::OffsetFromUTC,
                                   -(4 * 3600 + 1800));
    rig->fileDialog.QueueChoice(Out(u"kiroku"_s));
    // Lap 2 deleted, lap 3 selected; the save must not walk the list.
    const auto save = [&] {
        QVERIFY(form.lstLap->SetListIndex(1));
        Click(form.cmdDel);
        QVERIFY(form.lstLap->SetListIndex(1));
        form.mnuCsvSave->trigger();
        QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned
        QCOMPARE(form.Stopped(), quint8(bolRunning ? 0 : 1));
    };
    QVERIFY(RecordLaps({1000, 250, 3'600'000 + 61'001},
                       bolRunning ? std::function<void()>(save) : nullptr));
    if (!bolRunning)
        save();

    QCOMPARE(rig->fileDialog.lstRequests.size(), 1);
    const platform::FileDialogRequest& request = rig->fileDialog.lstRequests.first();
    const QChar NUL(u'\0');
    QCOMPARE(request.strTitle, u"CSV保存"_s);
    QCOMPARE(request.strFilter, u"CSVファイル (*.csv)"_s + NUL + u"*.csv"_s + NUL +
                                    u"All Files (*)"_s + NUL + u"*"_s + NUL);
    QCOMPARE(request.lngFilterIndex, 1);
    QCOMPARE(request.strDefExt.section(NUL, 0, 0), u"csv"_s);
    QCOMPARE(request.lngFlags, 2623494); // with the overwrite question
    QCOMPARE(request.strInitialDir.section(NUL, 0, 0), dirOut->path());

    QCOMPARE(Listing(dirOut->path()), QStringList{u"kiroku.csv"_s});
    QCOMPARE(ReadFile(Out(u"kiroku.csv"_s)),
             HEADER + "1,00:00:01.000,00:00:01.000,1000,1000,2026-12-20T14:06:35.123-04:30,"
                      "2026-12-21 03:36:35.123\r\n"
                      "3,01:01:02.251,01:01:01.001,3662251,3661001,"
                      "2026-12-20T15:07:36.374-04:30,2026-12-21 04:37:36.374\r\n");
    QVERIFY(rig->messages.lstShown.isEmpty());
    QVERIFY(rig->messages.lstAsked.isEmpty());
    QCOMPARE(form.lstLap->ListIndex(), 1);
    QCOMPARE(form.picLSplit->Text(), Time(3'661'001));
    QCOMPARE(Entries(form), (QStringList{u"1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s,
                                         u"3 | Split 01:01'02\"251 | Lap 01:01'01\"001"_s}));
}

void TestLapMarks::CsvNameRuleAndOverwriteQuestion_data() {
    QTest::addColumn<QString>("strChosen");
    QTest::addColumn<bool>("bolAnswer");
    QTest::addColumn<QString>("strWritten"); // empty: nothing written
    QTest::addColumn<int>("intAsked");
    QTest::newRow("no extension") << u"laps"_s << true << u"laps.csv"_s << 0;
    QTest::newRow("an extension of its own") << u"laps.txt"_s << true << u"laps.txt"_s << 0;
    QTest::newRow("old.csv behind the name, yes") << u"old"_s << true << u"old.csv"_s << 1;
    QTest::newRow("old.csv behind the name, no") << u"old"_s << false << QString() << 1;
    // The dialog asked about the name it returned itself.
    QTest::newRow("old.csv chosen") << u"old.csv"_s << false << u"old.csv"_s << 0;
}

void TestLapMarks::CsvNameRuleAndOverwriteQuestion() {
    QFETCH(QString, strChosen);
    QFETCH(bool, bolAnswer);
    QFETCH(QString, strWritten);
    QFETCH(int, intAsked);
    frmMain& form = Form();
    QVERIFY(RecordLaps({1000}));
    QVERIFY(WriteFile(Out(u"old.csv"_s), OLD_CONTENT));
    rig->messages.bolAnswer = bolAnswer;
    rig->fileDialog.QueueChoice(Out(strChosen));

    form.mnuCsvSave->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned

    QCOMPARE(rig->messages.lstAsked.size(), intAsked);
    if (intAsked > 0)
        QCOMPARE(rig->messages.lstAsked.first(),
                 u"old.csv は既に存在します。\r\n置き換えますか?"_s);
    QVERIFY(rig->messages.lstShown.isEmpty());
    const QByteArray bytTable =
        HEADER + "1,00:00:01.000,00:00:01.000,1000,1000,2026-12-20T12:34:57.000+09:00,"
                 "2026-12-20 12:34:57.000\r\n";
    QStringList colFiles{u"old.csv"_s};
    if (!strWritten.isEmpty() && !colFiles.contains(strWritten))
        colFiles << strWritten;
    colFiles.sort();
    QCOMPARE(Listing(dirOut->path()), colFiles);
    if (strWritten.isEmpty())
        QCOMPARE(ReadFile(Out(u"old.csv"_s)), OLD_CONTENT);
    else
        QCOMPARE(ReadFile(Out(strWritten)), bytTable);
}

void TestLapMarks::CsvFailureNamesTheFileAndTheReason() {
    frmMain& form = Form();
    QVERIFY(RecordLaps({1000}));
    QVERIFY(WriteFile(Out(u"file"_s), OLD_CONTENT));
    rig->fileDialog.QueueChoice(Out(u"file/laps.csv"_s));

    form.mnuCsvSave->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned

    QCOMPARE(rig->messages.lstShown.size(), 1);
    const QString strText = rig->messages.lstShown.first().strText;
    const QString strLead =
        QDir::toNativeSeparators(Out(u"file/laps.csv"_s)) + u"を保存できませんでした: "_s;
    QVERIFY2(strText.startsWith(strLead) && strText.size() > strLead.size(), qPrintable(strText));
    QCOMPARE(Listing(dirOut->path()), QStringList{u"file"_s});
    QCOMPARE(ReadFile(Out(u"file"_s)), OLD_CONTENT);
}

void TestLapMarks::SheetCopyPutsTheTableOnTheClipboard() {
    frmMain& form = Form();
    form.mnuSheetCopy->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned
    QCOMPARE(QApplication::clipboard()->text(),
             u"lap\tsplit\tlap_time\tsplit_ms\tlap_ms\tmarked_at\tmarked_local\r\n"_s);

    QVERIFY(RecordLaps({1000, 500}));
    QVERIFY(form.lstLap->SetListIndex(0));
    form.mnuSheetCopy->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned
    QCOMPARE(QApplication::clipboard()->text(),
             u"lap\tsplit\tlap_time\tsplit_ms\tlap_ms\tmarked_at\tmarked_local\r\n"
             u"1\t00:00:01.000\t00:00:01.000\t1000\t1000\t2026-12-20T12:34:57.000+09:00\t"
             u"2026-12-20 12:34:57.000\r\n"
             u"2\t00:00:01.500\t00:00:00.500\t1500\t500\t2026-12-20T12:34:57.500+09:00\t"
             u"2026-12-20 12:34:57.500\r\n"_s);
    QCOMPARE(form.lstLap->ListIndex(), 0);
    QCOMPARE(form.picLSplit->Text(), Time(1000));
}

void TestLapMarks::WorkbookSave_data() {
    QTest::addColumn<QString>("strChosen");
    QTest::addColumn<QString>("strWritten"); // empty: the save fails
    QTest::newRow("extension added") << u"kiroku"_s << u"kiroku.xlsx"_s;
    QTest::newRow("own extension kept") << u"kiroku.xls"_s << u"kiroku.xls"_s;
    QTest::newRow("under a plain file") << u"file/laps.xlsx"_s << QString();
}

void TestLapMarks::WorkbookSave() {
    QFETCH(QString, strChosen);
    QFETCH(QString, strWritten);
    frmMain& form = Form();
    QVERIFY(RecordLaps({1000, 500}));
    QVERIFY(form.lstLap->SetListIndex(0));
    QVERIFY(WriteFile(Out(u"file"_s), OLD_CONTENT));
    rig->fileDialog.QueueChoice(Out(strChosen));

    form.mnuWorkbookSave->trigger();
    QCoreApplication::sendPostedEvents(); // its handler runs once trigger() returned

    QCOMPARE(rig->fileDialog.lstRequests.size(), 1);
    const platform::FileDialogRequest& request = rig->fileDialog.lstRequests.first();
    const QChar NUL(u'\0');
    QCOMPARE(request.strTitle, u"表計算ファイル保存"_s);
    QCOMPARE(request.strFilter, u"Excel ブック (*.xlsx)"_s + NUL + u"*.xlsx"_s + NUL +
                                    u"All Files (*)"_s + NUL + u"*"_s + NUL);
    QCOMPARE(request.strDefExt.section(NUL, 0, 0), u"xlsx"_s);
    QCOMPARE(form.lstLap->ListIndex(), 0); // the save does not walk the list
    if (strWritten.isEmpty()) {
        QCOMPARE(rig->messages.lstShown.size(), 1);
        const QString strText = rig->messages.lstShown.first().strText;
        const QString strLead =
            QDir::toNativeSeparators(Out(strChosen)) + u"を保存できませんでした: "_s;
        QVERIFY2(strText.startsWith(strLead) && strText.size() > strLead.size(),
                 qPrintable(strText));
        QCOMPARE(Listing(dirOut->path()), QStringList{u"file"_s});
        QCOMPARE(ReadFile(Out(u"file"_s)), OLD_CONTENT);
        return;
    }
    QVERIFY(rig->messages.lstShown.isEmpty());
    QCOMPARE(Listing(dirOut->path()), (QStringList{u"file"_s, strWritten}));
    // A zip archive holding the sheet (its cells are read by the spreadsheet tests).
    const QByteArray bytBook = ReadFile(Out(strWritten));
    QVERIFY(bytBook.startsWith("PK\x03\x04"));
    QVERIFY(bytBook.contains("xl/worksheets/sheet1.xml"));
}

QTEST_MAIN(TestLapMarks)
#include "tst_LapMarks.moc"
