// SPDX-License-Identifier: MIT
#pragma once

#include <QHeaderView>

namespace historywindow {

// A table's column header. Qt repaints the whole header at every change of the selection,
// for the sections it highlights; in a table that selects whole rows every section stays
// highlighted as the selection moves from one row to another, so there only a selection
// that comes or goes repaints it. Each Page Down through the runs then paints and sends
// the rows alone. Cell by cell, as before.
class RowSelectionHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowSelectionHeader(QWidget* parent = nullptr);

protected:
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
};

} // namespace historywindow
