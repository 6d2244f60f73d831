// SPDX-License-Identifier: MIT
#include "ChangedArea.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Copies the pixels under a rectangle before a paint and compares them with the image afterwards,
// to shrink the rectangle to what differs. Keep has to run before the paint and Changed after it,
// as both work on the same stored rectangle, flag and buffer. Rows are trimmed first, whole rows
// at a time, then columns within the rows left.
bool Comparable(const QImage& image) {
    return image.depth() == 32;
}

} // namespace

void ChangedArea::Keep(const QImage& image, const QRect& rect) {
    m_rect = rect & image.rect();
    m_bolKept = Comparable(image) && !m_rect.isEmpty();
    if (!m_bolKept)
        return;
    // Rows are stored packed, without the image's stride, so row y starts at y * width.
    const size_t intWidth = size_t(m_rect.width());
    const size_t intWords = intWidth * size_t(m_rect.height());
    if (m_pixels.size() < intWords)
        m_pixels.resize(intWords);
    const qsizetype intStride = image.bytesPerLine();
    const uchar* src = image.constBits() + m_rect.top() * intStride + m_rect.left() * 4;
    quint32* dst = m_pixels.data();
    for (int y = 0; y < m_rect.height(); ++y, src += intStride, dst += intWidth)
        std::memcpy(dst, src, intWidth * 4);
}

QRect ChangedArea::Changed(const QImage& image) const {
    // With no usable copy the whole clipped rectangle counts as changed; it is empty if the paint
    // lay outside the image.
    if (!m_bolKept || !Comparable(image) || !image.rect().contains(m_rect))
        return m_rect;
    const int intWidth = m_rect.width();
    const int intHeight = m_rect.height();
    const qsizetype intStride = image.bytesPerLine();
    const uchar* bits = image.constBits() + m_rect.top() * intStride + m_rect.left() * 4;
    const auto fnNow = [&](int y) {
        return reinterpret_cast<const quint32*>(bits + y * intStride);
    };
    const auto fnThen = [&](int y) { return m_pixels.data() + size_t(y) * size_t(intWidth); };
    const auto fnRowSame = [&](int y) {
        return std::memcmp(fnNow(y), fnThen(y), size_t(intWidth) * 4) == 0;
    };
    int intTop = 0;
    while (intTop < intHeight && fnRowSame(intTop))
        ++intTop;
    if (intTop == intHeight)
        return {};
    int intBottom = intHeight - 1;
    while (fnRowSame(intBottom))
        --intBottom; // stops at intTop at the latest
    // Columns: the leftmost and rightmost changed pixel over the rows that changed; each
    // row is looked at only outside what the rows before it already reach.
    int intLeft = intWidth, intRight = -1;
    // Ends early once both edges are reached, as no later row can widen the span.
    for (int y = intTop; y <= intBottom && (intLeft > 0 || intRight < intWidth - 1); ++y) {
        const quint32* now = fnNow(y);
        const quint32* then = fnThen(y);
        int x = 0;
        while (x < intLeft && now[x] == then[x])
            ++x;
        intLeft = std::min(intLeft, x);
        int r = intWidth - 1;
        while (r > intRight && now[r] == then[r])
            --r;
        intRight = std::max(intRight, r);
    }
    // Back to image coordinates: changes at columns 3 and 6 give a width of 6 - 3 + 1 = 4.
    return QRect(m_rect.left() + intLeft, m_rect.top() + intTop, intRight - intLeft + 1,
                 intBottom - intTop + 1);
}

} // namespace platform
