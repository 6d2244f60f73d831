// SPDX-License-Identifier: MIT
#include "cTimeChannel.h"

#include <algorithm>

namespace engine {

// Formats elapsed time as text and drives a channel that measures it from ticks. UpdateChannel()
// computes the total from lngCarry and lngStart, and ShowElapsed() derives the counters and text
// from it. Resume() and Restart() set up that calculation but leave strText alone.
QString FormatTimeText(qint64 lngHour, qint64 lngMin, qint64 lngSec, qint64 lngMs) {
    // Built by hand: this runs in every update pass, twice.
    QString strText;
    strText.reserve(16);
    const QString strHour = QString::number(lngHour);
    if (strHour.size() < 2)
        strText += u'0';
    strText += strHour;
    strText += u':';
    // The remainders hold the field to two digits: 7 gives "07".
    strText += QChar(u'0' + char16_t(lngMin / 10 % 10));
    strText += QChar(u'0' + char16_t(lngMin % 10));
    strText += u'\'';
    strText += QChar(u'0' + char16_t(lngSec / 10 % 10));
    strText += QChar(u'0' + char16_t(lngSec % 10));
    strText += u'"';
    strText += QChar(u'0' + char16_t(lngMs / 100 % 10));
    strText += QChar(u'0' + char16_t(lngMs / 10 % 10));
    strText += QChar(u'0' + char16_t(lngMs % 10));
    return strText;
}

QString TimeText(qint64 elapsedMs) {
    // For example, 3725042 ms is 3725 s, shown as 01:02'05"042.
    const qint64 seconds = std::max<qint64>(elapsedMs, 0) / 1000;
    return FormatTimeText(seconds / 3600, seconds / 60 % 60, seconds % 60,
                          std::max<qint64>(elapsedMs, 0) % 1000);
}

void cTimeChannel::UpdateChannel(qint64 lngNow) {
    // With 5000 carried and a start at 200, tick 1200 gives 6000.
    lngElapsed = lngCarry + (lngNow - lngStart);
    if (lngElapsed < 0)
        lngElapsed = 0; // a tick read before lngStart (two separate readings): not yet started
    ShowElapsed();
}

void cTimeChannel::ShiftBy(qint64 lngShiftMs) {
    if (lngShiftMs == 0)
        return;
    // lngCarry may go negative here; the total then stays at 0 until the current stretch outweighs
    // it.
    lngCarry += lngShiftMs;
    lngElapsed = std::max<qint64>(lngElapsed + lngShiftMs, 0);
    ShowElapsed();
}

void cTimeChannel::ShowElapsed() {
    lngMs = lngElapsed % 1000;
    lngSecNow = lngElapsed / 1000;
    lngSec = lngSecNow % 60;
    lngMin = lngSecNow / 60 % 60;
    lngHour = lngSecNow / 3600;
    strText = FormatTimeText(lngHour, lngMin, lngSec, lngMs);
}

void cTimeChannel::Resume(qint64 lngTick) {
    // Must come before a later update, which would otherwise add the new stretch to the old carry.
    lngCarry = lngElapsed;
    lngStart = lngTick;
}

void cTimeChannel::Restart(qint64 lngTick) {
    lngStart = lngTick;
    lngCarry = 0;
    lngElapsed = 0;
    lngSecNow = lngSec = lngMin = lngHour = lngMs = 0;
}

} // namespace engine
