// SPDX-License-Identifier: MIT
#include "WindowPut.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <QtEndian>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// What was learnt about the last window put to: one round trip per window, not per frame.
struct Target {
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    bool usable = false;
};

bool serverTakesRgb32(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const quint8 order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                       : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return false;
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem;
         xcb_format_next(&it)) {
        if (it.data->depth == 24)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

bool prepare(xcb_connection_t* connection, xcb_window_t window, Target& target) {
    if (target.window == window)
        return target.usable;
    if (target.gc != XCB_NONE)
        xcb_free_gc(connection, target.gc);
    target = Target{window, XCB_NONE, false};
    static const bool format = serverTakesRgb32(connection);
    if (!format)
        return false;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr)
        return false;
    const bool depth = geometry->depth == 24;
    std::free(geometry);
    if (!depth)
        return false;
    target.gc = xcb_generate_id(connection);
    const quint32 noExposures = 0;
    xcb_create_gc(connection, target.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    target.usable = true;
    return true;
}

// Held from taking the socket until the batch is written. libxcb asks for its socket back
// (from any thread that sends a request) through returnSocket, which must not return while
// a batch is half sent: a request queued in between would be numbered before the batch and
// written after it. Put itself comes here again when it takes the socket it already has.
std::recursive_mutex& socketLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Every request is written before Put lets go of the lock: there is nothing to hand back.
void returnSocket(void* /*closure*/) {
    const std::lock_guard<std::recursive_mutex> guard(socketLock());
}

// A request that causes a reply at least this often (in requests of the connection), so
// that libxcb can widen the replies' 16-bit sequence numbers: its own check of that runs
// only in its request path, and a write of several requests at once can step over it.
constexpr quint64 SYNC_EVERY = 1 << 15;

} // namespace

bool WindowPut::put(QWindow* window, const QImage& image, const QRect* rects, int count) {
    static const bool xcb = QGuiApplication::platformName() == u"xcb";
    // On a window of depth 24 the server ignores the top byte: Qt sends these bytes as they
    // are, and so does this.
    const bool format = image.format() == QImage::Format_RGB32 ||
                        image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!xcb || window == nullptr || !format)
        return false;
    // Asked once per application, not every frame: the connection lives as long as the
    // application does.
    static xcb_connection_t* connection = nullptr;
    // The server's limit for a request in 4-byte units, fixed for the connection; the
    // length field counts them in 16 bits (no BIG-REQUESTS form here).
    static quint64 maxWords = 0;
    if (connection == nullptr) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection = x11 ? x11->connection() : nullptr;
        if (connection == nullptr)
            return false;
        maxWords = std::min<quint64>(xcb_get_maximum_request_length(connection), 0xffff);
        qAddPostRoutine([] { connection = nullptr; });
    }
    static Target target;
    if (!prepare(connection, xcb_window_t(window->winId()), target))
        return false;
    // The requests' headers and the rectangles' rows straight from the image, gathered in
    // one write: libxcb writes a request that does not fit its 16 KB queue on its own, so at
    // scale 2 each rectangle was a write; and the rows are not copied on the way.
    constexpr size_t HEADER_WORDS = sizeof(xcb_put_image_request_t) / 4;
    static_assert(sizeof(xcb_put_image_request_t) % 4 == 0);
    const auto rowsPerPutFn = [&](const QRect& rect) {
        return int(std::max<quint64>(1, (maxWords - HEADER_WORDS) / quint64(rect.width())));
    };
    // Both grow only; the headers are reserved first, as the vectors point into them.
    static std::vector<xcb_put_image_request_t> headers;
    static std::vector<iovec> vectors;
    size_t puts = 0;
    for (int i = 0; i < count; ++i) {
        const QRect rect = rects[i] & image.rect();
        if (!rect.isEmpty()) {
            const int rowsPerPut = rowsPerPutFn(rect);
            puts += size_t((rect.height() + rowsPerPut - 1) / rowsPerPut);
        }
    }
    headers.clear();
    headers.reserve(puts);
    vectors.clear();
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (int i = 0; i < count; ++i) {
        const QRect rect = rects[i] & image.rect();
        if (rect.isEmpty())
            continue;
        const int rowsPerPut = rowsPerPutFn(rect);
        const size_t rowBytes = size_t(rect.width()) * 4;
        for (int y = rect.top(); y <= rect.bottom(); y += rowsPerPut) {
            const int rows = std::min(rowsPerPut, rect.bottom() + 1 - y);
            xcb_put_image_request_t& header = headers.emplace_back();
            header.major_opcode = XCB_PUT_IMAGE;
            header.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
            header.length = quint16(HEADER_WORDS + size_t(rect.width()) * size_t(rows));
            header.drawable = target.window;
            header.gc = target.gc;
            header.width = quint16(rect.width());
            header.height = quint16(rows);
            header.dst_x = qint16(rect.left());
            header.dst_y = qint16(y);
            header.depth = 24;
            vectors.push_back({&header, sizeof(header)});
            for (int r = y; r < y + rows; ++r) {
                auto* row = const_cast<uchar*>(bits + r * stride + rect.left() * 4);
                iovec& last = vectors.back();
                // Rows that follow each other in the image (a rectangle as wide as it) go as one.
                if (static_cast<uchar*>(last.iov_base) + last.iov_len == row && r != y)
                    last.iov_len += rowBytes;
                else
                    vectors.push_back({row, rowBytes});
            }
        }
    }
    const quint64 requests = headers.size();
    if (requests == 0)
        return true;
    // libxcb lends its socket for raw requests (what Xlib does): the batch goes in one
    // write, and libxcb counts the requests so that sequence numbers stay right.
    const std::lock_guard<std::recursive_mutex> guard(socketLock());
    static quint64 lastSync = 0;
    uint64_t sent = 0;
    if (!xcb_take_socket(connection, returnSocket, nullptr, 0, &sent))
        return true; // the connection is gone; nothing can be shown anyway
    if (sent + requests - lastSync >= SYNC_EVERY) {
        // Taking the socket back for this request is what returnSocket is for.
        xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
        if (!xcb_take_socket(connection, returnSocket, nullptr, 0, &sent))
            return true;
        lastSync = sent;
    }
    // libxcb keeps a request's 32-bit number from being 0; at that wrap (once in 2^32
    // requests) the rectangles take its own request path instead, a row at a time.
    if (quint32(sent + requests) < quint32(sent)) {
        for (const xcb_put_image_request_t& header : headers) {
            for (int r = 0; r < header.height; ++r) {
                const int y = header.dst_y + r;
                xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, header.drawable, header.gc,
                              header.width, 1, header.dst_x, qint16(y), 0, 24,
                              quint32(header.width) * 4, bits + y * stride + header.dst_x * 4);
            }
        }
        xcb_flush(connection);
        return true;
    }
    // A writev takes at most IOV_MAX vectors; the socket stays ours between the parts.
    quint64 counted = requests;
    for (size_t at = 0; at < vectors.size(); at += IOV_MAX) {
        const int parts = int(std::min<size_t>(IOV_MAX, vectors.size() - at));
        if (!xcb_writev(connection, vectors.data() + at, parts, std::exchange(counted, 0)))
            break; // the connection is gone
    }
    return true;
}

} // namespace platform
