// SPDX-License-Identifier: MIT
#include "PictureBox.h"

#include "AccessibleText.h"
#include "CoverWatch.h"
#include "StoreMark.h"
#include "WindowPut.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBackingStore>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

constexpr int MARGIN = 3;

bool isDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

// A read-out is static text whose name is the text it shows, as a label's is (Qt's AT-SPI
// bridge forwards a changed name from any object; a value it forwards only as a number).
// The description says what the time is; the Text interface reads the same line.
class PictureBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PictureBoxAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only text without a selection; the caret stays at the start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        return accessibleTextRange(box()->text(), start, end);
    }
    int characterCount() const override { return int(box()->text().size()); }
    QRect characterRect(int offset) const override {
        const QRect localRect = box()->characterRect(offset);
        return localRect.isValid()
                   ? QRect(box()->mapToGlobal(localRect.topLeft()), localRect.size())
                   : QRect();
    }
    int offsetAtPoint(const QPoint& globalPos) const override {
        return box()->offsetAt(box()->mapFromGlobal(globalPos));
    }
    void scrollToSubstring(int, int) override {}
    // One run over the whole line: an empty run makes Orca read the line one short.
    QString attributes(int offset, int* start, int* end) const override {
        wholeAttributeRun(characterCount(), offset, start, end);
        return QString();
    }

private:
    const PictureBox* box() const { return static_cast<const PictureBox*>(widget()); }
};

QAccessibleInterface* pictureBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1StringView("platform::PictureBox") && object && object->isWidgetType())
        return new PictureBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Source-over of a premultiplied pixel, each channel rounded as the raster engine rounds
// x * (255 - alpha) / 255, so that a paint straight into the window gives the pixels a
// paint event gives.
quint32 sourceOver(quint32 dst, quint32 src) {
    const quint32 alpha = src >> 24;
    if (alpha == 0)
        return dst;
    if (alpha == 255)
        return src;
    constexpr quint64 CHANNELS = 0x00ff00ff00ff00ffULL;
    quint64 t = ((quint64(dst) | quint64(dst) << 24) & CHANNELS) * (255 - alpha);
    t = ((t + ((t >> 8) & CHANNELS) + 0x0080008000800080ULL) >> 8) & CHANNELS;
    return src + (quint32(t) | quint32(t >> 24));
}

// The backing stores a read-out can write to itself: 32-bit pixels at the window's ratio.
QImage* directImage(QBackingStore* store, qreal ratio) {
    QPaintDevice* device = store->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const bool format = image->format() == QImage::Format_RGB32 ||
                        image->format() == QImage::Format_ARGB32_Premultiplied;
    return format && image->devicePixelRatio() == ratio ? image : nullptr;
}

// What the read-outs leave for the return to the event loop: a clear() that no print() followed
// and the repaints of their text areas. The dispatcher's signals hand them over: awake on a
// turn of the loop, and aboutToBlock before it sleeps, since neither dispatcher emits awake
// between the handlers of one turn and its sleep (GLib's emits it only when it does not
// wait), and what they printed would wait a frame. A posted event or a widget update would
// wake the loop once more, and a running read-out would pay for that every frame.
struct LoopReturn {
    QList<QPointer<PictureBox>> syncs;
    QList<QPointer<PictureBox>> paints;
    QPointer<QAbstractEventDispatcher> dispatcher;
};

// Whether a box's text area, once marked as painted in the backing store, stays marked until
// Qt flushes the window (StoreMark): Qt's xcb backing store without MIT-SHM. With MIT-SHM
// each paint must begin, since the X server may still read the image from a shared-memory
// put, and the beginning waits for it.
bool marksHold() {
    static const bool hold = QGuiApplication::platformName() == u"xcb" &&
                             !qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM");
    return hold;
}

LoopReturn& pendingLoopReturn() {
    static LoopReturn pending;
    return pending;
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_announceLater.setSingleShot(true);
    m_announceLater.setTimerType(Qt::PreciseTimer); // never early: at most one tell per interval
    connect(&m_announceLater, &QTimer::timeout, this, &PictureBox::announceNow);
    static const bool factory = [] {
        QAccessible::installFactory(pictureBoxFactory);
        return true;
    }();
    Q_UNUSED(factory);
    m_coverWatch = new CoverWatch(this);
    watchLoopReturn();
    relayout();
}

