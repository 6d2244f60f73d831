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

// Turns a RunRecord into JSON bytes and back. formatRecord streams the members through JsonOut,
// which places the commas itself, while parseRecord goes through QJsonDocument and checks type,
// range and length before it takes a value over. Both sides share member names, array layouts and
// limits, so a change to one needs the matching change to the other. Reading is all or nothing:
// one failed check rejects the whole record, and no partly filled one gets out. Some members may
// be missing, such as undo and redo, which version 1 lacks.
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
    // Room for 64 KiB up front spares the many small appends repeated growth; a longer record
    // still grows the buffer.
    JsonOut() { m_out.reserve(64 * 1024); }
    // Moves the buffer out, so this is the last call on a writer. Nothing here checks that each
    // open had its close.
    QByteArray take() { return std::move(m_out); }

    // Appends the bytes as they are, with no comma and no change to m_first. formatRecord ends the
    // record with it, outside the outermost brace.
    JsonOut& raw(const char* textText) {
        m_out += textText;
        return *this;
    }
    // The key is not escaped, so it must be a plain literal without quotes, backslashes or control
    // characters.
    JsonOut& key(const char* keyText) {
        comma();
        m_out += '"';
        m_out += keyText;
        m_out += "\":";
        m_first = true; // the value that follows takes no comma
        return *this;
    }
    JsonOut& number(qint64 lng) {
        comma();
        // Straight into the buffer: a full record with its undo steps holds thousands.
        char digits[24];
        // The longest qint64, -9223372036854775808, has 20 characters, so 24 bytes always do and
        // the error code needs no look. to_chars writes no terminator; the length is the distance
        // to result.ptr.
        const auto result = std::to_chars(digits, digits + sizeof digits, lng);
        m_out.append(digits, result.ptr - digits);
        return *this;
    }
    JsonOut& null() {
        comma();
        m_out += "null";
        return *this;
    }
    JsonOut& boolean(bool bol) {
        comma();
        m_out += bol ? "true" : "false";
        return *this;
    }
    JsonOut& text(const QString& str) {
        static const char HEX[] = "0123456789abcdef";
        comma();
        // Written straight into room for the longest form (six bytes a character), then cut.
        const qsizetype start = m_out.size();
        // Two quotes and at most six bytes a unit: a text of 3 units gets 20 bytes, of which "abc"
        // uses 5. The loop below checks no bounds, so a longer escape form would need a larger
        // factor here.
        m_out.resize(start + 2 + 6 * str.size());
        // Fetched after the resize, which may move the buffer.
        char* p = m_out.data() + start;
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
        // p stands just past the closing quote. Without the cut the unused room would stay in the
        // record as stray bytes.
        m_out.truncate(p - m_out.constData());
        return *this;
    }
    // The bracket is itself a value, so it takes the comma due at the outer level first; m_first
    // then starts afresh for what goes inside.
    JsonOut& open(char bracket) {
        comma();
        m_out += bracket;
        m_first = true;
        return *this;
    }
    JsonOut& close(char bracket) {
        m_out += bracket;
        // The closed object or array counts as a value of the level around it, so the next item
        // there needs a comma. After an empty one m_first would still be true, and "[]" would run
        // into the next key.
        m_first = false;
        return *this;
    }

private:
    // Called before each key, value and opening bracket. In {"a":1,"b":2} the first key finds
    // m_first set by open, the 1 finds it set by key and clears it, and so only the second key
    // writes a comma.
    void comma() {
        if (!m_first)
            m_out += ',';
        m_first = false;
    }
    QByteArray m_out;
    bool m_first = true;
};

// Nothing is checked on writing: parseChannel rejects a negative carry or elapsed time and a text
// longer than MAX_TEXT, and the whole record with it.
void writeChannel(JsonOut& out, const char* keyText, const ChannelRecord& ch) {
    out.key(keyText).open('{');
    out.key("start").number(ch.startTick);
    out.key("carry").number(ch.carriedMs);
    out.key("elapsed").number(ch.elapsedMs);
    out.key("text").text(ch.text);
    out.close('}');
}

