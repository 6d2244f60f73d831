// SPDX-License-Identifier: MIT
#include "HistoryWindow.h"

#include "CellDelegate.h"
#include "HistorySchema.h"
#include "KeptRunTable.h"
#include "LapStatistics.h"
#include "LapTable.h"
#include "RowSelectionHeader.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace historywindow {

namespace {

QTableView* makeTable(QWidget* parent, QAbstractItemModel* model, const QString& name) {
    auto* view = new QTableView(parent);
    view->setHorizontalHeader(new RowSelectionHeader(view));
    view->setModel(model);
    view->setObjectName(name);
    view->setAccessibleName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false); // Tab goes on to the next control
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setWordWrap(false);
    view->setItemDelegate(new CellDelegate(view));
    return view;
}

// Column widths from a sample text each, so no column has to be measured over its rows.
void sizeColumns(QTableView* view, const QStringList& samples) {
    const QFontMetrics metrics = view->fontMetrics();
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const QString header =
            view->model()->headerData(int(i), Qt::Horizontal, Qt::DisplayRole).toString();
        const int width =
            qMax(metrics.horizontalAdvance(samples[i]), metrics.horizontalAdvance(header)) +
            4 * metrics.averageCharWidth();
        view->setColumnWidth(int(i), width);
    }
    view->horizontalHeader()->setStretchLastSection(true);
}

