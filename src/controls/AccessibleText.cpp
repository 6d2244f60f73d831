// SPDX-License-Identifier: MIT
#include "AccessibleText.h"

#include <algorithm>

namespace platform {

QString AccessibleTextRange(const QString& strText, int intStart, int intEnd) {
    const int intCount = int(strText.size());
    if (intEnd < 0 || intEnd > intCount)
        intEnd = intCount;
    intStart = std::clamp(intStart, 0, intEnd);
    return strText.mid(intStart, intEnd - intStart);
}

void WholeAttributeRun(int intCount, int intOffset, int* intStart, int* intEnd) {
    if (intOffset < 0 || intOffset > intCount) {
        *intStart = *intEnd = -1;
        return;
    }
    *intStart = 0;
    *intEnd = intCount;
}

} // namespace platform
