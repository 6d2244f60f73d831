// SPDX-License-Identifier: MIT
#include "LapTable.h"

using namespace Qt::StringLiterals;

namespace laps {

namespace {

const QString CRLF = u"\r\n"_s;
// The most hours whose time still fits 2^53 ms, the largest integer a JSON number keeps.
constexpr qint64 MAX_HOURS = (qint64(1) << 53) / 3'600'000 - 1;

QString TwoDigits(qint64 lngValue) {
    return QString::number(lngValue).rightJustified(2, u'0');
}

} // namespace

std::optional<qint64> TimeTextMs(const QString& strText) {
    // hh...:mm'ss"mmm: the hours take what stands before the last ten characters.
    const qsizetype intHourDigits = strText.size() - 10;
    if (intHourDigits < 2 || intHourDigits > 15)
        return std::nullopt;
    const auto number = [&](qsizetype intFrom, qsizetype intLength) -> std::optional<qint64> {
        qint64 lngValue = 0;
        for (qsizetype i = intFrom; i < intFrom + intLength; ++i) {
            const char16_t ch = strText[i].unicode();
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            lngValue = lngValue * 10 + (ch - u'0');
        }
        return lngValue;
    };
    const qsizetype p = intHourDigits;
    if (strText[p] != u':' || strText[p + 3] != u'\'' || strText[p + 6] != u'"')
        return std::nullopt;
    const auto lngHour = number(0, intHourDigits);
    const auto lngMin = number(p + 1, 2);
    const auto lngSec = number(p + 4, 2);
    const auto lngMs = number(p + 7, 3);
    if (!lngHour || !lngMin || !lngSec || !lngMs || *lngMin >= 60 || *lngSec >= 60 ||
        *lngHour > MAX_HOURS)
        return std::nullopt;
    return ((*lngHour * 60 + *lngMin) * 60 + *lngSec) * 1000 + *lngMs;
}

cLapMarks FindLapMarks(const LapTimesTable& times, const QList<int>& lapNumbers) {
    cLapMarks marks;
    std::optional<qint64> lngFastest;
    std::optional<qint64> lngSlowest;
    int intTimed = 0;
    for (qsizetype i = 0; i < lapNumbers.size(); ++i) {
        const int intLap = lapNumbers[i];
        if (intLap < 1 || intLap > MAX_LAPS)
            continue;
        const std::optional<qint64> lngLap = times[size_t(intLap)].lapMs;
        if (!lngLap)
            continue;
        ++intTimed;
        // Strictly faster or slower only: a tie keeps the earlier entry.
        if (!lngFastest || *lngLap < *lngFastest) {
            lngFastest = lngLap;
            marks.intFastest = int(i);
        }
        if (!lngSlowest || *lngLap > *lngSlowest) {
            lngSlowest = lngLap;
            marks.intSlowest = int(i);
        }
    }
    // One lap, or laps that are all equal, have no fastest and no slowest.
    if (intTimed < 2 || *lngFastest == *lngSlowest)
        return {};
    return marks;
}

QString TableTimeText(qint64 lngMs) {
    const qint64 lngSeconds = lngMs / 1000;
    return TwoDigits(lngSeconds / 3600) + u':' + TwoDigits(lngSeconds / 60 % 60) + u':' +
           TwoDigits(lngSeconds % 60) + u'.' +
           QString::number(lngMs % 1000).rightJustified(3, u'0');
}

QString MarkedAtText(const QDateTime& dtmMarkedAt) {
    if (!dtmMarkedAt.isValid())
        return {};
    // Written by hand: Qt writes "Z" for a zero offset, and nothing for local time.
    const int intOffset = dtmMarkedAt.offsetFromUtc();
    const QDateTime dtmThere = dtmMarkedAt.toUTC().addSecs(intOffset);
    const int intMinutes = qAbs(intOffset) / 60;
    return dtmThere.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s) + (intOffset < 0 ? u'-' : u'+') +
           TwoDigits(intMinutes / 60) + u':' + TwoDigits(intMinutes % 60);
}

QString MarkedLocalText(const QDateTime& dtmMarkedAt) {
    if (!dtmMarkedAt.isValid())
        return {};
    return dtmMarkedAt.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

QString LapTableText(const LapTimesTable& times, const QList<int>& lapNumbers, QChar chSeparator) {
    const QStringList colHeader = {u"lap"_s,    u"split"_s,     u"lap_time"_s,    u"split_ms"_s,
                                   u"lap_ms"_s, u"marked_at"_s, u"marked_local"_s};
    QString strTable = colHeader.join(chSeparator) + CRLF;
    for (const int intLap : lapNumbers) {
        if (intLap < 1 || intLap > MAX_LAPS)
            continue;
        const LapTimes& lap = times[size_t(intLap)];
        const std::optional<qint64>& lngSplit = lap.splitMs;
        const std::optional<qint64>& lngLap = lap.lapMs;
        const QStringList colFields = {
            QString::number(intLap),
            lngSplit ? TableTimeText(*lngSplit) : QString(),
            lngLap ? TableTimeText(*lngLap) : QString(),
            lngSplit ? QString::number(*lngSplit) : QString(),
            lngLap ? QString::number(*lngLap) : QString(),
            MarkedAtText(lap.markedAt),
            MarkedLocalText(lap.markedAt),
        };
        strTable += colFields.join(chSeparator) + CRLF;
    }
    return strTable;
}

QByteArray LapCsvBytes(const LapTimesTable& times, const QList<int>& lapNumbers) {
    return LapTableText(times, lapNumbers, u',').toUtf8();
}

QString LapSheetText(const LapTimesTable& times, const QList<int>& lapNumbers) {
    return LapTableText(times, lapNumbers, u'\t');
}

QString WithExtension(const QString& strPath, const QString& strExtension) {
    const QString strName = strPath.mid(strPath.lastIndexOf(u'/') + 1);
    const qsizetype intDot = strName.lastIndexOf(u'.');
    if (intDot > 0 && intDot < strName.size() - 1)
        return strPath;
    return strPath + u'.' + strExtension;
}

QString WithCsvExtension(const QString& strPath) {
    return WithExtension(strPath, u"csv"_s);
}

} // namespace laps
