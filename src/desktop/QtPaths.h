// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

namespace platform {

// Locations taken from the running Qt application.
class QtPaths final : public Paths {
public:
    // An empty folder means the folder of the running executable; tests give their own.
    explicit QtPaths(QString strProgramFolder = {});

    QString ProgramFolder() override;
    QString UserConfigFolder() override;
    QString CurrentDirectory() override;
    // ss.wav beside the program (a build tree), else in the installed data folder
    // <prefix>/share/zoraki-j beside <prefix>/bin; when neither exists, the first, so a
    // missing sound stays silent instead of playing something else.
    QString SoundFile() override;
    // The program folder is <prefix>/bin with ss.wav in <prefix>/share/zoraki-j, the same
    // place SoundFile() looks.
    bool Installed() override;

private:
    // <program folder>/../share/zoraki-j/ss.wav, cleaned: where cmake --install and the
    // package put the sound.
    QString InstalledSoundFile();

    QString m_strProgramFolder;
};

} // namespace platform
