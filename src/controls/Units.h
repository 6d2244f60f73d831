// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace platform {

// Layouts are given in twips (1/1440 inch); 15 twips are one pixel at 96 dpi. Fonts are
// sized in pixels at that same 96 dpi so that text and layout scale together.
constexpr int Twips(int intTwips) {
    return (intTwips + 7) / 15;
}

inline QRect TwipsRect(int intLeft, int intTop, int intWidth, int intHeight) {
    return {Twips(intLeft), Twips(intTop), Twips(intWidth), Twips(intHeight)};
}

// A font asked for by family and point size, as the window designer gave it.
QFont DesignFont(const QString& strFamily, double dblPoints, bool bolBold = false);

// The windows ask for the faces they were designed with ("ＭＳ Ｐゴシック", "MS UI Gothic");
// these Japanese faces stand in for them. Call once after the application object exists.
void InstallFontSubstitutes();

// The font made smaller, if need be, until strText fits into intWidth pixels: the stand-in
// faces are wider than the ones the layout was drawn for.
QFont FitFont(const QFont& font, const QString& strText, int intWidth);

// rect, made larger where strText in font, drawn from its top left corner, inks outside it:
// the stand-in faces reach further below the baseline than the ones the layout was drawn
// for, and a descender would be cut off flat.
QRect FitInk(const QRect& rect, const QFont& font, const QString& strText);

} // namespace platform
