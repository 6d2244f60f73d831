// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

int RemoveLeftTemporaries(const QString& strPath, qint64 intMinAgeMs) {
    const QFileInfo info(strPath);
    const QString strName = info.fileName();
    // The temporary name QSaveFile gives: the file's own name, a dot and six random letters
    // or digits.
    const QRegularExpression reTemporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(strName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir dir = info.dir();
    const QDateTime dtmNow = QDateTime::currentDateTimeUtc();
    int intRemoved = 0;
    const QStringList lstNames = dir.entryList({strName + QStringLiteral(".??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& strCandidate : lstNames) {
        if (!reTemporary.match(strCandidate).hasMatch())
            continue;
        const QFileInfo infoTemp(dir.filePath(strCandidate));
        if (intMinAgeMs > 0 && infoTemp.lastModified().toUTC().msecsTo(dtmNow) < intMinAgeMs)
            continue;
        if (QFile::remove(infoTemp.filePath()))
            ++intRemoved;
    }
    return intRemoved;
}

} // namespace platform
