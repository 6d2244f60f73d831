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

QFont badgeFont(const QFont& fontList, int rowHeight) {
    QFont font = fontList;
    font.setPixelSize(std::max(rowHeight - 3, 6));
    return font;
}

int badgeWidth(const QString& badgeText, const QFont& fontList, int rowHeight) {
    if (badgeText.isEmpty())
        return 0;
    return QFontMetrics(badgeFont(fontList, rowHeight)).horizontalAdvance(badgeText) + 4;
}

// The badge ends at rowRect's right end, a pixel inside the frame.
void drawBadge(QPainter* painter, const QRect& rowRect, const QString& badgeText,
               const QColor& mark, const QFont& fontList) {
    const int width = badgeWidth(badgeText, fontList, rowRect.height());
    const QRect badgeRect(rowRect.right() - 1 - width, rowRect.top() + 1, width,
                          rowRect.height() - 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(mark);
    painter->drawRect(badgeRect);
    painter->setPen(Qt::white);
    painter->setFont(badgeFont(fontList, rowRect.height()));
    painter->drawText(badgeRect, Qt::AlignCenter, badgeText);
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
        const QString text = index.data().toString();
        const bool oneLine = !text.contains(u'\n');
        if (!oneLine || option.font != m_hintedFont ||
            option.fontMetrics.height() != m_hintedHeight || m_list->style() != m_styleHinted) {
            QSize size = QStyledItemDelegate::sizeHint(option, index);
            const int own = option.fontMetrics.horizontalAdvance(text);
            if (!oneLine) {
                size.setWidth(
                    std::max(size.width(), size.width() - own + m_list->widestTextWidth()));
                return size;
            }
            m_sizeMargins = QSize(size.width() - own, size.height());
            m_hintedFont = option.font;
            m_hintedHeight = option.fontMetrics.height();
            m_styleHinted = m_list->style();
        }
        return QSize(m_sizeMargins.width() + m_list->widestTextWidth(), m_sizeMargins.height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant frame = index.data(FRAME_STYLE_ROLE);
        if (!frame.isValid())
            return;
        const QColor mark = index.data(MARK_COLOUR_ROLE).value<QColor>();
        painter->save();
        painter->setPen(QPen(mark, 1, Qt::PenStyle(frame.toInt())));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5));

        const QString badgeText = index.data(BADGE_ROLE).toString();
        const int width = badgeWidth(badgeText, option.font, option.rect.height());
        // The text starts after the style's margin; the badge never covers any of it.
        const int textEnd =
            option.rect.left() + 4 + option.fontMetrics.horizontalAdvance(index.data().toString());
        if (!badgeText.isEmpty() && !m_list->badgesBeside() &&
            option.rect.right() - 1 - width > textEnd + 2)
            drawBadge(painter, option.rect, badgeText, mark, option.font);
        painter->restore();
    }

private:
    ListBox* m_list;
    // A one-line entry's size less its text's advance, for this font, height and style.
    mutable QSize m_sizeMargins;
    mutable QFont m_hintedFont;
    mutable int m_hintedHeight = 0;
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
        const int top = viewport->mapTo(m_list, QPoint(0, 0)).y() - y();
        for (QModelIndex index = m_list->indexAt(QPoint(0, 0)); index.isValid();
             index = index.siblingAtRow(index.row() + 1)) {
            const QRect entryRect = m_list->visualRect(index);
            if (entryRect.top() >= viewport->height())
                break;
            const QVariant frame = index.data(FRAME_STYLE_ROLE);
            if (!frame.isValid())
                continue;
            const QRect rowRect(0, entryRect.top() + top, width(), entryRect.height());
            const QColor mark = index.data(MARK_COLOUR_ROLE).value<QColor>();
            const QVariant tintData = index.data(Qt::BackgroundRole);
            if (tintData.isValid())
                painter.fillRect(rowRect, tintData.value<QColor>());
            // The row's frame goes on round the badge.
            painter.setPen(QPen(mark, 1, Qt::PenStyle(frame.toInt())));
            const QRectF lineRect = QRectF(rowRect).adjusted(-1, 0.5, -0.5, -0.5);
            painter.drawLine(lineRect.topLeft(), lineRect.topRight());
            painter.drawLine(lineRect.topRight(), lineRect.bottomRight());
            painter.drawLine(lineRect.bottomLeft(), lineRect.bottomRight());
            drawBadge(&painter, rowRect, index.data(BADGE_ROLE).toString(), mark, m_list->font());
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
        if (m_setting)
            return;
        // Ctrl+click, Ctrl+Space or a click below the entries would leave nothing selected;
        // a single-selection list keeps its entry.
        if (selectedIndex() == -1 && m_selected >= 0 && m_selected < count()) {
            selectQuietly(m_selected);
            return;
        }
        m_selected = selectedIndex();
        emit entryChosen();
    });
}

