// SPDX-License-Identifier: MIT
#include "ListBox.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace platform {

namespace {

constexpr int BADGE_ROLE = Qt::UserRole + 1;
constexpr int MARK_COLOUR_ROLE = Qt::UserRole + 2;
constexpr int FRAME_STYLE_ROLE = Qt::UserRole + 3;

// Draws an entry as Qt does (the tint is its background role), then its frame and badge.
class MarkDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant varFrame = index.data(FRAME_STYLE_ROLE);
        if (!varFrame.isValid())
            return;
        const QColor colMark = index.data(MARK_COLOUR_ROLE).value<QColor>();
        painter->save();
        painter->setPen(QPen(colMark, 1, Qt::PenStyle(varFrame.toInt())));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5));

        const QString strBadge = index.data(BADGE_ROLE).toString();
        QFont font = option.font;
        font.setPixelSize(std::max(option.rect.height() - 3, 6));
        const QFontMetrics metrics(font);
        const int intHeight = option.rect.height() - 2;
        const int intWidth = metrics.horizontalAdvance(strBadge) + 4;
        // The text starts after the style's margin; the badge never covers any of it.
        const int intTextEnd =
            option.rect.left() + 4 + option.fontMetrics.horizontalAdvance(index.data().toString());
        const QRect rectBadge(option.rect.right() - 1 - intWidth, option.rect.top() + 1, intWidth,
                              intHeight);
        if (!strBadge.isEmpty() && rectBadge.left() > intTextEnd + 2) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colMark);
            painter->drawRect(rectBadge);
            painter->setPen(Qt::white);
            painter->setFont(font);
            painter->drawText(rectBadge, Qt::AlignCenter, strBadge);
        }
        painter->restore();
    }
};

} // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new MarkDelegate(this));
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

void ListBox::mousePressEvent(QMouseEvent* event) {
    // The right button asks for the menu only; the context menu event follows.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    // The Menu key comes as a context menu event from the platform; Shift+F10 does not.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        emit ContextMenu(KeyboardMenuPoint());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void ListBox::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // From the keyboard the event carries the mouse pointer's position, which may be anywhere.
    emit ContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : KeyboardMenuPoint());
}

QPoint ListBox::KeyboardMenuPoint() const {
    const int intIndex = ListIndex();
    QRect rectEntry = intIndex >= 0 ? visualRect(model()->index(intIndex, 0)) : QRect();
    rectEntry = rectEntry.intersected(viewport()->rect());
    if (rectEntry.isEmpty())
        return viewport()->mapToGlobal(QPoint(0, 0));
    return viewport()->mapToGlobal(rectEntry.bottomLeft() + QPoint(rectEntry.height() / 2, 0));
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

bool ListBox::SetItemMark(int intIndex, const ItemMark& mark) {
    QListWidgetItem* entry = item(intIndex);
    if (entry == nullptr)
        return false;
    // Most entries have no mark and get none: leave them untouched. Otherwise the item
    // ignores a value it already holds, so marks set again cost no repaint.
    const bool bolMarked = mark.penFrame != Qt::NoPen;
    if (!bolMarked && mark.strDescription.isEmpty() && !entry->data(FRAME_STYLE_ROLE).isValid() &&
        entry->data(Qt::AccessibleDescriptionRole).toString().isEmpty())
        return true;
    entry->setData(BADGE_ROLE, mark.strBadge);
    entry->setData(MARK_COLOUR_ROLE, mark.colMark);
    entry->setData(FRAME_STYLE_ROLE, bolMarked ? QVariant(int(mark.penFrame)) : QVariant());
    entry->setData(Qt::BackgroundRole,
                   mark.colTint.isValid() ? QVariant(mark.colTint) : QVariant());
    entry->setData(Qt::AccessibleDescriptionRole, mark.strDescription);
    entry->setData(Qt::ToolTipRole,
                   mark.strDescription.isEmpty() ? QVariant() : QVariant(mark.strDescription));
    return true;
}

ListBox::ItemMark ListBox::ItemMarkOf(int intIndex) const {
    const QListWidgetItem* entry = item(intIndex);
    if (entry == nullptr)
        return {};
    const QVariant varFrame = entry->data(FRAME_STYLE_ROLE);
    return {entry->data(BADGE_ROLE).toString(), entry->data(MARK_COLOUR_ROLE).value<QColor>(),
            entry->data(Qt::BackgroundRole).value<QColor>(),
            varFrame.isValid() ? Qt::PenStyle(varFrame.toInt()) : Qt::NoPen,
            entry->data(Qt::AccessibleDescriptionRole).toString()};
}

} // namespace platform