void PictureBox::watchLoopReturn() {
    LoopReturn& pending = pendingLoopReturn();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == pending.dispatcher)
        return;
    pending.dispatcher = dispatcher;
    if (dispatcher != nullptr) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                &PictureBox::onLoopReturn);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                &PictureBox::onLoopReturn);
    }
}

void PictureBox::onLoopReturn() {
    LoopReturn& pending = pendingLoopReturn();
    if (pending.syncs.isEmpty() && pending.paints.isEmpty())
        return; // every turn of the loop comes here
    // Traded with a spare list as the paints below are: the next frame's clear() allocates
    // nothing.
    static QList<QPointer<PictureBox>> spareSyncs;
    QList<QPointer<PictureBox>> syncs = std::move(spareSyncs);
    syncs.swap(pending.syncs);
    for (const QPointer<PictureBox>& readout : syncs) {
        if (readout) {
            readout->m_syncQueued = false;
            readout->sync();
        }
    }
    syncs.clear();
    spareSyncs = std::move(syncs);
    // One paint of the backing store and one flush per window for all its read-outs: the
    // pixels written go straight onto the window where the platform allows it, else through
    // the backing store's flush.
    // The lists trade places and keep their capacity: nothing is allocated per frame.
    static QList<QPointer<PictureBox>> spare;
    QList<QPointer<PictureBox>> paints = std::move(spare);
    paints.swap(pending.paints);
    QPointer<QWidget> windowBatch;
    struct Entry {
        PictureBox* readout;
        DirectPaint paint;
    };
    QVarLengthArray<Entry, 4> batch;
    const auto flush = [&] {
        if (!windowBatch || batch.isEmpty()) {
            batch.clear();
            return;
        }
        QBackingStore* store = windowBatch->backingStore();
        // Where the pixels go straight onto the window, the backing store hears of a
        // rectangle once until Qt flushes the window: a paint begun and ended each frame
        // cost a region or two built and united, and more at a scale other than 1. A running
        // time paints the same few rectangles again and again (its last digits).
        StoreMark* mark = marksHold() ? StoreMark::of(windowBatch) : nullptr;
        bool begin = mark == nullptr;
        for (qsizetype i = 0; i < batch.size() && !begin; ++i)
            begin = !mark->holds(batch[i].paint.windowRect);
        QRegion region;
        const auto beginPaint = [&] {
            for (const Entry& e : batch)
                region |= e.paint.windowRect;
            store->beginPaint(region);
        };
        if (begin)
            beginPaint();
        // beginPaint may have replaced the image.
        QImage* image = batch.first().readout->storeImage(store);
        bool fits = image != nullptr;
        for (qsizetype i = 0; i < batch.size() && fits; ++i)
            fits = image->rect().contains(batch[i].paint.deviceRect);
        if (!fits) {
            if (begin)
                store->endPaint();
            for (const Entry& e : batch)
                e.readout->update(e.paint.dirtyRect); // the window repaints it in its own time
            batch.clear();
            return;
        }
        QVarLengthArray<QRect, 4> rectsDevice;
        for (const Entry& e : batch) {
            e.readout->paintDirect(e.paint, *image);
            rectsDevice.push_back(e.paint.deviceRect);
        }
        if (begin)
            store->endPaint();
        if (WindowPut::put(windowBatch->windowHandle(), *image, rectsDevice.constData(),
                           int(rectsDevice.size()))) {
            if (begin && mark != nullptr) {
                for (const Entry& e : batch)
                    mark->add(e.paint.windowRect);
            }
        } else {
            if (!begin) {
                beginPaint();
                store->endPaint();
            }
            store->flush(region, windowBatch->windowHandle());
            if (mark != nullptr)
                mark->forget(); // that flush is not one the mark sees
        }
        batch.clear();
    };
    for (const QPointer<PictureBox>& readout : paints) {
        if (!readout)
            continue;
        const QRect dirtyRect = std::exchange(readout->m_pendingRect, QRect());
        Entry entry{readout, {}};
        entry.paint.dirtyRect = dirtyRect;
        entry.paint.inkRect = readout->m_pendingInkRect;
        entry.paint.gridInk = readout->m_gridInk;
        if (!readout->prepareDirect(entry.paint)) {
            readout->update(dirtyRect); // the window repaints it in its own time
            continue;
        }
        if (entry.paint.deviceRect.isEmpty())
            continue; // nothing of the text area lies there
        if (windowBatch != readout->window()) {
            flush();
            windowBatch = readout->window();
        }
        batch.push_back(std::move(entry));
    }
    flush();
    paints.clear();
    spare = std::move(paints);
}

