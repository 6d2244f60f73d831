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

bool IsDigit(QChar ch) {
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
            return Box()->Text();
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
    void selection(int, int* intStart, int* intEnd) const override { *intStart = *intEnd = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int intStart, int intEnd) const override {
        return AccessibleTextRange(Box()->Text(), intStart, intEnd);
    }
    int characterCount() const override { return int(Box()->Text().size()); }
    QRect characterRect(int intOffset) const override {
        const QRect rectLocal = Box()->CharacterRect(intOffset);
        return rectLocal.isValid()
                   ? QRect(Box()->mapToGlobal(rectLocal.topLeft()), rectLocal.size())
                   : QRect();
    }
    int offsetAtPoint(const QPoint& ptGlobal) const override {
        return Box()->OffsetAt(Box()->mapFromGlobal(ptGlobal));
    }
    void scrollToSubstring(int, int) override {}
    // One run over the whole line: an empty run makes Orca read the line one short.
    QString attributes(int intOffset, int* intStart, int* intEnd) const override {
        WholeAttributeRun(characterCount(), intOffset, intStart, intEnd);
        return QString();
    }

private:
    const PictureBox* Box() const { return static_cast<const PictureBox*>(widget()); }
};

QAccessibleInterface* PictureBoxFactory(const QString& strClass, QObject* object) {
    if (strClass == QLatin1StringView("platform::PictureBox") && object && object->isWidgetType())
        return new PictureBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Source-over of a premultiplied pixel, each channel rounded as the raster engine rounds
// x * (255 - alpha) / 255, so that a paint straight into the window gives the pixels a
// paint event gives.
quint32 SourceOver(quint32 dst, quint32 src) {
    const quint32 intAlpha = src >> 24;
    if (intAlpha == 0)
        return dst;
    if (intAlpha == 255)
        return src;
    constexpr quint64 CHANNELS = 0x00ff00ff00ff00ffULL;
    quint64 t = ((quint64(dst) | quint64(dst) << 24) & CHANNELS) * (255 - intAlpha);
    t = ((t + ((t >> 8) & CHANNELS) + 0x0080008000800080ULL) >> 8) & CHANNELS;
    return src + (quint32(t) | quint32(t >> 24));
}

// The backing stores a read-out can write to itself: 32-bit pixels at the window's ratio.
QImage* DirectImage(QBackingStore* store, qreal dblRatio) {
    QPaintDevice* device = store->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const bool bolFormat = image->format() == QImage::Format_RGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied;
    return bolFormat && image->devicePixelRatio() == dblRatio ? image : nullptr;
}

// What the read-outs leave for the return to the event loop: a Cls that no Print followed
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
bool MarksHold() {
    static const bool bolHold = QGuiApplication::platformName() == u"xcb" &&
                                !qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM");
    return bolHold;
}

LoopReturn& Pending() {
    static LoopReturn pending;
    return pending;
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_announceLater.setSingleShot(true);
    m_announceLater.setTimerType(Qt::PreciseTimer); // never early: at most one tell per interval
    connect(&m_announceLater, &QTimer::timeout, this, &PictureBox::AnnounceNow);
    static const bool bolFactory = [] {
        QAccessible::installFactory(PictureBoxFactory);
        return true;
    }();
    Q_UNUSED(bolFactory);
    m_coverWatch = new CoverWatch(this);
    WatchLoopReturn();
    Relayout();
}

void PictureBox::WatchLoopReturn() {
    LoopReturn& pending = Pending();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == pending.dispatcher)
        return;
    pending.dispatcher = dispatcher;
    if (dispatcher != nullptr) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                &PictureBox::OnLoopReturn);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                &PictureBox::OnLoopReturn);
    }
}

