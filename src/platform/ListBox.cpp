// SPDX-License-Identifier: MIT
#include "ListBox.h"

#include <QAccessible>
#include <QFocusEvent>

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
        const QModelIndex index = model()->index(intIndex, 0);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        if (hasFocus())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollToItem(item(intIndex));
    }
    m_bolSetting = false;
}

void ListBox::SetCurrentQuietly(const QModelIndex& index) {
    m_bolSetting = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_bolSetting = false;
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QListView tells every new current entry as focused, wherever the focus is; the user's
    // own moves inside the focused list keep that, a move from code is told once control
    // returns to the event loop (a walk through all entries is told once, at its end).
    if (!m_bolSetting && hasFocus()) {
        QListWidget::currentChanged(current, previous);
        m_indexAnnounced = current;
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus())
        AnnounceCurrentLater();
}

void ListBox::focusInEvent(QFocusEvent* event) {
    // The keyboard starts from the selected entry.
    const int intIndex = ListIndex();
    if (intIndex >= 0)
        SetCurrentQuietly(model()->index(intIndex, 0));
    QListWidget::focusInEvent(event);
    // The focus event of the list itself follows this handler: the entry is told after it.
    m_indexAnnounced = QPersistentModelIndex();
    AnnounceCurrentLater();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    // A current entry outside the focus would read as a second focused object.
    SetCurrentQuietly(QModelIndex());
    QListWidget::focusOutEvent(event);
}

void ListBox::AnnounceCurrentLater() {
    if (m_bolAnnounceQueued || !QAccessible::isActive())
        return;
    m_bolAnnounceQueued = true;
    QMetaObject::invokeMethod(this, &ListBox::AnnounceCurrent, Qt::QueuedConnection);
}

void ListBox::AnnounceCurrent() {
    m_bolAnnounceQueued = false;
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || current == m_indexAnnounced ||
        !QAccessible::isActive())
        return;
    m_indexAnnounced = current;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row()); // a list without headers: child i is row i
    QAccessible::updateAccessibility(&event);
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