void PictureBox::invalidate(const QRect& dirtyRect, const QRect& inkRect, const Grid& gridInk) {
    if (dirtyRect.isEmpty())
        return;
    // Whether the box can paint itself is settled then (a pass may change a box twice).
    if (!pendingLoopReturn().dispatcher) {
        update(dirtyRect);
        return;
    }
    if (m_pendingRect.isNull()) {
        pendingLoopReturn().paints.append(this);
        m_pendingInkRect = QRect();
        m_gridInk = gridInk;
    }
    m_pendingRect |= dirtyRect;
    // The ink of every change since the last paint: the backing store still holds the
    // characters of the first.
    if (!(gridInk == m_gridInk))
        m_gridInk.ratio = 0;
    m_pendingInkRect |= inkRect;
}

bool PictureBox::canPaintDirect(const QRect& dirtyRect) const {
    // Where this was measured and is tested; elsewhere the widget's own repaints serve.
    static const bool directPlatform = QGuiApplication::platformName() == u"xcb" ||
                                       QGuiApplication::platformName() == u"offscreen";
    if (!directPlatform || !isVisible() || graphicsEffect() != nullptr ||
        !textArea().contains(dirtyRect))
        return false;
    QWidget* top = window();
    if (parentWidget() != top || top->windowHandle() == nullptr ||
        !top->windowHandle()->isExposed() || top->backingStore() == nullptr ||
        storeImage(top->backingStore()) == nullptr)
        return false;
    // A sibling above the box would be painted over.
    return !m_coverWatch->covered();
}

bool PictureBox::prepareDirect(DirectPaint& paint) const {
    if (!canPaintDirect(paint.dirtyRect))
        return false;
    const Grid grid = deviceGrid();
    paint.deviceRect = deviceRect(paint.dirtyRect, grid) & deviceTextArea(grid);
    if (paint.gridInk == grid && grid.ratio != 0)
        paint.deviceRect &= paint.inkRect;
    paint.windowRect = paint.dirtyRect.translated(pos());
    paint.placed.clear();
    if (!paint.deviceRect.isEmpty())
        placeTiles(paint.deviceRect, grid, paint.placed);
    return true;
}

void PictureBox::paintDirect(const DirectPaint& paint, QImage& image) {
    const QRect& deviceRectRect = paint.deviceRect;
    const Placements& placed = paint.placed;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto row = [&](int y) { return reinterpret_cast<quint32*>(bits + y * stride); };
    // A tile that no other placed tile reaches lies on the white background alone: its
    // pre-blended rows are copied whole, and only the pixels between such tiles are filled
    // white. Where tiles meet, they are blended onto white in drawing order, as a paint
    // event draws them. Plain integers and pointers here: this runs for every row of every
    // frame, and Qt's rectangle operations are calls into its library.
    struct Run {
        int left;
        int right; // one past the last column
        int top;
        int bottom;
        const quint32* src; // the tile's pixel under image pixel (left, top)
        qsizetype step;     // of the tile's rows, in pixels
    };
    const int left = deviceRectRect.left();
    const int right = deviceRectRect.right() + 1;
    const int top = deviceRectRect.top();
    const int bottom = deviceRectRect.bottom();
    const auto meet = [](const QRect& a, const Run& b) {
        return a.left() < b.right && b.left <= a.right() && a.top() <= b.bottom &&
               b.top <= a.bottom();
    };
    QVarLengthArray<Run, 16> alone;
    QVarLengthArray<Run, 16> blended;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        Run run{std::max(p.rect.left(), left),
                std::min(p.rect.right() + 1, right),
                std::max(p.rect.top(), top),
                std::min(p.rect.bottom(), bottom),
                nullptr,
                0};
        if (run.left >= run.right || run.top > run.bottom)
            continue;
        bool isAlone = true;
        for (qsizetype j = 0; j < placed.size() && isAlone; ++j)
            isAlone = j == i || !meet(placed[j].rect, run);
        const QImage& tile = isAlone ? p.tile->opaque : p.tile->image;
        run.step = tile.bytesPerLine() / qsizetype(sizeof(quint32));
        run.src = reinterpret_cast<const quint32*>(tile.constBits()) +
                  (run.top - p.rect.top()) * run.step + (run.left - p.rect.left());
        (isAlone ? alone : blended).push_back(run);
    }
    // Tiles alone do not meet: on any row those that cross it lie apart, left to right.
    std::sort(alone.begin(), alone.end(),
              [](const Run& a, const Run& b) { return a.left < b.left; });
    for (int y = top; y <= bottom; ++y) {
        quint32* dst = row(y);
        int x = left;
        for (const Run& run : alone) {
            if (y < run.top || y > run.bottom)
                continue;
            std::fill(dst + x, dst + run.left, 0xffffffffU);
            const quint32* src = run.src + (y - run.top) * run.step;
            std::copy(src, src + (run.right - run.left), dst + run.left);
            x = run.right;
        }
        std::fill(dst + x, dst + right, 0xffffffffU);
    }
    for (const Run& run : blended) {
        for (int y = run.top; y <= run.bottom; ++y) {
            const quint32* src = run.src + (y - run.top) * run.step;
            quint32* dst = row(y);
            for (int x = run.left; x < run.right; ++x, ++src)
                dst[x] = sourceOver(dst[x], *src);
        }
    }
    ++m_paints;
}

