// SPDX-License-Identifier: MIT
#include "WaveFile.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatExtensible = 0xFFFE;

} // namespace

std::optional<WaveClip> parseWave(const QByteArray& file) {
    const char* const begin = file.constData();
    const qsizetype size = file.size();
    if (size < 12 || std::memcmp(begin, "RIFF", 4) != 0 || std::memcmp(begin + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveClip clip;
    bool format = false;
    qsizetype pos = 12;
    // Chunks follow one another, each padded to an even length; unknown ones are skipped.
    while (size - pos >= 8) {
        const char* chunk = begin + pos;
        const qint64 length = le32(chunk + 4);
        const qint64 available = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available)
                return std::nullopt;
            const quint16 tag = le16(chunk + 8);
            clip.channels = le16(chunk + 10);
            clip.rate = int(le32(chunk + 12));
            clip.bits = le16(chunk + 22);
            const quint16 align = le16(chunk + 20);
            bool pcm = tag == FormatPcm;
            // The extensible header names its encoding by a GUID whose first two bytes are
            // the classic format tag.
            if (tag == FormatExtensible && length >= 40)
                pcm = le16(chunk + 8 + 24) == FormatPcm;
            if (!pcm || clip.channels < 1 || clip.channels > 2 ||
                (clip.bits != 8 && clip.bits != 16) || clip.rate < 1000 || clip.rate > 384000 ||
                align != clip.channels * clip.bits / 8)
                return std::nullopt;
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            // A data chunk that claims more than the file holds is cut to what is there
            // (a writer that streamed the file may never have patched the length).
            const qint64 bytes = qMin(length, available);
            const int frame = clip.channels * clip.bits / 8;
            const qint64 whole = bytes - bytes % frame;
            if (whole <= 0)
                return std::nullopt;
            clip.data = file.mid(pos + 8, whole);
            return clip;
        }
        if (length > available)
            return std::nullopt;
        pos += 8 + length + (length & 1);
    }
    return std::nullopt;
}

} // namespace platform