void PictureBox::OnLoopReturn() {
    LoopReturn& pending = Pending();
    if (pending.syncs.isEmpty() && pending.paints.isEmpty())
        return; // every turn of the loop comes here
    // Traded with a spare list as the paints below are: the next frame's Cls allocates
    // nothing.
    static QList<QPointer<PictureBox>> spareSyncs;
    QList<QPointer<PictureBox>> syncs = std::move(spareSyncs);
    syncs.swap(pending.syncs);
    for (const QPointer<PictureBox>& pic : syncs) {
        if (pic) {
            pic->m_bolSyncQueued = false;
            pic->Sync();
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
        PictureBox* pic;
        DirectPaint paint;
    };
    QVarLengthArray<Entry, 4> batch;
    const auto fnFlush = [&] {
        if (!windowBatch || batch.isEmpty()) {
            batch.clear();
            return;
        }
        QBackingStore* store = windowBatch->backingStore();
        // Where the pixels go straight onto the window, the backing store hears of a
        // rectangle once until Qt flushes the window: a paint begun and ended each frame
        // cost a region or two built and united, and more at a scale other than 1. A running
        // time paints the same few rectangles again and again (its last digits).
        StoreMark* mark = MarksHold() ? StoreMark::Of(windowBatch) : nullptr;
        bool bolBegin = mark == nullptr;
        for (qsizetype i = 0; i < batch.size() && !bolBegin; ++i)
            bolBegin = !mark->Holds(batch[i].paint.rectWindow);
        QRegion region;
        const auto fnBeginPaint = [&] {
            for (const Entry& e : batch)
                region |= e.paint.rectWindow;
            store->beginPaint(region);
        };
        if (bolBegin)
            fnBeginPaint();
        // beginPaint may have replaced the image.
        QImage* image = batch.first().pic->StoreImage(store);
        bool bolFits = image != nullptr;
        for (qsizetype i = 0; i < batch.size() && bolFits; ++i)
            bolFits = image->rect().contains(batch[i].paint.rectDevice);
        if (!bolFits) {
            if (bolBegin)
                store->endPaint();
            for (const Entry& e : batch)
                e.pic->update(e.paint.rectDirty); // the window repaints it in its own time
            batch.clear();
            return;
        }
        QVarLengthArray<QRect, 4> rectsDevice;
        for (const Entry& e : batch) {
            e.pic->PaintDirect(e.paint, *image);
            rectsDevice.push_back(e.paint.rectDevice);
        }
        if (bolBegin)
            store->endPaint();
        if (WindowPut::Put(windowBatch->windowHandle(), *image, rectsDevice.constData(),
                           int(rectsDevice.size()))) {
            if (bolBegin && mark != nullptr) {
                for (const Entry& e : batch)
                    mark->Add(e.paint.rectWindow);
            }
        } else {
            if (!bolBegin) {
                fnBeginPaint();
                store->endPaint();
            }
            store->flush(region, windowBatch->windowHandle());
            if (mark != nullptr)
                mark->Forget(); // that flush is not one the mark sees
        }
        batch.clear();
    };
    for (const QPointer<PictureBox>& pic : paints) {
        if (!pic)
            continue;
        const QRect rectDirty = std::exchange(pic->m_rectPending, QRect());
        Entry entry{pic, {}};
        entry.paint.rectDirty = rectDirty;
        entry.paint.rectInk = pic->m_rectPendingInk;
        entry.paint.gridInk = pic->m_gridInk;
        if (!pic->PrepareDirect(entry.paint)) {
            pic->update(rectDirty); // the window repaints it in its own time
            continue;
        }
        if (entry.paint.rectDevice.isEmpty())
            continue; // nothing of the text area lies there
        if (windowBatch != pic->window()) {
            fnFlush();
            windowBatch = pic->window();
        }
        batch.push_back(std::move(entry));
    }
    fnFlush();
    paints.clear();
    spare = std::move(paints);
}

void PictureBox::Invalidate(const QRect& rectDirty, const QRect& rectInk, const Grid& gridInk) {
    if (rectDirty.isEmpty())
        return;
    // Whether the box can paint itself is settled then (a pass may change a box twice).
    if (!Pending().dispatcher) {
        update(rectDirty);
        return;
    }
    if (m_rectPending.isNull()) {
        Pending().paints.append(this);
        m_rectPendingInk = QRect();
        m_gridInk = gridInk;
    }
    m_rectPending |= rectDirty;
    // The ink of every change since the last paint: the backing store still holds the
    // characters of the first.
    if (!(gridInk == m_gridInk))
        m_gridInk.dblRatio = 0;
    m_rectPendingInk |= rectInk;
}

bool PictureBox::CanPaintDirect(const QRect& rectDirty) const {
    // Where this was measured and is tested; elsewhere the widget's own repaints serve.
    static const bool bolPlatform = QGuiApplication::platformName() == u"xcb" ||
                                    QGuiApplication::platformName() == u"offscreen";
    if (!bolPlatform || !isVisible() || graphicsEffect() != nullptr ||
        !TextArea().contains(rectDirty))
        return false;
    QWidget* top = window();
    if (parentWidget() != top || top->windowHandle() == nullptr ||
        !top->windowHandle()->isExposed() || top->backingStore() == nullptr ||
        StoreImage(top->backingStore()) == nullptr)
        return false;
    // A sibling above the box would be painted over.
    return !m_coverWatch->Covered();
}

bool PictureBox::PrepareDirect(DirectPaint& paint) const {
    if (!CanPaintDirect(paint.rectDirty))
        return false;
    const Grid grid = DeviceGrid();
    paint.rectDevice = DeviceRect(paint.rectDirty, grid) & DeviceTextArea(grid);
    if (paint.gridInk == grid && grid.dblRatio != 0)
        paint.rectDevice &= paint.rectInk;
    paint.rectWindow = paint.rectDirty.translated(pos());
    paint.placed.clear();
    if (!paint.rectDevice.isEmpty())
        PlaceTiles(paint.rectDevice, grid, paint.placed);
    return true;
}

void PictureBox::PaintDirect(const DirectPaint& paint, QImage& image) {
    const QRect& rectDevice = paint.rectDevice;
    const Placements& placed = paint.placed;
    uchar* bits = image.bits();
    const qsizetype intStride = image.bytesPerLine();
    const auto fnRow = [&](int y) { return reinterpret_cast<quint32*>(bits + y * intStride); };
    // A tile that no other placed tile reaches lies on the white background alone: its
    // pre-blended rows are copied whole, and only the pixels between such tiles are filled
    // white. Where tiles meet, they are blended onto white in drawing order, as a paint
    // event draws them. Plain integers and pointers here: this runs for every row of every
    // frame, and Qt's rectangle operations are calls into its library.
    struct Run {
        int intLeft;
        int intRight; // one past the last column
        int intTop;
        int intBottom;
        const quint32* src; // the tile's pixel under image pixel (intLeft, intTop)
        qsizetype intStep;  // of the tile's rows, in pixels
    };
    const int intLeft = rectDevice.left();
    const int intRight = rectDevice.right() + 1;
    const int intTop = rectDevice.top();
    const int intBottom = rectDevice.bottom();
    const auto fnMeet = [](const QRect& a, const Run& b) {
        return a.left() < b.intRight && b.intLeft <= a.right() && a.top() <= b.intBottom &&
               b.intTop <= a.bottom();
    };
    QVarLengthArray<Run, 16> alone;
    QVarLengthArray<Run, 16> blended;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        Run run{std::max(p.rectAt.left(), intLeft),
                std::min(p.rectAt.right() + 1, intRight),
                std::max(p.rectAt.top(), intTop),
                std::min(p.rectAt.bottom(), intBottom),
                nullptr,
                0};
        if (run.intLeft >= run.intRight || run.intTop > run.intBottom)
            continue;
        bool bolAlone = true;
        for (qsizetype j = 0; j < placed.size() && bolAlone; ++j)
            bolAlone = j == i || !fnMeet(placed[j].rectAt, run);
        const QImage& tile = bolAlone ? p.tile->opaque : p.tile->image;
        run.intStep = tile.bytesPerLine() / qsizetype(sizeof(quint32));
        run.src = reinterpret_cast<const quint32*>(tile.constBits()) +
                  (run.intTop - p.rectAt.top()) * run.intStep + (run.intLeft - p.rectAt.left());
        (bolAlone ? alone : blended).push_back(run);
    }
    // Tiles alone do not meet: on any row those that cross it lie apart, left to right.
    std::sort(alone.begin(), alone.end(),
              [](const Run& a, const Run& b) { return a.intLeft < b.intLeft; });
    for (int y = intTop; y <= intBottom; ++y) {
        quint32* dst = fnRow(y);
        int x = intLeft;
        for (const Run& run : alone) {
            if (y < run.intTop || y > run.intBottom)
                continue;
            std::fill(dst + x, dst + run.intLeft, 0xffffffffU);
            const quint32* src = run.src + (y - run.intTop) * run.intStep;
            std::copy(src, src + (run.intRight - run.intLeft), dst + run.intLeft);
            x = run.intRight;
        }
        std::fill(dst + x, dst + intRight, 0xffffffffU);
    }
    for (const Run& run : blended) {
        for (int y = run.intTop; y <= run.intBottom; ++y) {
            const quint32* src = run.src + (y - run.intTop) * run.intStep;
            quint32* dst = fnRow(y);
            for (int x = run.intLeft; x < run.intRight; ++x, ++src)
                dst[x] = SourceOver(dst[x], *src);
        }
    }
    ++m_lngPaints;
}

