// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include <QSaveFile>

namespace platform {

bool WriteFileAtomically(const QString& strPath, const QByteArray& bytContent) {
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytContent) != bytContent.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
