// SPDX-License-Identifier: MIT
#include "CommonDialog.h"

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace dialogs {

namespace {

constexpr QChar NUL = QChar(u'\0');

// Far beyond any path; a larger MaxFileSize stands for a buffer that cannot be allocated,
// which ends the dialog routine like any other failure instead of exhausting memory.
constexpr qint32 MAX_FILE_BUFFER = 1 << 24;

QString TrimBlanks(const QString& strText) {
    qsizetype lngFirst = 0;
    qsizetype lngEnd = strText.size();
    while (lngFirst < lngEnd && strText.at(lngFirst) == u' ') {
        ++lngFirst;
    }
    while (lngEnd > lngFirst && strText.at(lngEnd - 1) == u' ') {
        --lngEnd;
    }
    return strText.mid(lngFirst, lngEnd - lngFirst);
}

} // namespace

cCommonDlg::cCommonDlg(platform::FileSaveDialog& dialog, QString strCurrentDirectory)
    : dialog(dialog), strApiFilter(u"All Files (*.*)\0*.*\0"_s), strDialogTitle(u"Open File"_s),
      strInitDir(std::move(strCurrentDirectory)), strDefaultExt(1, NUL), strFileTitle(254, u' ') {}

void cCommonDlg::SetForm(QObject* NewForm) {
    // The owner's font would only serve the font dialog, which is not built.
    objForm = NewForm;
}

bool cCommonDlg::SetFilter(const QString& strNewFilter) {
    strFilter = strNewFilter;
    // The character count is held in 16 bits: a longer text overflows before the list changes.
    if (strNewFilter.size() > std::numeric_limits<qint16>::max()) {
        return false;
    }
    const qint16 intCount = static_cast<qint16>(strNewFilter.size());
    QString strList = strNewFilter;
    for (qint16 i = 0; i < intCount; ++i) {
        const qsizetype lngBar = strList.indexOf(u'|');
        if (lngBar < 0) {
            break;
        }
        strList[lngBar] = NUL;
    }
    // Ends in one NUL of its own; the string's terminator makes the second one.
    if (strList.isEmpty() || strList.back() != NUL) {
        strList.append(NUL);
    }
    strApiFilter = strList;
    return true;
}

void cCommonDlg::SetAction(qint16 intNewAction) {
    intAction = intNewAction;
    switch (intNewAction) {
    case 1:
        ShowOpen();
        break;
    case 2:
        ShowSave();
        break;
    default:
        // 3 colour, 4 font, 5 printer and 6 help are not built: like any other number they
        // are only stored.
        break;
    }
}

void cCommonDlg::ShowSave() {
    ShowFileDialog(2);
}

void cCommonDlg::ShowOpen() {
    ShowFileDialog(1);
}

void cCommonDlg::ShowFileDialog(qint16 intDialogAction) {
    intAction = intDialogAction;
    lngResult = 0;
    lngErrNumber = 0;

    // Each check below stands for a failure that ends the routine quietly, with the values
    // as they were set up to here.
    if (objForm.isNull()) {
        return;
    }
    if (lngMaxFileSize < 1 || lngMaxFileSize > MAX_FILE_BUFFER) {
        return;
    }

    platform::FileDialogRequest request;
    request.intAction = intDialogAction;
    request.objOwner = objForm.data();
    request.strFilter = strApiFilter;
    request.lngFilterIndex = intFilterIndex;
    // Exactly lngMaxFileSize characters: the preset name (cut when longer), then NULs.
    request.strFile = strFileName.left(lngMaxFileSize - 1);
    request.strFile.resize(lngMaxFileSize, NUL);
    request.lngMaxFile = lngMaxFileSize;
    request.strFileTitle = strFileTitle + NUL;
    request.lngMaxFileTitle = static_cast<qint32>(request.strFileTitle.size());
    request.strInitialDir = strInitDir;
    request.strTitle = strDialogTitle;
    request.lngFlags = lngFlags;
    request.strDefExt = strDefaultExt;

    const platform::FileDialogReply reply = dialog.Run(request);
    lngResult = reply.lngResult;

    if (lngResult == 0) {
        // A cancel and a failed dialog look the same; CancelError decides whether it shows.
        if (bolCancelError) {
            bolCancelButton = true;
            strFileName.clear();
        }
        return;
    }
    if (lngResult != 1) {
        lngErrNumber = reply.lngExtendedError;
        return;
    }

    strFileName = reply.strFile;
    qsizetype lngCut = strFileName.indexOf(QString(2, NUL));
    if (lngCut < 0) {
        // A path that filled the buffer to its last character leaves no two NULs side by
        // side; its own terminator still ends it, so FileName names the chosen file.
        lngCut = strFileName.indexOf(NUL);
    }
    if (lngCut >= 0) {
        strFileName.truncate(lngCut);
    }
    strFileTitle = TrimBlanks(reply.strFileTitle);
}

} // namespace dialogs