QImage* PictureBox::storeImage(QBackingStore* store) const {
    // Asking the widget for its ratio walks the window, its screen and the scaling each
    // time, several times a frame. A ratio that changes makes the window resize its backing
    // store at the new one: the image tells when to ask again.
    if (QImage* image = directImage(store, m_ratio))
        return image;
    m_ratio = devicePixelRatioF();
    return directImage(store, m_ratio);
}

PictureBox::Grid PictureBox::deviceGrid() const {
    // Set by storeImage, which the direct paint asked first.
    const qreal ratio = m_ratio > 0 ? m_ratio : devicePixelRatioF();
    const QPoint inWindowPos = mapTo(window(), QPoint(0, 0));
    return {ratio, QPoint(qRound(inWindowPos.x() * ratio), qRound(inWindowPos.y() * ratio))};
}

QRect PictureBox::deviceRect(const QRect& localRect, const Grid& grid) const {
    const qreal r = grid.ratio;
    return QRectF(localRect.x() * r, localRect.y() * r, localRect.width() * r,
                  localRect.height() * r)
        .toAlignedRect()
        .translated(grid.originPos);
}

QRect PictureBox::deviceTextArea(const Grid& grid) const {
    // The device pixels wholly inside the text area: the frame and the focus rectangle,
    // drawn in logical pixels outside it, never reach them at any ratio.
    const qreal r = grid.ratio;
    const QPoint topLeft(int(std::ceil(MARGIN * r)), int(std::ceil(MARGIN * r)));
    const QPoint endPos(int(std::floor((width() - MARGIN) * r)),
                        int(std::floor((height() - MARGIN) * r)));
    return QRect(topLeft, endPos - QPoint(1, 1)).translated(grid.originPos);
}

void PictureBox::announce() {
    // Told when control returns to the event loop, so that the many changes of one handler
    // (the walk of copy all through the recall boxes) are told once.
    if (m_announceLater.isActive())
        return;
    qint64 wait = 0;
    if (m_announceMs > 0 && m_sinceAnnounce.isValid())
        wait = std::max<qint64>(0, m_announceMs - m_sinceAnnounce.elapsed());
    m_announceLater.start(int(wait));
}

void PictureBox::announceNow() {
    m_announceLater.stop();
    if (!QAccessible::isActive() || text() == m_announced)
        return;
    m_sinceAnnounce.start();
    m_announced = text();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QRect PictureBox::characterRect(int offset) const {
    const QString shownText = text();
    if (offset < 0 || offset >= shownText.size())
        return QRect();
    const Glyph glyph = layoutLine(shownText)[size_t(offset)];
    return QRect(int(std::floor(glyph.x)), lineTop(0),
                 std::max(1, int(std::ceil(glyph.x + glyph.width) - std::floor(glyph.x))),
                 m_lineHeight);
}

int PictureBox::offsetAt(QPoint localPos) const {
    if (localPos.y() < lineTop(0) || localPos.y() >= lineTop(0) + m_lineHeight)
        return -1;
    const std::vector<Glyph> glyphs = layoutLine(text());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (localPos.x() >= glyphs[i].x && localPos.x() < glyphs[i].x + glyphs[i].width)
            return int(i);
    }
    return -1;
}

