// SPDX-License-Identifier: MIT
#include "Units.h"

#include <QFontMetricsF>
#include <cmath>

namespace platform {

// Builds fonts with a pixel size taken from points at 96 pixels per inch, 9 points giving 12
// pixels, and shrinks them to fit a width.
QFont DesignFont(const QString& strFamily, double dblPoints, bool bolBold) {
    QFont font(strFamily);
    font.setPixelSize(int(std::lround(dblPoints * 96.0 / 72.0)));
    font.setBold(bolBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont FitFont(const QFont& font, const QString& strText, int intWidth) {
    QFont fontFit = font;
    int intPixels = font.pixelSize();
    // At 6 pixels the shrinking ends even if the text is still too wide.
    while (intPixels > 6 && QFontMetricsF(fontFit).horizontalAdvance(strText) > intWidth) {
        --intPixels;
        fontFit.setPixelSize(intPixels);
    }
    return fontFit;
}

} // namespace platform
