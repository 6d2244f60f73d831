// SPDX-License-Identifier: MIT
#include "RunModel.h"

#include "LapText.h"
#include "TimeChannel.h"

#include <algorithm>

namespace run {

namespace {

// Keeps a run's laps in numbered slots and lets deletes and resets be undone and redone. A
// recorded lap fills its slot, joins the list and becomes the recalled lap; a removal only takes
// its number off the list. Commands that clear the log first push a step holding a copy of the
// laps, which undoLog merges with the laps recorded since and redoLog splits off again. undo and
// redo then shift the stopwatch to match. When a run record is read back, readFrom must come
// before restoreRun, because it replaces the whole model, stopwatch included.
QString timeTextOf(const std::optional<qint64>& ms) {
    return ms ? engine::timeText(*ms) : QString();
}

// The milliseconds of a recorded time text: none for the empty text, and nothing at all
// (a damaged record) for a text that is not exactly the text of its milliseconds.
std::optional<std::optional<qint64>> recordedMs(const QString& text) {
    if (text.isEmpty())
        return std::optional<qint64>();
    const std::optional<qint64> ms = laps::timeTextMs(text);
    // Formatting the milliseconds back catches a text that parses but is written differently, so a
    // slot's text survives a read and a write unchanged.
    if (!ms || engine::timeText(*ms) != text)
        return std::nullopt;
    return ms;
}

} // namespace

RunModel::RunModel() {
    // Slots that were never recorded are written to the run record too, with these options instead
    // of the arrays' initial 0.
    m_showSplit.fill(1);
    m_showLap.fill(1);
}

QString RunModel::recallSplitText() const {
    return m_recallLap > 0 ? m_texts.splitAt[size_t(m_recallLap)] : QString();
}

QString RunModel::recallLapText() const {
    return m_recallLap > 0 ? m_texts.lapAt[size_t(m_recallLap)] : QString();
}

// A number outside 1 to MAX_LAPS becomes 0, which empties both boxes. A lap above the current
// count is accepted, since slots keep their times after a delete all.
void RunModel::setRecallLap(int lap) {
    m_recallLap = lap >= 1 && lap <= laps::MAX_LAPS ? lap : 0;
}

// Does not touch the show options, the count, the list or m_madeEntries; callers set what they
// need. Because the cached entry can go stale here, lapRecord compares it before relying on it.
void RunModel::setSlot(int lap, const laps::LapTimes& lapTimes, const QString& entry) {
    const auto n = size_t(lap);
    m_times[n] = lapTimes;
    m_texts.entry[n] = entry;
    m_texts.splitAt[n] = timeTextOf(lapTimes.splitMs);
    m_texts.lapAt[n] = timeTextOf(lapTimes.lapMs);
    m_texts.markedAt[n] = lapTimes.markedAt;
}

int RunModel::recordLap(qint64 splitMs, qint64 lapMs, const QDateTime& markedAt, int showSplit,
                        int showLap) {
    if (!canRecord())
        return 0;
    // The count goes up first, so laps are numbered from 1 and slot 0 stays unused.
    const int lap = ++m_texts.lapCount;
    const QString splitText = engine::timeText(splitMs);
    const QString lapText = engine::timeText(lapMs);
    // Options that make no text (a 2 from the settings file) keep the slot's old entry.
    const std::optional<QString> made =
        laps::makeEntryText(lap, splitText, lapText, showSplit, showLap);
    const QString entry = made.value_or(m_texts.entry[size_t(lap)]);
    setSlot(lap, {splitMs, lapMs, markedAt}, entry);
    m_madeEntries[size_t(lap)] = {splitMs, lapMs, showSplit, showLap, made};
    m_showSplit[size_t(lap)] = showSplit;
    m_showLap[size_t(lap)] = showLap;
    m_listed.append(lap);
    m_recallLap = lap;
    // What was undone is gone once the log moves on.
    m_redo.clear();
    return lap;
}

// The slot and the lap count stay as they are, so the step needs just the lap number and its place
// in the list to put the entry back.
bool RunModel::removeListed(int position) {
    if (position < 0 || position >= m_listed.size())
        return false;
    record::UndoRecord step;
    step.command = record::UndoCommand::Delete;
    step.position = position;
    step.lap = m_listed[position];
    step.selected = position;
    m_listed.removeAt(position);
    push(std::move(step));
    return true;
}

void RunModel::deleteAll(int selected) {
    // The step has to copy the log before the lines below clear it. An empty log pushes nothing,
    // so the redo steps survive too.
    if (lapCount() > 0 || !m_listed.isEmpty())
        push(logBefore(record::UndoCommand::DeleteAll, selected));
    m_listed.clear();
    m_texts.deleteAll();
}

void RunModel::reset(int selected, qint64 splitMs, qint64 lapMs) {
    // Unlike deleteAll, a run without laps is still worth a step once time has passed, because
    // undo gives that time back.
    if (lapCount() > 0 || !m_listed.isEmpty() || splitMs > 0 || lapMs > 0) {
        record::UndoRecord step = logBefore(record::UndoCommand::Reset, selected);
        step.splitMs = std::max<qint64>(splitMs, 0);
        step.lapMs = std::max<qint64>(lapMs, 0);
        push(std::move(step));
    }
    m_listed.clear();
    m_texts.deleteAll();
}

// Packs a slot for an undo step or for renumbering. The entry text is stored only where it differs
// from what the times and options would make; an empty entry tells setLap to make it again.
record::UndoLapRecord RunModel::lapRecord(int lap) const {
    const auto n = size_t(lap);
    record::UndoLapRecord rec;
    rec.splitMs = m_times[n].splitMs;
    rec.lapMs = m_times[n].lapMs;
    // The offset goes along with the instant so that setLap restores the same wall-clock reading,
    // whatever the local zone is by then.
    if (m_times[n].markedAt.isValid()) {
        rec.markWallMs = m_times[n].markedAt.toMSecsSinceEpoch();
        rec.markOffsetS = m_times[n].markedAt.offsetFromUtc();
    }
    rec.showSplit = m_showSplit[n];
    rec.showLap = m_showLap[n];
    // The text recordLap made holds while the slot keeps the times and options it made it of.
    const MadeEntry& cached = m_madeEntries[n];
    const bool cachedHolds = cached.text && cached.splitMs == rec.splitMs &&
                             cached.lapMs == rec.lapMs && cached.showSplit == rec.showSplit &&
                             cached.showLap == rec.showLap;
    if (m_texts.entry[n] != (cachedHolds ? *cached.text : madeEntry(lap, rec)))
        rec.entry = m_texts.entry[n];
    return rec;
}

QString RunModel::madeEntry(int lap, const record::UndoLapRecord& rec) {
    // Without both times, or with options that make no text, the stored entry is all there is to
    // go by.
    if (!rec.splitMs || !rec.lapMs)
        return rec.entry;
    return laps::makeEntryText(lap, engine::timeText(*rec.splitMs), engine::timeText(*rec.lapMs),
                               rec.showSplit, rec.showLap)
        .value_or(rec.entry);
}

void RunModel::setLap(int lap, const record::UndoLapRecord& rec, bool renumber) {
    QDateTime markedAt;
    if (rec.markWallMs)
        markedAt =
            QDateTime::fromMSecsSinceEpoch(*rec.markWallMs, Qt::OffsetFromUTC, rec.markOffsetS);
    // A renumbered lap takes the entry of its new number.
    const QString entry = renumber || rec.entry.isEmpty() ? madeEntry(lap, rec) : rec.entry;
    setSlot(lap, {rec.splitMs, rec.lapMs, markedAt}, entry);
    m_showSplit[size_t(lap)] = rec.showSplit;
    m_showLap[size_t(lap)] = rec.showLap;
}

// Adds the step of a new command. Beyond MaxSteps the oldest step is dropped, and the redo steps
// go because they no longer follow from the log as it is now.
void RunModel::push(record::UndoRecord step) {
    m_undo.append(std::move(step));
    if (m_undo.size() > MaxSteps)
        m_undo.removeFirst();
    m_redo.clear();
}

record::UndoRecord RunModel::logBefore(record::UndoCommand command, int selected) const {
    record::UndoRecord step;
    step.command = command;
    step.lapCount = lapCount();
    step.listed = m_listed;
    step.laps.reserve(lapCount());
    for (int lap = 1; lap <= lapCount(); ++lap)
        step.laps.append(lapRecord(lap));
    step.recallLap = m_recallLap;
    // A selection outside the list is kept as -1, so undo does not select a row that was never
    // there.
    step.selected = selected >= 0 && selected < m_listed.size() ? selected : -1;
    return step;
}

RunModel::UndoResult RunModel::undoLog() {
    if (m_undo.isEmpty())
        return {};
    // A copy, since the step gets a new laterLaps below before it moves to the redo list.
    record::UndoRecord step = m_undo.last();
    UndoResult result{Outcome::Done, step.command, 0, 0, -1};
    if (step.command == record::UndoCommand::Delete) {
        // readFrom takes over steps without checking their position, so it is held within the list
        // here.
        const int position = std::clamp(step.position, 0, int(m_listed.size()));
        m_listed.insert(position, step.lap);
        result.selected = position;
    } else {
        // The laps recorded since the command go on behind the restored ones.
        const int before = step.lapCount;
        const int later = lapCount();
        // Checked before anything is changed; the step stays on the undo list and can be tried
        // again once there is room.
        if (before + later > laps::MAX_LAPS)
            return {Outcome::TooManyLaps, step.command, 0, 0, -1};
        // The later laps are copied out first, because the restored laps overwrite their slots.
        // With 3 laps before and 2 since, slots 1 to 3 are refilled and the laps since become 4
        // and 5.
        QList<record::UndoLapRecord> laterLaps;
        for (int lap = 1; lap <= later; ++lap) {
            record::UndoLapRecord rec = lapRecord(lap);
            if (step.command == record::UndoCommand::Reset) {
                // As if never reset: the split ran on from the time Reset threw away, and the
                // first lap since from the lap time it threw away.
                if (rec.splitMs)
                    *rec.splitMs += step.splitMs;
                if (lap == 1 && rec.lapMs)
                    *rec.lapMs += step.lapMs;
            }
            laterLaps.append(rec);
        }
        QList<int> listed = step.listed;
        // The list may be shorter than the lap count, as removed entries stay out: with 3 laps
        // before, a list of just lap 2 adds lap 5.
        for (const int lap : std::as_const(m_listed))
            listed.append(before + lap);
        for (int lap = 1; lap <= before; ++lap)
            setLap(lap, step.laps[lap - 1], false);
        for (int lap = 1; lap <= later; ++lap)
            setLap(before + lap, laterLaps[lap - 1], true);
        m_texts.lapCount = quint8(before + later);
        m_listed = listed;
        m_recallLap = later > 0 ? before + later : step.recallLap;
        result.selected = later > 0 ? int(m_listed.size()) - 1 : step.selected;
        if (step.command == record::UndoCommand::Reset) {
            result.splitShiftMs = step.splitMs;
            // With a lap since, the lap channel runs from that lap's mark already.
            result.lapShiftMs = later == 0 ? step.lapMs : 0;
        }
        // redoLog needs this number to tell the restored laps from those recorded after the
        // command.
        step.laterLaps = later;
    }
    m_undo.removeLast();
    m_redo.append(step);
    return result;
}

RunModel::UndoResult RunModel::redoLog() {
    if (m_redo.isEmpty())
        return {};
    record::UndoRecord step = m_redo.last();
    UndoResult result{Outcome::Done, step.command, 0, 0, -1};
    if (step.command == record::UndoCommand::Delete) {
        qsizetype position = step.position;
        // The stored position is tried first; if another lap stands there, the lap is looked up by
        // its number.
        if (position >= m_listed.size() || m_listed[position] != step.lap)
            position = m_listed.indexOf(step.lap);
        if (position < 0)
            return {};
        m_listed.removeAt(position);
    } else {
        const int before = step.lapCount;
        const int later = step.laterLaps;
        // The laps must be exactly those undoLog left behind, or the split at before would cut in
        // the wrong place. Nothing is changed then and the step stays.
        if (lapCount() != before + later)
            return {};
        // The reverse of undoLog: laps behind the first before ones lose the times that undo
        // added, and are copied out before deleteAll and setLap touch the slots. With 3 before and
        // 2 later, slots 4 and 5 go back to 1 and 2.
        QList<record::UndoLapRecord> laterLaps;
        for (int lap = 1; lap <= later; ++lap) {
            record::UndoLapRecord rec = lapRecord(before + lap);
            if (step.command == record::UndoCommand::Reset) {
                if (rec.splitMs)
                    *rec.splitMs -= step.splitMs;
                if (lap == 1 && rec.lapMs)
                    *rec.lapMs -= step.lapMs;
            }
            laterLaps.append(rec);
        }
        QList<int> listed;
        for (const int lap : std::as_const(m_listed)) {
            if (lap > before)
                listed.append(lap - before);
        }
        m_texts.deleteAll();
        for (int lap = 1; lap <= later; ++lap)
            setLap(lap, laterLaps[lap - 1], true);
        m_texts.lapCount = quint8(later);
        m_listed = listed;
        m_recallLap = later > 0 ? later : step.recallLap;
        result.selected = later > 0 ? int(m_listed.size()) - 1 : -1;
        if (step.command == record::UndoCommand::Reset) {
            result.splitShiftMs = -step.splitMs;
            result.lapShiftMs = later == 0 ? -step.lapMs : 0;
        }
        // Set again by the next undo, which counts the laps present at that moment.
        step.laterLaps = 0;
    }
    m_redo.removeLast();
    // Appended directly, because push would clear the redo steps still waiting.
    m_undo.append(step);
    return result;
}

void RunModel::writeTo(record::RunRecord& rec) const {
    m_stopwatch.writeTo(rec);
    rec.lapCount = lapCount();
    rec.entries.clear();
    rec.entries.reserve(m_listed.size());
    for (const int lap : m_listed)
        rec.entries.append({lap, m_texts.entry[size_t(lap)]});
    rec.recallUpper = recallSplitText();
    rec.recallLower = recallLapText();
    // Slots above the lap count are written as well, since the recall boxes may still show the
    // times of a cleared lap.
    for (size_t n = 1; n <= size_t(laps::MAX_LAPS); ++n) {
        std::optional<qint64> markWallMs;
        if (m_times[n].markedAt.isValid())
            markWallMs = m_times[n].markedAt.toMSecsSinceEpoch();
        rec.lapSlots[n] = {m_texts.entry[n], m_texts.lapAt[n], m_texts.splitAt[n],
                           markWallMs,       m_showSplit[n],   m_showLap[n]};
    }
    rec.undo = m_undo;
    rec.redo = m_redo;
}

bool RunModel::readFrom(const record::RunRecord& rec) {
    // Everything is read into a separate model and moved over at the end, so a refusal halfway
    // leaves this one as it was.
    RunModel model;
    for (int lap = 1; lap <= laps::MAX_LAPS; ++lap) {
        const record::SlotRecord& slot = rec.lapSlots[size_t(lap)];
        const auto splitMs = recordedMs(slot.splitAt);
        const auto lapMs = recordedMs(slot.lapAt);
        // An empty outer value means a damaged text; a lap without a time has an outer value with
        // nothing inside and passes.
        if (!splitMs || !lapMs)
            return false;
        // The record keeps the instant; the offset is the one in force at that instant here.
        QDateTime markedAt;
        if (slot.markWallMs) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(*slot.markWallMs);
            markedAt = local.toOffsetFromUtc(local.offsetFromUtc());
        }
        model.setSlot(lap, {*splitMs, *lapMs, markedAt}, slot.entry);
        model.m_showSplit[size_t(lap)] = slot.showSplit;
        model.m_showLap[size_t(lap)] = slot.showLap;
    }
    model.m_texts.lapCount = quint8(rec.lapCount);
    for (const record::ListEntryRecord& entry : rec.entries) {
        if (entry.text != model.m_texts.entry[size_t(entry.lap)])
            return false;
        model.m_listed.append(entry.lap);
    }
    // The recall boxes show one slot's times, or nothing.
    if (!rec.recallUpper.isEmpty() || !rec.recallLower.isEmpty()) {
        // The record holds the box texts but no lap number. Where several slots have the same two
        // times the lowest wins, and the boxes read the same either way.
        for (int lap = 1; lap <= laps::MAX_LAPS && model.m_recallLap == 0; ++lap) {
            if (model.m_texts.splitAt[size_t(lap)] == rec.recallUpper &&
                model.m_texts.lapAt[size_t(lap)] == rec.recallLower)
                model.m_recallLap = lap;
        }
        if (model.m_recallLap == 0)
            return false;
    }
    for (const record::UndoRecord& step : rec.undo + rec.redo) {
        if (step.command == record::UndoCommand::Delete && step.lap < 1)
            return false;
    }
    model.m_undo = rec.undo;
    model.m_redo = rec.redo;
    *this = std::move(model);
    return true;
}

