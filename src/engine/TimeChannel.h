// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace engine {

// "00:00'00\"000": hours, minutes, seconds and milliseconds of an elapsed time.
inline constexpr char16_t ZERO_TEXT[] = u"00:00'00\"000";

// Hours at least two digits (more as they grow), minutes and seconds two, milliseconds three.
QString FormatTimeText(qint64 lngHour, qint64 lngMin, qint64 lngSec, qint64 lngMs);
// The time text of an elapsed time (negative counts as 0).
QString TimeText(qint64 elapsedMs);

// One elapsed-time channel (split or lap). The shown time is always derived from the true
// elapsed milliseconds: the time carried over from earlier running stretches plus the
// current stretch since lngStart. Ticks are 64-bit milliseconds that never wrap.
class cTimeChannel {
public:
    qint64 lngStart = 0;   // tick at which the current running stretch began
    qint64 lngCarry = 0;   // elapsed ms of the stretches before it (resume after Stop)
    qint64 lngElapsed = 0; // total elapsed ms at the latest update
    qint64 lngSecNow = 0;  // whole seconds of lngElapsed
    qint64 lngSec = 0;
    qint64 lngMin = 0;
    qint64 lngHour = 0;
    qint64 lngMs = 0;
    QString strText = QString::fromUtf16(ZERO_TEXT);

    // Advances the channel to the tick lngNow and rebuilds strText.
    void UpdateChannel(qint64 lngNow);
    // Start: go on from the time shown at the latest update, measuring from lngTick.
    void Resume(qint64 lngTick);
    // Reset or lap mark: all numbers zero, measuring from lngTick; strText is kept.
    void Restart(qint64 lngTick);
    // Undo or redo of a Reset: lngMs more (or less) elapsed, now and from here on; strText
    // shows it at once.
    void ShiftBy(qint64 lngMs);

private:
    // The counters and strText of lngElapsed.
    void ShowElapsed();
};

} // namespace engine
