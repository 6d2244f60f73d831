// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>

class QImage;
class QWindow;

namespace platform {

// Puts rectangles of a window's backing-store image straight onto the X11 window: one
// PutImage each, where Qt's flush puts them into its server-side pixmap and then copies the
// pixmap onto the window (the X server handles every pixel twice). For a read-out that
// paints a few digits every frame.
//
// What it relies on, beyond Qt's public API: Qt's xcb backing store without MIT-SHM (the
// program's default) keeps every region painted between beginPaint and endPaint as
// "pending" and uploads it to its pixmap at the next flush that covers it, before it copies
// from the pixmap; with MIT-SHM a flush puts from the image itself. Either way a region put
// here and never flushed is still right on the window after an expose. It only serves a
// window of depth 24 whose image has 32-bit pixels in the server's byte order (RGB32, or
// the opaque premultiplied ARGB32 Qt's backing store uses there), on the xcb platform;
// anywhere else it returns false and the caller flushes the backing store as usual.
// The requests of one call go in one write through libxcb's lending of its socket
// (xcb_take_socket and xcb_writev, its public interface for Xlib): libxcb counts them, and a
// GetInputFocus at least every 2^15 requests keeps its widening of sequence numbers right,
// where its documentation asks for one after every take (a reply, and a wake-up of Qt's
// reader thread, every frame). Another thread that sends a request meanwhile waits until
// the batch is written. Where libxcb's own request path must serve (the 32-bit wrap of the
// request numbers), the rectangles go through xcb_put_image.
//
// PutTiles is the platform layer's cheaper form of the same for a control that composes its
// pixels from a few tiles repeated every frame (the read-outs' characters): each tile is
// uploaded once into a pixmap on the X server and then only copied (CopyArea) onto the
// window, so the server reads no pixels from the socket for it; the white between tiles is
// a rectangle fill, and only the pixels where tiles overlap and blend are put from the
// image. Its fallbacks, in order: the puts above for the same rectangles, then the caller's
// flush of the backing store (Qt's own paint). The backing-store image is painted as before
// in every case, so an expose or a later flush of Qt's shows the same pixels.
// A tile is named by its image's cacheKey: the caller keeps the image unchanged while its
// tiles can be asked for, and says when it lets them go (ForgetTiles). The pixmaps are freed
// then, when the window's platform window is destroyed (a screen change recreates it), and
// when another window is put to. A pixmap the server refuses (an error reply to its create
// or its upload) turns the tiles off for that window, silently: the puts serve instead.
class WindowPut {
public:
    // rects in the image's (device) pixels, which are the window's.
    static bool Put(QWindow* window, const QImage& image, const QRect* rects, int intCount);

    // Part of a tile copied onto the window, in window device pixels.
    struct TileCopy {
        const QImage* tile; // opaque 32-bit pixels, shown as they are
        QPoint ptAt;        // where the tile's top-left pixel lands
        QRect rect;         // the pixels it writes, inside the tile's placement
    };
    // A rectangle of the window written whole: the tiles copied, the blends put from the
    // image, and white wherever neither reaches.
    struct Area {
        QRect rect;
        const TileCopy* copies;
        int intCopies;
        const QRect* blends; // taken from the image
        int intBlends;
    };
    static bool PutTiles(QWindow* window, const QImage& image, const Area* areas, int intCount);
    // The tiles of these images will not be asked for again.
    static void ForgetTiles(const qint64* keys, int intCount);

    // What the tiles cost and did, for tests and benchmarks.
    struct TileStats {
        qint64 lngCopied = 0;  // tile copies sent
        qint64 lngUploads = 0; // pixmaps made
        qint64 lngPutBack = 0; // PutTiles calls that fell back to puts
        int intPixmaps = 0;    // pixmaps held on the server now
    };
    static TileStats Stats();
    // At most this many bytes of tile pixmaps on the server (default 16 MiB); a frame that
    // would need more falls back to puts.
    static void SetTileBudget(qint64 lngBytes);
};

} // namespace platform