QImage* PictureBox::StoreImage(QBackingStore* store) const {
    // Asking the widget for its ratio walks the window, its screen and the scaling each
    // time, several times a frame. A ratio that changes makes the window resize its backing
    // store at the new one: the image tells when to ask again.
    if (QImage* image = DirectImage(store, m_dblRatio))
        return image;
    m_dblRatio = devicePixelRatioF();
    return DirectImage(store, m_dblRatio);
}

PictureBox::Grid PictureBox::DeviceGrid() const {
    // Set by StoreImage, which the direct paint asked first.
    const qreal dblRatio = m_dblRatio > 0 ? m_dblRatio : devicePixelRatioF();
    const QPoint ptInWindow = mapTo(window(), QPoint(0, 0));
    return {dblRatio, QPoint(qRound(ptInWindow.x() * dblRatio), qRound(ptInWindow.y() * dblRatio))};
}

QRect PictureBox::DeviceRect(const QRect& rectLocal, const Grid& grid) const {
    const qreal r = grid.dblRatio;
    return QRectF(rectLocal.x() * r, rectLocal.y() * r, rectLocal.width() * r,
                  rectLocal.height() * r)
        .toAlignedRect()
        .translated(grid.ptOrigin);
}

QRect PictureBox::DeviceTextArea(const Grid& grid) const {
    // The device pixels wholly inside the text area: the frame and the focus rectangle,
    // drawn in logical pixels outside it, never reach them at any ratio.
    const qreal r = grid.dblRatio;
    const QPoint ptTopLeft(int(std::ceil(MARGIN * r)), int(std::ceil(MARGIN * r)));
    const QPoint ptEnd(int(std::floor((width() - MARGIN) * r)),
                       int(std::floor((height() - MARGIN) * r)));
    return QRect(ptTopLeft, ptEnd - QPoint(1, 1)).translated(grid.ptOrigin);
}

