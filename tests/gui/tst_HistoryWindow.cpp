// SPDX-License-Identifier: MIT
// The history window: its models against a history file made as the writer makes it,
// opened with Ctrl+H and from the lap list's menu, the current run fed at each lap and
// compared with the kept ones, and its CSV保存, 表計算用にコピー and 削除.
#include "FakeServices.h"
#include "HistorySchema.h"
#include "HistoryWindow.h"
#include "MainWindow.h"
#include "TimeText.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::timeText;
using historywindow::HistoryWindow;
using historywindow::LapListModel;
using historywindow::RunListModel;

namespace {

constexpr qint64 Day1 = 1'797'724'800'000; // 2026-12-20 00:00:00 UTC

// Writes runs into a history file prepared as the writer prepares it: run i (1..count)
// starts i minutes after Day1 at +09:00 and has laps of lapMs(i, n) each.
bool seedHistory(const QString& path, int count, int laps,
                 const std::function<qint64(int run, int lap)>& lapMs) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"seed"_s);
        db.setDatabaseName(path);
        ok = db.open() && history::prepareSchema(db) == history::SchemaOutcome::Ready &&
             db.transaction();
        QSqlQuery run(db);
        QSqlQuery lap(db);
        ok = ok && run.prepare(u"INSERT INTO run VALUES (?, ?, 32400, ?, ?, ?, ?, ?)"_s) &&
             lap.prepare(u"INSERT INTO lap VALUES (?, ?, ?, ?, ?)"_s);
        for (int i = 1; ok && i <= count; ++i) {
            const qint64 started = Day1 + i * 60'000;
            QList<qint64> lapTimes;
            for (int n = 1; n <= laps; ++n)
                lapTimes.append(lapMs(i, n));
            qint64 split = 0;
            for (const qint64 ms : lapTimes)
                split += ms;
            const qint64 fastest = laps ? *std::min_element(lapTimes.begin(), lapTimes.end()) : 0;
            // The run first: its laps refer to it.
            for (const QVariant& v :
                 {QVariant(i), QVariant(started), QVariant(started + split), QVariant(split),
                  QVariant(laps), laps ? QVariant(fastest) : QVariant(), QVariant(split)})
                run.addBindValue(v);
            ok = run.exec();
            qint64 at = 0;
            for (int n = 1; ok && n <= laps; ++n) {
                at += lapTimes[n - 1];
                for (const QVariant& v : {QVariant(i), QVariant(n), QVariant(at),
                                          QVariant(lapTimes[n - 1]), QVariant(started + at)})
                    lap.addBindValue(v);
                ok = lap.exec();
            }
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"seed"_s);
    return ok;
}

QString cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

// The list's kept runs are ids newest..1 without the deleted ones, each once and in order.
void expectRunsNewestFirst(const RunListModel& runs, qint64 newest, const QList<qint64>& deleted) {
    QList<qint64> expected;
    for (qint64 id = newest; id >= 1; --id)
        if (!deleted.contains(id))
            expected.append(id);
    QList<qint64> listed;
    for (int row = 1; row < runs.rowCount(); ++row)
        listed.append(runs.summary(row).id);
    QCOMPARE(listed, expected);
}

