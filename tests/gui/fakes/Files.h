// SPDX-License-Identifier: MIT
#pragma once

// Files as the export tests read and prepare them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace fakes {

// The file's bytes, or a text no test expects when it cannot be read.
inline QByteArray ReadFile(const QString& strPath) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<cannot be read>");
    return file.readAll();
}

inline bool WriteFile(const QString& strPath, const QByteArray& bytContent) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(bytContent) == bytContent.size();
}

// Every name in the folder, hidden ones included, sorted.
inline QStringList Listing(const QString& strFolder) {
    return QDir(strFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

} // namespace fakes
