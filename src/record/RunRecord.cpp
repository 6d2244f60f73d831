// SPDX-License-Identifier: MIT
#include "RunRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace record {

namespace {

const QString FORMAT_NAME = u"zoraki-j run record"_s;
// Integers beyond 2^53 do not survive a JSON number.
constexpr double MAX_EXACT = 9007199254740992.0;
// Time texts and entry texts are short; a long one is not ours.
constexpr qsizetype MAX_TEXT = 256;

// The record is written by hand rather than through QJsonDocument, which takes over a
// millisecond to build a full list. Every character outside printable ASCII is escaped, so
// that any text the reader accepted (a lone surrogate included) reads back the same.
class JsonOut {
public:
    JsonOut() { m_bytOut.reserve(64 * 1024); }
    QByteArray Take() { return std::move(m_bytOut); }

    JsonOut& Raw(const char* szText) {
        m_bytOut += szText;
        return *this;
    }
    JsonOut& Key(const char* szKey) {
        Comma();
        m_bytOut += '"';
        m_bytOut += szKey;
        m_bytOut += "\":";
        m_bolFirst = true; // the value that follows takes no comma
        return *this;
    }
    JsonOut& Number(qint64 lng) {
        Comma();
        // Straight into the buffer: a full record with its undo steps holds thousands.
        char szDigits[24];
        const auto result = std::to_chars(szDigits, szDigits + sizeof szDigits, lng);
        m_bytOut.append(szDigits, result.ptr - szDigits);
        return *this;
    }
    JsonOut& Null() {
        Comma();
        m_bytOut += "null";
        return *this;
    }
    JsonOut& Bool(bool bol) {
        Comma();
        m_bytOut += bol ? "true" : "false";
        return *this;
    }
    JsonOut& Text(const QString& str) {
        static const char HEX[] = "0123456789abcdef";
        Comma();
        // Written straight into room for the longest form (six bytes a character), then cut.
        const qsizetype intStart = m_bytOut.size();
        m_bytOut.resize(intStart + 2 + 6 * str.size());
        char* p = m_bytOut.data() + intStart;
        *p++ = '"';
        for (const QChar ch : str) {
            const char16_t u = ch.unicode();
            if (u == u'"' || u == u'\\') {
                *p++ = '\\';
                *p++ = char(u);
            } else if (u >= 0x20 && u < 0x7f) {
                *p++ = char(u);
            } else {
                *p++ = '\\';
                *p++ = 'u';
                *p++ = HEX[(u >> 12) & 15];
                *p++ = HEX[(u >> 8) & 15];
                *p++ = HEX[(u >> 4) & 15];
                *p++ = HEX[u & 15];
            }
        }
        *p++ = '"';
        m_bytOut.truncate(p - m_bytOut.constData());
        return *this;
    }
    JsonOut& Open(char chBracket) {
        Comma();
        m_bytOut += chBracket;
        m_bolFirst = true;
        return *this;
    }
    JsonOut& Close(char chBracket) {
        m_bytOut += chBracket;
        m_bolFirst = false;
        return *this;
    }

private:
    void Comma() {
        if (!m_bolFirst)
            m_bytOut += ',';
        m_bolFirst = false;
    }
    QByteArray m_bytOut;
    bool m_bolFirst = true;
};

void WriteChannel(JsonOut& out, const char* szKey, const ChannelRecord& ch) {
    out.Key(szKey).Open('{');
    out.Key("start").Number(ch.lngStart);
    out.Key("carry").Number(ch.lngCarry);
    out.Key("elapsed").Number(ch.lngElapsed);
    out.Key("text").Text(ch.strText);
    out.Close('}');
}

const char* CommandName(UndoCommand command) {
    switch (command) {
    case UndoCommand::Delete:
        return "delete";
    case UndoCommand::DeleteAll:
        return "delete_all";
    case UndoCommand::Reset:
        return "reset";
    }
    return "delete";
}

void WriteOptional(JsonOut& out, const std::optional<qint64>& lng) {
    if (lng)
        out.Number(*lng);
    else
        out.Null();
}

void WriteSteps(JsonOut& out, const char* szKey, const QList<UndoRecord>& steps) {
    out.Key(szKey).Open('[');
    for (const UndoRecord& step : steps) {
        out.Open('{');
        out.Key("command").Text(QString::fromLatin1(CommandName(step.command)));
        out.Key("position").Number(step.intPosition);
        out.Key("lap").Number(step.intLap);
        out.Key("lap_count").Number(step.intLapCount);
        out.Key("list").Open('[');
        for (const int intLap : step.listed)
            out.Number(intLap);
        out.Close(']');
        out.Key("recall").Number(step.intRecallLap);
        out.Key("selected").Number(step.intSelected);
        out.Key("split_ms").Number(step.lngSplitMs);
        out.Key("lap_ms").Number(step.lngLapMs);
        out.Key("later_laps").Number(step.intLaterLaps);
        if (step.kept) {
            out.Key("kept").Open('{');
            out.Key("started_ms").Number(step.kept->lngStartedWallMs);
            out.Key("utc_offset_s").Number(step.kept->intStartedOffsetS);
            out.Key("ended_ms").Number(step.kept->lngEndedWallMs);
            out.Close('}');
        }
        out.Key("laps").Open('[');
        // Each lap an array: 255 of them in each of 20 steps stay small.
        for (const UndoLapRecord& lap : step.laps) {
            out.Open('[');
            WriteOptional(out, lap.lngSplitMs);
            WriteOptional(out, lap.lngLapMs);
            WriteOptional(out, lap.lngMarkWallMs);
            out.Number(lap.intMarkOffsetS).Number(lap.intShowSplit).Number(lap.intShowLap);
            if (!lap.strEntry.isEmpty())
                out.Text(lap.strEntry);
            out.Close(']');
        }
        out.Close(']');
        out.Close('}');
    }
    out.Close(']');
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

// A number or null (nothing inside); nothing outside for anything else.
std::optional<std::optional<qint64>> OptionalInteger(const QJsonValue& value, qint64 lngMin) {
    if (value.isNull())
        return std::optional<qint64>();
    const auto lng = Integer(value, lngMin, qint64(MAX_EXACT));
    if (!lng)
        return std::nullopt;
    return lng;
}

std::optional<UndoRecord> Step(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject obj = value.toObject();
    UndoRecord step;
    const QJsonValue command = obj[u"command"_s];
    if (command == QJsonValue(u"delete"_s))
        step.command = UndoCommand::Delete;
    else if (command == QJsonValue(u"delete_all"_s))
        step.command = UndoCommand::DeleteAll;
    else if (command == QJsonValue(u"reset"_s))
        step.command = UndoCommand::Reset;
    else
        return std::nullopt;
    const auto intPosition = Integer(obj[u"position"_s], -1, RECORD_MAX_LAPS - 1);
    const auto intLap = Integer(obj[u"lap"_s], 0, RECORD_MAX_LAPS);
    const auto intCount = Integer(obj[u"lap_count"_s], 0, RECORD_MAX_LAPS);
    const auto intRecall = Integer(obj[u"recall"_s], 0, RECORD_MAX_LAPS);
    const auto intSelected = Integer(obj[u"selected"_s], -1, RECORD_MAX_LAPS - 1);
    const auto lngSplit = Integer(obj[u"split_ms"_s], 0, qint64(MAX_EXACT));
    const auto lngLap = Integer(obj[u"lap_ms"_s], 0, qint64(MAX_EXACT));
    const auto intLater = Integer(obj[u"later_laps"_s], 0, RECORD_MAX_LAPS);
    const QJsonValue list = obj[u"list"_s];
    const QJsonValue laps = obj[u"laps"_s];
    if (!intPosition || !intLap || !intCount || !intRecall || !intSelected || !lngSplit ||
        !lngLap || !intLater || !list.isArray() || !laps.isArray() ||
        list.toArray().size() > RECORD_MAX_LAPS || laps.toArray().size() != *intCount)
        return std::nullopt;
    step.intPosition = int(*intPosition);
    step.intLap = int(*intLap);
    step.intLapCount = int(*intCount);
    step.intRecallLap = int(*intRecall);
    step.intSelected = int(*intSelected);
    step.lngSplitMs = *lngSplit;
    step.lngLapMs = *lngLap;
    step.intLaterLaps = int(*intLater);
    for (const QJsonValue& valLap : list.toArray()) {
        const auto intListed = Integer(valLap, 1, *intCount);
        if (!intListed)
            return std::nullopt;
        step.listed.append(int(*intListed));
    }
    for (const QJsonValue& valLap : laps.toArray()) {
        const QJsonArray arrLap = valLap.toArray();
        const auto lngSplitMs = OptionalInteger(arrLap.at(0), 0);
        const auto lngLapMs = OptionalInteger(arrLap.at(1), 0);
        const auto lngWallMs = OptionalInteger(arrLap.at(2), -qint64(MAX_EXACT));
        const auto intOffset = Integer(arrLap.at(3), -18 * 3600, 18 * 3600);
        const auto intShowSplit = Integer(arrLap.at(4), 0, 2);
        const auto intShowLap = Integer(arrLap.at(5), 0, 2);
        const auto strEntry = arrLap.size() == 7 ? Text(arrLap.at(6)) : QString();
        if (arrLap.size() < 6 || arrLap.size() > 7 || !lngSplitMs || !lngLapMs || !lngWallMs ||
            !intOffset || !strEntry || !intShowSplit || !intShowLap)
            return std::nullopt;
        step.laps.append({*lngSplitMs, *lngLapMs, *lngWallMs, int(*intOffset), *strEntry,
                          int(*intShowSplit), int(*intShowLap)});
    }
    if (obj.contains(u"kept"_s)) {
        const QJsonObject objKept = obj[u"kept"_s].toObject();
        const auto lngStarted = AnyInteger(objKept[u"started_ms"_s]);
        const auto intOffset = Integer(objKept[u"utc_offset_s"_s], -24 * 3600, 24 * 3600);
        const auto lngEnded = AnyInteger(objKept[u"ended_ms"_s]);
        if (step.command != UndoCommand::Reset || !lngStarted || !intOffset || !lngEnded)
            return std::nullopt;
        step.kept = UndoRecord::KeptRun{*lngStarted, int(*intOffset), *lngEnded};
    }
    return step;
}

std::optional<QList<UndoRecord>> Steps(const QJsonValue& value) {
    // Version 1 kept no steps.
    if (value.isUndefined())
        return QList<UndoRecord>();
    if (!value.isArray() || value.toArray().size() > RECORD_MAX_STEPS)
        return std::nullopt;
    QList<UndoRecord> steps;
    for (const QJsonValue& valStep : value.toArray()) {
        std::optional<UndoRecord> step = Step(valStep);
        if (!step)
            return std::nullopt;
        steps.append(std::move(*step));
    }
    return steps;
}

// Offsets from UTC run from -12 h to +14 h; a day either way is surely not one.
constexpr qint64 MAX_UTC_OFFSET_S = 24 * 3600;

std::optional<QList<UnkeptRunRecord>> UnkeptRuns(const QJsonValue& value) {
    if (!value.isArray() || value.toArray().size() > RECORD_MAX_UNKEPT)
        return std::nullopt;
    QList<UnkeptRunRecord> runs;
    for (const QJsonValue& valRun : value.toArray()) {
        const QJsonObject obj = valRun.toObject();
        const auto lngStarted = AnyInteger(obj[u"started_ms"_s]);
        const auto intOffset = Integer(obj[u"utc_offset_s"_s], -MAX_UTC_OFFSET_S, MAX_UTC_OFFSET_S);
        const auto lngEnded = AnyInteger(obj[u"ended_ms"_s]);
        const auto lngSplit = Integer(obj[u"split_ms"_s], 0, qint64(MAX_EXACT));
        const QJsonValue valLaps = obj[u"laps"_s];
        if (!lngStarted || !intOffset || !lngEnded || !lngSplit || !valLaps.isArray() ||
            valLaps.toArray().size() > RECORD_MAX_LAPS)
            return std::nullopt;
        UnkeptRunRecord run{*lngStarted, int(*intOffset), *lngEnded, *lngSplit, {}};
        std::array<bool, RECORD_MAX_LAPS + 1> seen{};
        for (const QJsonValue& valLap : valLaps.toArray()) {
            const QJsonArray arrLap = valLap.toArray();
            const auto intNumber = Integer(arrLap.at(0), 1, RECORD_MAX_LAPS);
            const auto lngLapSplit = Integer(arrLap.at(1), 0, qint64(MAX_EXACT));
            const auto lngLap = Integer(arrLap.at(2), 0, qint64(MAX_EXACT));
            const auto lngMark = AnyInteger(arrLap.at(3));
            if (arrLap.size() != 4 || !intNumber || seen[size_t(*intNumber)] || !lngLapSplit ||
                !lngLap || !lngMark)
                return std::nullopt;
            seen[size_t(*intNumber)] = true;
            run.laps.append({int(*intNumber), *lngLapSplit, *lngLap, *lngMark});
        }
        runs.append(run);
    }
    return runs;
}

} // namespace

QByteArray FormatRecord(const RunRecord& rec) {
    JsonOut out;
    out.Open('{');
    out.Key("format").Text(FORMAT_NAME);
    out.Key("version").Number(RECORD_VERSION);
    out.Key("running").Bool(rec.bolRunning);
    out.Key("written").Open('{');
    out.Key("tick").Number(rec.lngWrittenTick);
    out.Key("boot_id").Text(rec.strBootId);
    out.Key("wall_ms").Number(rec.lngWrittenWallMs);
    out.Close('}');
    WriteChannel(out, "split", rec.split);
    WriteChannel(out, "lap", rec.lap);
    out.Key("lap_count").Number(rec.intLapCount);
    out.Key("list").Open('[');
    for (const ListEntryRecord& entry : rec.entries) {
        out.Open('{');
        out.Key("lap").Number(entry.intLap);
        out.Key("text").Text(entry.strText);
        out.Close('}');
    }
    out.Close(']');
    out.Key("selected").Number(rec.intSelected);
    out.Key("scroll").Open('{');
    out.Key("max").Number(rec.intScrollMax);
    out.Key("value").Number(rec.intScrollValue);
    out.Close('}');
    out.Key("recall").Open('[').Text(rec.strRecallUpper).Text(rec.strRecallLower).Close(']');
    out.Key("slots").Open('[');
    for (int n = 1; n <= RECORD_MAX_LAPS; ++n) {
        const SlotRecord& slot = rec.lapSlots[size_t(n)];
        if (slot.strEntry.isEmpty() && slot.strLapAt.isEmpty() && slot.strSplitAt.isEmpty() &&
            !slot.lngMarkWallMs)
            continue;
        out.Open('{');
        out.Key("lap").Number(n);
        out.Key("entry").Text(slot.strEntry);
        out.Key("lap_at").Text(slot.strLapAt);
        out.Key("split_at").Text(slot.strSplitAt);
        if (slot.lngMarkWallMs)
            out.Key("mark_wall_ms").Number(*slot.lngMarkWallMs);
        out.Key("show").Open('[').Number(slot.intShowSplit).Number(slot.intShowLap).Close(']');
        out.Close('}');
    }
    out.Close(']');
    WriteSteps(out, "undo", rec.undo);
    WriteSteps(out, "redo", rec.redo);
    if (rec.lngStartedWallMs) {
        out.Key("started").Open('{');
        out.Key("wall_ms").Number(*rec.lngStartedWallMs);
        out.Key("utc_offset_s").Number(rec.intStartedOffsetS);
        out.Close('}');
    }
    if (!rec.unkept.isEmpty()) {
        out.Key("unkept").Open('[');
        for (const UnkeptRunRecord& run : rec.unkept) {
            out.Open('{');
            out.Key("started_ms").Number(run.lngStartedWallMs);
            out.Key("utc_offset_s").Number(run.intStartedOffsetS);
            out.Key("ended_ms").Number(run.lngEndedWallMs);
            out.Key("split_ms").Number(run.lngSplitMs);
            out.Key("laps").Open('[');
            for (const UnkeptRunRecord::Lap& lap : run.laps) {
                out.Open('[').Number(lap.intNumber).Number(lap.lngSplitMs).Number(lap.lngLapMs);
                out.Number(lap.lngMarkWallMs).Close(']');
            }
            out.Close(']');
            out.Close('}');
        }
        out.Close(']');
    }
    out.Close('}');
    out.Raw("\n");
    return out.Take();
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
        if (obj.contains(u"show"_s)) {
            const QJsonArray show = obj[u"show"_s].toArray();
            const auto intShowSplit = Integer(show.at(0), 0, 2);
            const auto intShowLap = Integer(show.at(1), 0, 2);
            if (show.size() != 2 || !intShowSplit || !intShowLap)
                return std::nullopt;
            slot.intShowSplit = int(*intShowSplit);
            slot.intShowLap = int(*intShowLap);
        }
    }
    std::optional<QList<UndoRecord>> undo = Steps(root[u"undo"_s]);
    std::optional<QList<UndoRecord>> redo = Steps(root[u"redo"_s]);
    if (!undo || !redo)
        return std::nullopt;
    // Undo moves steps to redo and a new step empties it: together never more than the most.
    if (undo->size() + redo->size() > RECORD_MAX_STEPS)
        return std::nullopt;
    rec.undo = std::move(*undo);
    rec.redo = std::move(*redo);

    if (root.contains(u"started"_s)) {
        const QJsonObject started = root[u"started"_s].toObject();
        rec.lngStartedWallMs = AnyInteger(started[u"wall_ms"_s]);
        const auto intOffset =
            Integer(started[u"utc_offset_s"_s], -MAX_UTC_OFFSET_S, MAX_UTC_OFFSET_S);
        if (!rec.lngStartedWallMs || !intOffset)
            return std::nullopt;
        rec.intStartedOffsetS = int(*intOffset);
    }
    if (root.contains(u"unkept"_s)) {
        std::optional<QList<UnkeptRunRecord>> unkept = UnkeptRuns(root[u"unkept"_s]);
        if (!unkept)
            return std::nullopt;
        rec.unkept = std::move(*unkept);
    }
    return rec;
}

} // namespace record
