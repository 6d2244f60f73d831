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

QFont BadgeFont(const QFont& fontList, int intRowHeight) {
    QFont font = fontList;
    font.setPixelSize(std::max(intRowHeight - 3, 6));
    return font;
}

int BadgeWidth(const QString& strBadge, const QFont& fontList, int intRowHeight) {
    if (strBadge.isEmpty())
        return 0;
    return QFontMetrics(BadgeFont(fontList, intRowHeight)).horizontalAdvance(strBadge) + 4;
}

// The badge ends at rectRow's right end, a pixel inside the frame.
void DrawBadge(QPainter* painter, const QRect& rectRow, const QString& strBadge,
               const QColor& colMark, const QFont& fontList) {
    const int intWidth = BadgeWidth(strBadge, fontList, rectRow.height());
    const QRect rectBadge(rectRow.right() - 1 - intWidth, rectRow.top() + 1, intWidth,
                          rectRow.height() - 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colMark);
    painter->drawRect(rectBadge);
    painter->setPen(Qt::white);
    painter->setFont(BadgeFont(fontList, rectRow.height()));
    painter->drawText(rectBadge, Qt::AlignCenter, strBadge);
}

// Draws an entry as Qt does (the tint is its background role), then its frame and, unless
// the list shows the badges beside its rows, its badge.
class MarkDelegate final : public QStyledItemDelegate {
public:
    explicit MarkDelegate(ListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    // Every row is as wide as the widest entry's text, so a long entry is scrolled to
    // rather than cut (the list's rows share one size, taken from one entry).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The list lays its rows out again at every new entry, from the last entry's size.
        // A one-line text adds its advance to margins and a height that stay the same for
        // the same font and style: those are measured once, not the text at every lap.
        const QString strText = index.data().toString();
        const bool bolOneLine = !strText.contains(u'\n');
        if (!bolOneLine || option.font != m_fontHinted ||
            option.fontMetrics.height() != m_intHintedHeight || m_list->style() != m_styleHinted) {
            QSize size = QStyledItemDelegate::sizeHint(option, index);
            const int intOwn = option.fontMetrics.horizontalAdvance(strText);
            if (!bolOneLine) {
                size.setWidth(
                    std::max(size.width(), size.width() - intOwn + m_list->WidestTextWidth()));
                return size;
            }
            m_sizeMargins = QSize(size.width() - intOwn, size.height());
            m_fontHinted = option.font;
            m_intHintedHeight = option.fontMetrics.height();
            m_styleHinted = m_list->style();
        }
        return QSize(m_sizeMargins.width() + m_list->WidestTextWidth(), m_sizeMargins.height());
    }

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
        const int intWidth = BadgeWidth(strBadge, option.font, option.rect.height());
        // The text starts after the style's margin; the badge never covers any of it.
        const int intTextEnd =
            option.rect.left() + 4 + option.fontMetrics.horizontalAdvance(index.data().toString());
        if (!strBadge.isEmpty() && !m_list->BadgesBeside() &&
            option.rect.right() - 1 - intWidth > intTextEnd + 2)
            DrawBadge(painter, option.rect, strBadge, colMark, option.font);
        painter->restore();
    }

private:
    ListBox* m_list;
    // A one-line entry's size less its text's advance, for this font, height and style.
    mutable QSize m_sizeMargins;
    mutable QFont m_fontHinted;
    mutable int m_intHintedHeight = 0;
    mutable const QStyle* m_styleHinted = nullptr;
};

} // namespace

