// SPDX-License-Identifier: MIT
#include "BootInfo.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace record {

QString SystemBootInfo::bootId() {
    // The id does not change while the process lives: read it once.
    if (!m_read) {
        m_read = true;
        QFile file(u"/proc/sys/kernel/random/boot_id"_s);
        if (file.open(QIODevice::ReadOnly))
            m_bootId = QString::fromLatin1(file.read(64).trimmed());
    }
    return m_bootId;
}

} // namespace record
