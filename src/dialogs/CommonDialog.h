// SPDX-License-Identifier: MIT
#pragma once

#include "FileSaveDialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

namespace dialogs {

// The common-dialog wrapper: a caller sets properties, runs ShowSave (or ShowOpen) and reads
// the outcome from CancelButton, FileName and ErrNumber. Nothing is ever reported by a
// return value or an error from the Show methods: a failure ends them quietly.
// Only the file dialogs are built; colour, font, printer and help are not.
class cCommonDlg {
public:
    // strCurrentDirectory is the process's current directory now: the InitDir of a new object.
    cCommonDlg(platform::FileSaveDialog& dialog, QString strCurrentDirectory);
    Q_DISABLE_COPY_MOVE(cCommonDlg)

    // The owner window. Without one (never set, or already destroyed) the Show methods end
    // before any dialog is shown.
    QObject* Form() const { return objForm.data(); }
    void SetForm(QObject* NewForm);

    // "description|pattern|description|pattern". False when the text is longer than 32,767
    // characters: Filter then holds the new text while the dialog keeps the previous list.
    QString Filter() const { return strFilter; }
    bool SetFilter(const QString& strNewFilter);

    QString FileName() const { return strFileName; }
    void SetFileName(const QString& strNewFileName) { strFileName = strNewFileName; }

    bool CancelError() const { return bolCancelError; }
    void SetCancelError(bool bolNewCancelErr) { bolCancelError = bolNewCancelErr; }

    // Once true it stays true for the life of the object.
    bool CancelButton() const { return bolCancelButton; }
    qint32 ErrNumber() const { return lngErrNumber; }

    // 1 runs ShowOpen, 2 ShowSave; any other number is only stored.
    qint16 Action() const { return intAction; }
    void SetAction(qint16 intNewAction);

    void SetMaxFileSize(qint32 lngNewMaxFileSize) { lngMaxFileSize = lngNewMaxFileSize; }
    void SetDialogTitle(const QString& strNewDialogTitle) { strDialogTitle = strNewDialogTitle; }
    void SetInitDir(const QString& strNewInitDir) { strInitDir = strNewInitDir; }
    void SetFilterIndex(qint16 intNewFilterIndex) { intFilterIndex = intNewFilterIndex; }
    void SetFlags(qint32 lngNewFlags) { lngFlags = lngNewFlags; }
    void SetDefaultExt(const QString& strNewDefaultExt) { strDefaultExt = strNewDefaultExt; }
    void SetFileTitle(const QString& strNewFileTitle) { strFileTitle = strNewFileTitle; }

    void ShowSave();
    void ShowOpen();

private:
    void ShowFileDialog(qint16 intDialogAction);

    platform::FileSaveDialog& dialog;
    QPointer<QObject> objForm;
    qint32 lngResult = 0;
    qint32 lngErrNumber = 0;
    bool bolCancelButton = false;
    qint16 intAction = 0;
    bool bolCancelError = false;
    QString strApiFilter;
    QString strFilter;
    qint32 lngMaxFileSize = 255;
    QString strDialogTitle;
    QString strInitDir;
    QString strFileName;
    qint16 intFilterIndex = 0;
    qint32 lngFlags = 0;
    QString strDefaultExt;
    QString strFileTitle;
};

} // namespace dialogs
