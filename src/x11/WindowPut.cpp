// SPDX-License-Identifier: MIT
#include "WindowPut.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <QtEndian>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// What was learnt about the last window put to: one round trip per window, not per frame.
struct Target {
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    bool bolUsable = false;
};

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

bool Prepare(xcb_connection_t* connection, xcb_window_t window, Target& target) {
    if (target.window == window)
        return target.bolUsable;
    if (target.gc != XCB_NONE)
        xcb_free_gc(connection, target.gc);
    target = Target{window, XCB_NONE, false};
    static const bool bolFormat = ServerTakesRgb32(connection);
    if (!bolFormat)
        return false;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr)
        return false;
    const bool bolDepth = geometry->depth == 24;
    std::free(geometry);
    if (!bolDepth)
        return false;
    target.gc = xcb_generate_id(connection);
    const quint32 noExposures = 0;
    xcb_create_gc(connection, target.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    target.bolUsable = true;
    return true;
}

} // namespace

bool WindowPut::Put(QWindow* window, const QImage& image, const QRect* rects, int intCount) {
    static const bool bolXcb = QGuiApplication::platformName() == u"xcb";
    // On a window of depth 24 the server ignores the top byte: Qt sends these bytes as they
    // are, and so does this.
    const bool bolFormat = image.format() == QImage::Format_RGB32 ||
                           image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!bolXcb || window == nullptr || !bolFormat)
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    static Target target;
    if (!Prepare(connection, xcb_window_t(window->winId()), target))
        return false;
    // Rows of each rectangle, gathered; the request copies them before it returns.
    static std::vector<quint32> buffer;
    const qsizetype intMaxBytes = qsizetype(xcb_get_maximum_request_length(connection)) * 4 -
                                  qsizetype(sizeof(xcb_put_image_request_t));
    for (int i = 0; i < intCount; ++i) {
        const QRect rect = rects[i] & image.rect();
        if (rect.isEmpty())
            continue;
        const int intRowsPerPut =
            std::max<qsizetype>(1, intMaxBytes / (qsizetype(rect.width()) * 4));
        for (int y = rect.top(); y <= rect.bottom(); y += intRowsPerPut) {
            const int intRows = std::min(intRowsPerPut, rect.bottom() + 1 - y);
            buffer.resize(size_t(rect.width()) * size_t(intRows));
            for (int r = 0; r < intRows; ++r) {
                const auto* src = reinterpret_cast<const quint32*>(image.constScanLine(y + r));
                std::copy(src + rect.left(), src + rect.right() + 1,
                          buffer.data() + size_t(r) * size_t(rect.width()));
            }
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target.window, target.gc,
                          quint16(rect.width()), quint16(intRows), qint16(rect.left()), qint16(y),
                          0, 24, quint32(buffer.size() * 4),
                          reinterpret_cast<const quint8*>(buffer.data()));
        }
    }
    xcb_flush(connection);
    return true;
}

} // namespace platform
