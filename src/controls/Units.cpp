// SPDX-License-Identifier: MIT
#include "Units.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

QFont DesignFont(const QString& strFamily, double dblPoints, bool bolBold) {
    QFont font(strFamily);
    font.setPixelSize(int(std::lround(dblPoints * 96.0 / 72.0)));
    font.setBold(bolBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void InstallFontSubstitutes() {
    const QStringList gothic = {u"IPAPGothic"_s, u"Noto Sans CJK JP"_s, u"IPAGothic"_s};
    QFont::insertSubstitutions(u"ＭＳ Ｐゴシック"_s, gothic);
    QFont::insertSubstitutions(u"MS UI Gothic"_s, gothic);
}

QFont FitFont(const QFont& font, const QString& strText, int intWidth) {
    const qreal dblDesign = QFontMetricsF(font).horizontalAdvance(strText);
    if (dblDesign <= intWidth || intWidth <= 0)
        return font;
    // Width scales with the size: start from the proportional guess, then make sure.
    QFont fontFit = font;
    int intPixels = std::max(6, int(std::floor(font.pixelSize() * intWidth / dblDesign)));
    fontFit.setPixelSize(intPixels);
    while (intPixels > 6 && QFontMetricsF(fontFit).horizontalAdvance(strText) > intWidth)
        fontFit.setPixelSize(--intPixels);
    return fontFit;
}

QRect FitInk(const QRect& rect, const QFont& font, const QString& strText) {
    const QFontMetricsF metrics(font);
    // The ink from the baseline point, and a pixel of room for antialiasing and for the
    // hinting at other device pixel ratios.
    const QRectF rectInk =
        metrics.tightBoundingRect(strText).translated(0, std::ceil(metrics.ascent()));
    QRect rectFit = rect;
    rectFit.setWidth(std::max(rect.width(), int(std::ceil(rectInk.right())) + 1));
    rectFit.setHeight(std::max(rect.height(), int(std::ceil(rectInk.bottom())) + 1));
    return rectFit;
}

} // namespace platform
