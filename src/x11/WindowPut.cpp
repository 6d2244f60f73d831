// SPDX-License-Identifier: MIT
#include "WindowPut.h"

#include <QGuiApplication>
#include <QImage>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QRegion>
#include <QVarLengthArray>
#include <QWindow>
#include <QtEndian>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// What was learnt about the last window put to: one round trip per window, not per frame.
struct Target {
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE; // white foreground, no exposure events for copies
    bool bolUsable = false;
    bool bolTiles = true; // the server took every tile pixmap asked for so far
    QPointer<QWindow> handle;
};

struct ServerTile {
    xcb_pixmap_t pixmap;
    qint64 lngBytes;
};

struct State {
    Target target;
    std::unordered_map<qint64, ServerTile> tiles; // by the tile image's cacheKey
    qint64 lngBytes = 0;
    qint64 lngBudget = qint64(16) << 20;
    WindowPut::TileStats stats;
};

State& Shared() {
    static State state;
    return state;
}

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void FreeTiles(xcb_connection_t* connection) {
    State& state = Shared();
    if (connection != nullptr) {
        for (const auto& [key, tile] : state.tiles)
            xcb_free_pixmap(connection, tile.pixmap);
    }
    state.tiles.clear();
    state.lngBytes = 0;
    state.stats.intPixmaps = 0;
}

// Everything made for the target goes with it.
void DropTarget(xcb_connection_t* connection) {
    State& state = Shared();
    FreeTiles(connection);
    if (connection != nullptr && state.target.gc != XCB_NONE)
        xcb_free_gc(connection, state.target.gc);
    state.target = Target{};
    if (connection != nullptr)
        xcb_flush(connection);
}

// The platform window goes away before its id is reused or the screen changes.
class SurfaceWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
            watched == Shared().target.handle)
            DropTarget(Connection());
        return QObject::eventFilter(watched, event);
    }
};

void Watch(QWindow* window) {
    static QPointer<SurfaceWatch> watch;
    if (!watch)
        watch = new SurfaceWatch(qGuiApp);
    window->installEventFilter(watch);
}

bool ServerTakesRgb32(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const quint8 bytOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                ? XCB_IMAGE_ORDER_LSB_FIRST
                                : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != bytOrder)
        return false;
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem;
         xcb_format_next(&it)) {
        if (it.data->depth == 24)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

bool Prepare(xcb_connection_t* connection, QWindow* window) {
    Target& target = Shared().target;
    const auto xid = xcb_window_t(window->winId());
    if (target.window == xid && target.handle == window)
        return target.bolUsable;
    DropTarget(connection);
    target.window = xid;
    target.handle = window;
    Watch(window);
    static const bool bolFormat = ServerTakesRgb32(connection);
    if (!bolFormat)
        return false;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xid), nullptr);
    if (geometry == nullptr)
        return false;
    const bool bolDepth = geometry->depth == 24;
    std::free(geometry);
    if (!bolDepth)
        return false;
    target.gc = xcb_generate_id(connection);
    // In the mask's order: the fill's white, and no NoExpose event for every copy.
    const quint32 values[] = {0xffffffU, 0};
    xcb_create_gc(connection, target.gc, xid, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                  values);
    target.bolUsable = true;
    return true;
}

// Held from taking the socket until the batch is written. libxcb asks for its socket back
// (from any thread that sends a request) through ReturnSocket, which must not return while
// a batch is half sent: a request queued in between would be numbered before the batch and
// written after it. Put itself comes here again when it takes the socket it already has.
std::recursive_mutex& SocketLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Every request is written before Put lets go of the lock: there is nothing to hand back.
void ReturnSocket(void* /*closure*/) {
    const std::lock_guard<std::recursive_mutex> guard(SocketLock());
}

// A request that causes a reply at least this often (in requests of the connection), so
// that libxcb can widen the replies' 16-bit sequence numbers: its own check of that runs
// only in its request path, and a write of several requests at once can step over it.
constexpr quint64 SYNC_EVERY = 1 << 15;

constexpr size_t PUT_HEADER_WORDS = sizeof(xcb_put_image_request_t) / 4;
static_assert(sizeof(xcb_put_image_request_t) % 4 == 0);
static_assert(sizeof(xcb_copy_area_request_t) % 4 == 0);
static_assert(sizeof(xcb_poly_fill_rectangle_request_t) % 4 == 0);
static_assert(sizeof(xcb_rectangle_t) == 8);

// The requests of one call, gathered in one buffer: libxcb writes a request that does not
// fit its 16 KB queue on its own, so at scale 2 each rectangle was a write.
struct Batch {
    std::vector<quint32> words; // grows only: a resize down and up would zero it
    size_t intAt = 0;
    quint64 lngRequests = 0;
    quint64 lngMaxWords = 0; // of one request

