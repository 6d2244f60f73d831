// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include "Logging.h"

#include <QSaveFile>

namespace platform {

namespace {

bool Failed(const QString& strPath, const QString& strReason, QString* strReasonOut) {
    qCWarning(lcFiles).nospace().noquote() << "Cannot write " << strPath << ": " << strReason;
    if (strReasonOut != nullptr)
        *strReasonOut = strReason;
    return false;
}

} // namespace

bool WriteFileAtomically(const QString& strPath, const QByteArray& bytContent,
                         QString* strReasonOut) {
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return Failed(strPath, file.errorString(), strReasonOut);
    // commit() in Qt 6.4 does not notice a final flush that wrote only part of the buffer
    // (a full disk, a file size limit) and would rename the cut-off file over the old one:
    // flush first and give up on any shortfall.
    if (file.write(bytContent) != bytContent.size() || !file.flush()) {
        const QString strReason = file.errorString();
        file.cancelWriting();
        return Failed(strPath, strReason, strReasonOut);
    }
    if (!file.commit())
        return Failed(strPath, file.errorString(), strReasonOut);
    return true;
}

} // namespace platform