void ListBox::appendEntry(const QString& itemText, int itemData) {
    if (m_widestText >= 0)
        m_widestText = std::max(m_widestText, fontMetrics().horizontalAdvance(itemText));
    auto* item = new QListWidgetItem(itemText);
    item->setData(Qt::UserRole, itemData);
    m_setting = true;
    addItem(item);
    m_setting = false;
}

bool ListBox::removeEntry(int position) {
    if (position < 0 || position >= count())
        return false;
    m_setting = true;
    QListWidgetItem* entry = takeItem(position);
    m_everMarked.remove(entry);
    delete entry;
    m_setting = false;
    m_widestText = -1;
    selectQuietly(-1);
    return true;
}

void ListBox::clearEntries() {
    m_setting = true;
    clear();
    m_everMarked.clear();
    m_setting = false;
    m_selected = -1;
    m_widestText = -1;
}

int ListBox::selectedIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

bool ListBox::setSelectedIndex(int position) {
    if (position < -1 || position >= count())
        return false;
    if (position == selectedIndex())
        return true;
    selectQuietly(position);
    emit entryChosen();
    return true;
}

void ListBox::selectQuietly(int position) {
    m_selected = position;
    m_setting = true;
    if (position < 0) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex index = model()->index(position, 0);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        if (hasFocus())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollToItem(item(position));
    }
    m_setting = false;
}

void ListBox::setCurrentQuietly(const QModelIndex& index) {
    m_setting = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_setting = false;
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QListView tells every new current entry as focused, wherever the focus is; the user's
    // own moves inside the focused list keep that, a move from code is told once control
    // returns to the event loop (a walk through all entries is told once, at its end).
    if (!m_setting && hasFocus()) {
        QListWidget::currentChanged(current, previous);
        m_indexAnnounced = current;
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus())
        announceCurrentLater();
}

void ListBox::focusInEvent(QFocusEvent* event) {
    // The keyboard starts from the selected entry.
    const int position = selectedIndex();
    if (position >= 0)
        setCurrentQuietly(model()->index(position, 0));
    QListWidget::focusInEvent(event);
    // The focus event of the list itself follows this handler: the entry is told after it.
    m_indexAnnounced = QPersistentModelIndex();
    announceCurrentLater();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    // A current entry outside the focus would read as a second focused object.
    setCurrentQuietly(QModelIndex());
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
        emit menuRequested(keyboardMenuPoint());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void ListBox::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // From the keyboard the event carries the mouse pointer's position, which may be anywhere.
    emit menuRequested(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : keyboardMenuPoint());
}

QPoint ListBox::keyboardMenuPoint() const {
    const int position = selectedIndex();
    QRect entryRect = position >= 0 ? visualRect(model()->index(position, 0)) : QRect();
    entryRect = entryRect.intersected(viewport()->rect());
    if (entryRect.isEmpty())
        return viewport()->mapToGlobal(QPoint(0, 0));
    return viewport()->mapToGlobal(entryRect.bottomLeft() + QPoint(entryRect.height() / 2, 0));
}

void ListBox::announceCurrentLater() {
    if (m_announceQueued || !QAccessible::isActive())
        return;
    m_announceQueued = true;
    QMetaObject::invokeMethod(this, &ListBox::announceCurrent, Qt::QueuedConnection);
}

void ListBox::announceCurrent() {
    m_announceQueued = false;
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || current == m_indexAnnounced ||
        !QAccessible::isActive())
        return;
    m_indexAnnounced = current;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row()); // a list without headers: child i is row i
    QAccessible::updateAccessibility(&event);
}

QString ListBox::selectedText() const {
    const int position = selectedIndex();
    return position < 0 ? QString() : item(position)->text();
}

QString ListBox::entryText(int position) const {
    const QListWidgetItem* entry = item(position);
    return entry ? entry->text() : QString();
}

int ListBox::itemData(int position) const {
    const QListWidgetItem* entry = item(position);
    return entry ? entry->data(Qt::UserRole).toInt() : 0;
}