void PictureBox::Announce() {
    // Told when control returns to the event loop, so that the many changes of one handler
    // (the walk of copy all through the recall boxes) are told once.
    if (m_announceLater.isActive())
        return;
    qint64 lngWait = 0;
    if (m_intAnnounceMs > 0 && m_sinceAnnounce.isValid())
        lngWait = std::max<qint64>(0, m_intAnnounceMs - m_sinceAnnounce.elapsed());
    m_announceLater.start(int(lngWait));
}

void PictureBox::AnnounceNow() {
    m_announceLater.stop();
    if (!QAccessible::isActive() || Text() == m_strAnnounced)
        return;
    m_sinceAnnounce.start();
    m_strAnnounced = Text();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QRect PictureBox::CharacterRect(int intOffset) const {
    const QString strText = Text();
    if (intOffset < 0 || intOffset >= strText.size())
        return QRect();
    const Glyph glyph = Layout(strText)[size_t(intOffset)];
    return QRect(int(std::floor(glyph.dblX)), LineTop(0),
                 std::max(1, int(std::ceil(glyph.dblX + glyph.dblWidth) - std::floor(glyph.dblX))),
                 m_intLineHeight);
}

int PictureBox::OffsetAt(QPoint ptLocal) const {
    if (ptLocal.y() < LineTop(0) || ptLocal.y() >= LineTop(0) + m_intLineHeight)
        return -1;
    const std::vector<Glyph> glyphs = Layout(Text());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (ptLocal.x() >= glyphs[i].dblX && ptLocal.x() < glyphs[i].dblX + glyphs[i].dblWidth)
            return int(i);
    }
    return -1;
}

void PictureBox::Cls() {
    m_lines.clear();
    // Usually a Print follows at once and Sync sees the result of both; a Cls on its own is
    // shown once control returns to the event loop.
    if (m_bolSyncQueued)
        return;
    if (!Pending().dispatcher) {
        Sync();
        return;
    }
    m_bolSyncQueued = true;
    Pending().syncs.append(this);
}

void PictureBox::Print(const QString& strText) {
    m_lines.append(strText);
    Sync();
}

qreal PictureBox::Advance(QChar ch) const {
    if (IsDigit(ch))
        return m_dblDigitWidth;
    return Shape(ch).dblAdvance;
}

