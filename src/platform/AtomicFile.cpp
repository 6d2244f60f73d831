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

bool failed(const QString& path, const QString& reason, QString* pstrReason) {
    if (pstrReason)
        *pstrReason = reason;
    else
        qCWarning(lcFiles).nospace().noquote() << "Cannot write " << path << ": " << reason;
    return false;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& content, QString* pstrReason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, file.errorString(), pstrReason);
    // commit() in Qt 6.4 does not notice a final flush that wrote only part of the buffer
    // (a full disk, a file size limit) and would rename the cut-off file over the old one:
    // flush first and give up on any shortfall.
    if (file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(path, reason, pstrReason);
    }
    if (!file.commit())
        return failed(path, file.errorString(), pstrReason);
    return true;
}

int removeLeftTemporaries(const QString& path, qint64 minAgeMs) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The temporary name QSaveFile gives: the file's own name, a dot and six random letters
    // or digits.
    const QRegularExpression reTemporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(name) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir dir = info.dir();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int removed = 0;
    const QStringList names = dir.entryList({name + QStringLiteral(".??????")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : names) {
        if (!reTemporary.match(candidate).hasMatch())
            continue;
        const QFileInfo infoTemp(dir.filePath(candidate));
        if (minAgeMs > 0 && infoTemp.lastModified().toUTC().msecsTo(now) < minAgeMs)
            continue;
        if (QFile::remove(infoTemp.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace platform
