// SPDX-License-Identifier: MIT
#include "QtSound.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace platform {

QtSound::QtSound() = default;
QtSound::~QtSound() = default;

bool QtSound::Load(const QString& strPath) {
    if (m_effect && m_strLoaded == strPath)
        return m_bolUsable && m_effect->status() != QSoundEffect::Error;
    m_strLoaded = strPath;
    const QFileInfo info(strPath);
    m_bolUsable = info.isFile() && info.isReadable();
    if (!m_bolUsable)
        return false;
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    m_effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    return m_effect->status() != QSoundEffect::Error;
}

void QtSound::Preload(const QString& strPath) {
    Load(strPath);
}

void QtSound::Play(const QString& strPath) {
    if (!Load(strPath)) {
        ++m_lngBeeps;
        QApplication::beep();
        return;
    }
    // A play of the short clip that is still running starts it again from the beginning.
    m_effect->stop();
    m_effect->play();
}

} // namespace platform