    void Begin(xcb_connection_t* connection, size_t intWordsAll) {
        // The length field counts 4-byte units in 16 bits (no BIG-REQUESTS form here).
        lngMaxWords = std::min<quint64>(xcb_get_maximum_request_length(connection), 0xffff);
        if (words.size() < intWordsAll)
            words.resize(intWordsAll);
        intAt = 0;
        lngRequests = 0;
    }
    quint32* Take(size_t intWords) {
        quint32* at = words.data() + intAt;
        intAt += intWords;
        ++lngRequests;
        return at;
    }
    int RowsPerPut(const QRect& rect) const {
        return int(std::max<quint64>(1, (lngMaxWords - PUT_HEADER_WORDS) / quint64(rect.width())));
    }
    size_t PutWords(const QRect& rect) const {
        const int intRowsPerPut = RowsPerPut(rect);
        const size_t intPuts = size_t((rect.height() + intRowsPerPut - 1) / intRowsPerPut);
        return intPuts * PUT_HEADER_WORDS + size_t(rect.width()) * size_t(rect.height());
    }
    void AddPut(const QImage& image, const QRect& rect, xcb_drawable_t drawable,
                xcb_gcontext_t gc) {
        const int intRowsPerPut = RowsPerPut(rect);
        for (int y = rect.top(); y <= rect.bottom(); y += intRowsPerPut) {
            const int intRows = std::min(intRowsPerPut, rect.bottom() + 1 - y);
            const size_t intWords = size_t(rect.width()) * size_t(intRows);
            xcb_put_image_request_t header{};
            header.major_opcode = XCB_PUT_IMAGE;
            header.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
            header.length = quint16(PUT_HEADER_WORDS + intWords);
            header.drawable = drawable;
            header.gc = gc;
            header.width = quint16(rect.width());
            header.height = quint16(intRows);
            header.dst_x = qint16(rect.left());
            header.dst_y = qint16(y);
            header.depth = 24;
            quint32* at = Take(PUT_HEADER_WORDS + intWords);
            std::memcpy(at, &header, sizeof(header));
            quint32* dst = at + PUT_HEADER_WORDS;
            for (int r = 0; r < intRows; ++r) {
                const auto* src = reinterpret_cast<const quint32*>(image.constScanLine(y + r));
                std::memcpy(dst + size_t(r) * size_t(rect.width()), src + rect.left(),
                            size_t(rect.width()) * 4);
            }
        }
    }
};

Batch& SharedBatch() {
    static Batch batch;
    return batch;
}

enum class Sent { Written, Wrapped, Gone };

// The batch in one write; Wrapped where libxcb's own request path must serve instead.
Sent Send(xcb_connection_t* connection, Batch& batch) {
    if (batch.lngRequests == 0)
        return Sent::Written;
    // libxcb lends its socket for raw requests (what Xlib does): the batch goes in one
    // write, and libxcb counts the requests so that sequence numbers stay right.
    const std::lock_guard<std::recursive_mutex> guard(SocketLock());
    static quint64 lngLastSync = 0;
    uint64_t lngSent = 0;
    if (!xcb_take_socket(connection, ReturnSocket, nullptr, 0, &lngSent))
        return Sent::Gone; // the connection is gone; nothing can be shown anyway
    if (lngSent + batch.lngRequests - lngLastSync >= SYNC_EVERY) {
        // Taking the socket back for this request is what ReturnSocket is for.
        xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
        if (!xcb_take_socket(connection, ReturnSocket, nullptr, 0, &lngSent))
            return Sent::Gone;
        lngLastSync = lngSent;
    }
    // libxcb keeps a request's 32-bit number from being 0; at that wrap (once in 2^32
    // requests) its own request path serves.
    if (quint32(lngSent + batch.lngRequests) < quint32(lngSent))
        return Sent::Wrapped;
    iovec vector{batch.words.data(), batch.intAt * 4};
    xcb_writev(connection, &vector, 1, batch.lngRequests);
    return Sent::Written;
}

