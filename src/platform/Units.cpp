// SPDX-License-Identifier: MIT
#include "Units.h"

#include <cmath>

namespace platform {

QFont DesignFont(const QString& strFamily, double dblPoints, bool bolBold) {
    QFont font(strFamily);
    font.setPixelSize(int(std::lround(dblPoints * 96.0 / 72.0)));
    font.setBold(bolBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace platform
