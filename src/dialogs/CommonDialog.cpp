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

QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text.at(first) == u' ') {
        ++first;
    }
    while (end > first && text.at(end - 1) == u' ') {
        --end;
    }
    return text.mid(first, end - first);
}

} // namespace

CommonDialog::CommonDialog(platform::FileSaveDialog& dialog, QString currentDirectory)
    : dialog(dialog), m_apiFilter(u"All Files (*.*)\0*.*\0"_s), m_dialogTitle(u"Open File"_s),
      m_initDir(std::move(currentDirectory)), m_defaultExt(1, NUL), m_fileTitle(254, u' ') {}

void CommonDialog::setOwner(QObject* owner) {
    // The owner's font would only serve the font dialog, which is not built.
    m_owner = owner;
}

bool CommonDialog::setFilter(const QString& newFilter) {
    m_filter = newFilter;
    // The character count is held in 16 bits: a longer text overflows before the list changes.
    if (newFilter.size() > std::numeric_limits<qint16>::max()) {
        return false;
    }
    const qint16 count = static_cast<qint16>(newFilter.size());
    QString list = newFilter;
    for (qint16 i = 0; i < count; ++i) {
        const qsizetype bar = list.indexOf(u'|');
        if (bar < 0) {
            break;
        }
        list[bar] = NUL;
    }
    // Ends in one NUL of its own; the string's terminator makes the second one.
    if (list.isEmpty() || list.back() != NUL) {
        list.append(NUL);
    }
    m_apiFilter = list;
    return true;
}

void CommonDialog::setAction(qint16 newAction) {
    m_action = newAction;
    switch (newAction) {
    case 1:
        showOpen();
        break;
    case 2:
        showSave();
        break;
    default:
        // 3 colour, 4 font, 5 printer and 6 help are not built: like any other number they
        // are only stored.
        break;
    }
}

void CommonDialog::showSave() {
    showFileDialog(2);
}

void CommonDialog::showOpen() {
    showFileDialog(1);
}

void CommonDialog::showFileDialog(qint16 dialogAction) {
    m_action = dialogAction;
    m_result = 0;
    m_errNumber = 0;

    // Each check below stands for a failure that ends the routine quietly, with the values
    // as they were set up to here.
    if (m_owner.isNull()) {
        return;
    }
    if (m_maxFileSize < 1 || m_maxFileSize > MAX_FILE_BUFFER) {
        return;
    }

    platform::FileDialogRequest request;
    request.action = dialogAction;
    request.ownerObject = m_owner.data();
    request.filter = m_apiFilter;
    request.filterIndex = m_filterIndex;
    // Exactly m_maxFileSize characters: the preset name (cut when longer), then NULs.
    request.fileText = m_fileName.left(m_maxFileSize - 1);
    request.fileText.resize(m_maxFileSize, NUL);
    request.maxFile = m_maxFileSize;
    request.fileTitle = m_fileTitle + NUL;
    request.maxFileTitle = static_cast<qint32>(request.fileTitle.size());
    request.initialDir = m_initDir;
    request.title = m_dialogTitle;
    request.flags = m_flags;
    request.defExt = m_defaultExt;

    const platform::FileDialogReply reply = dialog.run(request);
    m_result = reply.result;

    if (m_result == 0) {
        // A cancel and a failed dialog look the same; cancelError decides whether it shows.
        if (m_cancelError) {
            m_cancelButton = true;
            m_fileName.clear();
        }
        return;
    }
    if (m_result != 1) {
        m_errNumber = reply.extendedError;
        return;
    }

    m_fileName = reply.fileText;
    qsizetype cut = m_fileName.indexOf(QString(2, NUL));
    if (cut < 0) {
        // A path that filled the buffer to its last character leaves no two NULs side by
        // side; its own terminator still ends it, so fileName names the chosen file.
        cut = m_fileName.indexOf(NUL);
    }
    if (cut >= 0) {
        m_fileName.truncate(cut);
    }
    m_fileTitle = trimBlanks(reply.fileTitle);
}

} // namespace dialogs
