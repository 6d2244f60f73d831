// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// Offers the clipboard this program owns to the running clipboard manager (the owner of
// the CLIPBOARD_MANAGER selection) with a SAVE_TARGETS request, answers the manager's
// requests for the content, and waits at most timeoutMs for its reply. Qt makes the
// same hand-over only while QGuiApplication is destroyed, which a program that ends with
// _Exit never reaches. Returns at once when the program owns no clipboard, no manager runs
// or the platform is not X11; true when a manager replied.
bool handOverClipboard(int timeoutMs);

} // namespace platform
