// SPDX-License-Identifier: MIT
#include "RunKeeper.h"

namespace history {

namespace {

// Keeps the start of the current run and pairs each undoable Reset with the run it handed to the
// writer. A Reset appends a Step to m_undo; undoing it moves the Step to m_redo and takes its run
// out of the file, and redoing moves it back and hands the run over again. The lists follow the
// model's own Reset steps, so resetting() must come before the model resets, while resetUndone()
// and resetRedone() come after. The conversions in between carry runs, starts and steps to and
// from the run record.
RunStart startAt(const QDateTime& at) {
    return {at.toMSecsSinceEpoch(), at.offsetFromUtc()};
}

// The run a Reset step of a record kept: its laps are the step's listed ones.
KeptRun runOfStep(const record::UndoRecord& step) {
    // Reads step.kept unchecked, so a caller must first know that it has a value, as restoreFrom()
    // does.
    KeptRun run{0,
                step.kept->startedWallMs,
                step.kept->startedOffsetS,
                step.kept->endedWallMs,
                step.splitMs,
                {}};
    run.laps.reserve(step.listed.size());
    for (const int lap : step.listed) {
        // The laps are stored from index 0 and numbered from 1: lap 1 is laps[0].
        const record::UndoLapRecord& times = step.laps[lap - 1];
        // A lap lacking either time is left out, by the same test as in makeKeptRun().
        if (!times.splitMs || !times.lapMs)
            continue;
        run.laps.append({lap, *times.splitMs, *times.lapMs, times.markWallMs.value_or(0)});
    }
    return run;
}

} // namespace

KeptRun makeKeptRun(const run::RunModel& model, qint64 tick, const std::optional<RunStart>& start,
                    const QDateTime& endedAt) {
    KeptRun run;
    run.splitMs = std::max<qint64>(model.stopwatch().splitElapsedAt(tick), 0);
    run.endedMs = endedAt.toMSecsSinceEpoch();
    // Without a known start, an end at 10:00:00 and a split of 90000 ms give 09:58:30, at the UTC
    // offset of endedAt's zone.
    const RunStart from = start.value_or(startAt(endedAt.addMSecs(-run.splitMs)));
    run.startedMs = from.wallMs;
    run.utcOffsetS = from.utcOffsetS;
    run.laps.reserve(model.listedLaps().size());
    for (const int lap : model.listedLaps()) {
        const laps::LapTimes& times = model.times(lap);
        if (!times.splitMs || !times.lapMs)
            continue;
        run.laps.append({lap, *times.splitMs, *times.lapMs,
                         times.markedAt.isValid() ? times.markedAt.toMSecsSinceEpoch() : 0});
    }
    return run;
}

bool isWorthKeeping(const run::RunModel& model, qint64 tick) {
    return !model.listedLaps().isEmpty() || model.stopwatch().splitElapsedAt(tick) > 0;
}

record::UnkeptRunRecord toUnkeptRecord(const KeptRun& run) {
    record::UnkeptRunRecord rec{run.startedMs, run.utcOffsetS, run.endedMs, run.splitMs, {}};
    rec.laps.reserve(run.laps.size());
    for (const KeptLap& lap : run.laps)
        rec.laps.append({lap.number, lap.splitMs, lap.lapMs, lap.markedMs});
    return rec;
}

QList<record::UnkeptRunRecord> toUnkeptRecords(const QList<KeptRun>& unkept) {
    QList<record::UnkeptRunRecord> records;
    // The sizes are signed, so a list shorter than the limit gives a negative difference, which
    // the max turns into 0. If the limit were 3, five runs would start at index 2 and the two
    // oldest would be left out.
    for (qsizetype i = std::max<qsizetype>(0, unkept.size() - record::RECORD_MAX_UNKEPT);
         i < unkept.size(); ++i)
        records.append(toUnkeptRecord(unkept[i]));
    return records;
}

KeptRun fromUnkeptRecord(const record::UnkeptRunRecord& rec) {
    KeptRun run{0, rec.startedWallMs, rec.startedOffsetS, rec.endedWallMs, rec.splitMs, {}};
    run.laps.reserve(rec.laps.size());
    for (const record::UnkeptRunRecord::Lap& lap : rec.laps)
        run.laps.append({lap.number, lap.splitMs, lap.lapMs, lap.markWallMs});
    return run;
}

std::optional<RunStart> recordedStart(const record::RunRecord& rec) {
    if (!rec.startedWallMs)
        return std::nullopt;
    return RunStart{*rec.startedWallMs, rec.startedOffsetS};
}

void recordStart(record::RunRecord& rec, const std::optional<RunStart>& start) {
    // Without a start both fields are cleared, so rec can't hold on to an earlier one.
    rec.startedWallMs = start ? std::optional(start->wallMs) : std::nullopt;
    rec.startedOffsetS = start ? start->utcOffsetS : 0;
}

void RunKeeper::starting(const run::RunModel& model, const QDateTime& now) {
    // A Start that resumes a stopped run fails this test and leaves the start already known in
    // place.
    if (!model.isRunning() && model.stopwatch().isAtZero() && model.lapCount() == 0)
        m_start = startAt(now);
}

void RunKeeper::resetting(const run::RunModel& model, qint64 tick, const QDateTime& now) {
    const run::Stopwatch& stopwatch = model.stopwatch();
    // The model makes a Reset undoable exactly when it throws something away.
    const bool undoable = model.lapCount() > 0 || !model.listedLaps().isEmpty() ||
                          stopwatch.splitElapsedAt(tick) > 0 || stopwatch.lapElapsedAt(tick) > 0;
    // Copied before m_start is overwritten below, since the step and the kept run both need the
    // start of the run that ends.
    const std::optional<RunStart> start = m_start;
    // A running run goes on from zero: a new run begins with the Reset.
    m_start = model.isRunning() ? std::optional(startAt(now)) : std::nullopt;
    // No step is added for a Reset the model doesn't make undoable, or the later undos would be
    // paired with the wrong runs. The new m_start holds all the same.
    if (!undoable)
        return;
    Step step;
    step.start = start;
    // An undoable Reset can have nothing worth keeping, such as lap time alone with no split and
    // an empty list. Its step is still added, with ticket 0, to keep the count in line with the
    // model's.
    step.worth = isWorthKeeping(model, tick);
    if (step.worth) {
        step.run = makeKeptRun(model, tick, start, now);
        step.ticket = m_writer.keep(step.run);
    }
    m_undo.append(step);
    // Bounded by the model's own number of steps; the oldest goes first.
    if (m_undo.size() > run::RunModel::MaxSteps)
        m_undo.removeFirst();
    m_redo.clear();
}

// The ticket is dropped, as no step is made here: this keep can't be undone through the keeper.
void RunKeeper::ending(const run::RunModel& model, qint64 tick, const QDateTime& now) {
    if (isWorthKeeping(model, tick))
        m_writer.keep(makeKeptRun(model, tick, m_start, now));
}

void RunKeeper::resetUndone() {
    if (m_undo.isEmpty())
        return;
    Step step = m_undo.takeLast();
    if (step.ticket != 0)
        m_writer.remove(step.ticket);
    // The old ticket is spent once its run is removed; a redo gets a new one from keep().
    step.ticket = 0;
    // The run goes on as if never reset: it began when the reset one did.
    step.laterStart = m_start;
    m_start = step.start;
    m_redo.append(step);
}

void RunKeeper::resetRedone() {
    if (m_redo.isEmpty())
        return;
    // Mirrors resetUndone(): the run is handed over again and the start that the undo set aside
    // comes back.
    Step step = m_redo.takeLast();
    if (step.worth)
        step.ticket = m_writer.keep(step.run);
    m_start = step.laterStart;
    m_undo.append(step);
}

// Clears a list only when the model has no step left in that direction, so the keeper may hold
// more steps than the model; recordTo() allows for that.
void RunKeeper::forgetRedo(const run::RunModel& model) {
    if (!model.canRedo())
        m_redo.clear();
    if (!model.canUndo())
        m_undo.clear();
}

void RunKeeper::recordTo(record::RunRecord& rec) const {
    // The keeper's steps are the model's Reset steps, latest last; the model may hold fewer.
    const auto name = [](QList<record::UndoRecord>& steps, const QList<Step>& kept) {
        // Pairs from the latest step backwards, because surplus steps are the oldest. With kept
        // steps X, A, B and two Resets in the record, the later Reset takes B, the earlier takes
        // A, and X is left over.
        qsizetype k = kept.size();
        for (qsizetype i = steps.size(); i-- > 0 && k > 0;) {
            if (steps[i].command != record::UndoCommand::Reset)
                continue;
            const Step& step = kept[--k];
            // An empty kept marks a Reset that had nothing to keep; restoreFrom() reads worth back
            // from just that.
            steps[i].kept = step.worth
                                ? std::optional(record::UndoRecord::KeptRun{
                                      step.run.startedMs, step.run.utcOffsetS, step.run.endedMs})
                                : std::nullopt;
        }
    };
    name(rec.undo, m_undo);
    name(rec.redo, m_redo);
}

void RunKeeper::restoreFrom(const record::RunRecord& rec) {
    m_undo.clear();
    m_redo.clear();
    for (const bool toUndo : {true, false}) {
        // Both record lists are read front to back, so the latest step ends up last again, where
        // takeLast() expects it.
        for (const record::UndoRecord& stepRecord : toUndo ? rec.undo : rec.redo) {
            if (stepRecord.command != record::UndoCommand::Reset)
                continue;
            Step step;
            step.worth = stepRecord.kept.has_value();
            if (step.worth) {
                // Only undo steps look up a ticket below. A redo step stands for a run that was
                // taken out, so its ticket stays 0 until resetRedone() keeps it again.
                step.run = runOfStep(stepRecord);
                step.start = RunStart{step.run.startedMs, step.run.utcOffsetS};
                // Found, not kept again: the record's unkept runs were handed over before
                // this, and a run deleted from the history since stays deleted.
                if (toUndo)
                    step.ticket = m_writer.find(step.run);
            }
            (toUndo ? m_undo : m_redo).append(step);
        }
    }
}

} // namespace history