const PictureBox::Shaped& PictureBox::Shape(QChar ch) const {
    // A running read-out repaints a few characters every frame; shaping them anew each
    // time was most of the cost of a paint.
    const char16_t intCode = ch.unicode();
    if (intCode < m_asciiShaped.size() && m_asciiShaped[intCode] != nullptr)
        return *m_asciiShaped[intCode];
    auto it = m_shaped.find(intCode);
    if (it != m_shaped.end())
        return it->second;
    Shaped shaped;
    QTextLayout layout(QString(ch), m_fontDraw);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    shaped.runs = layout.glyphRuns();
    shaped.dblAscent = line.isValid() ? line.ascent() : 0;
    shaped.dblAdvance = QFontMetricsF(m_fontDraw).horizontalAdvance(ch);
    // The outlines' bounds (a run's own bounding rectangle is the whole line box): the tile
    // of a character holds only what can be inked.
    for (const QGlyphRun& run : shaped.runs) {
        const QRawFont rawFont = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
            shaped.rectInk |= rawFont.boundingRect(indexes[g]).translated(positions[g]);
    }
    const Shaped& stored = m_shaped.emplace(intCode, std::move(shaped)).first->second;
    if (intCode < m_asciiShaped.size())
        m_asciiShaped[intCode] = &stored;
    return stored;
}

const PictureBox::Tile& PictureBox::TileAt(QChar ch, const Shaped& shaped, QPointF ptOrigin,
                                           qreal dblRatio, QPoint* ptWhole) const {
    // A running read-out draws a few characters every frame: each is rasterised once per
    // position within a device pixel and then only copied, which costs a fraction of
    // drawing the glyphs anew.
    if (dblRatio != m_dblTileRatio) {
        m_tiles.clear();
        m_dblTileRatio = dblRatio;
    }
    constexpr int PHASES = 16;
    *ptWhole = QPoint(int(std::floor(ptOrigin.x())), int(std::floor(ptOrigin.y())));
    const int intPhaseX = std::min(PHASES - 1, int((ptOrigin.x() - ptWhole->x()) * PHASES + 0.5));
    const int intPhaseY = std::min(PHASES - 1, int((ptOrigin.y() - ptWhole->y()) * PHASES + 0.5));
    const quint32 key = quint32(ch.unicode()) << 16 | quint32(intPhaseX) << 8 | quint32(intPhaseY);
    auto it = m_tiles.find(key);
    if (it == m_tiles.end()) {
        const QPointF ptPhase(qreal(intPhaseX) / PHASES, qreal(intPhaseY) / PHASES);
        // A pixel of room on every side for antialiasing and hinting.
        const QRectF rectInk(shaped.rectInk.topLeft() * dblRatio, shaped.rectInk.size() * dblRatio);
        const QRect rectTile = rectInk.translated(ptPhase).toAlignedRect().adjusted(-1, -1, 1, 1);
        Tile tile;
        tile.ptOffset = rectTile.topLeft();
        tile.image = QImage(rectTile.size(), QImage::Format_ARGB32_Premultiplied);
        tile.image.fill(Qt::transparent);
        {
            QPainter tilePainter(&tile.image);
            tilePainter.setPen(Qt::black);
            tilePainter.translate(ptPhase - QPointF(tile.ptOffset));
            tilePainter.scale(dblRatio, dblRatio);
            for (const QGlyphRun& run : shaped.runs)
                tilePainter.drawGlyphRun(QPointF(0, 0), run);
        }
        // Only the inked pixels are placed; the room around them was for the rasteriser.
        QRect rectInked;
        for (int y = 0; y < tile.image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(tile.image.constScanLine(y));
            for (int x = 0; x < tile.image.width(); ++x) {
                if (row[x] != 0)
                    rectInked |= QRect(x, y, 1, 1);
            }
        }
        tile.ptOffset += rectInked.topLeft();
        tile.image = rectInked.isEmpty() ? QImage() : tile.image.copy(rectInked);
        tile.opaque = tile.image;
        for (int y = 0; y < tile.opaque.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(tile.opaque.scanLine(y));
            for (int x = 0; x < tile.opaque.width(); ++x)
                row[x] = SourceOver(0xffffffffU, row[x]);
        }
        it = m_tiles.emplace(key, std::move(tile)).first;
    }
    return it->second;
}