// The strip right of the rows where the badges stand while the rows leave no room for them
// (a long entry, a scroll bar): always in view, whatever the list is scrolled to.
class ListBox::BadgeStrip final : public QWidget {
public:
    explicit BadgeStrip(ListBox* list) : QWidget(list), m_list(list) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_list->palette().base());
        QWidget* viewport = m_list->viewport();
        const int intTop = viewport->mapTo(m_list, QPoint(0, 0)).y() - y();
        for (QModelIndex index = m_list->indexAt(QPoint(0, 0)); index.isValid();
             index = index.siblingAtRow(index.row() + 1)) {
            const QRect rectEntry = m_list->visualRect(index);
            if (rectEntry.top() >= viewport->height())
                break;
            const QVariant varFrame = index.data(FRAME_STYLE_ROLE);
            if (!varFrame.isValid())
                continue;
            const QRect rectRow(0, rectEntry.top() + intTop, width(), rectEntry.height());
            const QColor colMark = index.data(MARK_COLOUR_ROLE).value<QColor>();
            const QVariant varTint = index.data(Qt::BackgroundRole);
            if (varTint.isValid())
                painter.fillRect(rectRow, varTint.value<QColor>());
            // The row's frame goes on round the badge.
            painter.setPen(QPen(colMark, 1, Qt::PenStyle(varFrame.toInt())));
            const QRectF rectLine = QRectF(rectRow).adjusted(-1, 0.5, -0.5, -0.5);
            painter.drawLine(rectLine.topLeft(), rectLine.topRight());
            painter.drawLine(rectLine.topRight(), rectLine.bottomRight());
            painter.drawLine(rectLine.bottomLeft(), rectLine.bottomRight());
            DrawBadge(&painter, rectRow, index.data(BADGE_ROLE).toString(), colMark,
                      m_list->font());
        }
    }

private:
    ListBox* m_list;
};

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new MarkDelegate(this));
    m_badgeStrip = new BadgeStrip(this);
    m_badgeStrip->hide();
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
    if (m_intWidestText >= 0)
        m_intWidestText = std::max(m_intWidestText, fontMetrics().horizontalAdvance(strItem));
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
    QListWidgetItem* entry = takeItem(intIndex);
    m_everMarked.remove(entry);
    delete entry;
    m_bolSetting = false;
    m_intWidestText = -1;
    SelectQuietly(-1);
    return true;
}

void ListBox::Clear() {
    m_bolSetting = true;
    clear();
    m_everMarked.clear();
    m_bolSetting = false;
    m_intSelected = -1;
    m_intWidestText = -1;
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
    // Most entries have no mark and get none: leave them untouched (the entries that ever
    // had one are noted, so the others cost no look at their data). Otherwise the item
    // ignores a value it already holds, so marks set again cost no repaint.
    const bool bolMarked = mark.penFrame != Qt::NoPen;
    const bool bolBare = !bolMarked && mark.strDescription.isEmpty();
    if (bolBare && !m_everMarked.contains(entry))
        return true;
    if (!bolBare)
        m_everMarked.insert(entry);
    if (bolBare && !entry->data(FRAME_STYLE_ROLE).isValid() &&
        entry->data(Qt::AccessibleDescriptionRole).toString().isEmpty())
        return true;
    // The fastest and slowest entries keep their marks over most laps: nothing to redo.
    const ItemMark markNow = ItemMarkOf(intIndex);
    if (bolMarked && markNow.penFrame == mark.penFrame && markNow.strBadge == mark.strBadge &&
        markNow.colMark == mark.colMark && markNow.colTint == mark.colTint &&
        markNow.strDescription == mark.strDescription)
        return true;
    entry->setData(BADGE_ROLE, mark.strBadge);
    entry->setData(MARK_COLOUR_ROLE, mark.colMark);
    entry->setData(FRAME_STYLE_ROLE, bolMarked ? QVariant(int(mark.penFrame)) : QVariant());
    entry->setData(Qt::BackgroundRole,
                   mark.colTint.isValid() ? QVariant(mark.colTint) : QVariant());
    entry->setData(Qt::AccessibleDescriptionRole, mark.strDescription);
    entry->setData(Qt::ToolTipRole,
                   mark.strDescription.isEmpty() ? QVariant() : QVariant(mark.strDescription));
    const QPersistentModelIndex index(indexFromItem(entry));
    if (bolMarked || !mark.strBadge.isEmpty())
        m_marked.insert(index);
    else
        m_marked.remove(index);
    UpdateBadgeStrip();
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

int ListBox::WidestTextWidth() const {
    if (m_intWidestText < 0) {
        const QFontMetrics metrics = fontMetrics();
        m_intWidestText = 0;
        for (int i = 0; i < count(); ++i)
            m_intWidestText = std::max(m_intWidestText, metrics.horizontalAdvance(item(i)->text()));
    }
    return m_intWidestText;
}

void ListBox::updateGeometries() {
    QListWidget::updateGeometries();
    UpdateBadgeStrip();
}

void ListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        m_intWidestText = -1;
    QListWidget::changeEvent(event);
}

