// SPDX-License-Identifier: MIT
#pragma once

#include "FileSaveDialog.h"

namespace platform {

// The file dialog as Qt's own widget dialog (never the desktop's native one), modal over the
// request's owner. The chosen path is only handed back, never run or opened.
class QtFileSaveDialog final : public FileSaveDialog {
public:
    FileDialogReply run(const FileDialogRequest& request) override;
};

} // namespace platform