void PictureBox::PlaceTiles(const QRect& rectDevice, const Grid& grid, Placements& placed) const {
    const qreal r = grid.dblRatio;
    for (qsizetype i = 0; i < m_shown.size() && i < qsizetype(m_shownGlyphs.size()); ++i) {
        const int intTop = LineTop(int(i));
        if (intTop >= height())
            break;
        const QString& strLine = m_shown[i];
        const std::vector<Glyph>& glyphs = m_shownGlyphs[size_t(i)];
        // A running time changes a digit or two: the characters whose cell lies far from
        // the paint are not looked up at all. Half a line height of room on each side is
        // more than any glyph of these faces reaches beyond its cell.
        const qreal dblReach = m_intLineHeight / 2.0 + 1;
        const qreal dblLeft = (rectDevice.left() - grid.ptOrigin.x()) / r - dblReach;
        const qreal dblRight = (rectDevice.right() + 1 - grid.ptOrigin.x()) / r + dblReach;
        for (qsizetype c = 0; c < strLine.size(); ++c) {
            const Glyph& glyph = glyphs[size_t(c)];
            if (glyph.dblX + glyph.dblWidth < dblLeft || glyph.dblX > dblRight)
                continue;
            QRect rectAt;
            const Tile& tile = PlaceChar(intTop, strLine[c], glyph, grid, &rectAt);
            if (!tile.image.isNull() && rectAt.intersects(rectDevice))
                placed.push_back({&tile, rectAt});
        }
    }
}

const PictureBox::Tile& PictureBox::PlaceChar(int intTop, QChar ch, const Glyph& glyph,
                                              const Grid& grid, QRect* rectAt) const {
    const qreal r = grid.dblRatio;
    const Shaped& shaped = Shape(ch);
    // Digits are centred in their cell.
    const qreal dblInk = IsDigit(ch) ? shaped.dblAdvance : glyph.dblWidth;
    const QPointF ptOrigin(glyph.dblX + (glyph.dblWidth - dblInk) / 2,
                           intTop + m_intAscent - shaped.dblAscent);
    QPoint ptWhole;
    const Tile& tile = TileAt(ch, shaped, ptOrigin * r + QPointF(grid.ptOrigin), r, &ptWhole);
    *rectAt = QRect(ptWhole + tile.ptOffset, tile.image.size());
    return tile;
}

QRect PictureBox::InkDevice(int intLine, const QString& strLine, const std::vector<Glyph>& glyphs,
                            qsizetype intFrom, qsizetype intTo, const Grid& grid) const {
    const int intTop = LineTop(intLine);
    if (!(grid == m_gridMemo)) {
        m_inkMemo.clear();
        m_gridMemo = grid;
    }
    QRect rectInk;
    for (qsizetype c = intFrom; c <= intTo && c < strLine.size() && c < qsizetype(glyphs.size());
         ++c) {
        const Glyph& glyph = glyphs[size_t(c)];
        const char16_t ch = strLine[c].unicode();
        InkMemo* memo = nullptr;
        if (intLine == 0) {
            if (m_inkMemo.size() <= size_t(c))
                m_inkMemo.resize(size_t(c) + 1);
            memo = &m_inkMemo[size_t(c)];
            if (memo->ch == ch && memo->dblX == glyph.dblX) {
                rectInk |= memo->rectInk;
                continue;
            }
        }
        QRect rectAt;
        if (PlaceChar(intTop, QChar(ch), glyph, grid, &rectAt).image.isNull())
            rectAt = QRect();
        if (memo != nullptr)
            *memo = {ch, glyph.dblX, rectAt};
        rectInk |= rectAt;
    }
    return rectInk;
}

QRect PictureBox::InkRows(int intLine, const QString& strOld, const QString& strNew,
                          qsizetype intFrom, qsizetype intTo) const {
    const int intBaseline = LineTop(intLine) + m_intAscent;
    QRectF rectInk; // a union leaves out the empty ink of a space
    for (const QString* str : {&strOld, &strNew}) {
        for (qsizetype c = intFrom; c < str->size() && c <= intTo; ++c) {
            const Shaped& shaped = Shape((*str)[c]);
            rectInk |= shaped.rectInk.translated(0, intBaseline - shaped.dblAscent);
        }
    }
    if (rectInk.isNull())
        return QRect(); // nothing inks
    // Two pixels of room: a tile's own margin and its placement within a pixel.
    return QRect(QPoint(0, int(std::floor(rectInk.top())) - 2),
                 QPoint(width() - 1, int(std::ceil(rectInk.bottom())) + 2));
}

std::vector<PictureBox::Glyph> PictureBox::Layout(const QString& strLine) const {
    std::vector<Glyph> glyphs;
    LayoutInto(strLine, glyphs);
    return glyphs;
}

