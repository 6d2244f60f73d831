// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

#include <QString>
#include <memory>

class QSoundEffect;

namespace platform {

// Plays the command sound with QSoundEffect, loaded once. A file that is missing or cannot
// be decoded gives the desktop's beep instead. Without a sound server it stays silent.
class QtSound final : public Sound {
public:
    QtSound();
    ~QtSound() override;
    void Play(const QString& strPath) override;
    // Loads the file ahead of the first Play (after the window is shown).
    void Preload(const QString& strPath);
    // How often the desktop's beep stood in for the file.
    qint64 BeepCount() const { return m_lngBeeps; }

private:
    bool Load(const QString& strPath);

    std::unique_ptr<QSoundEffect> m_effect;
    QString m_strLoaded;
    bool m_bolUsable = false;
    qint64 m_lngBeeps = 0;
};

} // namespace platform
