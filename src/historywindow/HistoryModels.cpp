// SPDX-License-Identifier: MIT
#include "HistoryModels.h"

#include "RunComparison.h"
#include "TimeChannel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

using namespace Qt::StringLiterals;

namespace historywindow {

namespace {

// Builds the table models behind the history window, formatting cell texts when rows are set so
// that data() mostly just hands them out. The run list keeps the current run in row 0 and grows
// below it: setReader loads the first rows within a model reset, and later pages arrive through
// landPage, either straight from the reader or by way of the fetcher. A ticket and a pending flag
// tie each fetched page to the list that asked for it. The lap and statistics models are simply
// refilled whole on each change.
QString timeOrBlank(const std::optional<qint64>& ms) {
    return ms ? engine::timeText(*ms) : QString();
}

constexpr Qt::Alignment NumberAlignment = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

QString differenceCellText(qint64 ms) {
    const QString text = history::differenceText(ms);
    if (ms > 0)
        return text + u" 遅"_s;
    if (ms < 0)
        return text + u" 速"_s;
    return text;
}

// The offset is added in milliseconds and the result read as UTC: with utcOffsetS 32400, a start
// at 15:00:00 UTC gains 32,400,000 ms and reads 00:00:00 on the next day.
QString startedText(const history::RunSummary& run) {
    // The wall clock at the run's offset is UTC moved by that offset; written out by hand, as
    // a page of runs is formatted at once while the list scrolls.
    const QDateTime there =
        QDateTime::fromMSecsSinceEpoch(run.startedMs + qint64(run.utcOffsetS) * 1000, Qt::UTC);
    const QDate date = there.date();
    const QTime time = there.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

// ---- RunListModel ---------------------------------------------------------------------

RunListModel::RunListModel(QObject* parent) : QAbstractTableModel(parent) {
    // Row 0 has to exist from the start: setCurrentRun assigns to it, and setReader cuts the list
    // back to it.
    m_rows.append(makeRow({}, true));
}

// The texts are stored by Column value, so data() can index them directly. The current run gets a
// fixed label in place of a start time, and a missing fastest or mean lap leaves its cell blank.
RunListModel::Row RunListModel::makeRow(const history::RunSummary& summary, bool current) {
    Row row;
    row.summary = summary;
    row.texts[Started] = current ? u"現在の計測"_s : startedText(summary);
    row.texts[Laps] = QString::number(summary.lapCount);
    row.texts[Total] = engine::timeText(summary.splitMs);
    row.texts[FastestLap] = timeOrBlank(summary.fastestLapMs);
    row.texts[MeanLap] = timeOrBlank(summary.meanLapMs());
    return row;
}

// Emits no model signals itself, so the caller has to wrap it in a reset or a row insertion.
void RunListModel::appendPage(const QList<history::RunSummary>& page, int limit) {
    m_rows.reserve(m_rows.size() + page.size());
    for (const history::RunSummary& summary : page)
        m_rows.append(makeRow(summary, false));
    // A page shorter than the limit it was asked with is the last one. 256 runs for a limit of 256
    // leave the end open, and the next, empty page settles it in landPage.
    m_atEnd = page.size() < limit;
}

// The run after which the next page starts. Row 0 is not a kept run, so a list holding it alone
// gives none, which reads from the top.
std::optional<history::RunSummary> RunListModel::lastKept() const {
    return m_rows.size() > 1 ? std::optional(m_rows.last().summary) : std::nullopt;
}

void RunListModel::setReader(std::optional<history::HistoryReader> reader, int rows) {
    m_reader = std::move(reader);
    beginResetModel();
    m_rows.resize(1);
    ++m_ticket; // a page on its way belongs to the list before
    m_pending = false;
    m_wantedRows = 0;
    // Without a reader there is nothing to fetch, so canFetchMore says no at once.
    m_atEnd = !m_reader;
    // One query for all of them: the view keeps its place after the file changed.
    if (m_reader) {
        // At least a whole page: a reload with 3 runs still asks for 256, one with 600 asks for
        // all 600.
        const int limit = qMax(rows, int(PageSize));
        appendPage(m_reader->runsAfter(std::nullopt, limit), limit);
    }
    endResetModel();
}

// The old connection goes first and the ticket moves on, so a page from the former fetcher cannot
// land. The model does not own the fetcher; pass null before deleting it.
void RunListModel::setFetcher(history::RunPageFetcher* fetcher) {
    disconnect(m_fetched);
    m_fetcher = fetcher;
    ++m_ticket;
    m_pending = false;
    if (m_fetcher)
        m_fetched = connect(m_fetcher, &history::RunPageFetcher::pageFetched, this,
                            &RunListModel::onPageFetched);
}

void RunListModel::setCurrentRun(const history::KeptRun& run) {
    history::RunSummary summary = history::summaryOf(run);
    // Id 0 marks the current run, which is how rowOf(0) finds row 0.
    summary.id = 0;
    m_rows[0] = makeRow(summary, true);
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

void RunListModel::reload() {
    const std::optional<history::HistoryReader> reader = m_reader;
    // Less one for the current run, which the reader does not supply.
    setReader(reader, int(m_rows.size() - 1));
}

void RunListModel::fetchAhead(int row) {
    // The target only grows until the next setReader, so scrolling back up does not lower it. Row
    // 10 wants 10 + 1 + 512 = 523 rows; starting from 257, two more full pages make 769.
    m_wantedRows = qMax(m_wantedRows, row + 1 + AheadRows);
    if (m_fetcher && !m_atEnd && m_rows.size() < m_wantedRows)
        requestPage();
}

void RunListModel::requestPage() {
    // One page at a time, because the next request starts after the last row of the page still on
    // its way.
    if (m_pending || m_atEnd || !m_fetcher)
        return;
    m_pending = true;
    m_fetcher->request(++m_ticket, lastKept(), PageSize);
}

void RunListModel::onPageFetched(quint64 ticket, const QList<history::RunSummary>& page) {
    if (ticket != m_ticket || !m_pending)
        return;
    m_pending = false;
    // Goes on asking, page after page, until the wanted rows are there or the list ends.
    if (landPage(page) && m_rows.size() < m_wantedRows)
        requestPage();
}

// Pages landed here must have been asked for with PageSize, as appendPage judges the end by it.
bool RunListModel::landPage(const QList<history::RunSummary>& page) {
    // Must return before beginInsertRows, whose last row would otherwise come before its first.
    if (page.isEmpty()) {
        m_atEnd = true;
        return false;
    }
    // At the end only, so the selection and the view's place stay as they are.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    appendPage(page, PageSize);
    endInsertRows();
    return true;
}

// Searches only the rows fetched so far, from the top.
int RunListModel::rowOf(qint64 id) const {
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].summary.id == id)
            return int(row);
    return -1;
}

int RunListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RunListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Started ? QVariant() : QVariant(NumberAlignment);
    if (role != Qt::DisplayRole)
        return {};
    return m_rows[index.row()].texts[index.column()];
}

QVariant RunListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column values, which index it.
    static const char16_t* const names[] = {u"開始日時", u"ラップ数", u"合計", u"最速ラップ",
                                            u"平均ラップ"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(names[section]) : QVariant();
}

// Stays true while a page is pending; requestPage ignores the repeated asking.
bool RunListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_atEnd;
}

void RunListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_atEnd || !m_reader)
        return;
    if (m_fetcher) {
        // One page beyond what is there: 257 rows raise the target to at least 513.
        m_wantedRows = qMax<int>(m_wantedRows, int(m_rows.size()) + PageSize);
        requestPage();
        return;
    }
    landPage(m_reader->runsAfter(lastKept(), PageSize));
}

// ---- LapListModel ---------------------------------------------------------------------

LapListModel::LapListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Differences and texts get one entry per lap in the same order, since data() checks the row
// against the laps alone. With no comparison run, or no difference for a lap, the cell stays
// blank.
void LapListModel::setRun(const history::KeptRun& run,
                          const std::optional<history::KeptRun>& against) {
    beginResetModel();
    m_run = run;
    m_differences.clear();
    m_texts.clear();
    m_texts.reserve(m_run.laps.size());
    for (const history::KeptLap& lap : m_run.laps) {
        const std::optional<qint64> difference =
            against ? history::lapDifference(m_run, lap.number, *against) : std::nullopt;
        m_differences.append(difference);
        m_texts.append({QString::number(lap.number), engine::timeText(lap.splitMs),
                        engine::timeText(lap.lapMs),
                        difference ? differenceCellText(*difference) : QString()});
    }
    endResetModel();
}

int LapListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_run.laps.size());
}

int LapListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LapListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_run.laps.size())
        return {};
    const std::optional<qint64>& difference = m_differences[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() < ColumnCount ? m_texts[index.row()][index.column()] : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(NumberAlignment);
    case Qt::ForegroundRole:
        // Slower in red, faster in green, the colours of the lap list's marks.
        if (index.column() == Difference && difference && *difference != 0)
            return QBrush(*difference > 0 ? QColor(0xc0, 0x00, 0x00) : QColor(0x00, 0x80, 0x00));
        return {};
    }
    return {};
}

QVariant LapListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char16_t* const names[] = {u"番号", u"スプリット", u"ラップ", u"差"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(names[section]) : QVariant();
}

// ---- StatisticsModel ------------------------------------------------------------------

StatisticsModel::StatisticsModel(QObject* parent) : QAbstractTableModel(parent) {
    setStatistics({});
}

void StatisticsModel::setStatistics(const history::LapStatistics& stats) {
    // The fastest and slowest times are plain numbers with no missing state, so the lap count
    // decides whether they are shown or left blank.
    const auto ofLap = [&stats](qint64 ms, int lap) {
        return stats.lapCount ? u"%1 (ラップ %2)"_s.arg(engine::timeText(ms)).arg(lap) : QString();
    };
    beginResetModel();
    m_rows = {
        {u"ラップ数"_s, QString::number(stats.lapCount)},
        {u"合計"_s, engine::timeText(stats.totalMs)},
        {u"平均"_s, timeOrBlank(stats.meanMs)},
        {u"中央値"_s, timeOrBlank(stats.medianMs)},
        {u"標準偏差"_s, timeOrBlank(stats.stdDevMs)},
        {u"最速"_s, ofLap(stats.fastestMs, stats.fastestLap)},
        {u"最遅"_s, ofLap(stats.slowestMs, stats.slowestLap)},
    };
    endResetModel();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    return index.column() == 0 ? m_rows[index.row()].first : m_rows[index.row()].second;
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? u"項目"_s : u"値"_s;
}

} // namespace historywindow