// These words are what parseStep compares against. A changed word makes records already on disk
// unreadable.
const char* commandName(UndoCommand command) {
    switch (command) {
    case UndoCommand::Delete:
        return "delete";
    case UndoCommand::DeleteAll:
        return "delete_all";
    case UndoCommand::Reset:
        return "reset";
    }
    // Reached only by a value that none of the cases names; the word is one that parseStep knows.
    return "delete";
}

// An absent value is written as null rather than left out, because the lap arrays are read by
// position and a gap would shift the rest.
void writeOptional(JsonOut& out, const std::optional<qint64>& lng) {
    if (lng)
        out.number(*lng);
    else
        out.null();
}

// Writes the undo and the redo list alike. For each step, lap_count must equal the number of laps
// written below, and each listed number must lie in 1 to lap_count, or parseStep turns the step
// down.
void writeSteps(JsonOut& out, const char* keyText, const QList<UndoRecord>& steps) {
    out.key(keyText).open('[');
    for (const UndoRecord& step : steps) {
        out.open('{');
        out.key("command").text(QString::fromLatin1(commandName(step.command)));
        out.key("position").number(step.position);
        out.key("lap").number(step.lap);
        out.key("lap_count").number(step.lapCount);
        out.key("list").open('[');
        for (const int lapNumber : step.listed)
            out.number(lapNumber);
        out.close(']');
        out.key("recall").number(step.recallLap);
        out.key("selected").number(step.selected);
        out.key("split_ms").number(step.splitMs);
        out.key("lap_ms").number(step.lapMs);
        out.key("later_laps").number(step.laterLaps);
        // parseStep accepts this member with the reset command only.
        if (step.kept) {
            out.key("kept").open('{');
            out.key("started_ms").number(step.kept->startedWallMs);
            out.key("utc_offset_s").number(step.kept->startedOffsetS);
            out.key("ended_ms").number(step.kept->endedWallMs);
            out.close('}');
        }
        out.key("laps").open('[');
        // Each lap an array: 255 of them in each of 20 steps stay small.
        for (const UndoLapRecord& lap : step.laps) {
            // Read back by position: split, lap, mark, offset, show split, show lap, then the
            // entry. The entry comes last so that it can be dropped when empty, which makes the
            // array six long instead of seven.
            out.open('[');
            writeOptional(out, lap.splitMs);
            writeOptional(out, lap.lapMs);
            writeOptional(out, lap.markWallMs);
            out.number(lap.markOffsetS).number(lap.showSplit).number(lap.showLap);
            if (!lap.entry.isEmpty())
                out.text(lap.entry);
            out.close(']');
        }
        out.close(']');
        out.close('}');
    }
    out.close(']');
}

// Returns the value when it is a whole number from min to maxMs, both included, and nothing
// otherwise. Despite the name of the upper bound the unit is the caller's: laps, seconds and codes
// pass through here too. 12.0 reads as 12, while 12.5 and "12" are rejected.
std::optional<qint64> parseInteger(const QJsonValue& value, qint64 min, qint64 maxMs) {
    if (!value.isDouble())
        return std::nullopt;
    const double dbl = value.toDouble();
    if (!std::isfinite(dbl) || std::trunc(dbl) != dbl || std::fabs(dbl) > MAX_EXACT)
        return std::nullopt;
    // The checks above must come first: converting a double that does not fit into qint64 is
    // undefined behaviour.
    const auto lng = qint64(dbl);
    if (lng < min || lng > maxMs)
        return std::nullopt;
    return lng;
}

std::optional<qint64> parseAnyInteger(const QJsonValue& value) {
    return parseInteger(value, -qint64(MAX_EXACT), qint64(MAX_EXACT));
}

// The length counts UTF-16 units: 256 pass, 257 do not. An empty string is a valid text, different
// from a missing member, which gives nothing.
std::optional<QString> text(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    QString str = value.toString();
    if (str.size() > MAX_TEXT)
        return std::nullopt;
    return str;
}

