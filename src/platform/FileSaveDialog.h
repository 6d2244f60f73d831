// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace platform {

// What the save/open file dialog receives: the fields of the classic file-name record, with
// texts as the wrapper builds them (NULs included).
struct FileDialogRequest {
    int action = 2;                 // 1 open, 2 save
    QObject* ownerObject = nullptr; // the owner window (a QWidget in the Qt implementation)
    QString filter;                 // "description NUL pattern NUL ... NUL"
    qint32 filterIndex = 0;         // 1-based entry of filter, 0 for the first
    QString fileText;               // buffer of maxFile characters: preset name, NULs
    qint32 maxFile = 0;
    QString fileTitle; // buffer for the chosen name without folder
    qint32 maxFileTitle = 0;
    QString initialDir;
    QString title;
    qint32 flags = 0;
    QString defExt;
};

// What it answers: 1 with the chosen path at the start of fileText (NUL-terminated, the rest
// of the buffer as it was) and the name at the start of fileTitle, or 0 for a cancel or a
// failed dialog.
struct FileDialogReply {
    qint32 result = 0;
    QString fileText;
    QString fileTitle;
    qint32 extendedError = 0; // for results other than 0 and 1
};

// The platform's modal file dialog.
class FileSaveDialog {
public:
    virtual ~FileSaveDialog() = default;
    virtual FileDialogReply run(const FileDialogRequest& request) = 0;
};

// Flags of the request that the dialog honours.
inline constexpr qint32 OFN_READONLY = 0x1;
inline constexpr qint32 OFN_OVERWRITEPROMPT = 0x2;
inline constexpr qint32 OFN_HIDEREADONLY = 0x4;
inline constexpr qint32 OFN_PATHMUSTEXIST = 0x800;
inline constexpr qint32 OFN_FILEMUSTEXIST = 0x1000;
inline constexpr qint32 OFN_EXPLORER = 0x80000;
inline constexpr qint32 OFN_LONGNAMES = 0x200000;

} // namespace platform
