// SPDX-License-Identifier: MIT
#include "TimeChannel.h"

#include <algorithm>
#include <iterator>

namespace engine {

// Turns elapsed milliseconds into clock text and keeps a channel's running total. An update adds
// the ticks since startTick to the carried time, and showElapsed() then splits that total into
// counters and text. resume() and restart() only move the base for later updates, so text stays as
// it was until the next update or nonzero shift.
QString formatTimeText(qint64 hour, qint64 min, qint64 sec, qint64 ms) {
    // Put together on the stack and copied once: this runs in every update pass, twice.
    char16_t hourDigits[24];
    int digits = 0;
    // Negated as unsigned because -hour would overflow for the lowest qint64.
    quint64 absHour = hour < 0 ? 0 - quint64(hour) : quint64(hour);
    do {
        hourDigits[digits++] = char16_t(u'0' + absHour % 10);
        absHour /= 10;
    } while (absHour != 0);
    if (hour < 0)
        hourDigits[digits++] = u'-';
    // The sign counts as a character: 5 becomes "05", but -5 stays "-5".
    if (digits < 2)
        hourDigits[digits++] = u'0';
    // Three separators and seven digits follow the hours, hence 10.
    char16_t text[std::size(hourDigits) + 10];
    int size = 0;
    while (digits > 0)
        text[size++] = hourDigits[--digits];
    const auto two = [&](qint64 value) {
        text[size++] = char16_t(u'0' + value / 10 % 10);
        text[size++] = char16_t(u'0' + value % 10);
    };
    text[size++] = u':';
    two(min);
    text[size++] = u'\'';
    two(sec);
    text[size++] = u'"';
    text[size++] = char16_t(u'0' + ms / 100 % 10);
    two(ms);
    return QString(reinterpret_cast<const QChar*>(text), size);
}

QString timeText(qint64 elapsedMs) {
    const qint64 seconds = std::max<qint64>(elapsedMs, 0) / 1000;
    return formatTimeText(seconds / 3600, seconds / 60 % 60, seconds % 60,
                          std::max<qint64>(elapsedMs, 0) % 1000);
}

void TimeChannel::updateChannel(qint64 now) {
    elapsedMs = carriedMs + (now - startTick);
    if (elapsedMs < 0)
        elapsedMs = 0; // a tick read before startTick (two separate readings): not yet started
    showElapsed();
}

void TimeChannel::shiftBy(qint64 shiftMs) {
    if (shiftMs == 0)
        return;
    // Not clamped, unlike elapsedMs: after a shift below zero, updates show 0 until the running
    // stretch has made up the difference.
    carriedMs += shiftMs;
    elapsedMs = std::max<qint64>(elapsedMs + shiftMs, 0);
    showElapsed();
}

void TimeChannel::showElapsed() {
    ms = elapsedMs % 1000;
    wholeSeconds = elapsedMs / 1000;
    sec = wholeSeconds % 60;
    min = wholeSeconds / 60 % 60;
    hour = wholeSeconds / 3600;
    text = formatTimeText(hour, min, sec, ms);
}

void TimeChannel::resume(qint64 tick) {
    // Ticks since the latest update are not carried over.
    carriedMs = elapsedMs;
    startTick = tick;
}

void TimeChannel::restart(qint64 tick) {
    startTick = tick;
    carriedMs = 0;
    elapsedMs = 0;
    wholeSeconds = sec = min = hour = ms = 0;
}

} // namespace engine
