// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// What the text interfaces of the read-outs and the text boxes share.

// The part of strText from intStart to intEnd, as assistive technology asks for it: an end
// of -1 or past the text means the end, a start outside is clamped.
QString AccessibleTextRange(const QString& strText, int intStart, int intEnd);

// The attribute run at intOffset of a text of intCount characters with no attributes of its
// own: one run over the whole text (an empty run makes Orca read the text one short);
// -1, -1 outside it.
void WholeAttributeRun(int intCount, int intOffset, int* intStart, int* intEnd);

} // namespace platform
