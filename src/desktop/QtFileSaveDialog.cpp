// SPDX-License-Identifier: MIT
#include "QtFileSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr QChar NUL = QChar(u'\0');

// The request's texts are C strings: only what stands before the first NUL counts.
QString BeforeNul(const QString& strText) {
    const qsizetype lngNul = strText.indexOf(NUL);
    return lngNul < 0 ? strText : strText.left(lngNul);
}

// strText NUL-terminated at the start of strBuffer, the rest of the buffer as it was. A text
// that does not fit is still returned whole and the buffer grows: a cut path would name
// another file, and failing would lose the user's choice.
QString WriteAtStart(const QString& strBuffer, const QString& strText) {
    return strText + NUL + strBuffer.mid(strText.size() + 1);
}

// Qt's save mode accepts a name in a folder that does not exist; OFN_PATHMUSTEXIST refuses it
// and keeps the dialog open, as the open mode does for a missing file.
class FileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    bool bolPathMustExist = false;

protected:
    void accept() override {
        if (bolPathMustExist) {
            const QStringList colFiles = selectedFiles();
            if (!colFiles.isEmpty()) {
                const QFileInfo info(colFiles.first());
                if (!info.isDir() && !info.absoluteDir().exists()) {
                    QMessageBox::warning(
                        this, windowTitle(),
                        u"%1\nこのフォルダーは存在しません。\nフォルダー名を確かめてください。"_s
                            .arg(QDir::toNativeSeparators(info.absolutePath())));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

// The request's "description NUL pattern NUL ..." list as Qt's "description (patterns)".
QStringList NameFilters(const QString& strFilter) {
    const QStringList colFields = strFilter.split(NUL);
    QStringList colFilters;
    for (qsizetype i = 0; i + 1 < colFields.size(); i += 2) {
        const QString& strDescription = colFields.at(i);
        const QString& strPattern = colFields.at(i + 1);
        // An empty field is the second NUL that ends the list.
        if (strDescription.isEmpty() || strPattern.isEmpty()) {
            break;
        }
        QStringList colPatterns;
        for (const QString& strOne : strPattern.split(u';')) {
            if (!strOne.trimmed().isEmpty()) {
                colPatterns.append(strOne.trimmed());
            }
        }
        if (colPatterns.isEmpty()) {
            colPatterns.append(u"*"_s);
        }
        // Qt reads the patterns from the parentheses at the end, separated by blanks.
        const QString strQtPatterns = u"("_s + colPatterns.join(u' ') + u")"_s;
        const QString strRawPatterns = u"("_s + strPattern + u")"_s;
        if (strDescription.endsWith(strQtPatterns)) {
            colFilters.append(strDescription);
        } else if (strDescription.endsWith(strRawPatterns)) {
            colFilters.append(strDescription.chopped(strRawPatterns.size()) + strQtPatterns);
        } else {
            colFilters.append(strDescription + u' ' + strQtPatterns);
        }
    }
    return colFilters;
}

} // namespace

FileDialogReply QtFileSaveDialog::Run(const FileDialogRequest& request) {
    FileDialog dlg(qobject_cast<QWidget*>(request.objOwner));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setWindowTitle(BeforeNul(request.strTitle));

    const bool bolOpen = request.intAction == 1;
    dlg.setAcceptMode(bolOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(bolOpen || (request.lngFlags & OFN_FILEMUSTEXIST) != 0
                        ? QFileDialog::ExistingFile
                        : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, (request.lngFlags & OFN_OVERWRITEPROMPT) == 0);
    dlg.bolPathMustExist = (request.lngFlags & OFN_PATHMUSTEXIST) != 0;
    // OFN_HIDEREADONLY needs nothing: this dialog has no read-only box.

    // The filter goes before the preset name: selecting a filter in save mode rewrites the
    // suffix of the name already typed.
    const QStringList colFilters = NameFilters(request.strFilter);
    if (!colFilters.isEmpty()) {
        dlg.setNameFilters(colFilters);
        const qsizetype lngIndex = request.lngFilterIndex;
        dlg.selectNameFilter(
            colFilters.at(lngIndex >= 1 && lngIndex <= colFilters.size() ? lngIndex - 1 : 0));
    }
    const QString strInitialDir = BeforeNul(request.strInitialDir);
    if (!strInitialDir.isEmpty()) {
        dlg.setDirectory(strInitialDir);
    }
    const QString strPreset = BeforeNul(request.strFile);
    if (!strPreset.isEmpty()) {
        dlg.selectFile(strPreset);
    }
    const QString strDefExt = BeforeNul(request.strDefExt);
    if (!strDefExt.isEmpty()) {
        dlg.setDefaultSuffix(strDefExt);
    }

    if (dlg.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList colFiles = dlg.selectedFiles();
    if (colFiles.isEmpty()) {
        return {};
    }
    const QFileInfo info(colFiles.first());
    FileDialogReply reply;
    reply.lngResult = 1;
    reply.strFile = WriteAtStart(request.strFile, info.absoluteFilePath());
    reply.strFileTitle = WriteAtStart(request.strFileTitle, info.fileName());
    return reply;
}

} // namespace platform
