// SPDX-License-Identifier: MIT
#pragma once

// Measures of what a widget shows, for GUI tests that look at pixels.

#include <QImage>

namespace fakes {

// Pixels darker than mid grey: the ink of text (frames and focus rectangles are lighter).
inline int darkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return n;
}

// How far the pixels are from white, summed: the amount of ink, wherever it sits.
inline qint64 ink(const QImage& image) {
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += 255 - qGray(image.pixel(x, y));
    }
    return n;
}

} // namespace fakes