QString undoText(record::UndoCommand command, bool redo) {
    QString text;
    switch (command) {
    case record::UndoCommand::Delete:
        text = QStringLiteral("削除");
        break;
    case record::UndoCommand::DeleteAll:
        text = QStringLiteral("全削除");
        break;
    case record::UndoCommand::Reset:
        text = QStringLiteral("リセット");
        break;
    }
    return text + (redo ? QStringLiteral("をやり直しました") : QStringLiteral("を元に戻しました"));
}

RunModel::UndoResult RunModel::undo() {
    const UndoResult result = undoLog();
    // Refused undos and those of a delete carry shifts of 0, so the result needs no check here.
    m_stopwatch.shiftBy(result.splitShiftMs, result.lapShiftMs);
    return result;
}

RunModel::UndoResult RunModel::redo() {
    const UndoResult result = redoLog();
    m_stopwatch.shiftBy(result.splitShiftMs, result.lapShiftMs);
    return result;
}

void RunModel::resetRun(int selected, qint64 tick) {
    // The elapsed times must be read before the stopwatch is reset, or undo would have only zeros
    // to give back.
    reset(selected, m_stopwatch.splitElapsedAt(tick), m_stopwatch.lapElapsedAt(tick));
    m_stopwatch.reset(tick);
}

int RunModel::markLap(const QDateTime& markedAt, int showSplit, int showLap) {
    // Both checks come before the stopwatch's markLap, which restarts the lap channel: with a full
    // log that time would be lost without a lap to hold it.
    if (!isRunning() || !canRecord())
        return 0;
    const Stopwatch::Mark mark = m_stopwatch.markLap();
    return recordLap(mark.splitMs, mark.lapMs, markedAt, showSplit, showLap);
}

void RunModel::restoreRun(const record::RestoredRun& restored, qint64 tick) {
    m_stopwatch.restore(restored.splitChannel, restored.lapChannel, restored.running, tick);
}

} // namespace run