bool ListBox::viewportEvent(QEvent* event) {
    // Whatever repaints rows (scrolling, marks, new entries) repaints their badges.
    if (event->type() == QEvent::Paint && m_badgeStrip->isVisible())
        m_badgeStrip->update();
    return QListWidget::viewportEvent(event);
}

// Qt asks the X server where the pointer is at every scroll, to update the entry under it: a
// round trip per lap, as each new entry is scrolled into view. Only a pointer over the
// entries can be under one.
void ListBox::verticalScrollbarValueChanged(int value) {
    if (viewport()->underMouse())
        QListWidget::verticalScrollbarValueChanged(value);
}

void ListBox::horizontalScrollbarValueChanged(int value) {
    if (viewport()->underMouse())
        QListWidget::horizontalScrollbarValueChanged(value);
}

void ListBox::UpdateBadgeStrip() {
    if (m_bolPlacingStrip)
        return;
    const int intRowHeight = count() > 0 ? visualRect(model()->index(0, 0)).height() : 0;
    // Few entries carry a badge, and those share a few texts: each text is measured once
    // per font and row height, not at every mark of every lap.
    if (intRowHeight != m_intBadgeWidthsRowHeight || font() != m_fontBadgeWidths) {
        m_badgeWidths.clear();
        m_fontBadgeWidths = font();
        m_intBadgeWidthsRowHeight = intRowHeight;
    }
    int intBadge = 0;
    // Only the few marked entries, not every entry at every lap.
    m_marked.removeIf([](const QPersistentModelIndex& index) { return !index.isValid(); });
    for (const QPersistentModelIndex& index : std::as_const(m_marked)) {
        if (intRowHeight <= 0)
            break;
        const QVariant varBadge = index.data(BADGE_ROLE);
        if (!varBadge.isValid())
            continue;
        const QString strBadge = varBadge.toString();
        auto found = m_badgeWidths.constFind(strBadge);
        if (found == m_badgeWidths.cend())
            found = m_badgeWidths.insert(strBadge, BadgeWidth(strBadge, font(), intRowHeight));
        intBadge = std::max(intBadge, *found);
    }
    // The room the rows would have without the strip, against what an entry and its badge
    // need (the margins the delegate keeps).
    const int intRoom = viewport()->width() + (m_bolBadgesBeside ? m_badgeStrip->width() : 0);
    const bool bolBeside = intBadge > 0 && intRoom <= WidestTextWidth() + intBadge + 8;
    const int intStrip = bolBeside ? intBadge + 3 : 0;
    m_bolPlacingStrip = true;
    if (bolBeside != m_bolBadgesBeside || viewportMargins().right() != intStrip) {
        m_bolBadgesBeside = bolBeside;
        setViewportMargins(0, 0, intStrip, 0);
        viewport()->update();
    }
    if (bolBeside) {
        const QRect rectViewport = viewport()->geometry();
        m_badgeStrip->setGeometry(rectViewport.right() + 1, rectViewport.top(), intStrip,
                                  rectViewport.height());
        m_badgeStrip->show();
        m_badgeStrip->update();
    } else {
        m_badgeStrip->hide();
    }
    m_bolPlacingStrip = false;
}

} // namespace platform
