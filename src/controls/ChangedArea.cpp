// SPDX-License-Identifier: MIT
#include "ChangedArea.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

bool Comparable(const QImage& image) {
    return image.depth() == 32;
}

} // namespace

void ChangedArea::Keep(const QImage& image, const QRect& rect) {
    m_rect = rect & image.rect();
    m_bolKept = Comparable(image) && !m_rect.isEmpty();
    if (!m_bolKept)
        return;
    const size_t intWidth = size_t(m_rect.width());
    const size_t intWords = intWidth * size_t(m_rect.height());
    if (m_pixels.size() < intWords)
        m_pixels.resize(intWords);
    for (int y = m_rect.top(); y <= m_rect.bottom(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(image.constScanLine(y)) + m_rect.left();
        std::memcpy(m_pixels.data() + size_t(y - m_rect.top()) * intWidth, src, intWidth * 4);
    }
}

QRect ChangedArea::Changed(const QImage& image) const {
    if (!m_bolKept || !Comparable(image) || !image.rect().contains(m_rect))
        return m_rect;
    const size_t intWidth = size_t(m_rect.width());
    const auto fnNow = [&](int y) {
        return reinterpret_cast<const quint32*>(image.constScanLine(y)) + m_rect.left();
    };
    const auto fnThen = [&](int y) {
        return m_pixels.data() + size_t(y - m_rect.top()) * intWidth;
    };
    const auto fnRowSame = [&](int y) {
        return std::memcmp(fnNow(y), fnThen(y), intWidth * 4) == 0;
    };
    int intTop = m_rect.top();
    while (intTop <= m_rect.bottom() && fnRowSame(intTop))
        ++intTop;
    if (intTop > m_rect.bottom())
        return {};
    int intBottom = m_rect.bottom();
    while (fnRowSame(intBottom))
        --intBottom; // stops at intTop at the latest
    // Columns: the leftmost and rightmost changed pixel over the rows that changed.
    int intLeft = int(intWidth), intRight = -1;
    for (int y = intTop; y <= intBottom; ++y) {
        const quint32* now = fnNow(y);
        const quint32* then = fnThen(y);
        int x = 0;
        while (x < intLeft && now[x] == then[x])
            ++x;
        intLeft = std::min(intLeft, x);
        int r = int(intWidth) - 1;
        while (r > intRight && now[r] == then[r])
            --r;
        intRight = std::max(intRight, r);
    }
    return QRect(m_rect.left() + intLeft, intTop, intRight - intLeft + 1, intBottom - intTop + 1);
}

} // namespace platform
