// SPDX-License-Identifier: MIT
#include "LapTable.h"

using namespace Qt::StringLiterals;

namespace laps {

namespace {

// Converts lap times between text and milliseconds, picks out the fastest and slowest lap, and
// writes the lap table for CSV files and for pasting. Both exports run through lapTableText and
// differ in the separator and the encoding, so a column changed there changes in both. Functions
// that take lapNumbers use them as indexes into times and skip those outside 1..MAX_LAPS, which
// keeps the access in bounds.
const QString CRLF = u"\r\n"_s;
// The most hours whose time still fits 2^53 ms, the largest integer a JSON number keeps.
constexpr qint64 MAX_HOURS = (qint64(1) << 53) / 3'600'000 - 1;

QString twoDigits(qint64 value) {
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

std::optional<qint64> timeTextMs(const QString& text) {
    // hh...:mm'ss"mmm: the hours take what stands before the last ten characters.
    const qsizetype hourDigits = text.size() - 10;
    // Up to 15 digits stay far below what qint64 holds, so number() can't overflow before the
    // MAX_HOURS test; the lower bound also keeps short texts from being indexed.
    if (hourDigits < 2 || hourDigits > 15)
        return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype length) -> std::optional<qint64> {
        qint64 value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            // ASCII digits only: a sign, a space or a full-width digit fails the whole text.
            const char16_t ch = text[i].unicode();
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            value = value * 10 + (ch - u'0');
        }
        return value;
    };
    const qsizetype p = hourDigits;
    if (text[p] != u':' || text[p + 3] != u'\'' || text[p + 6] != u'"')
        return std::nullopt;
    const auto hour = number(0, hourDigits);
    const auto min = number(p + 1, 2);
    const auto sec = number(p + 4, 2);
    const auto ms = number(p + 7, 3);
    // MAX_HOURS stops one hour short of the limit, which leaves room for 59 minutes, 59 seconds
    // and 999 ms on top.
    if (!hour || !min || !sec || !ms || *min >= 60 || *sec >= 60 || *hour > MAX_HOURS)
        return std::nullopt;
    // 01:02'03"004 gives (1 * 60 + 2) * 60 + 3 = 3723 seconds, so 3723004 ms.
    return ((*hour * 60 + *min) * 60 + *sec) * 1000 + *ms;
}

// A single pass over the list: lap times 900, 700, 700 and 1200 give fastest 1 and slowest 3,
// which are positions in lapNumbers and not lap numbers.
LapMarks findLapMarks(const LapTimesTable& times, const QList<int>& lapNumbers) {
    LapMarks marks;
    std::optional<qint64> fastestMs;
    std::optional<qint64> slowestMs;
    int timed = 0;
    for (qsizetype i = 0; i < lapNumbers.size(); ++i) {
        const int lapNumber = lapNumbers[i];
        if (lapNumber < 1 || lapNumber > MAX_LAPS)
            continue;
        const std::optional<qint64> lapMs = times[size_t(lapNumber)].lapMs;
        if (!lapMs)
            continue;
        ++timed;
        // Strictly faster or slower only: a tie keeps the earlier entry.
        if (!fastestMs || *lapMs < *fastestMs) {
            fastestMs = lapMs;
            marks.fastest = int(i);
        }
        if (!slowestMs || *lapMs > *slowestMs) {
            slowestMs = lapMs;
            marks.slowest = int(i);
        }
    }
    // One lap, or laps that are all equal, have no fastest and no slowest.
    if (timed < 2 || *fastestMs == *slowestMs)
        return {};
    return marks;
}

// Hours don't wrap at 24: 90000000 ms reads 25:00:00.000.
QString tableTimeText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return twoDigits(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' +
           twoDigits(seconds % 60) + u'.' + QString::number(ms % 1000).rightJustified(3, u'0');
}

QString markedAtText(const QDateTime& markedAt) {
    if (!markedAt.isValid())
        return {};
    // Written by hand: Qt writes "Z" for a zero offset, and nothing for local time.
    const int offset = markedAt.offsetFromUtc();
    // A UTC value shifted by the offset, so toString prints the clock reading of that place with
    // no further zone conversion.
    const QDateTime there = markedAt.toUTC().addSecs(offset);
    // The sign is written apart: an offset of -12600 s becomes 210 minutes and reads -03:30.
    const int minutes = qAbs(offset) / 60;
    return there.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s) + (offset < 0 ? u'-' : u'+') +
           twoDigits(minutes / 60) + u':' + twoDigits(minutes % 60);
}

QString markedLocalText(const QDateTime& markedAt) {
    if (!markedAt.isValid())
        return {};
    return markedAt.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

QString lapTableText(const LapTimesTable& times, const QList<int>& lapNumbers, QChar separator) {
    const QStringList header = {u"lap"_s,    u"split"_s,     u"lap_time"_s,    u"split_ms"_s,
                                u"lap_ms"_s, u"marked_at"_s, u"marked_local"_s};
    QString table = header.join(separator) + CRLF;
    for (const int lapNumber : lapNumbers) {
        if (lapNumber < 1 || lapNumber > MAX_LAPS)
            continue;
        const LapTimes& lap = times[size_t(lapNumber)];
        const std::optional<qint64>& split = lap.splitMs;
        const std::optional<qint64>& lapMs = lap.lapMs;
        const QStringList fields = {
            QString::number(lapNumber),
            split ? tableTimeText(*split) : QString(),
            lapMs ? tableTimeText(*lapMs) : QString(),
            split ? QString::number(*split) : QString(),
            lapMs ? QString::number(*lapMs) : QString(),
            markedAtText(lap.markedAt),
            markedLocalText(lap.markedAt),
        };
        table += fields.join(separator) + CRLF;
    }
    return table;
}

QByteArray lapCsvBytes(const LapTimesTable& times, const QList<int>& lapNumbers) {
    return lapTableText(times, lapNumbers, u',').toUtf8();
}

QString lapSheetText(const LapTimesTable& times, const QList<int>& lapNumbers) {
    return lapTableText(times, lapNumbers, u'\t');
}

QString withExtension(const QString& path, const QString& extension) {
    // Without a slash lastIndexOf gives -1 and the whole path is the name; a dot in a folder name
    // doesn't count.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // ".laps" and "laps." get the extension appended, "run.1" stays as it is.
    if (dot > 0 && dot < name.size() - 1)
        return path;
    return path + u'.' + extension;
}

QString withCsvExtension(const QString& path) {
    return withExtension(path, u"csv"_s);
}

} // namespace laps