std::optional<ChannelRecord> parseChannel(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject obj = value.toObject();
    // A start tick may be negative. After a reboot restoreRun moves it onto the new clock, so a
    // stretch that began an hour before the boot starts at -3600000.
    const auto startTick = parseAnyInteger(obj[u"start"_s]);
    const auto carriedMs = parseInteger(obj[u"carry"_s], 0, qint64(MAX_EXACT));
    const auto elapsedMs = parseInteger(obj[u"elapsed"_s], 0, qint64(MAX_EXACT));
    const auto textValue = text(obj[u"text"_s]);
    if (!startTick || !carriedMs || !elapsedMs || !textValue)
        return std::nullopt;
    return ChannelRecord{*startTick, *carriedMs, *elapsedMs, *textValue};
}

// A number or null (nothing inside); nothing outside for anything else.
std::optional<std::optional<qint64>> parseOptionalInteger(const QJsonValue& value, qint64 min) {
    // The outer optional is set and the inner one empty, so a caller testing the result sees a
    // successful read of "no value".
    if (value.isNull())
        return std::optional<qint64>();
    const auto lng = parseInteger(value, min, qint64(MAX_EXACT));
    if (!lng)
        return std::nullopt;
    return lng;
}

// Reads one undo or redo step as writeSteps wrote it; an unknown command, a missing member or a
// number out of range rejects it.
std::optional<UndoRecord> parseStep(const QJsonValue& value) {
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
    // position and selected are indexes that may be -1, so they end at RECORD_MAX_LAPS - 1; lap,
    // recall and the counts run from 0 to RECORD_MAX_LAPS itself.
    const auto position = parseInteger(obj[u"position"_s], -1, RECORD_MAX_LAPS - 1);
    const auto lapNumber = parseInteger(obj[u"lap"_s], 0, RECORD_MAX_LAPS);
    const auto count = parseInteger(obj[u"lap_count"_s], 0, RECORD_MAX_LAPS);
    const auto recall = parseInteger(obj[u"recall"_s], 0, RECORD_MAX_LAPS);
    const auto selected = parseInteger(obj[u"selected"_s], -1, RECORD_MAX_LAPS - 1);
    const auto split = parseInteger(obj[u"split_ms"_s], 0, qint64(MAX_EXACT));
    const auto stepLapMs = parseInteger(obj[u"lap_ms"_s], 0, qint64(MAX_EXACT));
    const auto later = parseInteger(obj[u"later_laps"_s], 0, RECORD_MAX_LAPS);
    const QJsonValue list = obj[u"list"_s];
    const QJsonValue laps = obj[u"laps"_s];
    // The order matters: *count is read last, once !count has been ruled out by the short circuit.
    if (!position || !lapNumber || !count || !recall || !selected || !split || !stepLapMs ||
        !later || !list.isArray() || !laps.isArray() || list.toArray().size() > RECORD_MAX_LAPS ||
        laps.toArray().size() != *count)
        return std::nullopt;
    step.position = int(*position);
    step.lap = int(*lapNumber);
    step.lapCount = int(*count);
    step.recallLap = int(*recall);
    step.selected = int(*selected);
    step.splitMs = *split;
    step.lapMs = *stepLapMs;
    step.laterLaps = int(*later);
    for (const QJsonValue& lapValue : list.toArray()) {
        // Bounded by this step's own lap count, not by the general limit. With a count of 0 the
        // range 1 to 0 is empty, so the list must be empty too.
        const auto listed = parseInteger(lapValue, 1, *count);
        if (!listed)
            return std::nullopt;
        step.listed.append(int(*listed));
    }
    for (const QJsonValue& lapValue : laps.toArray()) {
        // A value that is no array becomes an empty one, and at() past the end gives Undefined,
        // which the integer readers reject. The elements can therefore be read before the size is
        // checked.
        const QJsonArray lapArray = lapValue.toArray();
        const auto splitMs = parseOptionalInteger(lapArray.at(0), 0);
        const auto lapMs = parseOptionalInteger(lapArray.at(1), 0);
        const auto wallMs = parseOptionalInteger(lapArray.at(2), -qint64(MAX_EXACT));
        const auto offset = parseInteger(lapArray.at(3), -18 * 3600, 18 * 3600);
        const auto showSplit = parseInteger(lapArray.at(4), 0, 2);
        const auto showLap = parseInteger(lapArray.at(5), 0, 2);
        // Six elements mean an empty entry, as written; any other length is refused by the size
        // test below.
        const auto entry = lapArray.size() == 7 ? text(lapArray.at(6)) : QString();
        if (lapArray.size() < 6 || lapArray.size() > 7 || !splitMs || !lapMs || !wallMs ||
            !offset || !entry || !showSplit || !showLap)
            return std::nullopt;
        step.laps.append(
            {*splitMs, *lapMs, *wallMs, int(*offset), *entry, int(*showSplit), int(*showLap)});
    }
    if (obj.contains(u"kept"_s)) {
        // A value that is not an object turns into an empty one, whose missing members then fail
        // the test below.
        const QJsonObject kept = obj[u"kept"_s].toObject();
        const auto started = parseAnyInteger(kept[u"started_ms"_s]);
        const auto offset = parseInteger(kept[u"utc_offset_s"_s], -24 * 3600, 24 * 3600);
        const auto ended = parseAnyInteger(kept[u"ended_ms"_s]);
        if (step.command != UndoCommand::Reset || !started || !offset || !ended)
            return std::nullopt;
        step.kept = UndoRecord::KeptRun{*started, int(*offset), *ended};
    }
    return step;
}

