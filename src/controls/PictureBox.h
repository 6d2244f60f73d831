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

// The toolkit's picture box used as a one-line read-out: Cls clears it and moves the print
// position to the top, Print writes a line at the print position and moves it down. It
// retains what was printed and repaints only the characters that changed; digits sit in
// cells of one width so that a running time does not jitter. Changes show once control
// returns to the event loop, where a running read-out paints its digits straight into the
// window (see PictureBox.cpp).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);

    void Cls();
    void Print(const QString& strText);
    // The lines printed since the last Cls, top first.
    const QStringList& Lines() const { return m_lines; }
    // The first line, "" when empty.
    QString Text() const { return m_lines.isEmpty() ? QString() : m_lines.first(); }

    // Assistive technology reads the first line as the box's name and text. It hears of a
    // new text when control returns to the event loop, and at most once per intMs; a
    // running read-out would flood a screen reader otherwise. The last change is always
    // told, at the end of the interval.
    void SetAnnounceInterval(int intMs) { m_intAnnounceMs = intMs; }
    // Tells the text shown now at once, unless it was the last one told: a final value
    // (a stop, a lap) must not wait for the interval.
    void AnnounceNow();
    // Where character intOffset of the first line sits, in the box's coordinates; the
    // character at ptLocal, -1 where there is none.
    QRect CharacterRect(int intOffset) const;
    int OffsetAt(QPoint ptLocal) const;

    // How many times the box has painted: paint events and paints straight into the window
    // (benchmarks).
    qint64 PaintCount() const { return m_lngPaints; }
    // Paints what every read-out left for the return to the event loop now: for a window
    // that is about to show its backing store (an expose) and must not show it stale.
    static void PaintPending() { OnLoopReturn(); }

