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
QString beforeNul(const QString& text) {
    const qsizetype nul = text.indexOf(NUL);
    return nul < 0 ? text : text.left(nul);
}

// text NUL-terminated at the start of buffer, the rest of the buffer as it was. A text
// that does not fit is still returned whole and the buffer grows: a cut path would name
// another file, and failing would lose the user's choice.
QString writeAtStart(const QString& buffer, const QString& text) {
    return text + NUL + buffer.mid(text.size() + 1);
}

// Qt's save mode accepts a name in a folder that does not exist; OFN_PATHMUSTEXIST refuses it
// and keeps the dialog open, as the open mode does for a missing file.
class FileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    bool pathMustExist = false;

protected:
    void accept() override {
        if (pathMustExist) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty()) {
                const QFileInfo info(files.first());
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
QStringList nameFilters(const QString& filter) {
    const QStringList fields = filter.split(NUL);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString& description = fields.at(i);
        const QString& pattern = fields.at(i + 1);
        // An empty field is the second NUL that ends the list.
        if (description.isEmpty() || pattern.isEmpty()) {
            break;
        }
        QStringList patterns;
        for (const QString& one : pattern.split(u';')) {
            if (!one.trimmed().isEmpty()) {
                patterns.append(one.trimmed());
            }
        }
        if (patterns.isEmpty()) {
            patterns.append(u"*"_s);
        }
        // Qt reads the patterns from the parentheses at the end, separated by blanks.
        const QString qtPatterns = u"("_s + patterns.join(u' ') + u")"_s;
        const QString rawPatterns = u"("_s + pattern + u")"_s;
        if (description.endsWith(qtPatterns)) {
            filters.append(description);
        } else if (description.endsWith(rawPatterns)) {
            filters.append(description.chopped(rawPatterns.size()) + qtPatterns);
        } else {
            filters.append(description + u' ' + qtPatterns);
        }
    }
    return filters;
}

} // namespace

FileDialogReply QtFileSaveDialog::run(const FileDialogRequest& request) {
    FileDialog dlg(qobject_cast<QWidget*>(request.ownerObject));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setWindowTitle(beforeNul(request.title));

    const bool open = request.action == 1;
    dlg.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(open || (request.flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                     : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
    dlg.pathMustExist = (request.flags & OFN_PATHMUSTEXIST) != 0;
    // OFN_HIDEREADONLY needs nothing: this dialog has no read-only box.

    // The filter goes before the preset name: selecting a filter in save mode rewrites the
    // suffix of the name already typed.
    const QStringList filters = nameFilters(request.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        const qsizetype index = request.filterIndex;
        dlg.selectNameFilter(filters.at(index >= 1 && index <= filters.size() ? index - 1 : 0));
    }
    const QString initialDir = beforeNul(request.initialDir);
    if (!initialDir.isEmpty()) {
        dlg.setDirectory(initialDir);
    }
    const QString preset = beforeNul(request.fileText);
    if (!preset.isEmpty()) {
        dlg.selectFile(preset);
    }
    const QString defExt = beforeNul(request.defExt);
    if (!defExt.isEmpty()) {
        dlg.setDefaultSuffix(defExt);
    }

    if (dlg.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) {
        return {};
    }
    const QFileInfo info(files.first());
    FileDialogReply reply;
    reply.result = 1;
    reply.fileText = writeAtStart(request.fileText, info.absoluteFilePath());
    reply.fileTitle = writeAtStart(request.fileTitle, info.fileName());
    return reply;
}

} // namespace platform
