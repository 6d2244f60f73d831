// SPDX-License-Identifier: MIT
#pragma once

#include "HistoryReader.h"
#include "KeptRun.h"
#include "LapStatistics.h"
#include "RunPageFetcher.h"

#include <QAbstractTableModel>
#include <QList>
#include <array>
#include <optional>

namespace historywindow {

// The runs, newest first, behind the current run in row 0 ("現在の計測"). The kept runs are
// fetched a page at a time as the view scrolls towards them, so a history of thousands of
// runs opens as fast as a short one. With a page fetcher, the pages after the first are
// read on its thread ahead of the view and land as inserted rows; without one, fetchMore
// reads them at once.
class RunListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Started, Laps, Total, FastestLap, MeanLap, ColumnCount };
    static constexpr int PageSize = 256;

    explicit RunListModel(QObject* parent = nullptr);

    // The file to read, none for a history not made yet; reloads, at least rows runs.
    void setReader(std::optional<history::HistoryReader> reader, int rows = PageSize);
    // Reads the pages after the first through fetcher (none: in fetchMore itself).
    void setFetcher(history::RunPageFetcher* fetcher);
    // Asks for pages until there are AheadRows runs fetched past this row.
    void fetchAhead(int row);
    static constexpr int AheadRows = 2 * PageSize;
    void setCurrentRun(const history::KeptRun& run);
    // Reads the kept runs again, as many as were fetched (the file changed).
    void reload();

    const history::RunSummary& summary(int row) const { return m_rows[row].summary; }
    // The row of the run with this id (0: the current run), -1 when it is not fetched.
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // A run with its texts, made once when it is fetched: scrolling paints rows, it does
    // not format them.
    struct Row {
        history::RunSummary summary;
        QString texts[ColumnCount];
    };
    static Row makeRow(const history::RunSummary& summary, bool current);
    void appendPage(const QList<history::RunSummary>& page, int limit);
    std::optional<history::RunSummary> lastKept() const;
    void requestPage();
    void onPageFetched(quint64 ticket, const QList<history::RunSummary>& page);
    // Adds page at the end; an empty one is the end of the list (false).
    bool landPage(const QList<history::RunSummary>& page);

    std::optional<history::HistoryReader> m_reader;
    QList<Row> m_rows; // row 0 is the current run
    bool m_atEnd = true;
    history::RunPageFetcher* m_fetcher = nullptr;
    QMetaObject::Connection m_fetched;
    // The page asked for; a page with another ticket was asked for before a reload.
    quint64 m_ticket = 0;
    bool m_pending = false;
    int m_wantedRows = 0; // rows the view wants fetched, the current run's included
};

// The chosen run's laps: 番号, スプリット, ラップ and 差, the lap time against the comparison
// run's lap of the same number.
class LapListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Split, Lap, Difference, ColumnCount };

    explicit LapListModel(QObject* parent = nullptr);
    void setRun(const history::KeptRun& run, const std::optional<history::KeptRun>& against);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    history::KeptRun m_run;
    QList<std::optional<qint64>> m_differences; // by row
    // The cells' texts by row, made once for the run: a paint only reads them.
    QList<std::array<QString, ColumnCount>> m_texts;
};

// The chosen run's lap statistics, one figure a row: 項目 and 値.
class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StatisticsModel(QObject* parent = nullptr);
    void setStatistics(const history::LapStatistics& stats);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<std::pair<QString, QString>> m_rows;
};

// "+00:00'00\"123 遅" / "−00:00'00\"045 速" / "±00:00'00\"000": the sign and the word tell the
// difference without its colour (the words of the lap list's own marks, which a screen
// reader speaks as words where it would name ▲ and ▼ as shapes).
QString differenceCellText(qint64 ms);
// The start of a run at the offset it was kept with: "2026-12-20 14:06:35".
QString startedText(const history::RunSummary& run);

} // namespace historywindow
