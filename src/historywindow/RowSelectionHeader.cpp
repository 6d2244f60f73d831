// SPDX-License-Identifier: MIT
#include "RowSelectionHeader.h"

namespace historywindow {

RowSelectionHeader::RowSelectionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // As a table view's own header.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void RowSelectionHeader::selectionChanged(const QItemSelection& selected,
                                          const QItemSelection& deselected) {
    // One whole row for another: the same sections highlighted before and after.
    const auto* table = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (table && table->selectionBehavior() == QAbstractItemView::SelectRows &&
        !selected.isEmpty() && !deselected.isEmpty())
        return;
    QHeaderView::selectionChanged(selected, deselected);
}

} // namespace historywindow
