// SPDX-License-Identifier: MIT
#include "CellDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QVarLengthArray>

namespace historywindow {

// Draws simple text cells from glyph indexes and advances taken directly from the font, and hands
// the others to the base class. paint() fills a copy of the option from the index, and
// paintPlain() makes all its checks and measurements before it draws, so a false return means
// nothing has been painted yet. The font's glyph source and metrics stay cached between cells and
// are refreshed when a cell comes with another font.
void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!paintPlain(painter, opt))
        QStyledItemDelegate::paint(painter, option, index);
}

bool CellDelegate::paintPlain(QPainter* painter, const QStyleOptionViewItem& opt) const {
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QStyleOptionViewItem::ViewItemFeatures plain =
        QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate;
    // The limit of 64 characters equals the inline room of the two arrays below, so neither needs
    // the heap.
    if ((opt.features & ~plain) || opt.direction == Qt::RightToLeft ||
        (opt.state & QStyle::State_Editing) || opt.textElideMode != Qt::ElideRight ||
        opt.text.size() > 64)
        return false;

    if (!m_haveFont || opt.font != m_font) {
        m_font = opt.font;
        m_raw = QRawFont::fromFont(m_font);
        const QFontMetricsF metrics(m_font);
        m_ascent = metrics.ascent();
        m_descent = metrics.descent();
        m_haveFont = true;
    }
    if (!m_raw.isValid())
        return false;

    // One glyph a character, none missing: what a text layout would give these texts.
    QVarLengthArray<quint32, 64> glyphs(opt.text.size());
    // Goes in as the room available and comes back as the glyphs written. A character outside the
    // BMP takes two QChars but one glyph, so the counts differ and the cell goes to the style.
    int count = int(glyphs.size());
    if (count > 0 &&
        (!m_raw.glyphIndexesForChars(opt.text.constData(), count, glyphs.data(), &count) ||
         count != opt.text.size()))
        return false;
    // Glyph 0 is the font's missing-character glyph; the style can find the character in a
    // fallback font.
    for (const quint32 glyph : glyphs)
        if (glyph == 0)
            return false;
    QVarLengthArray<QPointF, 64> positions(count);
    if (count > 0 && !m_raw.advancesForGlyphIndexes(glyphs.data(), positions.data(), count))
        return false;
    qreal width = 0;
    // The array holds each glyph's advance at first and is turned in place into pen positions:
    // advances 7, 7, 4 become x 0, 7, 14, with a width of 18.
    for (QPointF& at : positions) {
        const qreal advance = at.x();
        at = QPointF(width, 0);
        width += advance;
    }

    // The style's places: the text inside a margin on either side, the line centred on the
    // height of its ascent and descent.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    // Text that doesn't fit needs eliding, which is left to the style.
    if (width > textRect.width())
        return false;
    qreal x = textRect.x();
    // With 100 pixels of room and a text 60 wide, right alignment moves it by 40 and centring by
    // 20; otherwise it starts at the left.
    if (opt.displayAlignment & Qt::AlignRight)
        x += textRect.width() - width;
    else if (opt.displayAlignment & Qt::AlignHCenter)
        x += (textRect.width() - width) / 2;
    const int lineHeight = int(m_ascent + m_descent); // truncated, as the style does
    int top = textRect.y();
    if (opt.displayAlignment & Qt::AlignBottom)
        top += textRect.height() - lineHeight;
    else if (!(opt.displayAlignment & Qt::AlignTop))
        top += (textRect.height() - lineHeight) / 2;

    // The panel holds the row's background and selection, so it has to be drawn before the text.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (count > 0) {
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        // The painter is shared with the cells that follow, so its pen is put back after the text.
        const QPen pen = painter->pen();
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        QGlyphRun run;
        run.setRawFont(m_raw);
        // setRawData() doesn't copy: both arrays must stay alive and unchanged until the run is
        // drawn.
        run.setRawData(glyphs.constData(), positions.constData(), count);
        // Glyphs are placed by their baseline, which lies one ascent below the top of the line.
        painter->drawGlyphRun(QPointF(x, top + m_ascent), run);
        painter->setPen(pen);
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Assigns only the QStyleOption part, such as rect, state and palette; the focus option's
        // own backgroundColor is set separately below.
        focus.QStyleOption::operator=(opt);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = opt.palette.color(
            group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    return true;
}

} // namespace historywindow
