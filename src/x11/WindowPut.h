// SPDX-License-Identifier: MIT
#pragma once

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
// The requests of one call go in one write, their rows gathered straight from the image
// (a vector a row, at most IOV_MAX a writev), through libxcb's lending of its socket
// (xcb_take_socket and xcb_writev, its public interface for Xlib): libxcb counts them, and a
// GetInputFocus at least every 2^15 requests keeps its widening of sequence numbers right,
// where its documentation asks for one after every take (a reply, and a wake-up of Qt's
// reader thread, every frame). Another thread that sends a request meanwhile waits until
// the batch is written. Where libxcb's own request path must serve (the 32-bit wrap of the
// request numbers), the rectangles go through xcb_put_image.
// Measured and left: the characters kept as pixmaps on the X server and copied onto the
// window (CopyArea, with the white between them filled) cost Xvfb more than these puts, as
// each copy or filled rectangle costs it about as much as a whole read-out's PutImage; and
// requests cut to fit its 16 or 32 KB input buffer cost it copies of the partial request
// at each read for what they saved in buffer growth at scale 2. MIT-SHM (ShmPutImage from
// segments of the program's own, no completion event) was measured on the bench's floor
// with the same rectangles: Xvfb's CPU at scale 1 equal (medians of 7, 0.457 % and
// 0.458 %), at scale 2 within the noise (0.602 % and 0.538 %, the pairs split both ways),
// so it does not pay for the segment's life and the fallback it needs.
class WindowPut {
public:
    // rects in the image's (device) pixels, which are the window's.
    static bool put(QWindow* window, const QImage& image, const QRect* rects, int count);
};

} // namespace platform
