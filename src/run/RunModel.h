// SPDX-License-Identifier: MIT
#pragma once

#include "LapSlots.h"
#include "LapTable.h"
#include "RestoreRule.h"
#include "RunRecord.h"
#include "Stopwatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace run {

// The lap log of a run as numbers: each lap's split and lap milliseconds and the wall-clock
// time of its mark, by lap number; the lap count; the lap numbers of the list entries in
// list order; the lap whose times the recall boxes show. Every text (entries, recall,
// copies, files, the lap table, the run record) is made from these numbers; the texts of
// each slot are made once, when its lap is recorded, because an entry's text depends on
// the show options of that moment. The run's state and its two time channels (Stopwatch)
// live here too, so that a Reset, a lap mark and an undo change laps and times together.
class RunModel {
public:
    RunModel();
    int lapCount() const { return m_texts.lapCount; }
    bool canRecord() const { return m_texts.canRecord(); }
    const laps::LapTimes& times(int lap) const { return m_times[size_t(lap)]; }
    // The texts of every slot, made from the numbers.
    const laps::LapSlots& texts() const { return m_texts; }
    const laps::LapTimesTable& timesTable() const { return m_times; }
    const QList<int>& listedLaps() const { return m_listed; }
    // The lap the recall boxes show, 0 for none (both boxes empty).
    int recallLap() const { return m_recallLap; }
    QString recallSplitText() const;
    QString recallLapText() const;
    void setRecallLap(int lap);

    // Records the next lap and lists it last; its entry text follows the show options.
    // Returns the new lap's number, or 0 when the log is full.
    int recordLap(qint64 splitMs, qint64 lapMs, const QDateTime& markedAt, int showSplit,
                  int showLap);
    // Takes the entry at list position out of the list (the slot keeps its lap); undoable.
    bool removeListed(int position);
    // Empties the list and every entry text and sets the count back to 0; the times stay,
    // so recall keeps showing them until they are overwritten. Undoable where it throws a
    // lap away; selected is the list position to select again on undo.
    void deleteAll(int selected = -1);
    // Reset's part of the log: delete all, undoable together with the split and lap times
    // that Reset throws away.
    void reset(int selected, qint64 splitMs, qint64 lapMs);

    // Undo and redo of the commands that throw laps away (remove, delete all, Reset), the
    // latest first. Undoing delete all or Reset puts the laps recorded since behind the
    // restored ones, renumbered; a Reset's undo also gives its times back, as if the run had
    // never been reset. Refused (TooManyLaps, nothing changed) where the laps would not fit.
    static constexpr int MaxSteps = record::RECORD_MAX_STEPS;
    enum class Outcome { Done, Nothing, TooManyLaps };
    struct UndoResult {
        Outcome outcome = Outcome::Nothing;
        record::UndoCommand command = record::UndoCommand::Delete;
        // Add these to the split and lap channels.
        qint64 splitShiftMs = 0;
        qint64 lapShiftMs = 0;
        // The list position to select, -1 for none.
        int selected = -1;
    };
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    UndoResult undo();
    UndoResult redo();

    laps::LapMarks marks() const { return laps::findLapMarks(m_times, m_listed); }
    QByteArray csvBytes() const { return laps::lapCsvBytes(m_times, m_listed); }
    QString sheetText() const { return laps::lapSheetText(m_times, m_listed); }

    // The run record's lap and run parts; back, the lap part (the run part comes back with
    // restoreRun, by the restore rule). A record whose times do not read as numbers, or
    // whose entries and recall boxes are not the texts of its slots, is refused: nothing is
    // changed then.
    void writeTo(record::RunRecord& rec) const;
    bool readFrom(const record::RunRecord& rec);

    // The run's state and its two time channels; the commands and the update passes move
    // them through here.
    const Stopwatch& stopwatch() const { return m_stopwatch; }
    bool isRunning() const { return m_stopwatch.isRunning(); }
    RunState state() const { return m_stopwatch.state(); }
    bool start(qint64 tick) { return m_stopwatch.start(tick); }
    bool stop() { return m_stopwatch.stop(); }
    void pass(qint64 tick) { m_stopwatch.pass(tick); }
    // Reset at tick: delete all, undoable together with the times thrown away, and both
    // channels at zero.
    void resetRun(int selected, qint64 tick);
    // Lap: records the latest pass's times as the next lap (see recordLap), marked at
    // markedAt, and the next lap runs from that pass. Returns 0 (nothing changed) while
    // stopped or when the log is full.
    int markLap(const QDateTime& markedAt, int showSplit, int showLap);
    // A run restored from a record: its channels at tick, running or stopped.
    void restoreRun(const record::RestoredRun& restored, qint64 tick);

private:
    void setSlot(int lap, const laps::LapTimes& lapTimes, const QString& entry);
    record::UndoLapRecord lapRecord(int lap) const;
    // Lap lap from an undo step's lap, its entry made again for that number.
    void setLap(int lap, const record::UndoLapRecord& lapRecord, bool renumber);
    static QString madeEntry(int lap, const record::UndoLapRecord& rec);
    void push(record::UndoRecord step);
    record::UndoRecord logBefore(record::UndoCommand command, int selected) const;
    // The log's part of undo and redo; the public ones also shift the channels.
    UndoResult undoLog();
    UndoResult redoLog();

    laps::LapTimesTable m_times;
    laps::LapSlots m_texts;
    std::array<int, laps::MAX_LAPS + 1> m_showSplit{};
    std::array<int, laps::MAX_LAPS + 1> m_showLap{};
    QList<int> m_listed;
    int m_recallLap = 0;
    QList<record::UndoRecord> m_undo; // oldest first
    QList<record::UndoRecord> m_redo; // the next to redo last
    Stopwatch m_stopwatch;

    // The entry a slot's times and options made when its lap was recorded: the undo step
    // of a Reset compares each entry with it instead of formatting every lap again.
    struct MadeEntry {
        std::optional<qint64> splitMs;
        std::optional<qint64> lapMs;
        int showSplit = 0;
        int showLap = 0;
        std::optional<QString> text;
    };
    std::array<MadeEntry, laps::MAX_LAPS + 1> m_madeEntries{};
};

// What an undo or a redo of command did, as a screen reader says it:
// "リセットを元に戻しました", "削除をやり直しました".
QString undoText(record::UndoCommand command, bool redo);

} // namespace run
