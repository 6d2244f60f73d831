// SPDX-License-Identifier: MIT
// Any bytes as the sound file: reading must never crash, and a clip it accepts must be one
// the players can take (1 or 2 channels, 8 or 16 bits, whole frames cut from the input).
#include "WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytFile(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<platform::WaveClip> clip = platform::ParseWave(bytFile);
    if (!clip)
        return 0;
    const int intFrame = clip->intChannels * clip->intBits / 8;
    if (clip->intChannels < 1 || clip->intChannels > 2 ||
        (clip->intBits != 8 && clip->intBits != 16) || clip->intRate <= 0 ||
        clip->bytData.isEmpty() || clip->bytData.size() % intFrame != 0 ||
        !bytFile.contains(clip->bytData))
        std::abort();
    return 0;
}
