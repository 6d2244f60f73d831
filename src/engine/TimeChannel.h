// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace engine {

// "00:00'00\"000": hours, minutes, seconds and milliseconds of an elapsed time.
inline constexpr char16_t ZERO_TEXT[] = u"00:00'00\"000";

// Hours at least two digits (more as they grow), minutes and seconds two, milliseconds three.
QString formatTimeText(qint64 hour, qint64 min, qint64 sec, qint64 ms);
// The time text of an elapsed time (negative counts as 0).
QString timeText(qint64 elapsedMs);

// One elapsed-time channel (split or lap). The shown time is always derived from the true
// elapsed milliseconds: the time carried over from earlier running stretches plus the
// current stretch since startTick. Ticks are 64-bit milliseconds that never wrap.
class TimeChannel {
public:
    qint64 startTick = 0;    // tick at which the current running stretch began
    qint64 carriedMs = 0;    // elapsed ms of the stretches before it (resume after Stop)
    qint64 elapsedMs = 0;    // total elapsed ms at the latest update
    qint64 wholeSeconds = 0; // whole seconds of elapsedMs
    qint64 sec = 0;
    qint64 min = 0;
    qint64 hour = 0;
    qint64 ms = 0;
    QString text = QString::fromUtf16(ZERO_TEXT);

    // Advances the channel to the tick now and rebuilds text.
    void updateChannel(qint64 now);
    // Start: go on from the time shown at the latest update, measuring from tick.
    void resume(qint64 tick);
    // Reset or lap mark: all numbers zero, measuring from tick; text is kept.
    void restart(qint64 tick);
    // Undo or redo of a Reset: shiftMs more (or less) elapsed, now and from here on; text
    // shows it at once.
    void shiftBy(qint64 shiftMs);

private:
    // The counters and text of elapsedMs.
    void showElapsed();
};

} // namespace engine