// Tells assistive technology which cell of view has the focus. Qt does so when the current
// cell changes while the view has the focus; a view that takes the focus with its current
// cell set already (the run list as the window opens, a table tabbed into) is otherwise
// spoken as a bare table.
void announceCurrentCell(QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    if (!QAccessible::isActive() || !current.isValid())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(current.row(), current.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(table->indexOfChild(cell));
    QAccessible::updateAccessibility(&event);
}

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

HistoryWindow::HistoryWindow(platform::MessageBoxes& messages, const QString& filePath,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), m_messages(messages), m_path(filePath),
      m_runs(new RunListModel(this)), m_laps(new LapListModel(this)),
      m_statistics(new StatisticsModel(this)) {
    setObjectName(u"historyWindow"_s);
    setWindowTitle(u"履歴"_s);

    runView = makeTable(this, m_runs, u"計測一覧"_s);
    lapView = makeTable(this, m_laps, u"ラップ"_s);
    // Cell by cell: a screen reader then speaks each cell with its column's header as the
    // cursor moves along a lap.
    lapView->setSelectionBehavior(QAbstractItemView::SelectItems);
    statisticsView = makeTable(this, m_statistics, u"統計"_s);
    for (QTableView* view : {runView, lapView, statisticsView})
        view->installEventFilter(this);
    sizeColumns(runView, {u"0000-00-00 00:00:00"_s, u"000"_s, u"00:00'00\"000"_s,
                          u"00:00'00\"000"_s, u"00:00'00\"000"_s});
    sizeColumns(lapView,
                {u"000"_s, u"00:00'00\"000"_s, u"00:00'00\"000"_s, u"+00:00'00\"000 遅"_s});
    sizeColumns(statisticsView, {u"標準偏差"_s, u"00:00'00\"000 (ラップ 000)"_s});

    comparisonBox = new QComboBox(this);
    comparisonBox->setObjectName(u"comparisonBox"_s);
    comparisonBox->addItem(u"前回の計測"_s);
    comparisonBox->addItem(u"最速の計測"_s);
    comparisonBox->setAccessibleName(u"比較対象"_s);
    compareChosenButton = new QPushButton(u"選んだ計測と比較"_s, this);
    compareChosenButton->setObjectName(u"compareChosenButton"_s);
    comparisonLabel = new QLabel(this);
    comparisonLabel->setObjectName(u"comparisonLabel"_s);
    csvSaveButton = new QPushButton(u"CSV保存"_s, this);
    csvSaveButton->setObjectName(u"csvSaveButton"_s);
    sheetCopyButton = new QPushButton(u"表計算用にコピー"_s, this);
    sheetCopyButton->setObjectName(u"sheetCopyButton"_s);
    deleteButton = new QPushButton(u"削除"_s, this);
    deleteButton->setObjectName(u"deleteButton"_s);
    closeButton = new QPushButton(u"閉じる"_s, this);
    closeButton->setObjectName(u"closeButton"_s);
    for (QPushButton* button :
         {compareChosenButton, csvSaveButton, sheetCopyButton, deleteButton, closeButton})
        button->setAutoDefault(false);

    auto* runPane = new QWidget(this);
    auto* runLayout = new QVBoxLayout(runPane);
    runLayout->setContentsMargins(0, 0, 0, 0);
    runLayout->addWidget(caption(u"計測"_s, runView, runPane));
    runLayout->addWidget(runView);
    auto* lapPane = new QWidget(this);
    auto* lapLayout = new QVBoxLayout(lapPane);
    lapLayout->setContentsMargins(0, 0, 0, 0);
    lapLayout->addWidget(caption(u"ラップ"_s, lapView, lapPane));
    lapLayout->addWidget(lapView, 3);
    lapLayout->addWidget(caption(u"統計"_s, statisticsView, lapPane));
    lapLayout->addWidget(statisticsView, 2);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(runPane);
    splitter->addWidget(lapPane);
    splitter->setChildrenCollapsible(false);

    auto* comparisonRow = new QHBoxLayout;
    comparisonRow->addWidget(caption(u"比較対象"_s, comparisonBox, this));
    comparisonRow->addWidget(comparisonBox);
    comparisonRow->addWidget(compareChosenButton);
    comparisonRow->addWidget(comparisonLabel, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(csvSaveButton);
    buttonRow->addWidget(sheetCopyButton);
    buttonRow->addWidget(deleteButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(comparisonRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttonRow);

    // The reading order: runs, their laps, the figures, then what acts on them.
    const QList<QWidget*> order = {
        runView,       lapView,         statisticsView, comparisonBox, compareChosenButton,
        csvSaveButton, sheetCopyButton, deleteButton,   closeButton};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    resize(900, 520);

    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &HistoryWindow::showSelectedRun);
    connect(runView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryWindow::scheduleShowSelectedRun);
    QScrollBar* runBar = runView->verticalScrollBar();
    connect(runBar, &QScrollBar::valueChanged, this, &HistoryWindow::fetchAheadOfView);
    connect(runBar, &QScrollBar::rangeChanged, this, &HistoryWindow::fetchAheadOfView);
    connect(comparisonBox, &QComboBox::currentIndexChanged, this, &HistoryWindow::showSelectedRun);
    connect(compareChosenButton, &QPushButton::clicked, this, &HistoryWindow::compareWithChosen);
    // Queued: a press through assistive technology returns to its caller before the save
    // dialog or the question holds it.
    connect(csvSaveButton, &QPushButton::clicked, this, &HistoryWindow::saveCsv,
            Qt::QueuedConnection);
    connect(sheetCopyButton, &QPushButton::clicked, this, &HistoryWindow::copyForSheet);
    connect(deleteButton, &QPushButton::clicked, this, &HistoryWindow::deleteRun,
            Qt::QueuedConnection);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    m_connection = u"zoraki-j-history-window-%1"_s.arg(quintptr(this), 0, 16);
    openFile();
    runView->selectRow(0);
    runView->setFocus(Qt::OtherFocusReason);
    fetchAheadOfView();
}

HistoryWindow::~HistoryWindow() {
    // The views outlive this part of the window: what they signal as they go is not ours.
    disconnect(runView->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(runView->selectionModel(), nullptr, this, nullptr);
    closeFile();
}

void HistoryWindow::closeFile() {
    m_runs->setFetcher(nullptr);
    delete m_pages; // waits for a page being read; the ones on their way are dropped
    m_pages = nullptr;
    m_runs->setReader(std::nullopt);
    m_writable = false;
    m_compared.reset(); // its id may name another run in the next file
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void HistoryWindow::openFile(int rows) {
    // Opened afresh each time: a damaged file the writer moved aside is left behind, and the
    // fresh one it made is read instead.
    closeFile();
    // A history not written yet is not made here: the window shows the current run alone
    // until the writer has made the file.
    if (!QFileInfo::exists(m_path))
        return;
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    m_db.setDatabaseName(m_path);
    history::SchemaOutcome outcome = history::SchemaOutcome::Failed;
    if (m_db.open())
        outcome = history::prepareSchema(m_db);
    // A file of a later version is read, never written; a damaged one is the writer's to
    // move aside, and meanwhile shows nothing.
    if (outcome != history::SchemaOutcome::Ready && outcome != history::SchemaOutcome::TooNew) {
        closeFile();
        return;
    }
    const bool writable = outcome == history::SchemaOutcome::Ready;
    m_runs->setReader(history::HistoryReader(m_db), rows);
    m_pages = new history::RunPageFetcher(m_path, this);
    m_runs->setFetcher(m_pages);
    m_writable = writable;
}

void HistoryWindow::setCurrentRun(const history::KeptRun& run) {
    m_current = run;
    m_runs->setCurrentRun(run);
    // After the lap's own work: the comparison is read once the lap is on the screen.
    if (selectedRow() == 0 && !m_showPending) {
        m_showPending = true;
        QTimer::singleShot(0, this, [this] {
            m_showPending = false;
            if (selectedRow() == 0)
                showSelectedRun();
        });
    }
}

void HistoryWindow::refresh() {
    const int row = selectedRow();
    const qint64 id = row >= 0 ? m_runs->summary(row).id : 0;
    // As far down as the list was read, so that the view keeps its place.
    openFile(m_runs->rowCount() - 1);
    // The same run stays chosen where it is still there, else the current run.
    const int again = m_runs->rowOf(id);
    runView->selectRow(again >= 0 ? again : 0);
    showSelectedRun();
}

int HistoryWindow::selectedRow() const {
    const QModelIndex current = runView->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void HistoryWindow::fetchAheadOfView() {
    const int bottom = runView->rowAt(runView->viewport()->height() - 1);
    m_runs->fetchAhead(bottom >= 0 ? bottom : m_runs->rowCount() - 1);
}

void HistoryWindow::scheduleShowSelectedRun() {
    // Reading a run and laying out its laps costs more than a frame on a busy machine: the
    // list's own move is painted first, and a held key reads only the row it stops at.
    updateRunButtons();
    if (m_rowKeyRepeating) {
        m_showTimer->stop();
        m_showOwed = true;
        return;
    }
    m_showTimer->start(0);
}

void HistoryWindow::settleSelection() {
    if (m_showTimer->isActive() || m_showOwed)
        showSelectedRun();
}

void HistoryWindow::showSelectedRun() {
    m_showTimer->stop();
    m_showOwed = false;
    const int row = selectedRow();
    const history::RunSummary of = row >= 0 ? m_runs->summary(row) : history::RunSummary{};
    std::optional<history::HistoryReader> reader;
    if (m_db.isValid() && m_db.isOpen())
        reader.emplace(m_db);
    m_shown = m_current;
    if (of.id != 0) {
        const std::optional<history::KeptRun> kept = reader ? reader->run(of.id) : std::nullopt;
        m_shown = kept.value_or(history::KeptRun{});
    }
    const auto rule = comparisonBox->currentIndex() == 2   ? history::ComparisonRule::Chosen
                      : comparisonBox->currentIndex() == 1 ? history::ComparisonRule::Fastest
                                                           : history::ComparisonRule::Previous;
    history::RunSummary key = history::summaryOf(m_shown);
    key.id = of.id;
    key.startedMs = of.startedMs;
    // A kept run never changes, so the one compared with is read again only for another id.
    const std::optional<qint64> comparedId =
        reader ? reader->comparisonRun(rule, key, m_chosenId) : std::nullopt;
    if (!comparedId)
        m_compared.reset();
    else if (!m_compared || m_compared->id != *comparedId)
        m_compared = reader->run(*comparedId);
    m_laps->setRun(m_shown, m_compared);
    m_statistics->setStatistics(history::lapStatistics(m_shown.laps));

    if (m_compared)
        comparisonLabel->setText(
            u"比較: %1 (ラップ %2 個)"_s.arg(startedText(history::summaryOf(*m_compared)))
                .arg(m_compared->laps.size()));
    else
        comparisonLabel->setText(u"比較する計測がありません"_s);
    updateRunButtons();
}

void HistoryWindow::updateRunButtons() {
    const int row = selectedRow();
    const bool kept = row >= 0 && m_runs->summary(row).id != 0;
    deleteButton->setEnabled(kept && m_writable);
    compareChosenButton->setEnabled(kept);
}

void HistoryWindow::compareWithChosen() {
    settleSelection();
    const int row = selectedRow();
    if (row <= 0)
        return;
    m_chosenId = m_runs->summary(row).id;
    const QString text = u"選んだ計測 (%1)"_s.arg(startedText(m_runs->summary(row)));
    if (comparisonBox->count() < 3)
        comparisonBox->addItem(text);
    else
        comparisonBox->setItemText(2, text);
    if (comparisonBox->currentIndex() == 2)
        showSelectedRun();
    else
        comparisonBox->setCurrentIndex(2);
}

void HistoryWindow::copyForSheet() {
    settleSelection();
    const QString text =
        laps::lapSheetText(history::lapTimesOf(m_shown), history::lapNumbersOf(m_shown));
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void HistoryWindow::saveCsv() {
    settleSelection();
    emit csvSaveRequested(
        laps::lapCsvBytes(history::lapTimesOf(m_shown), history::lapNumbersOf(m_shown)));
}

void HistoryWindow::deleteRun() {
    settleSelection();
    const int row = selectedRow();
    if (row <= 0 || !m_writable)
        return;
    const history::RunSummary run = m_runs->summary(row);
    const QString question =
        u"%1 の計測 (ラップ %2 個) を履歴から削除しますか?"_s.arg(startedText(run))
            .arg(run.lapCount);
    if (!m_messages.askYesNo(this, question))
        return;
    QString error;
    if (!history::HistoryReader(m_db).deleteRun(run.id, &error)) {
        m_messages.show(this, u"計測を削除できませんでした: %1"_s.arg(error),
                        platform::MessageIcon::Information);
        return;
    }
    m_runs->reload();
    // The run that took its place, or the one before the list's end.
    runView->selectRow(qMin(row, m_runs->rowCount() - 1));
    showSelectedRun();
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == runView) {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
            m_rowKeyRepeating = static_cast<QKeyEvent*>(event)->isAutoRepeat();
        else if (type == QEvent::FocusOut)
            m_rowKeyRepeating = false;
        // The key let go (or the focus gone while it was held): the row it stopped at.
        if (m_showOwed && !m_rowKeyRepeating &&
            (type == QEvent::KeyRelease || type == QEvent::FocusOut)) {
            m_showOwed = false;
            m_showTimer->start(0);
        }
    }
    if (event->type() == QEvent::FocusIn)
        if (auto* view = qobject_cast<QTableView*>(watched)) {
            // After Qt's own handling, which sets a current cell where there is none.
            QTimer::singleShot(0, view, [view] { announceCurrentCell(view); });
        }
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Delete && runView->hasFocus()) {
        deleteRun();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace historywindow
