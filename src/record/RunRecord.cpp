// SPDX-License-Identifier: MIT
#include "RunRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

using namespace Qt::StringLiterals;

namespace record {

namespace {

const QString FORMAT_NAME = u"zoraki-j run record"_s;
// Integers beyond 2^53 do not survive a JSON number.
constexpr double MAX_EXACT = 9007199254740992.0;
// Time texts and entry texts are short; a long one is not ours.
constexpr qsizetype MAX_TEXT = 256;

QJsonObject ChannelObject(const ChannelRecord& ch) {
    return {{u"start"_s, double(ch.lngStart)},
            {u"carry"_s, double(ch.lngCarry)},
            {u"elapsed"_s, double(ch.lngElapsed)},
            {u"text"_s, ch.strText}};
}

std::optional<qint64> Integer(const QJsonValue& value, qint64 lngMin, qint64 lngMax) {
    if (!value.isDouble())
        return std::nullopt;
    const double dbl = value.toDouble();
    if (!std::isfinite(dbl) || std::trunc(dbl) != dbl || std::fabs(dbl) > MAX_EXACT)
        return std::nullopt;
    const auto lng = qint64(dbl);
    if (lng < lngMin || lng > lngMax)
        return std::nullopt;
    return lng;
}

std::optional<qint64> AnyInteger(const QJsonValue& value) {
    return Integer(value, -qint64(MAX_EXACT), qint64(MAX_EXACT));
}

std::optional<QString> Text(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    QString str = value.toString();
    if (str.size() > MAX_TEXT)
        return std::nullopt;
    return str;
}

std::optional<ChannelRecord> Channel(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject obj = value.toObject();
    const auto lngStart = AnyInteger(obj[u"start"_s]);
    const auto lngCarry = Integer(obj[u"carry"_s], 0, qint64(MAX_EXACT));
    const auto lngElapsed = Integer(obj[u"elapsed"_s], 0, qint64(MAX_EXACT));
    const auto strText = Text(obj[u"text"_s]);
    if (!lngStart || !lngCarry || !lngElapsed || !strText)
        return std::nullopt;
    return ChannelRecord{*lngStart, *lngCarry, *lngElapsed, *strText};
}

} // namespace

QByteArray FormatRecord(const RunRecord& rec) {
    QJsonArray list;
    for (const ListEntryRecord& entry : rec.entries)
        list.append(QJsonObject{{u"lap"_s, entry.intLap}, {u"text"_s, entry.strText}});
    QJsonArray arrSlots;
    for (int n = 1; n <= RECORD_MAX_LAPS; ++n) {
        const SlotRecord& slot = rec.lapSlots[size_t(n)];
        if (slot == SlotRecord{})
            continue;
        QJsonObject obj{{u"lap"_s, n},
                        {u"entry"_s, slot.strEntry},
                        {u"lap_at"_s, slot.strLapAt},
                        {u"split_at"_s, slot.strSplitAt}};
        if (slot.lngMarkWallMs)
            obj.insert(u"mark_wall_ms"_s, double(*slot.lngMarkWallMs));
        arrSlots.append(obj);
    }
    const QJsonObject root{
        {u"format"_s, FORMAT_NAME},
        {u"version"_s, RECORD_VERSION},
        {u"running"_s, rec.bolRunning},
        {u"written"_s, QJsonObject{{u"tick"_s, double(rec.lngWrittenTick)},
                                   {u"boot_id"_s, rec.strBootId},
                                   {u"wall_ms"_s, double(rec.lngWrittenWallMs)}}},
        {u"split"_s, ChannelObject(rec.split)},
        {u"lap"_s, ChannelObject(rec.lap)},
        {u"lap_count"_s, rec.intLapCount},
        {u"list"_s, list},
        {u"selected"_s, rec.intSelected},
        {u"scroll"_s, QJsonObject{{u"max"_s, rec.intScrollMax}, {u"value"_s, rec.intScrollValue}}},
        {u"recall"_s, QJsonArray{rec.strRecallUpper, rec.strRecallLower}},
        {u"slots"_s, arrSlots}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<RunRecord> ParseRecord(const QByteArray& bytContent) {
    if (bytContent.size() > MAX_RECORD_BYTES)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytContent, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root[u"format"_s] != QJsonValue(FORMAT_NAME))
        return std::nullopt;
    // A newer version may mean something else by the same members.
    if (!Integer(root[u"version"_s], 1, RECORD_VERSION))
        return std::nullopt;

    RunRecord rec;
    if (!root[u"running"_s].isBool())
        return std::nullopt;
    rec.bolRunning = root[u"running"_s].toBool();

    const QJsonObject written = root[u"written"_s].toObject();
    const auto lngTick = AnyInteger(written[u"tick"_s]);
    const auto strBootId = Text(written[u"boot_id"_s]);
    const auto lngWall = AnyInteger(written[u"wall_ms"_s]);
    if (!lngTick || !strBootId || !lngWall)
        return std::nullopt;
    rec.lngWrittenTick = *lngTick;
    rec.strBootId = *strBootId;
    rec.lngWrittenWallMs = *lngWall;

    const auto split = Channel(root[u"split"_s]);
    const auto lap = Channel(root[u"lap"_s]);
    if (!split || !lap)
        return std::nullopt;
    rec.split = *split;
    rec.lap = *lap;

    const auto intCount = Integer(root[u"lap_count"_s], 0, RECORD_MAX_LAPS);
    if (!intCount)
        return std::nullopt;
    rec.intLapCount = int(*intCount);

    const QJsonValue list = root[u"list"_s];
    if (!list.isArray() || list.toArray().size() > RECORD_MAX_LAPS)
        return std::nullopt;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject obj = value.toObject();
        const auto intLap = Integer(obj[u"lap"_s], 1, RECORD_MAX_LAPS);
        const auto strText = Text(obj[u"text"_s]);
        if (!intLap || !strText)
            return std::nullopt;
        rec.entries.append({int(*intLap), *strText});
    }

    const auto intSelected = Integer(root[u"selected"_s], -1, rec.entries.size() - 1);
    if (!intSelected)
        return std::nullopt;
    rec.intSelected = int(*intSelected);

    const QJsonObject scroll = root[u"scroll"_s].toObject();
    const auto intMax = Integer(scroll[u"max"_s], -1, RECORD_MAX_LAPS);
    if (!intMax)
        return std::nullopt;
    const auto intValue = Integer(scroll[u"value"_s], -1, *intMax);
    if (!intValue)
        return std::nullopt;
    rec.intScrollMax = int(*intMax);
    rec.intScrollValue = int(*intValue);

    const QJsonArray recall = root[u"recall"_s].toArray();
    if (recall.size() != 2)
        return std::nullopt;
    const auto strUpper = Text(recall[0]);
    const auto strLower = Text(recall[1]);
    if (!strUpper || !strLower)
        return std::nullopt;
    rec.strRecallUpper = *strUpper;
    rec.strRecallLower = *strLower;

    const QJsonValue valSlots = root[u"slots"_s];
    if (!valSlots.isArray())
        return std::nullopt;
    std::array<bool, RECORD_MAX_LAPS + 1> seen{};
    for (const QJsonValue& value : valSlots.toArray()) {
        const QJsonObject obj = value.toObject();
        const auto intLap = Integer(obj[u"lap"_s], 1, RECORD_MAX_LAPS);
        const auto strEntry = Text(obj[u"entry"_s]);
        const auto strLapAt = Text(obj[u"lap_at"_s]);
        const auto strSplitAt = Text(obj[u"split_at"_s]);
        if (!intLap || seen[size_t(*intLap)] || !strEntry || !strLapAt || !strSplitAt)
            return std::nullopt;
        seen[size_t(*intLap)] = true;
        SlotRecord& slot = rec.lapSlots[size_t(*intLap)];
        slot = {*strEntry, *strLapAt, *strSplitAt, std::nullopt};
        if (obj.contains(u"mark_wall_ms"_s)) {
            slot.lngMarkWallMs = AnyInteger(obj[u"mark_wall_ms"_s]);
            if (!slot.lngMarkWallMs)
                return std::nullopt;
        }
    }
    return rec;
}

} // namespace record