void PictureBox::clear() {
    m_lines.clear();
    // Usually a print() follows at once and sync() sees the result of both; a clear() on its own is
    // shown once control returns to the event loop.
    if (m_syncQueued)
        return;
    if (!pendingLoopReturn().dispatcher) {
        sync();
        return;
    }
    m_syncQueued = true;
    pendingLoopReturn().syncs.append(this);
}

void PictureBox::print(const QString& shownText) {
    m_lines.append(shownText);
    sync();
}

qreal PictureBox::advance(QChar ch) const {
    if (isDigit(ch))
        return m_digitWidth;
    return shape(ch).advance;
}

const PictureBox::Shaped& PictureBox::shape(QChar ch) const {
    // A running read-out repaints a few characters every frame; shaping them anew each
    // time was most of the cost of a paint.
    const char16_t code = ch.unicode();
    if (code < m_asciiShaped.size() && m_asciiShaped[code] != nullptr)
        return *m_asciiShaped[code];
    auto it = m_shaped.find(code);
    if (it != m_shaped.end())
        return it->second;
    Shaped shaped;
    QTextLayout layout(QString(ch), m_drawFont);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    shaped.runs = layout.glyphRuns();
    shaped.ascent = line.isValid() ? line.ascent() : 0;
    shaped.advance = QFontMetricsF(m_drawFont).horizontalAdvance(ch);
    // The outlines' bounds (a run's own bounding rectangle is the whole line box): the tile
    // of a character holds only what can be inked.
    for (const QGlyphRun& run : shaped.runs) {
        const QRawFont rawFont = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
            shaped.inkRect |= rawFont.boundingRect(indexes[g]).translated(positions[g]);
    }
    const Shaped& stored = m_shaped.emplace(code, std::move(shaped)).first->second;
    if (code < m_asciiShaped.size())
        m_asciiShaped[code] = &stored;
    return stored;
}

const PictureBox::Tile& PictureBox::tileAt(QChar ch, const Shaped& shaped, QPointF originPos,
                                           qreal ratio, QPoint* wholePos) const {
    // A running read-out draws a few characters every frame: each is rasterised once per
    // position within a device pixel and then only copied, which costs a fraction of
    // drawing the glyphs anew.
    if (ratio != m_tileRatio) {
        m_tiles.clear();
        m_tileRatio = ratio;
    }
    constexpr int PHASES = 16;
    *wholePos = QPoint(int(std::floor(originPos.x())), int(std::floor(originPos.y())));
    const int phaseX = std::min(PHASES - 1, int((originPos.x() - wholePos->x()) * PHASES + 0.5));
    const int phaseY = std::min(PHASES - 1, int((originPos.y() - wholePos->y()) * PHASES + 0.5));
    const quint32 key = quint32(ch.unicode()) << 16 | quint32(phaseX) << 8 | quint32(phaseY);
    auto it = m_tiles.find(key);
    if (it == m_tiles.end()) {
        const QPointF phasePos(qreal(phaseX) / PHASES, qreal(phaseY) / PHASES);
        // A pixel of room on every side for antialiasing and hinting.
        const QRectF inkRect(shaped.inkRect.topLeft() * ratio, shaped.inkRect.size() * ratio);
        const QRect tileRect = inkRect.translated(phasePos).toAlignedRect().adjusted(-1, -1, 1, 1);
        Tile tile;
        tile.offset = tileRect.topLeft();
        tile.image = QImage(tileRect.size(), QImage::Format_ARGB32_Premultiplied);
        tile.image.fill(Qt::transparent);
        {
            QPainter tilePainter(&tile.image);
            tilePainter.setPen(Qt::black);
            tilePainter.translate(phasePos - QPointF(tile.offset));
            tilePainter.scale(ratio, ratio);
            for (const QGlyphRun& run : shaped.runs)
                tilePainter.drawGlyphRun(QPointF(0, 0), run);
        }
        // Only the inked pixels are placed; the room around them was for the rasteriser.
        QRect inkedRect;
        for (int y = 0; y < tile.image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(tile.image.constScanLine(y));
            for (int x = 0; x < tile.image.width(); ++x) {
                if (row[x] != 0)
                    inkedRect |= QRect(x, y, 1, 1);
            }
        }
        tile.offset += inkedRect.topLeft();
        tile.image = inkedRect.isEmpty() ? QImage() : tile.image.copy(inkedRect);
        tile.opaque = tile.image;
        for (int y = 0; y < tile.opaque.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(tile.opaque.scanLine(y));
            for (int x = 0; x < tile.opaque.width(); ++x)
                row[x] = sourceOver(0xffffffffU, row[x]);
        }
        it = m_tiles.emplace(key, std::move(tile)).first;
    }
    return it->second;
}