void PictureBox::LayoutInto(const QString& strLine, std::vector<Glyph>& glyphs) const {
    glyphs.clear();
    glyphs.reserve(size_t(strLine.size()));
    qreal dblX = MARGIN;
    for (QChar ch : strLine) {
        const qreal dblWidth = Advance(ch);
        glyphs.push_back({dblX, dblWidth});
        dblX += dblWidth;
    }
}

QRect PictureBox::TextArea() const {
    return rect().adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
}

int PictureBox::LineTop(int intLine) const {
    const int intFirst = std::max(0, (height() - m_intLineHeight) / 2);
    return intFirst + intLine * m_intLineHeight;
}

QRect PictureBox::LineRect(int intLine, const std::vector<Glyph>& glyphs, qsizetype intFrom,
                           qsizetype intTo) const {
    const int intLeft =
        intFrom < qsizetype(glyphs.size()) ? int(std::floor(glyphs[size_t(intFrom)].dblX)) : 0;
    int intRight = width();
    if (intTo < qsizetype(glyphs.size())) {
        const Glyph& last = glyphs[size_t(intTo)];
        intRight = int(std::ceil(last.dblX + last.dblWidth)) + 1;
    }
    return QRect(QPoint(std::max(0, intLeft - 1), LineTop(intLine)),
                 QPoint(intRight, LineTop(intLine) + m_intLineHeight - 1))
        .intersected(TextArea());
}

void PictureBox::Sync() {
    if (m_lines == m_shown)
        return;
    if (!m_lines.isEmpty() && m_lines.first().size() > m_intFitChars)
        FitTo(m_lines.first());
    const bool bolFirstChanged = Text() != (m_shown.isEmpty() ? QString() : m_shown.first());
    const qsizetype intRows = std::max(m_lines.size(), m_shown.size());
    // The glyphs of the lines shown before last serve as the room for the new ones: a
    // running read-out allocates nothing here.
    std::vector<std::vector<Glyph>>& newGlyphs = m_spareGlyphs;
    newGlyphs.resize(size_t(m_lines.size()));
    static const std::vector<Glyph> noGlyphs;
    for (qsizetype i = 0; i < intRows; ++i) {
        const QString strOld = i < m_shown.size() ? m_shown[i] : QString();
        const QString strNew = i < m_lines.size() ? m_lines[i] : QString();
        if (i < m_lines.size())
            LayoutInto(strNew, newGlyphs[size_t(i)]);
        const std::vector<Glyph>& glyphs = i < m_lines.size() ? newGlyphs[size_t(i)] : noGlyphs;
        if (strOld != strNew && LineTop(int(i)) < height()) {
            const std::vector<Glyph>& oldGlyphs =
                i < qsizetype(m_shownGlyphs.size()) ? m_shownGlyphs[size_t(i)] : noGlyphs;
            qsizetype intFirst = 0;
            while (intFirst < strOld.size() && intFirst < strNew.size() &&
                   strOld[intFirst] == strNew[intFirst])
                ++intFirst;
            // Same length and the characters after the last difference in the same place:
            // only the changed run needs painting (the milliseconds of a running time).
            qsizetype intLast = std::max(strOld.size(), strNew.size());
            if (strOld.size() == strNew.size()) {
                qsizetype j = strNew.size() - 1;
                while (j > intFirst && strOld[j] == strNew[j])
                    --j;
                const bool bolAligned =
                    j + 1 >= strNew.size() ||
                    std::abs(oldGlyphs[size_t(j + 1)].dblX - glyphs[size_t(j + 1)].dblX) < 0.01;
                if (bolAligned)
                    intLast = j;
            }
            QRect rectDirty = LineRect(int(i), glyphs, intFirst, intLast);
            rectDirty |= LineRect(int(i), oldGlyphs, intFirst, intLast);
            // A paint straight into the window puts only the pixels that the characters
            // leaving and arriving ink: the rest of their cells is white before and after.
            const Grid grid = DeviceGrid();
            const QRect rectInk = InkDevice(int(i), strOld, oldGlyphs, intFirst, intLast, grid) |
                                  InkDevice(int(i), strNew, glyphs, intFirst, intLast, grid);
            // The line box of a CJK face is much taller than its digits.
            Invalidate(rectDirty & InkRows(int(i), strOld, strNew, intFirst, intLast), rectInk,
                       grid);
        }
    }
    // Copied line by line, not shared: a shared list would make the next Cls allocate.
    m_shown.resize(m_lines.size());
    std::copy(m_lines.cbegin(), m_lines.cend(), m_shown.begin());
    std::swap(m_shownGlyphs, m_spareGlyphs);
    if (bolFirstChanged) {
        emit TextChanged();
        // Nothing more per frame while no assistive technology listens.
        if (QAccessible::isActive())
            Announce();
    }
}

