// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVarLengthArray>
#include <QWidget>
#include <array>
#include <unordered_map>
#include <vector>

class QBackingStore;
class QPainter;

namespace platform {

class CoverWatch;

// The toolkit's picture box used as a one-line read-out: clear() empties it and moves the
// print position to the top, print() writes a line at the print position and moves it down. It
// retains what was printed and repaints only the characters that changed; digits sit in
// cells of one width so that a running time does not jitter. Changes show once control
// returns to the event loop, where a running read-out paints its digits straight into the
// window (see PictureBox.cpp).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);

    void clear();
    void print(const QString& shownText);
    // The lines printed since the last clear(), top first.
    const QStringList& lines() const { return m_lines; }
    // The first line, "" when empty.
    QString text() const { return m_lines.isEmpty() ? QString() : m_lines.first(); }

    // Assistive technology reads the first line as the box's name and text. It hears of a
    // new text when control returns to the event loop, and at most once per ms; a
    // running read-out would flood a screen reader otherwise. The last change is always
    // told, at the end of the interval.
    void setAnnounceInterval(int ms) { m_announceMs = ms; }
    // Tells the text shown now at once, unless it was the last one told: a final value
    // (a stop, a lap) must not wait for the interval.
    void announceNow();
    // Where character offset of the first line sits, in the box's coordinates; the
    // character at localPos, -1 where there is none.
    QRect characterRect(int offset) const;
    int offsetAt(QPoint localPos) const;

    // How many times the box has painted: paint events and paints straight into the window
    // (benchmarks).
    qint64 paintCount() const { return m_paints; }
    // Paints what every read-out left for the return to the event loop now: for a window
    // that is about to show its backing store (an expose) and must not show it stale.
    static void paintPending() { onLoopReturn(); }

signals:
    // The first line changed (accessibility follows it).
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Glyph {
        qreal x;
        qreal width;
    };
    void sync();
    // Schedules a repaint of part of the text area for the return to the event loop.
    // inkRect: the window's device pixels, on gridInk, that the old and the new characters
    // ink there; a paint straight into the window paints only those.
    struct Grid;
    void invalidate(const QRect& dirtyRect, const QRect& inkRect, const Grid& gridInk);
    bool canPaintDirect(const QRect& dirtyRect) const;
    static void watchLoopReturn();
    static void onLoopReturn();
    // The rows of line number line that characters from..to of either text can ink.
    QRect inkRows(int line, const QString& old, const QString& newText, qsizetype from,
                  qsizetype to) const;
    void announce();
    void relayout();
    void fitTo(const QString& lineText);
    std::vector<Glyph> layoutLine(const QString& lineText) const;
    void layoutInto(const QString& lineText, std::vector<Glyph>& glyphs) const;
    qreal advance(QChar ch) const;
    // One character in the drawing font, shaped once: the glyphs, where they sit relative
    // to the baseline point, and the advance.
    struct Shaped {
        QList<QGlyphRun> runs;
        qreal ascent = 0;
        qreal advance = 0;
        QRectF inkRect; // the glyphs' bounds, from the baseline point
    };
    const Shaped& shape(QChar ch) const;
    // A character rasterised at one position within a pixel, cut to the pixels it inks.
    struct Tile {
        QImage image;    // black ink, premultiplied; null where nothing inks
        QImage opaque;   // the same already blended onto the white background
        QPoint offset;   // of the image from the whole-pixel origin
    };
    // originPos and the tile in device pixels.
    const Tile& tileAt(QChar ch, const Shaped& shaped, QPointF originPos, qreal ratio,
                       QPoint* wholePos) const;
    // The window's device pixels: the ratio, and the box's origin on them, at a whole pixel.
    struct Grid {
        qreal ratio;
        QPoint originPos;
        bool operator==(const Grid&) const = default;
    };
    Grid deviceGrid() const;
    // A rectangle of the box, as the device pixels it touches, in the window's.
    QRect deviceRect(const QRect& localRect, const Grid& grid) const;
    // The device pixels of the text area that no frame or focus rectangle reaches.
    QRect deviceTextArea(const Grid& grid) const;
    // The character tiles that reach deviceRect (window device pixels), in drawing order,
    // placed in window device pixels.
    struct Placed {
        const Tile* tile;
        QRect rect; // the tile's pixels
    };
    using Placements = QVarLengthArray<Placed, 16>;
    // Part of the text area painted straight into the window's backing store.
    struct DirectPaint {
        QRect dirtyRect;  // in the box's coordinates
        QRect windowRect; // the same in the window's
        QRect deviceRect; // the backing store's pixels written (empty where none are)
        QRect inkRect;    // what changed ink there, as m_pendingInkRect
        Grid gridInk{0, QPoint()};
        Placements placed;
    };
    // Whether the box can paint dirtyRect itself now; then what it paints, where.
    bool prepareDirect(DirectPaint& paint) const;
    // Into the backing store's image, between its beginPaint and endPaint.
    void paintDirect(const DirectPaint& paint, QImage& image);
    void placeTiles(const QRect& deviceRect, const Grid& grid, Placements& placed) const;
    // The tile of one character of a line and the device pixels it covers.
    const Tile& placeChar(int top, QChar ch, const Glyph& glyph, const Grid& grid,
                          QRect* rect) const;
    // The device pixels that characters from..to of a line ink.
    QRect inkDevice(int line, const QString& lineText, const std::vector<Glyph>& glyphs,
                    qsizetype from, qsizetype to, const Grid& grid) const;
    QRect lineRect(int line, const std::vector<Glyph>& glyphs, qsizetype from, qsizetype to) const;
    int lineTop(int line) const;
    // Inside the frame and the focus rectangle.
    QRect textArea() const;