// Only a missing member counts as no steps. An explicit null is not Undefined, fails the array
// test and rejects the record.
std::optional<QList<UndoRecord>> parseSteps(const QJsonValue& value) {
    // Version 1 kept no steps.
    if (value.isUndefined())
        return QList<UndoRecord>();
    if (!value.isArray() || value.toArray().size() > RECORD_MAX_STEPS)
        return std::nullopt;
    QList<UndoRecord> steps;
    for (const QJsonValue& stepValue : value.toArray()) {
        std::optional<UndoRecord> step = parseStep(stepValue);
        if (!step)
            return std::nullopt;
        steps.append(std::move(*step));
    }
    return steps;
}

// Offsets from UTC run from -12 h to +14 h; a day either way is surely not one.
constexpr qint64 MAX_UTC_OFFSET_S = 24 * 3600;

// Reads the list that formatRecord writes under "unkept", which it leaves out when empty;
// parseRecord calls this only when the member is there.
std::optional<QList<UnkeptRunRecord>> parseUnkeptRuns(const QJsonValue& value) {
    if (!value.isArray() || value.toArray().size() > RECORD_MAX_UNKEPT)
        return std::nullopt;
    QList<UnkeptRunRecord> runs;
    for (const QJsonValue& runValue : value.toArray()) {
        const QJsonObject obj = runValue.toObject();
        const auto started = parseAnyInteger(obj[u"started_ms"_s]);
        const auto offset =
            parseInteger(obj[u"utc_offset_s"_s], -MAX_UTC_OFFSET_S, MAX_UTC_OFFSET_S);
        const auto ended = parseAnyInteger(obj[u"ended_ms"_s]);
        const auto split = parseInteger(obj[u"split_ms"_s], 0, qint64(MAX_EXACT));
        const QJsonValue lapsValue = obj[u"laps"_s];
        if (!started || !offset || !ended || !split || !lapsValue.isArray() ||
            lapsValue.toArray().size() > RECORD_MAX_LAPS)
            return std::nullopt;
        UnkeptRunRecord run{*started, int(*offset), *ended, *split, {}};
        // Indexed by lap number directly, hence one element more than there are laps; element 0
        // stays unused.
        std::array<bool, RECORD_MAX_LAPS + 1> seen{};
        for (const QJsonValue& lapValue : lapsValue.toArray()) {
            const QJsonArray lapArray = lapValue.toArray();
            const auto number = parseInteger(lapArray.at(0), 1, RECORD_MAX_LAPS);
            const auto lapSplit = parseInteger(lapArray.at(1), 0, qint64(MAX_EXACT));
            const auto stepLapMs = parseInteger(lapArray.at(2), 0, qint64(MAX_EXACT));
            const auto mark = parseAnyInteger(lapArray.at(3));
            // number is tested before it indexes seen, and its range of 1 to RECORD_MAX_LAPS keeps
            // the index inside the array. A lap number that comes twice within one run rejects the
            // record; the same number in another run is fine, as seen starts anew for each.
            if (lapArray.size() != 4 || !number || seen[size_t(*number)] || !lapSplit ||
                !stepLapMs || !mark)
                return std::nullopt;
            seen[size_t(*number)] = true;
            run.laps.append({int(*number), *lapSplit, *stepLapMs, *mark});
        }
        runs.append(run);
    }
    return runs;
}

} // namespace