// Each tile not yet on the server made into a pixmap of its own, the creates and uploads
// checked together in one round trip. False where the server refused one or the budget
// would be passed; the tiles then stay off for this window or this frame.
bool Upload(xcb_connection_t* connection, const WindowPut::Area* areas, int intCount) {
    State& state = Shared();
    if (!state.target.bolTiles)
        return false;
    struct Made {
        qint64 key;
        xcb_pixmap_t pixmap;
        qint64 lngBytes;
        xcb_void_cookie_t create;
        xcb_void_cookie_t upload;
    };
    QVarLengthArray<Made, 16> made;
    qint64 lngBytes = state.lngBytes;
    bool bolFits = true;
    for (int a = 0; a < intCount && bolFits; ++a) {
        for (int c = 0; c < areas[a].intCopies && bolFits; ++c) {
            const QImage& tile = *areas[a].copies[c].tile;
            const qint64 key = tile.cacheKey();
            if (state.tiles.count(key) != 0 ||
                std::any_of(made.begin(), made.end(),
                            [key](const Made& m) { return m.key == key; }))
                continue;
            const qint64 lngTile = qint64(tile.width()) * tile.height() * 4;
            bolFits = lngBytes + lngTile <= state.lngBudget &&
                      (tile.format() == QImage::Format_RGB32 ||
                       tile.format() == QImage::Format_ARGB32_Premultiplied) &&
                      tile.bytesPerLine() == qsizetype(tile.width()) * 4;
            if (!bolFits)
                break;
            const xcb_pixmap_t pixmap = xcb_generate_id(connection);
            if (pixmap == quint32(-1)) { // no ids left to the connection
                bolFits = false;
                break;
            }
            Made m{key, pixmap, lngTile, {}, {}};
            m.create = xcb_create_pixmap_checked(connection, 24, pixmap, state.target.window,
                                                 quint16(tile.width()), quint16(tile.height()));
            m.upload = xcb_put_image_checked(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                                             state.target.gc, quint16(tile.width()),
                                             quint16(tile.height()), 0, 0, 0, 24, quint32(lngTile),
                                             tile.constBits());
            made.push_back(m);
            lngBytes += lngTile;
        }
    }
    // The last check waits for the server's answer to all of them; the others are known
    // then.
    bool bolTaken = true;
    QVarLengthArray<bool, 16> created(made.size(), true);
    for (qsizetype i = made.size() - 1; i >= 0; --i) {
        for (const xcb_void_cookie_t cookie : {made[i].upload, made[i].create}) {
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                bolTaken = false;
                if (cookie.sequence == made[i].create.sequence)
                    created[i] = false;
                std::free(error);
            }
        }
    }
    if (!bolTaken) {
        for (qsizetype i = 0; i < made.size(); ++i) {
            if (created[i])
                xcb_free_pixmap(connection, made[i].pixmap);
        }
        xcb_flush(connection);
        state.target.bolTiles = false;
        return false;
    }
    for (const Made& m : made) {
        state.tiles.emplace(m.key, ServerTile{m.pixmap, m.lngBytes});
        state.lngBytes += m.lngBytes;
    }
    state.stats.lngUploads += made.size();
    state.stats.intPixmaps = int(state.tiles.size());
    return bolFits;
}

// The areas' rectangles put from the image, as Put does.
bool PutAreas(QWindow* window, const QImage& image, const WindowPut::Area* areas, int intCount) {
    ++Shared().stats.lngPutBack;
    QVarLengthArray<QRect, 4> rects;
    for (int a = 0; a < intCount; ++a)
        rects.push_back(areas[a].rect);
    return WindowPut::Put(window, image, rects.constData(), int(rects.size()));
}

bool Usable(QWindow* window, const QImage& image) {
    static const bool bolXcb = QGuiApplication::platformName() == u"xcb";
    // On a window of depth 24 the server ignores the top byte: Qt sends these bytes as they
    // are, and so does this.
    const bool bolFormat = image.format() == QImage::Format_RGB32 ||
                           image.format() == QImage::Format_ARGB32_Premultiplied;
    return bolXcb && window != nullptr && bolFormat;
}

} // namespace

bool WindowPut::Put(QWindow* window, const QImage& image, const QRect* rects, int intCount) {
    if (!Usable(window, image))
        return false;
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || !Prepare(connection, window))
        return false;
    const Target& target = Shared().target;
    Batch& batch = SharedBatch();
    batch.Begin(connection, 0);
    size_t intWordsAll = 0;
    for (int i = 0; i < intCount; ++i) {
        const QRect rect = rects[i] & image.rect();
        if (!rect.isEmpty())
            intWordsAll += batch.PutWords(rect);
    }
    batch.Begin(connection, intWordsAll);
    for (int i = 0; i < intCount; ++i) {
        const QRect rect = rects[i] & image.rect();
        if (!rect.isEmpty())
            batch.AddPut(image, rect, target.window, target.gc);
    }
    if (Send(connection, batch) != Sent::Wrapped)
        return true;
    for (size_t intPut = 0; intPut < batch.intAt;) {
        xcb_put_image_request_t header;
        std::memcpy(&header, batch.words.data() + intPut, sizeof(header));
        const quint32 intBytes = quint32(header.length - PUT_HEADER_WORDS) * 4;
        xcb_put_image(
            connection, XCB_IMAGE_FORMAT_Z_PIXMAP, header.drawable, header.gc, header.width,
            header.height, header.dst_x, header.dst_y, 0, 24, intBytes,
            reinterpret_cast<const quint8*>(batch.words.data() + intPut + PUT_HEADER_WORDS));
        intPut += header.length;
    }
    xcb_flush(connection);
    return true;
}

