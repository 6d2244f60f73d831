// SPDX-License-Identifier: MIT
#pragma once

#include "FileSaveDialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

namespace dialogs {

// The common-dialog wrapper: a caller sets properties, runs showSave (or showOpen) and reads
// the outcome from cancelButton, fileName and errNumber. Nothing is ever reported by a
// return value or an error from the Show methods: a failure ends them quietly.
// Only the file dialogs are built; colour, font, printer and help are not.
class CommonDialog {
public:
    // currentDirectory is the process's current directory now: the InitDir of a new object.
    CommonDialog(platform::FileSaveDialog& dialog, QString currentDirectory);
    Q_DISABLE_COPY_MOVE(CommonDialog)

    // The owner window. Without one (never set, or already destroyed) the Show methods end
    // before any dialog is shown.
    QObject* owner() const { return m_owner.data(); }
    void setOwner(QObject* owner);

    // "description|pattern|description|pattern". False when the text is longer than 32,767
    // characters: Filter then holds the new text while the dialog keeps the previous list.
    QString filter() const { return m_filter; }
    bool setFilter(const QString& newFilter);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& newFileName) { m_fileName = newFileName; }

    bool cancelError() const { return m_cancelError; }
    void setCancelError(bool newCancelErr) { m_cancelError = newCancelErr; }

    // Once true it stays true for the life of the object.
    bool cancelButton() const { return m_cancelButton; }
    qint32 errNumber() const { return m_errNumber; }

    // 1 runs showOpen, 2 showSave; any other number is only stored.
    qint16 action() const { return m_action; }
    void setAction(qint16 newAction);

    void setMaxFileSize(qint32 newMaxFileSize) { m_maxFileSize = newMaxFileSize; }
    void setDialogTitle(const QString& newDialogTitle) { m_dialogTitle = newDialogTitle; }
    void setInitDir(const QString& newInitDir) { m_initDir = newInitDir; }
    void setFilterIndex(qint16 newFilterIndex) { m_filterIndex = newFilterIndex; }
    void setFlags(qint32 newFlags) { m_flags = newFlags; }
    void setDefaultExt(const QString& newDefaultExt) { m_defaultExt = newDefaultExt; }
    void setFileTitle(const QString& newFileTitle) { m_fileTitle = newFileTitle; }

    void showSave();
    void showOpen();

private:
    void showFileDialog(qint16 dialogAction);

    platform::FileSaveDialog& dialog;
    QPointer<QObject> m_owner;
    qint32 m_result = 0;
    qint32 m_errNumber = 0;
    bool m_cancelButton = false;
    qint16 m_action = 0;
    bool m_cancelError = false;
    QString m_apiFilter;
    QString m_filter;
    qint32 m_maxFileSize = 255;
    QString m_dialogTitle;
    QString m_initDir;
    QString m_fileName;
    qint16 m_filterIndex = 0;
    qint32 m_flags = 0;
    QString m_defaultExt;
    QString m_fileTitle;
};

} // namespace dialogs
