// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QSet>

namespace platform {

// The toolkit's list box: unsorted, single selection. selectedIndex is the selected position
// (-1: none). Setting it to another position emits entryChosen, as does the user selecting an
// entry with the mouse or the keyboard; nothing else emits it. After removeEntry or
// clearEntries nothing is selected. Every entry carries a number of its own (itemData).
//
// A selection set from code moves no focus: assistive technology hears it as a selection
// change, and hears of a focused entry only while the list has the focus (the keyboard's
// current entry exists only then). Focus into the list names the selected entry.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    // A mark of an entry, drawn in the list beside its text (which stays as it is): the row
    // tinted, framed in the mark's colour with its own line style, and a short text in white
    // on a badge at the row's end where the entry's text leaves room for it. The description
    // is the entry's accessible description and tooltip.
    struct ItemMark {
        QString badgeText;
        QColor mark;
        QColor tint;
        Qt::PenStyle penFrame = Qt::NoPen;
        QString description;
    };

    explicit ListBox(QWidget* parent);

    void appendEntry(const QString& item, int itemValue = 0);
    bool removeEntry(int position);
    void clearEntries();
    int entryCount() const { return count(); }
    int selectedIndex() const;
    bool setSelectedIndex(int position);
    // The selected entry's text; "" when nothing is selected.
    QString selectedText() const;
    QString entryText(int position) const;
    int itemData(int position) const;
    // Sets or (with an empty mark) removes the mark of an entry; the selection, the current
    // entry and the texts stay. False for a position outside the list.
    bool setItemMark(int position, const ItemMark& mark);
    ItemMark itemMarkOf(int position) const;
    // The advance of the widest entry's text in the list's font.
    int widestTextWidth() const;
    // True while the badges stand in a strip beside the rows, which leave no room for them.
    bool badgesBeside() const { return m_badgesBeside; }

signals:
    void entryChosen();
    // Right click, the Menu key or Shift+F10: a context menu is asked for at globalPos. A right
    // click does not move the selection.
    void menuRequested(const QPoint& globalPos);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void verticalScrollbarValueChanged(int value) override;
    void horizontalScrollbarValueChanged(int value) override;

private:
    void selectQuietly(int position);
    void setCurrentQuietly(const QModelIndex& index);
    void announceCurrentLater();
    void announceCurrent();
    // Where a context menu asked for from the keyboard opens: below the selected entry.
    QPoint keyboardMenuPoint() const;

    bool m_setting = false;
    int m_selected = -1; // the selection as last raised or set
    bool m_announceQueued = false;
    QPersistentModelIndex m_indexAnnounced; // the entry last told as focused

    class BadgeStrip;
    void updateBadgeStrip();
    BadgeStrip* m_badgeStrip = nullptr;
    bool m_badgesBeside = false;
    bool m_placingStrip = false;
    mutable int m_widestText = 0; // -1: to be measured again
    // Badge widths by text, for the font and row height they were measured at.
    QHash<QString, int> m_badgeWidths;
    QSet<QPersistentModelIndex> m_marked; // the entries with a frame or a badge
    // The entries ever given a mark or a description; only compared, never followed.
    QSet<const QListWidgetItem*> m_everMarked;
    QFont m_badgeFontWidths;
    int m_badgeWidthsRowHeight = 0;
};

} // namespace platform