bool WindowPut::PutTiles(QWindow* window, const QImage& image, const Area* areas, int intCount) {
    if (!Usable(window, image))
        return false;
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || !Prepare(connection, window))
        return false;
    if (!Upload(connection, areas, intCount))
        return PutAreas(window, image, areas, intCount);
    State& state = Shared();
    const Target& target = state.target;
    Batch& batch = SharedBatch();
    batch.Begin(connection, 0);
    // White where neither a copy nor a blend reaches.
    QVarLengthArray<QRegion, 4> fills;
    size_t intWordsAll = 0;
    for (int a = 0; a < intCount; ++a) {
        const QRect rectArea = areas[a].rect & image.rect();
        QRegion fill(rectArea);
        for (int c = 0; c < areas[a].intCopies; ++c)
            fill -= areas[a].copies[c].rect;
        for (int b = 0; b < areas[a].intBlends; ++b) {
            fill -= areas[a].blends[b];
            const QRect rect = areas[a].blends[b] & rectArea;
            if (!rect.isEmpty())
                intWordsAll += batch.PutWords(rect);
        }
        intWordsAll += size_t(areas[a].intCopies) * (sizeof(xcb_copy_area_request_t) / 4);
        intWordsAll += sizeof(xcb_poly_fill_rectangle_request_t) / 4 + 2 * size_t(fill.rectCount());
        fills.push_back(fill);
    }
    batch.Begin(connection, intWordsAll);
    for (int a = 0; a < intCount; ++a) {
        const QRect rectArea = areas[a].rect & image.rect();
        if (const int intRects = fills[a].rectCount(); intRects > 0) {
            xcb_poly_fill_rectangle_request_t header{};
            header.major_opcode = XCB_POLY_FILL_RECTANGLE;
            header.length = quint16(sizeof(header) / 4 + 2 * size_t(intRects));
            header.drawable = target.window;
            header.gc = target.gc;
            quint32* at = batch.Take(header.length);
            std::memcpy(at, &header, sizeof(header));
            auto* out = reinterpret_cast<xcb_rectangle_t*>(at + sizeof(header) / 4);
            for (const QRect& rect : fills[a])
                *out++ = {qint16(rect.x()), qint16(rect.y()), quint16(rect.width()),
                          quint16(rect.height())};
        }
        for (int c = 0; c < areas[a].intCopies; ++c) {
            const TileCopy& copy = areas[a].copies[c];
            const QRect rect = copy.rect & rectArea & QRect(copy.ptAt, copy.tile->size());
            if (rect.isEmpty())
                continue;
            xcb_copy_area_request_t request{};
            request.major_opcode = XCB_COPY_AREA;
            request.length = sizeof(request) / 4;
            request.src_drawable = state.tiles.at(copy.tile->cacheKey()).pixmap;
            request.dst_drawable = target.window;
            request.gc = target.gc;
            request.src_x = qint16(rect.x() - copy.ptAt.x());
            request.src_y = qint16(rect.y() - copy.ptAt.y());
            request.dst_x = qint16(rect.x());
            request.dst_y = qint16(rect.y());
            request.width = quint16(rect.width());
            request.height = quint16(rect.height());
            std::memcpy(batch.Take(request.length), &request, sizeof(request));
            ++state.stats.lngCopied;
        }
        for (int b = 0; b < areas[a].intBlends; ++b) {
            const QRect rect = areas[a].blends[b] & rectArea;
            if (!rect.isEmpty())
                batch.AddPut(image, rect, target.window, target.gc);
        }
    }
    if (Send(connection, batch) == Sent::Wrapped)
        return PutAreas(window, image, areas, intCount);
    return true;
}

void WindowPut::ForgetTiles(const qint64* keys, int intCount) {
    State& state = Shared();
    if (state.tiles.empty())
        return;
    xcb_connection_t* connection = Connection();
    for (int i = 0; i < intCount; ++i) {
        const auto it = state.tiles.find(keys[i]);
        if (it == state.tiles.end())
            continue;
        if (connection != nullptr)
            xcb_free_pixmap(connection, it->second.pixmap);
        state.lngBytes -= it->second.lngBytes;
        state.tiles.erase(it);
    }
    state.stats.intPixmaps = int(state.tiles.size());
}

WindowPut::TileStats WindowPut::Stats() {
    return Shared().stats;
}

void WindowPut::SetTileBudget(qint64 lngBytes) {
    Shared().lngBudget = lngBytes;
}

} // namespace platform