// Writes rec without checking it. Whatever breaks a limit of parseRecord, such as a text over
// MAX_TEXT, is written all the same and makes the record unreadable later.
QByteArray formatRecord(const RunRecord& rec) {
    JsonOut out;
    out.open('{');
    out.key("format").text(FORMAT_NAME);
    out.key("version").number(RECORD_VERSION);
    out.key("running").boolean(rec.running);
    out.key("written").open('{');
    out.key("tick").number(rec.writtenTick);
    out.key("boot_id").text(rec.bootId);
    out.key("wall_ms").number(rec.writtenWallMs);
    out.close('}');
    writeChannel(out, "split", rec.split);
    writeChannel(out, "lap", rec.lap);
    out.key("lap_count").number(rec.lapCount);
    out.key("list").open('[');
    for (const ListEntryRecord& entry : rec.entries) {
        out.open('{');
        out.key("lap").number(entry.lap);
        out.key("text").text(entry.text);
        out.close('}');
    }
    out.close(']');
    out.key("selected").number(rec.selected);
    out.key("scroll").open('{');
    out.key("max").number(rec.scrollMax);
    out.key("value").number(rec.scrollValue);
    out.close('}');
    // Two texts by position, upper then lower; parseRecord insists on exactly two, so both are
    // written even when empty.
    out.key("recall").open('[').text(rec.recallUpper).text(rec.recallLower).close(']');
    out.key("slots").open('[');
    // Slots are numbered from 1 like the laps; lapSlots[0] is not written. Each slot carries its
    // number because slots with neither text nor mark are skipped, which keeps a short run's
    // record small.
    for (int n = 1; n <= RECORD_MAX_LAPS; ++n) {
        const SlotRecord& slot = rec.lapSlots[size_t(n)];
        if (slot.entry.isEmpty() && slot.lapAt.isEmpty() && slot.splitAt.isEmpty() &&
            !slot.markWallMs)
            continue;
        out.open('{');
        out.key("lap").number(n);
        out.key("entry").text(slot.entry);
        out.key("lap_at").text(slot.lapAt);
        out.key("split_at").text(slot.splitAt);
        // Left out rather than written as null: the reader takes a present member that is not an
        // integer for an error.
        if (slot.markWallMs)
            out.key("mark_wall_ms").number(*slot.markWallMs);
        out.key("show").open('[').number(slot.showSplit).number(slot.showLap).close(']');
        out.close('}');
    }
    out.close(']');
    writeSteps(out, "undo", rec.undo);
    writeSteps(out, "redo", rec.redo);
    // The start time and its offset travel together: without a start time the offset is not
    // written, and the reader requires both once "started" is there.
    if (rec.startedWallMs) {
        out.key("started").open('{');
        out.key("wall_ms").number(*rec.startedWallMs);
        out.key("utc_offset_s").number(rec.startedOffsetS);
        out.close('}');
    }
    if (!rec.unkept.isEmpty()) {
        out.key("unkept").open('[');
        for (const UnkeptRunRecord& run : rec.unkept) {
            out.open('{');
            out.key("started_ms").number(run.startedWallMs);
            out.key("utc_offset_s").number(run.startedOffsetS);
            out.key("ended_ms").number(run.endedWallMs);
            out.key("split_ms").number(run.splitMs);
            out.key("laps").open('[');
            for (const UnkeptRunRecord::Lap& lap : run.laps) {
                out.open('[').number(lap.number).number(lap.splitMs).number(lap.lapMs);
                out.number(lap.markWallMs).close(']');
            }
            out.close(']');
            out.close('}');
        }
        out.close(']');
    }
    out.close('}');
    out.raw("\n");
    return out.take();
}

