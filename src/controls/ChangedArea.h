// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

#include <vector>

class QImage;

namespace platform {

// What a paint over a rectangle of an image really changed: the pixels are kept before the
// paint, and after it the rectangle shrinks to the rows and columns that differ. A digit's
// tile spans the line's full height, but its ink does not: about a fifth of the rows and a
// few columns of each read-out's rectangle are white before and after, and need not go to
// the X server.
class ChangedArea {
public:
    // Before painting rect of image.
    void Keep(const QImage& image, const QRect& rect);
    // After: the least rectangle inside the kept one that holds every changed pixel; empty
    // when none changed. Images other than 32 bits a pixel are not compared: the whole rect.
    QRect Changed(const QImage& image) const;

private:
    QRect m_rect;
    bool m_bolKept = false;
    std::vector<quint32> m_pixels; // grows only: reused from frame to frame
};

} // namespace platform
