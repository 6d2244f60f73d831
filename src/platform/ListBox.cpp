// SPDX-License-Identifier: MIT
#include "ListBox.h"

namespace platform {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_bolSetting)
            return;
        // Ctrl+click, Ctrl+Space or a click below the entries would leave nothing selected;
        // a single-selection list keeps its entry.
        if (ListIndex() == -1 && m_intSelected >= 0 && m_intSelected < count()) {
            SelectQuietly(m_intSelected);
            return;
        }
        m_intSelected = ListIndex();
        emit Click();
    });
}

void ListBox::AddItem(const QString& strItem, int intItemData) {
    auto* item = new QListWidgetItem(strItem);
    item->setData(Qt::UserRole, intItemData);
    m_bolSetting = true;
    addItem(item);
    m_bolSetting = false;
}

bool ListBox::RemoveItem(int intIndex) {
    if (intIndex < 0 || intIndex >= count())
        return false;
    m_bolSetting = true;
    delete takeItem(intIndex);
    m_bolSetting = false;
    SelectQuietly(-1);
    return true;
}

void ListBox::Clear() {
    m_bolSetting = true;
    clear();
    m_bolSetting = false;
    m_intSelected = -1;
}

int ListBox::ListIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

bool ListBox::SetListIndex(int intIndex) {
    if (intIndex < -1 || intIndex >= count())
        return false;
    if (intIndex == ListIndex())
        return true;
    SelectQuietly(intIndex);
    emit Click();
    return true;
}

void ListBox::SelectQuietly(int intIndex) {
    m_intSelected = intIndex;
    m_bolSetting = true;
    if (intIndex < 0) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    } else {
        setCurrentRow(intIndex, QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(intIndex));
    }
    m_bolSetting = false;
}

QString ListBox::Text() const {
    const int intIndex = ListIndex();
    return intIndex < 0 ? QString() : item(intIndex)->text();
}

QString ListBox::List(int intIndex) const {
    const QListWidgetItem* entry = item(intIndex);
    return entry ? entry->text() : QString();
}

int ListBox::ItemData(int intIndex) const {
    const QListWidgetItem* entry = item(intIndex);
    return entry ? entry->data(Qt::UserRole).toInt() : 0;
}

} // namespace platform
