// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace platform {

// Layouts are given in twips (1/1440 inch); 15 twips are one pixel at 96 dpi. Fonts are
// sized in pixels at that same 96 dpi so that text and layout scale together.
constexpr int twips(int count) {
    return (count + 7) / 15;
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

// A font asked for by family and point size, as the window designer gave it.
QFont designFont(const QString& family, double points, bool bold = false);

// The windows ask for the faces they were designed with ("ＭＳ Ｐゴシック", "MS UI Gothic");
// these Japanese faces stand in for them. Call once after the application object exists.
void installFontSubstitutes();

// The font made smaller, if need be, until text fits into width pixels: the stand-in
// faces are wider than the ones the layout was drawn for.
QFont fitFont(const QFont& font, const QString& text, int width);

// rect, made larger where text in font, drawn from its top left corner, inks outside it:
// the stand-in faces reach further below the baseline than the ones the layout was drawn
// for, and a descender would be cut off flat.
QRect fitInk(const QRect& rect, const QFont& font, const QString& text);

} // namespace platform
