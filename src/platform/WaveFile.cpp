// SPDX-License-Identifier: MIT
#include "WaveFile.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

quint32 Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 Le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatExtensible = 0xFFFE;

} // namespace

std::optional<WaveClip> ParseWave(const QByteArray& bytFile) {
    const char* const begin = bytFile.constData();
    const qsizetype size = bytFile.size();
    if (size < 12 || std::memcmp(begin, "RIFF", 4) != 0 || std::memcmp(begin + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveClip clip;
    bool bolFormat = false;
    qsizetype pos = 12;
    // Chunks follow one another, each padded to an even length; unknown ones are skipped.
    while (size - pos >= 8) {
        const char* chunk = begin + pos;
        const qint64 lngLength = Le32(chunk + 4);
        const qint64 lngAvailable = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (lngLength < 16 || lngLength > lngAvailable)
                return std::nullopt;
            const quint16 intTag = Le16(chunk + 8);
            clip.intChannels = Le16(chunk + 10);
            clip.intRate = int(Le32(chunk + 12));
            clip.intBits = Le16(chunk + 22);
            const quint16 intAlign = Le16(chunk + 20);
            bool bolPcm = intTag == FormatPcm;
            // The extensible header names its encoding by a GUID whose first two bytes are
            // the classic format tag.
            if (intTag == FormatExtensible && lngLength >= 40)
                bolPcm = Le16(chunk + 8 + 24) == FormatPcm;
            if (!bolPcm || clip.intChannels < 1 || clip.intChannels > 2 ||
                (clip.intBits != 8 && clip.intBits != 16) || clip.intRate < 1000 ||
                clip.intRate > 384000 || intAlign != clip.intChannels * clip.intBits / 8)
                return std::nullopt;
            bolFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!bolFormat)
                return std::nullopt;
            // A data chunk that claims more than the file holds is cut to what is there
            // (a writer that streamed the file may never have patched the length).
            const qint64 lngBytes = qMin(lngLength, lngAvailable);
            const int intFrame = clip.intChannels * clip.intBits / 8;
            const qint64 lngWhole = lngBytes - lngBytes % intFrame;
            if (lngWhole <= 0)
                return std::nullopt;
            clip.bytData = bytFile.mid(pos + 8, lngWhole);
            return clip;
        }
        if (lngLength > lngAvailable)
            return std::nullopt;
        pos += 8 + lngLength + (lngLength & 1);
    }
    return std::nullopt;
}

} // namespace platform
