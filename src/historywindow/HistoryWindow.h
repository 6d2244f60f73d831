// SPDX-License-Identifier: MIT
#pragma once

#include "HistoryModels.h"
#include "HistoryReader.h"
#include "KeptRun.h"
#include "Services.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace historywindow {

// 履歴: the kept runs and the current one, a chosen run's laps against another run's and its
// lap statistics, and per run CSV保存, 表計算用にコピー and 削除. Non-modal; the main
// window feeds it the current run at each lap and at Reset, and calls refresh() when the
// file changed. It reads and deletes through a connection of its own.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(platform::MessageBoxes& messages, const QString& filePath,
                  QWidget* parent = nullptr);
    ~HistoryWindow() override;

    void setCurrentRun(const history::KeptRun& run);

    QTableView* runView;
    QTableView* lapView;
    QTableView* statisticsView;
    QComboBox* comparisonBox;
    QPushButton* compareChosenButton;
    QLabel* comparisonLabel;
    QPushButton* csvSaveButton;
    QPushButton* sheetCopyButton;
    QPushButton* deleteButton;
    QPushButton* closeButton;

    const RunListModel& runs() const { return *m_runs; }
    const LapListModel& laps() const { return *m_laps; }
    // The run whose laps are shown, and the one they are compared with.
    const history::KeptRun& shownRun() const { return m_shown; }
    const std::optional<history::KeptRun>& comparedRun() const { return m_compared; }

public slots:
    // The file changed (a run kept or deleted, by this copy or another): read it again.
    void refresh();

signals:
    // CSV保存 of the shown run: the bytes of its lap table, for the main window's save path.
    void csvSaveRequested(const QByteArray& bytes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openFile(int rows = RunListModel::PageSize);
    void closeFile();
    void showSelectedRun();
    void compareWithChosen();
    void copyForSheet();
    void saveCsv();
    void deleteRun();
    int selectedRow() const;
    void fetchAheadOfView();
    // The chosen run's laps follow the list's current row a turn after the list has painted,
    // and once a held key has let go; settleSelection shows them at once.
    void scheduleShowSelectedRun();
    void settleSelection();
    // 削除 and 選んだ計測と比較 for the list's current row, at once.
    void updateRunButtons();

    platform::MessageBoxes& m_messages;
    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_writable = false;
    RunListModel* m_runs;
    LapListModel* m_laps;
    StatisticsModel* m_statistics;
    history::KeptRun m_current;
    history::KeptRun m_shown;
    std::optional<history::KeptRun> m_compared;
    qint64 m_chosenId = 0; // the run picked as 比較対象, 0 for none
    bool m_showPending = false;
    history::RunPageFetcher* m_pages = nullptr;
    QTimer* m_showTimer;
    bool m_rowKeyRepeating = false;
    bool m_showOwed = false; // the current row moved under a held key
};

} // namespace historywindow
