// SPDX-License-Identifier: MIT
// Any bytes as the sound file: reading must never crash, and a clip it accepts must be one
// the players can take (1 or 2 channels, 8 or 16 bits, whole frames cut from the input).
#include "WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<platform::WaveClip> clip = platform::parseWave(file);
    if (!clip)
        return 0;
    const int frame = clip->channels * clip->bits / 8;
    if (clip->channels < 1 || clip->channels > 2 || (clip->bits != 8 && clip->bits != 16) ||
        clip->rate <= 0 || clip->data.isEmpty() || clip->data.size() % frame != 0 ||
        !file.contains(clip->data))
        std::abort();
    return 0;
}