void PictureBox::placeTiles(const QRect& deviceRectRect, const Grid& grid,
                            Placements& placed) const {
    const qreal r = grid.ratio;
    for (qsizetype i = 0; i < m_shown.size() && i < qsizetype(m_shownGlyphs.size()); ++i) {
        const int top = lineTop(int(i));
        if (top >= height())
            break;
        const QString& lineText = m_shown[i];
        const std::vector<Glyph>& glyphs = m_shownGlyphs[size_t(i)];
        // A running time changes a digit or two: the characters whose cell lies far from
        // the paint are not looked up at all. Half a line height of room on each side is
        // more than any glyph of these faces reaches beyond its cell.
        const qreal reach = m_lineHeight / 2.0 + 1;
        const qreal leftF = (deviceRectRect.left() - grid.originPos.x()) / r - reach;
        const qreal rightF = (deviceRectRect.right() + 1 - grid.originPos.x()) / r + reach;
        for (qsizetype c = 0; c < lineText.size(); ++c) {
            const Glyph& glyph = glyphs[size_t(c)];
            if (glyph.x + glyph.width < leftF || glyph.x > rightF)
                continue;
            QRect rect;
            const Tile& tile = placeChar(top, lineText[c], glyph, grid, &rect);
            if (!tile.image.isNull() && rect.intersects(deviceRectRect))
                placed.push_back({&tile, rect});
        }
    }
}

const PictureBox::Tile& PictureBox::placeChar(int top, QChar ch, const Glyph& glyph,
                                              const Grid& grid, QRect* rect) const {
    const qreal r = grid.ratio;
    const Shaped& shaped = shape(ch);
    // Digits are centred in their cell.
    const qreal ink = isDigit(ch) ? shaped.advance : glyph.width;
    const QPointF originPos(glyph.x + (glyph.width - ink) / 2, top + m_ascent - shaped.ascent);
    QPoint wholePos;
    const Tile& tile = tileAt(ch, shaped, originPos * r + QPointF(grid.originPos), r, &wholePos);
    *rect = QRect(wholePos + tile.offset, tile.image.size());
    return tile;
}

QRect PictureBox::inkDevice(int line, const QString& lineText, const std::vector<Glyph>& glyphs,
                            qsizetype from, qsizetype to, const Grid& grid) const {
    const int top = lineTop(line);
    if (!(grid == m_gridMemo)) {
        m_inkMemo.clear();
        m_gridMemo = grid;
    }
    QRect inkRect;
    for (qsizetype c = from; c <= to && c < lineText.size() && c < qsizetype(glyphs.size()); ++c) {
        const Glyph& glyph = glyphs[size_t(c)];
        const char16_t ch = lineText[c].unicode();
        InkMemo* memo = nullptr;
        if (line == 0) {
            if (m_inkMemo.size() <= size_t(c))
                m_inkMemo.resize(size_t(c) + 1);
            memo = &m_inkMemo[size_t(c)];
            if (memo->ch == ch && memo->x == glyph.x) {
                inkRect |= memo->inkRect;
                continue;
            }
        }
        QRect rect;
        if (placeChar(top, QChar(ch), glyph, grid, &rect).image.isNull())
            rect = QRect();
        if (memo != nullptr)
            *memo = {ch, glyph.x, rect};
        inkRect |= rect;
    }
    return inkRect;
}

QRect PictureBox::inkRows(int line, const QString& old, const QString& newText, qsizetype from,
                          qsizetype to) const {
    const int baseline = lineTop(line) + m_ascent;
    QRectF inkRect; // a union leaves out the empty ink of a space
    for (const QString* str : {&old, &newText}) {
        for (qsizetype c = from; c < str->size() && c <= to; ++c) {
            const Shaped& shaped = shape((*str)[c]);
            inkRect |= shaped.inkRect.translated(0, baseline - shaped.ascent);
        }
    }
    if (inkRect.isNull())
        return QRect(); // nothing inks
    // Two pixels of room: a tile's own margin and its placement within a pixel.
    return QRect(QPoint(0, int(std::floor(inkRect.top())) - 2),
                 QPoint(width() - 1, int(std::ceil(inkRect.bottom())) + 2));
}