// Takes the members over one after another and returns at the first that fails, so rec leaves this
// function only when complete. Members it does not know are ignored.
std::optional<RunRecord> parseRecord(const QByteArray& content) {
    // Tested before parsing, so that an oversized content costs no JSON work.
    if (content.size() > MAX_RECORD_BYTES)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    // A missing format member is Undefined and so differs from the name as well.
    if (root[u"format"_s] != QJsonValue(FORMAT_NAME))
        return std::nullopt;
    // A newer version may mean something else by the same members.
    if (!parseInteger(root[u"version"_s], 1, RECORD_VERSION))
        return std::nullopt;

    RunRecord rec;
    // toBool() would give false for a missing or wrong member, and a running run would quietly be
    // restored as stopped; hence the type test.
    if (!root[u"running"_s].isBool())
        return std::nullopt;
    rec.running = root[u"running"_s].toBool();

    // A missing or wrong "written" becomes an empty object, and its members then fail below. The
    // same holds for "scroll".
    const QJsonObject written = root[u"written"_s].toObject();
    const auto tick = parseAnyInteger(written[u"tick"_s]);
    const auto bootId = text(written[u"boot_id"_s]);
    const auto wall = parseAnyInteger(written[u"wall_ms"_s]);
    if (!tick || !bootId || !wall)
        return std::nullopt;
    rec.writtenTick = *tick;
    rec.bootId = *bootId;
    rec.writtenWallMs = *wall;

    const auto split = parseChannel(root[u"split"_s]);
    const auto lap = parseChannel(root[u"lap"_s]);
    if (!split || !lap)
        return std::nullopt;
    rec.split = *split;
    rec.lap = *lap;

    const auto count = parseInteger(root[u"lap_count"_s], 0, RECORD_MAX_LAPS);
    if (!count)
        return std::nullopt;
    rec.lapCount = int(*count);

    const QJsonValue list = root[u"list"_s];
    if (!list.isArray() || list.toArray().size() > RECORD_MAX_LAPS)
        return std::nullopt;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject obj = value.toObject();
        const auto lapNumber = parseInteger(obj[u"lap"_s], 1, RECORD_MAX_LAPS);
        const auto textValue = text(obj[u"text"_s]);
        if (!lapNumber || !textValue)
            return std::nullopt;
        rec.entries.append({int(*lapNumber), *textValue});
    }

    // An index into the entries just read, so the list must be parsed first. Three entries allow
    // -1 to 2; an empty list allows -1 only.
    const auto selected = parseInteger(root[u"selected"_s], -1, rec.entries.size() - 1);
    if (!selected)
        return std::nullopt;
    rec.selected = int(*selected);

    const QJsonObject scroll = root[u"scroll"_s].toObject();
    const auto max = parseInteger(scroll[u"max"_s], -1, RECORD_MAX_LAPS);
    if (!max)
        return std::nullopt;
    // The upper bound is the max just read, so a value beyond the recorded scroll range is
    // refused.
    const auto scrollValue = parseInteger(scroll[u"value"_s], -1, *max);
    if (!scrollValue)
        return std::nullopt;
    rec.scrollMax = int(*max);
    rec.scrollValue = int(*scrollValue);

    const QJsonArray recall = root[u"recall"_s].toArray();
    if (recall.size() != 2)
        return std::nullopt;
    const auto upper = text(recall[0]);
    const auto lower = text(recall[1]);
    if (!upper || !lower)
        return std::nullopt;
    rec.recallUpper = *upper;
    rec.recallLower = *lower;

    const QJsonValue slotsValue = root[u"slots"_s];
    if (!slotsValue.isArray())
        return std::nullopt;
    // Refuses a second slot for the same lap, which would otherwise overwrite the first. As above,
    // the index is the lap number and element 0 is unused.
    std::array<bool, RECORD_MAX_LAPS + 1> seen{};
    for (const QJsonValue& value : slotsValue.toArray()) {
        const QJsonObject obj = value.toObject();
        const auto lapNumber = parseInteger(obj[u"lap"_s], 1, RECORD_MAX_LAPS);
        const auto entry = text(obj[u"entry"_s]);
        const auto lapAt = text(obj[u"lap_at"_s]);
        const auto splitAt = text(obj[u"split_at"_s]);
        if (!lapNumber || seen[size_t(*lapNumber)] || !entry || !lapAt || !splitAt)
            return std::nullopt;
        seen[size_t(*lapNumber)] = true;
        SlotRecord& slot = rec.lapSlots[size_t(*lapNumber)];
        // The show members are not named here and take their defaults, which stand when the record
        // has no "show".
        slot = {*entry, *lapAt, *splitAt, std::nullopt};
        if (obj.contains(u"mark_wall_ms"_s)) {
            // Assigned first and tested after: an empty result here means a bad value, since the
            // member is known to be present.
            slot.markWallMs = parseAnyInteger(obj[u"mark_wall_ms"_s]);
            if (!slot.markWallMs)
                return std::nullopt;
        }
        if (obj.contains(u"show"_s)) {
            const QJsonArray show = obj[u"show"_s].toArray();
            const auto showSplit = parseInteger(show.at(0), 0, 2);
            const auto showLap = parseInteger(show.at(1), 0, 2);
            if (show.size() != 2 || !showSplit || !showLap)
                return std::nullopt;
            // Both codes are checked to lie in 0 to 2 and the array to hold exactly two before
            // either is stored.
            slot.showSplit = int(*showSplit);
            slot.showLap = int(*showLap);
        }
    }
    // Each list is held to RECORD_MAX_STEPS on its own inside parseSteps; the sum is tested below,
    // once both are known to be there.
    std::optional<QList<UndoRecord>> undo = parseSteps(root[u"undo"_s]);
    std::optional<QList<UndoRecord>> redo = parseSteps(root[u"redo"_s]);
    if (!undo || !redo)
        return std::nullopt;
    // Undo moves steps to redo and a new step empties it: together never more than the most.
    if (undo->size() + redo->size() > RECORD_MAX_STEPS)
        return std::nullopt;
    rec.undo = std::move(*undo);
    rec.redo = std::move(*redo);

    // Without this member startedWallMs stays empty, which formatRecord in turn writes as no
    // member at all.
    if (root.contains(u"started"_s)) {
        const QJsonObject started = root[u"started"_s].toObject();
        rec.startedWallMs = parseAnyInteger(started[u"wall_ms"_s]);
        const auto offset =
            parseInteger(started[u"utc_offset_s"_s], -MAX_UTC_OFFSET_S, MAX_UTC_OFFSET_S);
        if (!rec.startedWallMs || !offset)
            return std::nullopt;
        rec.startedOffsetS = int(*offset);
    }
    if (root.contains(u"unkept"_s)) {
        std::optional<QList<UnkeptRunRecord>> unkept = parseUnkeptRuns(root[u"unkept"_s]);
        if (!unkept)
            return std::nullopt;
        rec.unkept = std::move(*unkept);
    }
    return rec;
}

} // namespace record
