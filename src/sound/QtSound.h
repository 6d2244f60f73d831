// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform {

// Plays the command sound through the desktop's event-sound library (libcanberra: the
// sound server's sample cache where there is one, else ALSA). The file is checked once on
// this thread; a file that is missing or not a plain PCM wave file gives the desktop's beep
// instead. Talking to the server happens on a worker thread started by the first load, so
// that a slow, missing or restarting server never holds up the caller; without a server the
// press stays silent, and once a server answers again the next press plays.
class QtSound final : public Sound {
public:
    QtSound();
    ~QtSound() override;
    void play(const QString& path) override;
    // Checks the file and hands it to the server ahead of the first Play (after the window
    // is shown); a Play without it does the same on the spot.
    void preload(const QString& path);
    // How often the desktop's beep stood in for the file.
    qint64 beepCount() const { return m_beeps; }

private:
    struct Worker;

    bool load(const QString& path);

    std::shared_ptr<Worker> m_worker;
    QString m_loadedPath;
    QByteArray m_path;    // absolute, in the file system's encoding
    QByteArray m_eventId; // the sample's name in the server's cache
    bool m_loaded = false;
    bool m_usable = false;
    qint64 m_beeps = 0;
};

} // namespace platform