// Scrolls the run list to its end until every run is fetched, as a user keeps dragging the
// scroll bar down.
void scrollToTheEnd(HistoryWindow& window) {
    QDeadlineTimer deadline(30000);
    while (window.runs().canFetchMore({}) && !deadline.hasExpired()) {
        window.runView->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QVERIFY(!window.runs().canFetchMore({}));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

int runsInFile(const QString& path) {
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(u"SELECT count(*) FROM run"_s) && q.next())
            count = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(u"count"_s);
    return count;
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<MainRig> m_rig;
    QString historyPath() const { return m_rig->programFolder() + u"/history.sqlite"_s; }

    HistoryWindow* openWithCtrlH(MainWindow& form) {
        form.show();
        // A window shortcut answers in the active window only.
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return nullptr;
        QTest::keyClick(form.lapList, Qt::Key_H, Qt::ControlModifier);
        // A deadline on the window showing, not a wait of a guessed length.
        HistoryWindow* window = nullptr;
        QDeadlineTimer deadline(10000);
        while (!((window = form.findChild<HistoryWindow*>()) && window->isVisible()) &&
               !deadline.hasExpired())
            QTest::qWait(10);
        return window && window->isVisible() ? window : nullptr;
    }

    // window shown with the newest kept run chosen and its laps read; false where it did not.
    static bool showNewestChosen(HistoryWindow& window, qint64 newestId) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.runView->selectRow(1);
        return QTest::qWaitFor([&] { return window.shownRun().id == newestId; });
    }

private slots:
    void init() { m_rig = std::make_unique<MainRig>(); }
    void cleanup() { m_rig.reset(); }

    // 600 runs: the first page is there as the window opens; the rest are read ahead on the
    // fetcher's thread without any scrolling, newest first and without a repeat.
    void runListFetchesAhead() {
        QVERIFY(seedHistory(historyPath(), 600, 3,
                            [](int run, int lap) { return 10'000 + run * 10 + lap; }));
        HistoryWindow window(m_rig->messages, historyPath());
        const RunListModel& runs = window.runs();
        QCOMPARE(runs.rowCount(), 1 + RunListModel::PageSize);
        QCOMPARE(cell(runs, 0, RunListModel::Started), u"現在の計測"_s);
        // The newest (run 600) at 00:00 + 600 min = 10:00 UTC, shown at its +09:00.
        QCOMPARE(cell(runs, 1, RunListModel::Started), u"2026-12-20 19:00:00"_s);
        QCOMPARE(cell(runs, 1, RunListModel::Laps), u"3"_s);
        QCOMPARE(cell(runs, 1, RunListModel::Total), timeText(3 * 16'000 + 6));
        QCOMPARE(cell(runs, 1, RunListModel::FastestLap), timeText(16'001));
        QCOMPARE(cell(runs, 1, RunListModel::MeanLap), timeText(16'002));
        for (int header = 0; header < RunListModel::ColumnCount; ++header)
            QVERIFY(!runs.headerData(header, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());

        QTRY_COMPARE(runs.rowCount(), 601);
        QVERIFY(!runs.canFetchMore({}));
        expectRunsNewestFirst(runs, 600, {});
    }

    // Pages landing while the user pages down through 3,000 runs: each lands once, in
    // order, at the end, and the run chosen before they landed stays chosen and shown.
    void fetchAheadWhileScrolling() {
        QVERIFY(seedHistory(historyPath(), 3000, 1, [](int run, int) { return 1000 + run; }));
        HistoryWindow window(m_rig->messages, historyPath());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.runView->selectRow(5);
        const qint64 chosen = window.runs().summary(5).id;
        QTRY_COMPARE(window.shownRun().id, chosen);
        QScrollBar* bar = window.runView->verticalScrollBar();
        QDeadlineTimer deadline(30000);
        while (window.runs().rowCount() < 3001 && !deadline.hasExpired()) {
            // What a click in the scroll bar's trough does.
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QCoreApplication::processEvents();
        }
        QCOMPARE(window.runs().rowCount(), 3001);
        QVERIFY(bar->value() > 0);
        expectRunsNewestFirst(window.runs(), 3000, {});
        QCOMPARE(window.runView->currentIndex().row(), 5);
        QCOMPARE(window.runView->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window.runView->selectionModel()->selectedRows().first().row(), 5);
        QCOMPARE(window.shownRun().id, chosen);
    }

    // A page asked for before a run is deleted (the list read again) or before the window
    // closes is dropped when it comes: no run twice, none deleted, nothing left running.
    void pageAfterDeleteOrClose() {
        QVERIFY(seedHistory(historyPath(), 1500, 1, [](int, int) { return 900; }));
        MainWindow& form = m_rig->create();
        HistoryWindow* window = openWithCtrlH(form);
        QVERIFY(window);
        // The window reads ahead three pages, then waits for the view to come nearer.
        QTRY_COMPARE(window->runs().rowCount(), 1 + 3 * RunListModel::PageSize);
        window->runView->scrollToBottom(); // the next page asked for
        window->runView->selectRow(3);     // run 1498
        m_rig->messages.answersYes = true;
        window->runView->setFocus();
        QTest::keyClick(window->runView, Qt::Key_Delete);
        QCOMPARE(m_rig->messages.askedTexts.size(), 1);
        QCOMPARE(runsInFile(historyPath()), 1499);
        QCOMPARE(window->runs().summary(3).id, qint64(1497));
        scrollToTheEnd(*window);
        expectRunsNewestFirst(window->runs(), 1500, {1498});

        // Closed with a page on its way; opened again, it reads the file afresh.
        window->runView->scrollToTop();
        QTRY_VERIFY(window->runs().rowCount() > 1);
        window->close();
        QTRY_VERIFY(!form.findChild<HistoryWindow*>());
        window = openWithCtrlH(form);
        QVERIFY(window);
        QCOMPARE(window->runs().summary(1).id, qint64(1500));
        scrollToTheEnd(*window);
        expectRunsNewestFirst(window->runs(), 1500, {1498});
    }

    // Down held in the run list moves the list at once and reads only the run it stops at,
    // when the key is let go.
    void heldKeyShowsTheRunItStopsAt() {
        QVERIFY(seedHistory(historyPath(), 40, 2, [](int run, int) { return 1000 + run; }));
        HistoryWindow window(m_rig->messages, historyPath());
        QVERIFY(showNewestChosen(window, 40));
        const auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent key(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(window.runView, &key);
        };
        send(QEvent::KeyPress, false);
        QTRY_COMPARE(window.shownRun().id, qint64(39));
        // The key repeating, the event loop turning between repeats as it does.
        for (int i = 0; i < 10; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
            QCoreApplication::processEvents();
        }
        QCOMPARE(window.runView->currentIndex().row(), 12);
        QCOMPARE(window.shownRun().id, qint64(39));
        send(QEvent::KeyRelease, false);
        QTRY_COMPARE(window.shownRun().id, qint64(29));
        QCOMPARE(window.laps().rowCount(), 2);
        // 表計算用にコピー straight after a move copies the run moved to, not the one before.
        window.runView->selectRow(20);
        window.sheetCopyButton->click();
        QCOMPARE(window.shownRun().id, qint64(21));
    }

    // The current run follows the laps and compares with the kept run before it; 最速の計測
    // and a chosen run change what 差 compares with.
    void currentRunComparedLapByLap() {
        // Run 1: 10 s laps; run 2, newer: 12 s laps; run 3, newest: two laps only.
        QVERIFY(seedHistory(historyPath(), 3, 3, [](int run, int lap) -> qint64 {
            return run == 1 ? 10'000 : run == 2 ? 12'000 : 11'000 + lap;
        }));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"trim"_s);
            db.setDatabaseName(historyPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"PRAGMA foreign_keys = ON"_s));
            QVERIFY(q.exec(u"DELETE FROM lap WHERE run_id = 3 AND number = 3"_s));
            QVERIFY(q.exec(u"UPDATE run SET lap_count = 2, split_ms = 22003 WHERE id = 3"_s));
        }
        QSqlDatabase::removeDatabase(u"trim"_s);

        MainWindow& form = m_rig->create();
        HistoryWindow* window = openWithCtrlH(form);
        QVERIFY(window);
        const LapListModel& laps = window->laps();
        QVERIFY(m_rig->runScript({
            [&] { m_rig->clock.advance(11'000); },
            [&] { form.lapButton->click(); },
            [&] { m_rig->clock.advance(11'500); },
            [&] { form.lapButton->click(); },
            [&] { m_rig->clock.advance(11'900); },
            [&] { form.lapButton->click(); },
        }));
        QTRY_COMPARE(laps.rowCount(), 3);
        QCOMPARE(cell(window->runs(), 0, RunListModel::Laps), u"3"_s);
        // 前回の計測 is run 3 (two laps): the third lap has nothing to compare with.
        QCOMPARE(window->comparedRun()->id, qint64(3));
        QCOMPARE(cell(laps, 0, LapListModel::Difference), u"\u221200:00'00\"001 速"_s);
        QCOMPARE(cell(laps, 1, LapListModel::Difference), u"+00:00'00\"498 遅"_s);
        QCOMPARE(cell(laps, 2, LapListModel::Difference), QString());
        QCOMPARE(cell(laps, 2, LapListModel::Lap), timeText(11'900));
        // Colour beside the word: red slower, green faster.
        const auto colour = [&](int row) {
            return laps.data(laps.index(row, LapListModel::Difference), Qt::ForegroundRole)
                .value<QBrush>()
                .color();
        };
        QVERIFY(colour(0).green() > colour(0).red());
        QVERIFY(colour(1).red() > colour(1).green());

        // 最速の計測 among those with three laps or more: run 1 (30 s), not run 3 (22 s).
        window->comparisonBox->setCurrentIndex(1);
        QCOMPARE(window->comparedRun()->id, qint64(1));
        QCOMPARE(cell(laps, 0, LapListModel::Difference), u"+00:00'01\"000 遅"_s);
        QCOMPARE(cell(laps, 2, LapListModel::Difference), u"+00:00'01\"900 遅"_s);

        // Run 2 chosen in the list, then the current run shown again against it.
        window->runView->selectRow(window->runs().rowOf(2));
        window->compareChosenButton->click();
        QCOMPARE(window->comparisonBox->currentIndex(), 2);
        window->runView->selectRow(0);
        QTRY_COMPARE(window->shownRun().id, qint64(0)); // the current run, not in the file
        QCOMPARE(window->comparedRun()->id, qint64(2));
        QCOMPARE(cell(laps, 1, LapListModel::Difference), u"\u221200:00'00\"500 速"_s);

        // Reset empties the current run.
        form.resetButton->click();
        QTRY_COMPARE(laps.rowCount(), 0);
        QCOMPARE(cell(window->runs(), 0, RunListModel::Laps), u"0"_s);
    }

    // A kept run's statistics, and the same run compared with the one before it.
    void keptRunShowsItsStatistics() {
        QVERIFY(seedHistory(historyPath(), 2, 4, [](int run, int lap) -> qint64 {
            return run == 1 ? 5'000 : QList<qint64>{4'000, 6'000, 4'000, 2'000}[lap - 1];
        }));
        MainWindow& form = m_rig->create();
        HistoryWindow* window = openWithCtrlH(form);
        QVERIFY(window);
        window->runView->selectRow(1); // run 2, the newest kept
        QTRY_COMPARE(window->shownRun().id, qint64(2));
        QCOMPARE(window->comparedRun()->id, qint64(1));
        const QAbstractItemModel& stats = *window->statisticsView->model();
        const QStringList expected = {u"4"_s,
                                      timeText(16'000),
                                      timeText(4'000),
                                      timeText(4'000),
                                      timeText(1'633), // sqrt(8e6 / 3)
                                      timeText(2'000) + u" (ラップ 4)"_s,
                                      timeText(6'000) + u" (ラップ 2)"_s};
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(cell(stats, row, 1), expected[row]);
        QCOMPARE(cell(stats, 4, 0), u"標準偏差"_s);
        QCOMPARE(cell(window->laps(), 3, LapListModel::Difference), u"\u221200:00'03\"000 速"_s);
        // The oldest run has nothing before it.
        window->runView->selectRow(2);
        QTRY_VERIFY(!window->comparedRun());
        QCOMPARE(cell(window->laps(), 0, LapListModel::Difference), QString());
    }

    // 削除 asks first; いいえ keeps the run, はい takes it (and its laps) from the file.
    void deleteAsksFirst() {
        QVERIFY(seedHistory(historyPath(), 3, 2, [](int, int) { return 1000; }));
        MainWindow& form = m_rig->create();
        HistoryWindow* window = openWithCtrlH(form);
        QVERIFY(window);
        QVERIFY(!window->deleteButton->isEnabled()); // the current run is not in the file
        window->runView->selectRow(2);               // run 2
        QVERIFY(window->deleteButton->isEnabled());
        m_rig->messages.answersYes = false;
        window->deleteButton->click();
        QTRY_COMPARE(m_rig->messages.askedTexts.size(), 1);
        QVERIFY2(m_rig->messages.askedTexts[0].contains(u"2026-12-20 09:02:00"_s),
                 qPrintable(m_rig->messages.askedTexts[0]));
        QCOMPARE(runsInFile(historyPath()), 3);
        m_rig->messages.answersYes = true;
        window->runView->setFocus();
        QTest::keyClick(window->runView, Qt::Key_Delete);
        QCOMPARE(m_rig->messages.askedTexts.size(), 2);
        QCOMPARE(runsInFile(historyPath()), 2);
        QCOMPARE(window->runs().rowCount(), 3);
        QCOMPARE(window->runs().rowOf(2), -1);
        QCOMPARE(window->shownRun().id, qint64(1)); // the run that took its place
    }

    // CSV保存 and 表計算用にコピー give the lap list's own formats for a kept run.
    void exportsOfAKeptRun() {
        QVERIFY(seedHistory(historyPath(), 1, 2, [](int, int lap) { return lap * 1000; }));
        MainWindow& form = m_rig->create();
        HistoryWindow* window = openWithCtrlH(form);
        QVERIFY(window);
        window->runView->selectRow(1);
        const QString target = m_rig->programFolder() + u"/kept"_s;
        m_rig->fileDialog.queueChoice(target);
        window->csvSaveButton->click();
        QFile file(target + u".csv"_s);
        QTRY_VERIFY(file.exists());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local\r\n"
                            "1,00:00:01.000,00:00:01.000,1000,1000,"
                            "2026-12-20T09:01:01.000+09:00,") +
                     QDateTime::fromMSecsSinceEpoch(Day1 + 61'000)
                         .toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s)
                         .toUtf8() +
                     "\r\n2,00:00:03.000,00:00:02.000,3000,2000,2026-12-20T09:01:03.000+09:00," +
                     QDateTime::fromMSecsSinceEpoch(Day1 + 63'000)
                         .toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s)
                         .toUtf8() +
                     "\r\n");
        QCOMPARE(m_rig->fileDialog.requests.size(), 1);
        window->sheetCopyButton->click();
        const QString sheet = QGuiApplication::clipboard()->text();
        QVERIFY2(sheet.startsWith(u"lap\tsplit\tlap_time\t"_s), qPrintable(sheet));
        QVERIFY(sheet.contains(u"\r\n2\t00:00:03.000\t00:00:02.000\t3000\t2000\t"_s));
    }

    // 履歴... closes the lap list's menu after its own items; without a history file the
    // window shows the current run alone and makes no file.
    void menuItemOpensWithoutAFile() {
        MainWindow& form = m_rig->create();
        const QList<QAction*> actions = form.lapListMenu->actions();
        QStringList texts;
        for (QAction* action : actions)
            texts << (action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(texts, (QStringList{u"CSVで保存..."_s, u"表計算ファイルで保存..."_s,
                                     u"表計算用にコピー"_s, u"-"_s, u"元に戻す"_s, u"やり直し"_s,
                                     u"-"_s, u"履歴..."_s}));
        QCOMPARE(form.historyAction->shortcut(), QKeySequence(u"Ctrl+H"_s));
        form.show();
        form.historyAction->trigger();
        HistoryWindow* window = nullptr;
        QTRY_VERIFY((window = form.findChild<HistoryWindow*>()) && window->isVisible());
        QCOMPARE(window->windowTitle(), u"履歴"_s);
        QVERIFY(!window->isModal());
        QCOMPARE(window->runs().rowCount(), 1);
        QVERIFY(!QFile::exists(historyPath()));
        // The file made later (the writer's first run) is read on refresh.
        QVERIFY(seedHistory(historyPath(), 2, 1, [](int, int) { return 500; }));
        window->refresh();
        QCOMPARE(window->runs().rowCount(), 3);
        // A damaged file moved aside and a fresh one made in its place (as the writer does):
        // refresh reads the fresh file, not the one moved aside.
        QVERIFY(QFile::rename(historyPath(), historyPath() + u".bad"_s));
        QVERIFY(seedHistory(historyPath(), 1, 1, [](int, int) { return 700; }));
        window->refresh();
        QCOMPARE(window->runs().rowCount(), 2);
        QCOMPARE(cell(window->runs(), 1, RunListModel::Total), timeText(700));
        // Ctrl+H again, from the search box (a text field keeps no Ctrl+H of its own), shows
        // the same window.
        window->hide();
        QApplication::setActiveWindow(&form);
        QTRY_COMPARE(QApplication::activeWindow(), &form);
        form.searchBox->setFocus();
        QTest::keyClick(form.searchBox, Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(form.findChildren<HistoryWindow*>().size(), 1);
    }

    // Tab walks every control once, in reading order.
    void everyControlByTab() {
        MainWindow& form = m_rig->create();
        HistoryWindow* window = openWithCtrlH(form);
        QVERIFY(window);
        QApplication::setActiveWindow(window);
        QTRY_VERIFY(window->runView->hasFocus());
        const QList<QWidget*> order = {window->lapView,       window->statisticsView,
                                       window->comparisonBox, window->compareChosenButton,
                                       window->csvSaveButton, window->sheetCopyButton,
                                       window->deleteButton,  window->closeButton};
        QWidget* before = window->runView;
        for (QWidget* next : order) {
            // Disabled buttons are passed over, as Tab does.
            if (!next->isEnabled())
                continue;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(next->hasFocus(), qPrintable(u"after %1"_s.arg(before->objectName())));
            before = next;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!form.findChild<HistoryWindow*>());
    }

    // The run list's column header stays as it is while the chosen row moves (every section
    // is highlighted for a whole row) and is painted again when the selection goes.
    void headerRepaintedOnlyWhenItsHighlightChanges() {
        QVERIFY(seedHistory(historyPath(), 40, 2, [](int run, int) { return 1000 + run; }));
        HistoryWindow window(m_rig->messages, historyPath());
        QVERIFY(showNewestChosen(window, 40));
        window.runView->setFocus();
        PaintCounter rows(window.runView->viewport());
        PaintCounter header(window.runView->horizontalHeader()->viewport());
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up}) {
            rows.paints = 0;
            QTest::keyClick(window.runView, key);
            QTRY_VERIFY(rows.paints > 0);
            QCOMPARE(header.paints, 0);
        }
        window.runView->clearSelection();
        QTRY_VERIFY(header.paints > 0);
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_HistoryWindow.moc"
