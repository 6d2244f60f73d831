// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include <QSaveFile>

namespace platform {

bool WriteFileAtomically(const QString& strPath, const QByteArray& bytContent) {
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() in Qt 6.4 does not notice a final flush that wrote only part of the buffer
    // (a full disk, a file size limit) and would rename the cut-off file over the old one:
    // flush first and give up on any shortfall.
    if (file.write(bytContent) != bytContent.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
