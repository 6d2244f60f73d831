// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// What the text interfaces of the read-outs and the text boxes share.

// The part of text from start to end, as assistive technology asks for it: an end
// of -1 or past the text means the end, a start outside is clamped.
QString accessibleTextRange(const QString& text, int start, int end);

// The attribute run at offset of a text of count characters with no attributes of its
// own: one run over the whole text (an empty run makes Orca read the text one short);
// -1, -1 outside it.
void wholeAttributeRun(int count, int offset, int* start, int* end);

} // namespace platform
