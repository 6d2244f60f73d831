// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file with exactly these bytes, or leaves the old one whole: written to a
// temporary file beside it and renamed over it. False when opening, writing or the rename
// failed. The reason of a failure goes to the log, or into *pstrReason where one is given
// (a caller that tells a repeated failure only once).
bool WriteFileAtomically(const QString& strPath, const QByteArray& bytContent,
                         QString* pstrReason = nullptr);

// Removes the temporary files that WriteFileAtomically leaves beside strPath when the process
// is killed during a write (strPath + "." and six letters or digits), those at least
// intMinAgeMs old: a younger one may be another process's write in progress. Returns how
// many went.
int RemoveLeftTemporaries(const QString& strPath, qint64 intMinAgeMs = 0);

} // namespace platform
