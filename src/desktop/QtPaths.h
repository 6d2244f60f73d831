// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

namespace platform {

// Locations taken from the running Qt application.
class QtPaths final : public Paths {
public:
    // An empty folder means the folder of the running executable; tests give their own.
    explicit QtPaths(QString programFolderPath = {});

    QString programFolder() override;
    QString userConfigFolder() override;
    QString currentDirectory() override;
    // ss.wav beside the program (a build tree), else in the installed data folder
    // <prefix>/share/zoraki-j beside <prefix>/bin; when neither exists, the first, so a
    // missing sound stays silent instead of playing something else.
    QString soundFile() override;
    // The program folder is <prefix>/bin with ss.wav in <prefix>/share/zoraki-j, the same
    // place soundFile() looks.
    bool installed() override;

private:
    // <program folder>/../share/zoraki-j/ss.wav, cleaned: where cmake --install and the
    // package put the sound.
    QString installedSoundFile();

    QString m_programFolder;
};

} // namespace platform
