// SPDX-License-Identifier: MIT
#include "AccessibleText.h"

#include <algorithm>

namespace platform {

// Fits offsets from outside to the text, by clamping them or answering -1.
QString accessibleTextRange(const QString& text, int start, int end) {
    const int count = int(text.size());
    if (end < 0 || end > count)
        end = count;
    // With end settled first, a start past it gives an empty string.
    start = std::clamp(start, 0, end);
    return text.mid(start, end - start);
}

void wholeAttributeRun(int count, int offset, int* start, int* end) {
    if (offset < 0 || offset > count) {
        *start = *end = -1;
        return;
    }
    *start = 0;
    *end = count;
}

} // namespace platform
