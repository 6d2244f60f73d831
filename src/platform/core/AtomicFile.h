// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file with exactly these bytes, or leaves the old one whole: written to a
// temporary file beside it and renamed over it. False when opening, writing or the rename
// failed; strReasonOut, where given, then receives the system's reason.
bool WriteFileAtomically(const QString& strPath, const QByteArray& bytContent,
                         QString* strReasonOut = nullptr);

} // namespace platform
