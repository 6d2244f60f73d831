// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace platform {

// The toolkit's text-to-number conversion: a decimal number with optional blanks around it,
// an optional sign and an optional fraction ("12", " -3 ", "2.5", ".5", "+7."). Anything
// else, the empty text included, gives nothing.
std::optional<double> textToDouble(const QString& text);

// Conversion to a signed 16-bit integer: the nearest integer, halves to the even one;
// nothing when the result lies outside -32768..32767 (or the value is not finite).
std::optional<qint16> doubleToInt16(double value);

} // namespace platform
