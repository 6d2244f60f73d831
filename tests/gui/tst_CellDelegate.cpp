// SPDX-License-Identifier: MIT
// The history window's cells painted from their glyphs against the style's own painting of
// the same cell: a user sees no difference, whichever of the two paints it.
#include "CellDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The option a table view gives its delegate for a cell.
class Table : public QTableView {
public:
    using QTableView::initViewItemOption;
};

// The application's style, counting the cells it paints itself.
class CountingStyle : public QProxyStyle {
public:
    // Left public so that a test can zero it between two paints and read off what one delegate
    // caused.
    int cells = 0;
    // Const in QStyle, hence the const_cast to count. Every element goes on to the base style, so
    // counting leaves the pixels as they were.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem)
            ++const_cast<CountingStyle*>(this)->cells;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Both delegates are painted through here with the same view, index, rectangle and state, so a
// difference between two images can only come from the delegate.
QImage paintCell(const QAbstractItemDelegate& delegate, Table& view, const QModelIndex& index,
                 const QRect& rect, QStyle::State state) {
    QStyleOptionViewItem option;
    // Has to come before the rectangle and state below: it fills the whole option from the view,
    // those two included, and would overwrite them. It also names the view as the option's widget,
    // which is how a style set on the view gets to do the painting.
    view.initViewItemOption(&option);
    option.rect = rect;
    option.state = state;
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill, places neither delegate paints
    // could differ by chance.
    image.fill(view.palette().color(QPalette::Base));
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

} // namespace

class TestCellDelegate : public QObject {
    Q_OBJECT

private slots:
    void paintsAsTheStyleDoes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("state");
        // An invalid QColor() stands for a cell with no colour of its own.
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fromGlyphs"); // else the style's own cell
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int active = QStyle::State_Enabled | QStyle::State_Active;
        const int selected = active | QStyle::State_Selected;
        QTest::newRow("date, left")
            << u"2026-12-20 19:00:00"_s << left << active << QColor() << 180 << true;
        QTest::newRow("time, right")
            << u"00:00'16\"002"_s << right << active << QColor() << 140 << true;
        QTest::newRow("selected") << u"00:00'16\"002"_s << right << selected << QColor() << 140
                                  << true;
        // Without State_Active the selection takes its colours from the palette's inactive group.
        QTest::newRow("selected, inactive window")
            << u"00:00'16\"002"_s << right << int(QStyle::State_Enabled | QStyle::State_Selected)
            << QColor() << 140 << true;
        QTest::newRow("current cell") << u"255"_s << right << int(selected | QStyle::State_HasFocus)
                                      << QColor() << 60 << true;
        QTest::newRow("disabled") << u"12"_s << right << int(QStyle::State_None) << QColor() << 60
                                  << true;
        QTest::newRow("coloured") << u"+00:00'01\"000"_s << right << active
                                  << QColor(0xc0, 0x00, 0x00) << 160 << true;
        QTest::newRow("centred") << u"3"_s << int(Qt::AlignCenter) << active << QColor() << 60
                                 << true;
        // 50 pixels are too few for the 19 characters, so the style is expected to shorten the
        // text.
        QTest::newRow("wider than its cell, elided")
            << u"2026-12-20 19:00:00"_s << left << active << QColor() << 50 << false;
        QTest::newRow("Japanese") << u"現在の計測"_s << left << selected << QColor() << 180
                                  << false;
        // One character outside the digits and signs is enough to hand the whole cell to the
        // style.
        QTest::newRow("Japanese after digits") << u"\u221200:00'00\"045 速"_s << right << active
                                               << QColor(0x00, 0x80, 0x00) << 180 << false;
        // No text to draw, yet the selection and focus must still match, and without the style's
        // own cell.
        QTest::newRow("empty") << QString() << right << int(selected | QStyle::State_HasFocus)
                               << QColor() << 60 << true;
    }
    void paintsAsTheStyleDoes() {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(int, state);
        QFETCH(QColor, foreground);
        QFETCH(int, width);
        QFETCH(bool, fromGlyphs);
        QStandardItemModel model(1, 1);
        auto* item = new QStandardItem(text);
        item->setData(alignment, Qt::TextAlignmentRole);
        // A brush made from an invalid colour would still be a set role and replace the palette's
        // text colour, so the role is left out.
        if (foreground.isValid())
            item->setData(QBrush(foreground), Qt::ForegroundRole);
        model.setItem(0, 0, item);
        Table view;
        CountingStyle style;
        view.setStyle(&style);
        view.setModel(&model);
        view.setWordWrap(false); // as the history window's tables
        const QRect rect(0, 0, width, view.verticalHeader()->defaultSectionSize());
        const QModelIndex index = model.index(0, 0);
        QStyledItemDelegate styled;
        historywindow::CellDelegate plain;
        const QImage expected = paintCell(styled, view, index, rect, QStyle::State(state));
        // The reference paint above has already counted a cell of its own.
        style.cells = 0;
        const QImage actual = paintCell(plain, view, index, rect, QStyle::State(state));
        // Equal images alone would also pass if the delegate left every cell to the style; the
        // count shows which way it took: 0 for "255" at 60 pixels, 1 for the elided date.
        QCOMPARE(style.cells, fromGlyphs ? 0 : 1);
        QCOMPARE(actual, expected);
    }

    // The glyphs kept from one font are not used for the next (a font set on the view, a
    // change of the desktop's font).
    void followsAFontChange() {
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(u"00:00'16\"002"_s));
        Table view;
        view.setModel(&model);
        view.setWordWrap(false);
        const QModelIndex index = model.index(0, 0);
        QStyledItemDelegate styled;
        // One delegate serves all the fonts below, so glyphs kept from an earlier pass would show
        // up in a later one.
        historywindow::CellDelegate plain;
        const QStyle::State state = QStyle::State_Enabled | QStyle::State_Active;
        // The Japanese face the program maps its windows' fonts to, then the default one.
        const QString japanese = u"IPAPGothic"_s;
        // Size 16 comes up in both families and the sizes go up as well as down, so neither size
        // nor family alone tells these fonts apart.
        for (const auto& [family, size] :
             {std::pair(japanese, 12), std::pair(japanese, 16), std::pair(QString(), 10),
              std::pair(QString(), 16), std::pair(QString(), 13), std::pair(QString(), 11)}) {
            QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
            font.setPixelSize(size);
            view.setFont(font);
            // Twice the pixel size leaves room for a line of text: 24 pixels for size 12.
            const QRect rect(0, 0, 200, 2 * size);
            for (const QString& text :
                 {u"00:00'16\"002"_s, u"2026-12-20 19:00:00"_s, u"現在の計測"_s}) {
                model.item(0, 0)->setText(text);
                // Only the pixels are compared here, not which way they were painted; the Japanese
                // text puts a different kind of cell between the digits of one font and the next.
                QCOMPARE(paintCell(plain, view, index, rect, state),
                         paintCell(styled, view, index, rect, state));
            }
        }
    }
};

QTEST_MAIN(TestCellDelegate)
#include "tst_CellDelegate.moc"