    QStringList m_lines; // what was printed
    QStringList m_shown; // what the widget shows (painted or about to be)
    std::vector<std::vector<Glyph>> m_shownGlyphs;
    std::vector<std::vector<Glyph>> m_spareGlyphs; // the room Sync lays the next lines out in
    bool m_syncQueued = false; // a Sync is queued for when control returns to the loop
    QRect m_pendingRect;       // the part of the text area to paint then
    // Where the characters changed since then ink, in device pixels on m_gridInk (a ratio
    // of 0: not known, the whole of m_pendingRect is painted). A tile's place within a pixel
    // is worked out from the grid's origin too: the same grid places the same tiles.
    QRect m_pendingInkRect;
    Grid m_gridInk{0, QPoint()};
    QTimer m_announceLater;
    QElapsedTimer m_sinceAnnounce;
    QString m_announced; // the text last told
    int m_announceMs = 0;
    QFont m_drawFont; // the design font, smaller where the text would not fit the box
    qsizetype m_fitChars = 0;
    qreal m_digitWidth = 0;
    int m_lineHeight = 0;
    int m_ascent = 0;
    qint64 m_paints = 0;
    // For m_drawFont; emptied when it changes. Its entries stay where they are: the digits
    // and signs of a time are found through a table, without a hash per character.
    mutable std::unordered_map<char16_t, Shaped> m_shaped;
    mutable std::array<const Shaped*, 128> m_asciiShaped{};
    // Likewise; a map whose entries stay where they are, since the tiles placed for one
    // paint are held by address while more are made.
    mutable std::unordered_map<quint32, Tile> m_tiles;
    mutable qreal m_tileRatio = 0; // the device pixel ratio of the tiles
    // The ink of the first line's characters as last worked out, by position in the line, on
    // m_gridMemo: the characters that leave were worked out when they came, a frame before.
    struct InkMemo {
        char16_t ch = 0;
        qreal x = -1;
        QRect inkRect; // null where the character inks nothing
    };
    mutable std::vector<InkMemo> m_inkMemo;
    mutable Grid m_gridMemo{0, QPoint()};
    CoverWatch* m_coverWatch = nullptr; // a child of the box
    // The backing store's image if the box can write to it, at the ratio of m_ratio,
    // which is asked of the window again only when the image shows another.
    QImage* storeImage(QBackingStore* store) const;
    mutable qreal m_ratio = 0; // the window's device pixel ratio, 0 before it is asked
};

} // namespace platform
