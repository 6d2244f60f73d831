// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file with exactly these bytes, or leaves the old one whole: written to a
// temporary file beside it and renamed over it. False when opening, writing or the rename
// failed. The reason of a failure goes to the log, or into *pstrReason where one is given
// (a caller that tells a repeated failure only once).
bool writeFileAtomically(const QString& path, const QByteArray& content,
                         QString* pstrReason = nullptr);

// Removes the temporary files that writeFileAtomically leaves beside path when the process
// is killed during a write (path + "." and six letters or digits), those at least
// minAgeMs old: a younger one may be another process's write in progress. Returns how
// many went.
int removeLeftTemporaries(const QString& path, qint64 minAgeMs = 0);

} // namespace platform