std::vector<PictureBox::Glyph> PictureBox::layoutLine(const QString& lineText) const {
    std::vector<Glyph> glyphs;
    layoutInto(lineText, glyphs);
    return glyphs;
}

void PictureBox::layoutInto(const QString& lineText, std::vector<Glyph>& glyphs) const {
    glyphs.clear();
    glyphs.reserve(size_t(lineText.size()));
    qreal x = MARGIN;
    for (QChar ch : lineText) {
        const qreal widthF = advance(ch);
        glyphs.push_back({x, widthF});
        x += widthF;
    }
}

QRect PictureBox::textArea() const {
    return rect().adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
}

int PictureBox::lineTop(int line) const {
    const int first = std::max(0, (height() - m_lineHeight) / 2);
    return first + line * m_lineHeight;
}

QRect PictureBox::lineRect(int line, const std::vector<Glyph>& glyphs, qsizetype from,
                           qsizetype to) const {
    const int left = from < qsizetype(glyphs.size()) ? int(std::floor(glyphs[size_t(from)].x)) : 0;
    int right = width();
    if (to < qsizetype(glyphs.size())) {
        const Glyph& last = glyphs[size_t(to)];
        right = int(std::ceil(last.x + last.width)) + 1;
    }
    return QRect(QPoint(std::max(0, left - 1), lineTop(line)),
                 QPoint(right, lineTop(line) + m_lineHeight - 1))
        .intersected(textArea());
}

void PictureBox::sync() {
    if (m_lines == m_shown)
        return;
    if (!m_lines.isEmpty() && m_lines.first().size() > m_fitChars)
        fitTo(m_lines.first());
    const bool firstChanged = text() != (m_shown.isEmpty() ? QString() : m_shown.first());
    const qsizetype rows = std::max(m_lines.size(), m_shown.size());
    // The glyphs of the lines shown before last serve as the room for the new ones: a
    // running read-out allocates nothing here.
    std::vector<std::vector<Glyph>>& newGlyphs = m_spareGlyphs;
    newGlyphs.resize(size_t(m_lines.size()));
    static const std::vector<Glyph> noGlyphs;
    for (qsizetype i = 0; i < rows; ++i) {
        const QString old = i < m_shown.size() ? m_shown[i] : QString();
        const QString newText = i < m_lines.size() ? m_lines[i] : QString();
        if (i < m_lines.size())
            layoutInto(newText, newGlyphs[size_t(i)]);
        const std::vector<Glyph>& glyphs = i < m_lines.size() ? newGlyphs[size_t(i)] : noGlyphs;
        if (old != newText && lineTop(int(i)) < height()) {
            const std::vector<Glyph>& oldGlyphs =
                i < qsizetype(m_shownGlyphs.size()) ? m_shownGlyphs[size_t(i)] : noGlyphs;
            qsizetype first = 0;
            while (first < old.size() && first < newText.size() && old[first] == newText[first])
                ++first;
            // Same length and the characters after the last difference in the same place:
            // only the changed run needs painting (the milliseconds of a running time).
            qsizetype last = std::max(old.size(), newText.size());
            if (old.size() == newText.size()) {
                qsizetype j = newText.size() - 1;
                while (j > first && old[j] == newText[j])
                    --j;
                const bool aligned =
                    j + 1 >= newText.size() ||
                    std::abs(oldGlyphs[size_t(j + 1)].x - glyphs[size_t(j + 1)].x) < 0.01;
                if (aligned)
                    last = j;
            }
            QRect dirtyRect = lineRect(int(i), glyphs, first, last);
            dirtyRect |= lineRect(int(i), oldGlyphs, first, last);
            // A paint straight into the window puts only the pixels that the characters
            // leaving and arriving ink: the rest of their cells is white before and after.
            const Grid grid = deviceGrid();
            const QRect inkRect = inkDevice(int(i), old, oldGlyphs, first, last, grid) |
                                  inkDevice(int(i), newText, glyphs, first, last, grid);
            // The line box of a CJK face is much taller than its digits.
            invalidate(dirtyRect & inkRows(int(i), old, newText, first, last), inkRect, grid);
        }
    }
    // Copied line by line, not shared: a shared list would make the next clear() allocate.
    m_shown.resize(m_lines.size());
    std::copy(m_lines.cbegin(), m_lines.cend(), m_shown.begin());
    std::swap(m_shownGlyphs, m_spareGlyphs);
    if (firstChanged) {
        emit textChanged();
        // Nothing more per frame while no assistive technology listens.
        if (QAccessible::isActive())
            announce();
    }
}

