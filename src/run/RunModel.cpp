// SPDX-License-Identifier: MIT
#include "RunModel.h"

#include "LapText.h"
#include "TimeChannel.h"

#include <algorithm>

namespace run {

namespace {

QString TimeTextOf(const std::optional<qint64>& ms) {
    return ms ? engine::TimeText(*ms) : QString();
}

// The milliseconds of a recorded time text: none for the empty text, and nothing at all
// (a damaged record) for a text that is not exactly the text of its milliseconds.
std::optional<std::optional<qint64>> RecordedMs(const QString& text) {
    if (text.isEmpty())
        return std::optional<qint64>();
    const std::optional<qint64> ms = laps::TimeTextMs(text);
    if (!ms || engine::TimeText(*ms) != text)
        return std::nullopt;
    return ms;
}

} // namespace

RunModel::RunModel() {
    m_showSplit.fill(1);
    m_showLap.fill(1);
}

QString RunModel::recallSplitText() const {
    return m_recallLap > 0 ? m_texts.strSplitAt[size_t(m_recallLap)] : QString();
}

QString RunModel::recallLapText() const {
    return m_recallLap > 0 ? m_texts.strLapAt[size_t(m_recallLap)] : QString();
}

void RunModel::setRecallLap(int lap) {
    m_recallLap = lap >= 1 && lap <= laps::MAX_LAPS ? lap : 0;
}

void RunModel::setSlot(int lap, const laps::LapTimes& lapTimes, const QString& entry) {
    const auto n = size_t(lap);
    m_times[n] = lapTimes;
    m_texts.strEntry[n] = entry;
    m_texts.strSplitAt[n] = TimeTextOf(lapTimes.splitMs);
    m_texts.strLapAt[n] = TimeTextOf(lapTimes.lapMs);
    m_texts.dtmMarkedAt[n] = lapTimes.markedAt;
}

int RunModel::recordLap(qint64 splitMs, qint64 lapMs, const QDateTime& markedAt, int showSplit,
                        int showLap) {
    if (!canRecord())
        return 0;
    const int lap = ++m_texts.bytLapCount;
    const QString splitText = engine::TimeText(splitMs);
    const QString lapText = engine::TimeText(lapMs);
    // Options that make no text (a 2 from the settings file) keep the slot's old entry.
    const std::optional<QString> made =
        laps::MakeEntryText(lap, splitText, lapText, showSplit, showLap);
    const QString entry = made.value_or(m_texts.strEntry[size_t(lap)]);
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

bool RunModel::removeListed(int position) {
    if (position < 0 || position >= m_listed.size())
        return false;
    record::UndoRecord step;
    step.command = record::UndoCommand::Delete;
    step.intPosition = position;
    step.intLap = m_listed[position];
    step.intSelected = position;
    m_listed.removeAt(position);
    push(std::move(step));
    return true;
}

void RunModel::deleteAll(int selected) {
    if (lapCount() > 0 || !m_listed.isEmpty())
        push(logBefore(record::UndoCommand::DeleteAll, selected));
    m_listed.clear();
    m_texts.DeleteAll();
}

void RunModel::reset(int selected, qint64 splitMs, qint64 lapMs) {
    if (lapCount() > 0 || !m_listed.isEmpty() || splitMs > 0 || lapMs > 0) {
        record::UndoRecord step = logBefore(record::UndoCommand::Reset, selected);
        step.lngSplitMs = std::max<qint64>(splitMs, 0);
        step.lngLapMs = std::max<qint64>(lapMs, 0);
        push(std::move(step));
    }
    m_listed.clear();
    m_texts.DeleteAll();
}

record::UndoLapRecord RunModel::lapRecord(int lap) const {
    const auto n = size_t(lap);
    record::UndoLapRecord rec;
    rec.lngSplitMs = m_times[n].splitMs;
    rec.lngLapMs = m_times[n].lapMs;
    if (m_times[n].markedAt.isValid()) {
        rec.lngMarkWallMs = m_times[n].markedAt.toMSecsSinceEpoch();
        rec.intMarkOffsetS = m_times[n].markedAt.offsetFromUtc();
    }
    rec.intShowSplit = m_showSplit[n];
    rec.intShowLap = m_showLap[n];
    // The text recordLap made holds while the slot keeps the times and options it made it of.
    const MadeEntry& cached = m_madeEntries[n];
    const bool cachedHolds = cached.text && cached.splitMs == rec.lngSplitMs &&
                             cached.lapMs == rec.lngLapMs && cached.showSplit == rec.intShowSplit &&
                             cached.showLap == rec.intShowLap;
    if (m_texts.strEntry[n] != (cachedHolds ? *cached.text : madeEntry(lap, rec)))
        rec.strEntry = m_texts.strEntry[n];
    return rec;
}

QString RunModel::madeEntry(int lap, const record::UndoLapRecord& rec) {
    if (!rec.lngSplitMs || !rec.lngLapMs)
        return rec.strEntry;
    return laps::MakeEntryText(lap, engine::TimeText(*rec.lngSplitMs),
                               engine::TimeText(*rec.lngLapMs), rec.intShowSplit, rec.intShowLap)
        .value_or(rec.strEntry);
}

void RunModel::setLap(int lap, const record::UndoLapRecord& rec, bool renumber) {
    QDateTime markedAt;
    if (rec.lngMarkWallMs)
        markedAt = QDateTime::fromMSecsSinceEpoch(*rec.lngMarkWallMs, Qt::OffsetFromUTC,
                                                  rec.intMarkOffsetS);
    // A renumbered lap takes the entry of its new number.
    const QString entry = renumber || rec.strEntry.isEmpty() ? madeEntry(lap, rec) : rec.strEntry;
    setSlot(lap, {rec.lngSplitMs, rec.lngLapMs, markedAt}, entry);
    m_showSplit[size_t(lap)] = rec.intShowSplit;
    m_showLap[size_t(lap)] = rec.intShowLap;
}

void RunModel::push(record::UndoRecord step) {
    m_undo.append(std::move(step));
    if (m_undo.size() > MaxSteps)
        m_undo.removeFirst();
    m_redo.clear();
}

record::UndoRecord RunModel::logBefore(record::UndoCommand command, int selected) const {
    record::UndoRecord step;
    step.command = command;
    step.intLapCount = lapCount();
    step.listed = m_listed;
    step.laps.reserve(lapCount());
    for (int lap = 1; lap <= lapCount(); ++lap)
        step.laps.append(lapRecord(lap));
    step.intRecallLap = m_recallLap;
    step.intSelected = selected >= 0 && selected < m_listed.size() ? selected : -1;
    return step;
}

RunModel::UndoResult RunModel::undoLog() {
    if (m_undo.isEmpty())
        return {};
    record::UndoRecord step = m_undo.last();
    UndoResult result{Outcome::Done, step.command, 0, 0, -1};
    if (step.command == record::UndoCommand::Delete) {
        const int position = std::clamp(step.intPosition, 0, int(m_listed.size()));
        m_listed.insert(position, step.intLap);
        result.selected = position;
    } else {
        // The laps recorded since the command go on behind the restored ones.
        const int before = step.intLapCount;
        const int later = lapCount();
        if (before + later > laps::MAX_LAPS)
            return {Outcome::TooManyLaps, step.command, 0, 0, -1};
        QList<record::UndoLapRecord> laterLaps;
        for (int lap = 1; lap <= later; ++lap) {
            record::UndoLapRecord rec = lapRecord(lap);
            if (step.command == record::UndoCommand::Reset) {
                // As if never reset: the split ran on from the time Reset threw away, and the
                // first lap since from the lap time it threw away.
                if (rec.lngSplitMs)
                    *rec.lngSplitMs += step.lngSplitMs;
                if (lap == 1 && rec.lngLapMs)
                    *rec.lngLapMs += step.lngLapMs;
            }
            laterLaps.append(rec);
        }
        QList<int> listed = step.listed;
        for (const int lap : std::as_const(m_listed))
            listed.append(before + lap);
        for (int lap = 1; lap <= before; ++lap)
            setLap(lap, step.laps[lap - 1], false);
        for (int lap = 1; lap <= later; ++lap)
            setLap(before + lap, laterLaps[lap - 1], true);
        m_texts.bytLapCount = quint8(before + later);
        m_listed = listed;
        m_recallLap = later > 0 ? before + later : step.intRecallLap;
        result.selected = later > 0 ? int(m_listed.size()) - 1 : step.intSelected;
        if (step.command == record::UndoCommand::Reset) {
            result.splitShiftMs = step.lngSplitMs;
            // With a lap since, the lap channel runs from that lap's mark already.
            result.lapShiftMs = later == 0 ? step.lngLapMs : 0;
        }
        step.intLaterLaps = later;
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
        qsizetype position = step.intPosition;
        if (position >= m_listed.size() || m_listed[position] != step.intLap)
            position = m_listed.indexOf(step.intLap);
        if (position < 0)
            return {};
        m_listed.removeAt(position);
    } else {
        const int before = step.intLapCount;
        const int later = step.intLaterLaps;
        if (lapCount() != before + later)
            return {};
        QList<record::UndoLapRecord> laterLaps;
        for (int lap = 1; lap <= later; ++lap) {
            record::UndoLapRecord rec = lapRecord(before + lap);
            if (step.command == record::UndoCommand::Reset) {
                if (rec.lngSplitMs)
                    *rec.lngSplitMs -= step.lngSplitMs;
                if (lap == 1 && rec.lngLapMs)
                    *rec.lngLapMs -= step.lngLapMs;
            }
            laterLaps.append(rec);
        }
        QList<int> listed;
        for (const int lap : std::as_const(m_listed)) {
            if (lap > before)
                listed.append(lap - before);
        }
        m_texts.DeleteAll();
        for (int lap = 1; lap <= later; ++lap)
            setLap(lap, laterLaps[lap - 1], true);
        m_texts.bytLapCount = quint8(later);
        m_listed = listed;
        m_recallLap = later > 0 ? later : step.intRecallLap;
        result.selected = later > 0 ? int(m_listed.size()) - 1 : -1;
        if (step.command == record::UndoCommand::Reset) {
            result.splitShiftMs = -step.lngSplitMs;
            result.lapShiftMs = later == 0 ? -step.lngLapMs : 0;
        }
        step.intLaterLaps = 0;
    }
    m_redo.removeLast();
    m_undo.append(step);
    return result;
}

void RunModel::writeTo(record::RunRecord& rec) const {
    m_stopwatch.writeTo(rec);
    rec.intLapCount = lapCount();
    rec.entries.clear();
    rec.entries.reserve(m_listed.size());
    for (const int lap : m_listed)
        rec.entries.append({lap, m_texts.strEntry[size_t(lap)]});
    rec.strRecallUpper = recallSplitText();
    rec.strRecallLower = recallLapText();
    for (size_t n = 1; n <= size_t(laps::MAX_LAPS); ++n) {
        std::optional<qint64> markWallMs;
        if (m_times[n].markedAt.isValid())
            markWallMs = m_times[n].markedAt.toMSecsSinceEpoch();
        rec.lapSlots[n] = {m_texts.strEntry[n], m_texts.strLapAt[n], m_texts.strSplitAt[n],
                           markWallMs,          m_showSplit[n],      m_showLap[n]};
    }
    rec.undo = m_undo;
    rec.redo = m_redo;
}

bool RunModel::readFrom(const record::RunRecord& rec) {
    RunModel model;
    for (int lap = 1; lap <= laps::MAX_LAPS; ++lap) {
        const record::SlotRecord& slot = rec.lapSlots[size_t(lap)];
        const auto splitMs = RecordedMs(slot.strSplitAt);
        const auto lapMs = RecordedMs(slot.strLapAt);
        if (!splitMs || !lapMs)
            return false;
        // The record keeps the instant; the offset is the one in force at that instant here.
        QDateTime markedAt;
        if (slot.lngMarkWallMs) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(*slot.lngMarkWallMs);
            markedAt = local.toOffsetFromUtc(local.offsetFromUtc());
        }
        model.setSlot(lap, {*splitMs, *lapMs, markedAt}, slot.strEntry);
        model.m_showSplit[size_t(lap)] = slot.intShowSplit;
        model.m_showLap[size_t(lap)] = slot.intShowLap;
    }
    model.m_texts.bytLapCount = quint8(rec.intLapCount);
    for (const record::ListEntryRecord& entry : rec.entries) {
        if (entry.strText != model.m_texts.strEntry[size_t(entry.intLap)])
            return false;
        model.m_listed.append(entry.intLap);
    }
    // The recall boxes show one slot's times, or nothing.
    if (!rec.strRecallUpper.isEmpty() || !rec.strRecallLower.isEmpty()) {
        for (int lap = 1; lap <= laps::MAX_LAPS && model.m_recallLap == 0; ++lap) {
            if (model.m_texts.strSplitAt[size_t(lap)] == rec.strRecallUpper &&
                model.m_texts.strLapAt[size_t(lap)] == rec.strRecallLower)
                model.m_recallLap = lap;
        }
        if (model.m_recallLap == 0)
            return false;
    }
    for (const record::UndoRecord& step : rec.undo + rec.redo) {
        if (step.command == record::UndoCommand::Delete && step.intLap < 1)
            return false;
    }
    model.m_undo = rec.undo;
    model.m_redo = rec.redo;
    *this = std::move(model);
    return true;
}

QString UndoText(record::UndoCommand command, bool redo) {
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
    m_stopwatch.shiftBy(result.splitShiftMs, result.lapShiftMs);
    return result;
}

RunModel::UndoResult RunModel::redo() {
    const UndoResult result = redoLog();
    m_stopwatch.shiftBy(result.splitShiftMs, result.lapShiftMs);
    return result;
}

void RunModel::resetRun(int selected, qint64 tick) {
    reset(selected, m_stopwatch.splitElapsedAt(tick), m_stopwatch.lapElapsedAt(tick));
    m_stopwatch.reset(tick);
}

int RunModel::markLap(const QDateTime& markedAt, int showSplit, int showLap) {
    if (!isRunning() || !canRecord())
        return 0;
    const Stopwatch::Mark mark = m_stopwatch.markLap();
    return recordLap(mark.splitMs, mark.lapMs, markedAt, showSplit, showLap);
}

void RunModel::restoreRun(const record::RestoredRun& restored, qint64 tick) {
    m_stopwatch.restore(restored.chSplit, restored.chLap, restored.bolRunning, tick);
}

} // namespace run
