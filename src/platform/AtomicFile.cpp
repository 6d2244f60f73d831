// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include "Logging.h"

#include <QSaveFile>

namespace platform {

namespace {

bool Failed(const QString& strPath, const QString& strReason, QString* pstrReason) {
    if (pstrReason)
        *pstrReason = strReason;
    else
        qCWarning(lcFiles).nospace().noquote() << "Cannot write " << strPath << ": " << strReason;
    return false;
}

} // namespace

bool WriteFileAtomically(const QString& strPath, const QByteArray& bytContent,
                         QString* pstrReason) {
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return Failed(strPath, file.errorString(), pstrReason);
    // commit() in Qt 6.4 does not notice a final flush that wrote only part of the buffer
    // (a full disk, a file size limit) and would rename the cut-off file over the old one:
    // flush first and give up on any shortfall.
    if (file.write(bytContent) != bytContent.size() || !file.flush()) {
        const QString strReason = file.errorString();
        file.cancelWriting();
        return Failed(strPath, strReason, pstrReason);
    }
    if (!file.commit())
        return Failed(strPath, file.errorString(), pstrReason);
    return true;
}

} // namespace platform