signals:
    // The first line changed (accessibility follows it).
    void TextChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Glyph {
        qreal dblX;
        qreal dblWidth;
    };
    void Sync();
    // Schedules a repaint of part of the text area for the return to the event loop.
    // rectInk: the window's device pixels, on gridInk, that the old and the new characters
    // ink there; a paint straight into the window paints only those.
    struct Grid;
    void Invalidate(const QRect& rectDirty, const QRect& rectInk, const Grid& gridInk);
    bool CanPaintDirect(const QRect& rectDirty) const;
    static void WatchLoopReturn();
    static void OnLoopReturn();
    // The rows of line intLine that characters intFrom..intTo of either text can ink.
    QRect InkRows(int intLine, const QString& strOld, const QString& strNew, qsizetype intFrom,
                  qsizetype intTo) const;
    void Announce();
    void Relayout();
    void FitTo(const QString& strLine);
    std::vector<Glyph> Layout(const QString& strLine) const;
    void LayoutInto(const QString& strLine, std::vector<Glyph>& glyphs) const;
    qreal Advance(QChar ch) const;
    // One character in the drawing font, shaped once: the glyphs, where they sit relative
    // to the baseline point, and the advance.
    struct Shaped {
        QList<QGlyphRun> runs;
        qreal dblAscent = 0;
        qreal dblAdvance = 0;
        QRectF rectInk; // the glyphs' bounds, from the baseline point
    };
    const Shaped& Shape(QChar ch) const;
    // A character rasterised at one position within a pixel, cut to the pixels it inks.
    struct Tile {
        QImage image;    // black ink, premultiplied; null where nothing inks
        QImage opaque;   // the same already blended onto the white background
        QPoint ptOffset; // of the image from the whole-pixel origin
    };
    // ptOrigin and the tile in device pixels.
    const Tile& TileAt(QChar ch, const Shaped& shaped, QPointF ptOrigin, qreal dblRatio,
                       QPoint* ptWhole) const;
    // The window's device pixels: the ratio, and the box's origin on them, at a whole pixel.
    struct Grid {
        qreal dblRatio;
        QPoint ptOrigin;
        bool operator==(const Grid&) const = default;
    };
    Grid DeviceGrid() const;
    // A rectangle of the box, as the device pixels it touches, in the window's.
    QRect DeviceRect(const QRect& rectLocal, const Grid& grid) const;
    // The device pixels of the text area that no frame or focus rectangle reaches.
    QRect DeviceTextArea(const Grid& grid) const;
    // The character tiles that reach rectDevice (window device pixels), in drawing order,
    // placed in window device pixels.
    struct Placed {
        const Tile* tile;
        QRect rectAt; // the tile's pixels
    };
    using Placements = QVarLengthArray<Placed, 16>;
    // Part of the text area painted straight into the window's backing store.
    struct DirectPaint {
        QRect rectDirty;  // in the box's coordinates
        QRect rectWindow; // the same in the window's
        QRect rectDevice; // the backing store's pixels written (empty where none are)
        QRect rectInk;    // what changed ink there, as m_rectPendingInk
        Grid gridInk{0, QPoint()};
        Placements placed;
    };
    // Whether the box can paint rectDirty itself now; then what it paints, where.
    bool PrepareDirect(DirectPaint& paint) const;
    // Into the backing store's image, between its beginPaint and endPaint.
    void PaintDirect(const DirectPaint& paint, QImage& image);
    void PlaceTiles(const QRect& rectDevice, const Grid& grid, Placements& placed) const;
    // The tile of one character of a line and the device pixels it covers.
    const Tile& PlaceChar(int intTop, QChar ch, const Glyph& glyph, const Grid& grid,
                          QRect* rectAt) const;
    // The device pixels that characters intFrom..intTo of a line ink.
    QRect InkDevice(int intLine, const QString& strLine, const std::vector<Glyph>& glyphs,
                    qsizetype intFrom, qsizetype intTo, const Grid& grid) const;
    QRect LineRect(int intLine, const std::vector<Glyph>& glyphs, qsizetype intFrom,
                   qsizetype intTo) const;
    int LineTop(int intLine) const;
    // Inside the frame and the focus rectangle.
    QRect TextArea() const;

    QStringList m_lines; // what was printed
    QStringList m_shown; // what the widget shows (painted or about to be)
    std::vector<std::vector<Glyph>> m_shownGlyphs;
    std::vector<std::vector<Glyph>> m_spareGlyphs; // the room Sync lays the next lines out in
    bool m_bolSyncQueued = false; // a Sync is queued for when control returns to the loop
    QRect m_rectPending;          // the part of the text area to paint then
    // Where the characters changed since then ink, in device pixels on m_gridInk (a ratio
    // of 0: not known, the whole of m_rectPending is painted). A tile's place within a pixel
    // is worked out from the grid's origin too: the same grid places the same tiles.
    QRect m_rectPendingInk;
    Grid m_gridInk{0, QPoint()};
    QTimer m_announceLater;
    QElapsedTimer m_sinceAnnounce;
    QString m_strAnnounced; // the text last told
    int m_intAnnounceMs = 0;
    QFont m_fontDraw; // the design font, smaller where the text would not fit the box
    qsizetype m_intFitChars = 0;
    qreal m_dblDigitWidth = 0;
    int m_intLineHeight = 0;
    int m_intAscent = 0;
    qint64 m_lngPaints = 0;
    // For m_fontDraw; emptied when it changes. Its entries stay where they are: the digits
    // and signs of a time are found through a table, without a hash per character.
    mutable std::unordered_map<char16_t, Shaped> m_shaped;
    mutable std::array<const Shaped*, 128> m_asciiShaped{};
    // Likewise; a map whose entries stay where they are, since the tiles placed for one
    // paint are held by address while more are made.
    mutable std::unordered_map<quint32, Tile> m_tiles;
    mutable qreal m_dblTileRatio = 0;   // the device pixel ratio of the tiles
    // The ink of the first line's characters as last worked out, by position in the line, on
    // m_gridMemo: the characters that leave were worked out when they came, a frame before.
    struct InkMemo {
        char16_t ch = 0;
        qreal dblX = -1;
        QRect rectInk; // null where the character inks nothing
    };
    mutable std::vector<InkMemo> m_inkMemo;
    mutable Grid m_gridMemo{0, QPoint()};
    CoverWatch* m_coverWatch = nullptr; // a child of the box
    // The backing store's image if the box can write to it, at the ratio of m_dblRatio,
    // which is asked of the window again only when the image shows another.
    QImage* StoreImage(QBackingStore* store) const;
    mutable qreal m_dblRatio = 0; // the window's device pixel ratio, 0 before it is asked
};

} // namespace platform
