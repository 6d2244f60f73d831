// SPDX-License-Identifier: MIT
#include "TimeChannel.h"

#include <algorithm>
#include <iterator>

namespace engine {

QString FormatTimeText(qint64 lngHour, qint64 lngMin, qint64 lngSec, qint64 lngMs) {
    // Put together on the stack and copied once: this runs in every update pass, twice.
    char16_t hourDigits[24];
    int intDigits = 0;
    quint64 ulngHour = lngHour < 0 ? 0 - quint64(lngHour) : quint64(lngHour);
    do {
        hourDigits[intDigits++] = char16_t(u'0' + ulngHour % 10);
        ulngHour /= 10;
    } while (ulngHour != 0);
    if (lngHour < 0)
        hourDigits[intDigits++] = u'-';
    if (intDigits < 2)
        hourDigits[intDigits++] = u'0';
    char16_t text[std::size(hourDigits) + 10];
    int intSize = 0;
    while (intDigits > 0)
        text[intSize++] = hourDigits[--intDigits];
    const auto fnTwo = [&](qint64 lngValue) {
        text[intSize++] = char16_t(u'0' + lngValue / 10 % 10);
        text[intSize++] = char16_t(u'0' + lngValue % 10);
    };
    text[intSize++] = u':';
    fnTwo(lngMin);
    text[intSize++] = u'\'';
    fnTwo(lngSec);
    text[intSize++] = u'"';
    text[intSize++] = char16_t(u'0' + lngMs / 100 % 10);
    fnTwo(lngMs);
    return QString(reinterpret_cast<const QChar*>(text), intSize);
}

QString TimeText(qint64 elapsedMs) {
    const qint64 seconds = std::max<qint64>(elapsedMs, 0) / 1000;
    return FormatTimeText(seconds / 3600, seconds / 60 % 60, seconds % 60,
                          std::max<qint64>(elapsedMs, 0) % 1000);
}

void cTimeChannel::UpdateChannel(qint64 lngNow) {
    lngElapsed = lngCarry + (lngNow - lngStart);
    if (lngElapsed < 0)
        lngElapsed = 0; // a tick read before lngStart (two separate readings): not yet started
    ShowElapsed();
}

void cTimeChannel::ShiftBy(qint64 lngShiftMs) {
    if (lngShiftMs == 0)
        return;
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