void PictureBox::fitTo(const QString& lineText) {
    // The stand-in faces are wider than those the boxes were sized for: shrink until the
    // line fits, keeping digit cells. Text width scales with the size, so the first guess
    // is close; each size tried costs a font engine.
    m_fitChars = lineText.size();
    const qreal room = width() - 2 * MARGIN;
    const auto widthFn = [&lineText](const QFont& fontTry) {
        const QFontMetricsF metrics(fontTry);
        qreal digit = 0;
        for (char16_t ch = u'0'; ch <= u'9'; ++ch)
            digit = std::max(digit, metrics.horizontalAdvance(QChar(ch)));
        qreal widthF = 0;
        for (QChar ch : lineText)
            widthF += isDigit(ch) ? digit : metrics.horizontalAdvance(ch);
        return widthF;
    };
    QFont fontFit = font();
    const qreal design = widthFn(fontFit);
    if (design > room && room > 0) {
        int pixels = std::max(6, int(std::floor(font().pixelSize() * room / design)));
        fontFit.setPixelSize(pixels);
        while (pixels > 6 && widthFn(fontFit) > room)
            fontFit.setPixelSize(--pixels);
    }
    if (fontFit != m_drawFont) {
        m_drawFont = fontFit;
        relayout();
    }
}

void PictureBox::relayout() {
    if (m_drawFont.pixelSize() <= 0 || m_fitChars == 0)
        m_drawFont = font();
    m_shaped.clear();
    m_asciiShaped.fill(nullptr);
    m_tiles.clear();
    m_inkMemo.clear();
    const QFontMetricsF metrics(m_drawFont);
    m_digitWidth = 0;
    for (char16_t ch = u'0'; ch <= u'9'; ++ch)
        m_digitWidth = std::max(m_digitWidth, metrics.horizontalAdvance(QChar(ch)));
    m_lineHeight = int(std::ceil(metrics.height()));
    m_ascent = int(std::ceil(metrics.ascent()));
    m_shownGlyphs.clear();
    for (const QString& lineText : m_shown)
        m_shownGlyphs.push_back(layoutLine(lineText));
    update();
}

void PictureBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_drawFont = font();
        m_fitChars = 0;
        relayout();
        if (!m_shown.isEmpty())
            fitTo(m_shown.first());
    }
    QWidget::changeEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_drawFont = font();
    m_fitChars = 0;
    relayout();
    if (!m_shown.isEmpty())
        fitTo(m_shown.first());
}

// The read-outs are in the tab sequence (a screen reader reads them there): show where the
// focus is.
void PictureBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    ++m_paints;
    QPainter painter(this);
    const QRect dirtyRect = event->rect();
    painter.fillRect(dirtyRect, Qt::white);
    // A running time repaints a few digits inside the frame every frame: the frame and the
    // focus rectangle are drawn only when the paint reaches them, and the text never
    // reaches into them.
    const bool edges = !textArea().contains(dirtyRect);
    // The characters go on the window's device pixels, as a paint straight into the window
    // puts them, whatever the ratio: the painter works in those pixels meanwhile.
    // The painter's device is the window's backing store, or a pixmap of the box alone
    // (a grab): the box's origin on it is where the painter puts it.
    const Grid grid{devicePixelRatioF(), painter.deviceTransform().map(QPointF(0, 0)).toPoint()};
    const QRect deviceRectRect = deviceRect(dirtyRect, grid);
    const QRect textRect = deviceTextArea(grid);
    const QTransform transformLogical = painter.worldTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted() * transformLogical);
    if (!textRect.contains(deviceRectRect))
        painter.setClipRect(textRect, Qt::IntersectClip);
    Placements placed;
    placeTiles(deviceRectRect & textRect, grid, placed);
    for (const Placed& p : placed)
        painter.drawImage(p.rect.topLeft(), p.tile->image);
    if (!edges)
        return;
    painter.setWorldTransform(transformLogical);
    painter.setClipping(false);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(2, 2, -2, -2);
        option.backgroundColor = Qt::white;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
    // A sunken single-line frame.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(1, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 1, width() - 1, height() - 1);
}

} // namespace platform
