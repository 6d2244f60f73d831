// SPDX-License-Identifier: MIT
#include "Units.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

QFont designFont(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setPixelSize(int(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void installFontSubstitutes() {
    const QStringList gothic = {u"IPAPGothic"_s, u"Noto Sans CJK JP"_s, u"IPAGothic"_s};
    QFont::insertSubstitutions(u"ＭＳ Ｐゴシック"_s, gothic);
    QFont::insertSubstitutions(u"MS UI Gothic"_s, gothic);
}

QFont fitFont(const QFont& font, const QString& text, int width) {
    const qreal design = QFontMetricsF(font).horizontalAdvance(text);
    if (design <= width || width <= 0)
        return font;
    // Width scales with the size: start from the proportional guess, then make sure.
    QFont fontFit = font;
    int pixels = std::max(6, int(std::floor(font.pixelSize() * width / design)));
    fontFit.setPixelSize(pixels);
    while (pixels > 6 && QFontMetricsF(fontFit).horizontalAdvance(text) > width)
        fontFit.setPixelSize(--pixels);
    return fontFit;
}

QRect fitInk(const QRect& rect, const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    // The ink from the baseline point, and a pixel of room for antialiasing and for the
    // hinting at other device pixel ratios.
    const QRectF inkRect =
        metrics.tightBoundingRect(text).translated(0, std::ceil(metrics.ascent()));
    QRect fitRect = rect;
    fitRect.setWidth(std::max(rect.width(), int(std::ceil(inkRect.right())) + 1));
    fitRect.setHeight(std::max(rect.height(), int(std::ceil(inkRect.bottom())) + 1));
    return fitRect;
}

} // namespace platform