void PictureBox::FitTo(const QString& strLine) {
    // The stand-in faces are wider than those the boxes were sized for: shrink until the
    // line fits, keeping digit cells. Text width scales with the size, so the first guess
    // is close; each size tried costs a font engine.
    m_intFitChars = strLine.size();
    const qreal dblRoom = width() - 2 * MARGIN;
    const auto fnWidth = [&strLine](const QFont& fontTry) {
        const QFontMetricsF metrics(fontTry);
        qreal dblDigit = 0;
        for (char16_t ch = u'0'; ch <= u'9'; ++ch)
            dblDigit = std::max(dblDigit, metrics.horizontalAdvance(QChar(ch)));
        qreal dblWidth = 0;
        for (QChar ch : strLine)
            dblWidth += IsDigit(ch) ? dblDigit : metrics.horizontalAdvance(ch);
        return dblWidth;
    };
    QFont fontFit = font();
    const qreal dblDesign = fnWidth(fontFit);
    if (dblDesign > dblRoom && dblRoom > 0) {
        int intPixels = std::max(6, int(std::floor(font().pixelSize() * dblRoom / dblDesign)));
        fontFit.setPixelSize(intPixels);
        while (intPixels > 6 && fnWidth(fontFit) > dblRoom)
            fontFit.setPixelSize(--intPixels);
    }
    if (fontFit != m_fontDraw) {
        m_fontDraw = fontFit;
        Relayout();
    }
}

void PictureBox::Relayout() {
    if (m_fontDraw.pixelSize() <= 0 || m_intFitChars == 0)
        m_fontDraw = font();
    m_shaped.clear();
    m_asciiShaped.fill(nullptr);
    m_tiles.clear();
    m_inkMemo.clear();
    const QFontMetricsF metrics(m_fontDraw);
    m_dblDigitWidth = 0;
    for (char16_t ch = u'0'; ch <= u'9'; ++ch)
        m_dblDigitWidth = std::max(m_dblDigitWidth, metrics.horizontalAdvance(QChar(ch)));
    m_intLineHeight = int(std::ceil(metrics.height()));
    m_intAscent = int(std::ceil(metrics.ascent()));
    m_shownGlyphs.clear();
    for (const QString& strLine : m_shown)
        m_shownGlyphs.push_back(Layout(strLine));
    update();
}

void PictureBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_fontDraw = font();
        m_intFitChars = 0;
        Relayout();
        if (!m_shown.isEmpty())
            FitTo(m_shown.first());
    }
    QWidget::changeEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_fontDraw = font();
    m_intFitChars = 0;
    Relayout();
    if (!m_shown.isEmpty())
        FitTo(m_shown.first());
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
    ++m_lngPaints;
    QPainter painter(this);
    const QRect rectDirty = event->rect();
    painter.fillRect(rectDirty, Qt::white);
    // A running time repaints a few digits inside the frame every frame: the frame and the
    // focus rectangle are drawn only when the paint reaches them, and the text never
    // reaches into them.
    const bool bolEdges = !TextArea().contains(rectDirty);
    // The characters go on the window's device pixels, as a paint straight into the window
    // puts them, whatever the ratio: the painter works in those pixels meanwhile.
    // The painter's device is the window's backing store, or a pixmap of the box alone
    // (a grab): the box's origin on it is where the painter puts it.
    const Grid grid{devicePixelRatioF(), painter.deviceTransform().map(QPointF(0, 0)).toPoint()};
    const QRect rectDevice = DeviceRect(rectDirty, grid);
    const QRect rectText = DeviceTextArea(grid);
    const QTransform transformLogical = painter.worldTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted() * transformLogical);
    if (!rectText.contains(rectDevice))
        painter.setClipRect(rectText, Qt::IntersectClip);
    Placements placed;
    PlaceTiles(rectDevice & rectText, grid, placed);
    for (const Placed& p : placed)
        painter.drawImage(p.rectAt.topLeft(), p.tile->image);
    if (!bolEdges)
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
