// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRawFont>
#include <QStyledItemDelegate>

namespace historywindow {

// Paints a one-line text cell straight from the font's glyphs. Each Page Down through the
// runs paints a page of rows never painted before, and the style's own cell lays the text
// out twice (once to size it, once to draw it) and checks it for elision: most of the
// step. A cell this cannot draw the same way (a character the font lacks, a text wider
// than its cell, an icon, a check box, right-to-left) is left to the style.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // False when the cell is the style's to paint.
    bool paintPlain(QPainter* painter, const QStyleOptionViewItem& option) const;

    // The glyphs of the last font painted with; a view paints all its cells in one font.
    mutable QFont m_font;
    mutable QRawFont m_raw;
    mutable qreal m_ascent = 0;
    mutable qreal m_descent = 0;
    mutable bool m_haveFont = false;
};

} // namespace historywindow