bool ListBox::setItemMark(int position, const ItemMark& mark) {
    QListWidgetItem* entry = item(position);
    if (entry == nullptr)
        return false;
    // Most entries have no mark and get none: leave them untouched (the entries that ever
    // had one are noted, so the others cost no look at their data). Otherwise the item
    // ignores a value it already holds, so marks set again cost no repaint.
    const bool marked = mark.penFrame != Qt::NoPen;
    const bool bare = !marked && mark.description.isEmpty();
    if (bare && !m_everMarked.contains(entry))
        return true;
    if (!bare)
        m_everMarked.insert(entry);
    if (bare && !entry->data(FRAME_STYLE_ROLE).isValid() &&
        entry->data(Qt::AccessibleDescriptionRole).toString().isEmpty())
        return true;
    // The fastest and slowest entries keep their marks over most laps: nothing to redo.
    const ItemMark markNow = itemMarkOf(position);
    if (marked && markNow.penFrame == mark.penFrame && markNow.badgeText == mark.badgeText &&
        markNow.mark == mark.mark && markNow.tint == mark.tint &&
        markNow.description == mark.description)
        return true;
    entry->setData(BADGE_ROLE, mark.badgeText);
    entry->setData(MARK_COLOUR_ROLE, mark.mark);
    entry->setData(FRAME_STYLE_ROLE, marked ? QVariant(int(mark.penFrame)) : QVariant());
    entry->setData(Qt::BackgroundRole, mark.tint.isValid() ? QVariant(mark.tint) : QVariant());
    entry->setData(Qt::AccessibleDescriptionRole, mark.description);
    entry->setData(Qt::ToolTipRole,
                   mark.description.isEmpty() ? QVariant() : QVariant(mark.description));
    const QPersistentModelIndex index(indexFromItem(entry));
    if (marked || !mark.badgeText.isEmpty())
        m_marked.insert(index);
    else
        m_marked.remove(index);
    updateBadgeStrip();
    return true;
}

ListBox::ItemMark ListBox::itemMarkOf(int position) const {
    const QListWidgetItem* entry = item(position);
    if (entry == nullptr)
        return {};
    const QVariant frame = entry->data(FRAME_STYLE_ROLE);
    return {entry->data(BADGE_ROLE).toString(), entry->data(MARK_COLOUR_ROLE).value<QColor>(),
            entry->data(Qt::BackgroundRole).value<QColor>(),
            frame.isValid() ? Qt::PenStyle(frame.toInt()) : Qt::NoPen,
            entry->data(Qt::AccessibleDescriptionRole).toString()};
}

int ListBox::widestTextWidth() const {
    if (m_widestText < 0) {
        const QFontMetrics metrics = fontMetrics();
        m_widestText = 0;
        for (int i = 0; i < count(); ++i)
            m_widestText = std::max(m_widestText, metrics.horizontalAdvance(item(i)->text()));
    }
    return m_widestText;
}

void ListBox::updateGeometries() {
    QListWidget::updateGeometries();
    updateBadgeStrip();
}

void ListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        m_widestText = -1;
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

void ListBox::updateBadgeStrip() {
    if (m_placingStrip)
        return;
    const int rowHeight = count() > 0 ? visualRect(model()->index(0, 0)).height() : 0;
    // Few entries carry a badge, and those share a few texts: each text is measured once
    // per font and row height, not at every mark of every lap.
    if (rowHeight != m_badgeWidthsRowHeight || font() != m_badgeFontWidths) {
        m_badgeWidths.clear();
        m_badgeFontWidths = font();
        m_badgeWidthsRowHeight = rowHeight;
    }
    int badge = 0;
    // Only the few marked entries, not every entry at every lap.
    m_marked.removeIf([](const QPersistentModelIndex& index) { return !index.isValid(); });
    for (const QPersistentModelIndex& index : std::as_const(m_marked)) {
        if (rowHeight <= 0)
            break;
        const QVariant badgeData = index.data(BADGE_ROLE);
        if (!badgeData.isValid())
            continue;
        const QString badgeText = badgeData.toString();
        auto found = m_badgeWidths.constFind(badgeText);
        if (found == m_badgeWidths.cend())
            found = m_badgeWidths.insert(badgeText, badgeWidth(badgeText, font(), rowHeight));
        badge = std::max(badge, *found);
    }
    // The room the rows would have without the strip, against what an entry and its badge
    // need (the margins the delegate keeps).
    const int room = viewport()->width() + (m_badgesBeside ? m_badgeStrip->width() : 0);
    const bool beside = badge > 0 && room <= widestTextWidth() + badge + 8;
    const int strip = beside ? badge + 3 : 0;
    m_placingStrip = true;
    if (beside != m_badgesBeside || viewportMargins().right() != strip) {
        m_badgesBeside = beside;
        setViewportMargins(0, 0, strip, 0);
        viewport()->update();
    }
    if (beside) {
        const QRect viewportRect = viewport()->geometry();
        m_badgeStrip->setGeometry(viewportRect.right() + 1, viewportRect.top(), strip,
                                  viewportRect.height());
        m_badgeStrip->show();
        m_badgeStrip->update();
    } else {
        m_badgeStrip->hide();
    }
    m_placingStrip = false;
}

} // namespace platform
