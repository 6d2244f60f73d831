// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <optional>

namespace platform {

// The PCM content of a RIFF/WAVE file, as the sound players take it.
struct WaveClip {
    int channels = 0;
    int rate = 0;
    int bits = 0;    // 8 (unsigned) or 16 (signed, little-endian)
    QByteArray data; // whole frames only
};

// Reads an uncompressed 8- or 16-bit PCM wave file of 1 or 2 channels; anything else
// (other encodings, a truncated or empty data chunk, a broken header) gives nothing.
std::optional<WaveClip> parseWave(const QByteArray& file);

} // namespace platform
