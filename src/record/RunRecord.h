// SPDX-License-Identifier: MIT
#pragma once

// The run record: everything of a run and its lap list that a restart needs, as a small JSON
// document.
//
//   {
//     "format": "zoraki-j run record",
//     "version": 1,
//     "running": false,            the stopwatch was running when the record was written
//     "written": {                 when the record was written
//       "tick": 123456,            the boot clock (CLOCK_BOOTTIME, ms)
//       "boot_id": "…",            /proc/sys/kernel/random/boot_id of that boot
//       "wall_ms": 1766246400000   the wall clock, ms since 1970 UTC
//     },
//     "split": { "start": 1, "carry": 0, "elapsed": 0, "text": "00:00'00\"000" },
//     "lap":   { ...the same... },
//     "lap_count": 3,
//     "list": [ { "lap": 1, "text": "1 | Split …" }, ... ],   in list order
//     "selected": 2,               list position, -1 for none
//     "scroll": { "max": 2, "value": 2 },
//     "recall": [ "upper box", "lower box" ],
//     "slots": [ { "lap": 1, "entry": "…", "lap_at": "…", "split_at": "…" }, ... ],
//     "undo": [ step, ... ],       version 2: the commands that threw laps away, oldest first
//     "redo": [ step, ... ],       and those undone, the next to redo last
//     "started": { "wall_ms": 1766246400000, "utc_offset_s": 32400 },   optional: when the
//                                  run began on the wall clock
//     "unkept": [ run, ... ]       optional: finished runs not yet in the history file,
//                                  oldest first
//   }
//
// An unkept run: { "started_ms": …, "utc_offset_s": …, "ended_ms": …, "split_ms": …,
//   "laps": [ [number, split ms, lap ms, mark wall ms or 0], ... ] }.
//
// A step: { "command": "delete" | "delete_all" | "reset", "position": 1, "lap": 2,
//   "lap_count": 3, "list": [1, 3], "recall": 3, "selected": 1, "split_ms": 0, "lap_ms": 0,
//   "later_laps": 0, "laps": [ [split ms, lap ms, mark wall ms, mark UTC offset s,
//   show split, show lap, entry], ... ] } (see UndoRecord; null for a time that a slot never
//   had, and no entry where it is the one its numbers and show options make). A Reset that
//   kept its run in the history also has "kept": { "started_ms": …, "utc_offset_s": …,
//   "ended_ms": … } (optional: older records do without).
//
// Slots that are empty in all three tables are left out. A reader of version 1 ignores
// members it does not know, so later fields (the wall-clock time of each lap mark: an
// optional "mark_wall_ms" in a slot) can be added without a new version; a change that an
// older reader would misread raises the version, and a reader refuses versions above its own.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace record {

inline constexpr int RECORD_VERSION = 2;
inline constexpr int RECORD_MAX_LAPS = 255;
// The most undo and redo steps a record keeps.
inline constexpr int RECORD_MAX_STEPS = 20;
// Far above the largest record (255 slots and entries, every step holding 255 laps);
// (and the most unkept runs, each of 255 laps) anything longer is not a record.
inline constexpr qsizetype MAX_RECORD_BYTES = 1024 * 1024;
// The most unkept runs a record holds.
inline constexpr int RECORD_MAX_UNKEPT = 20;

struct ChannelRecord {
    qint64 startTick = 0;
    qint64 carriedMs = 0;
    qint64 elapsedMs = 0;
    QString text;
    friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};

struct ListEntryRecord {
    int lap = 0;
    QString text;
    friend bool operator==(const ListEntryRecord&, const ListEntryRecord&) = default;
};

struct SlotRecord {
    QString entry;
    QString lapAt;
    QString splitAt;
    // The wall-clock time of the mark, where the program keeps one.
    std::optional<qint64> markWallMs;
    // The show options at the mark (version 2: "show"), which make a renumbered entry's form.
    int showSplit = 1;
    int showLap = 1;
    friend bool operator==(const SlotRecord&, const SlotRecord&) = default;
};

// A lap as an undo step keeps it.
struct UndoLapRecord {
    std::optional<qint64> splitMs;
    std::optional<qint64> lapMs;
    std::optional<qint64> markWallMs;
    int markOffsetS = 0;
    QString entry;     // empty: the entry its number, times and show options make
    int showSplit = 1; // the show options at the mark: its entry's form
    int showLap = 1;
    friend bool operator==(const UndoLapRecord&, const UndoLapRecord&) = default;
};

enum class UndoCommand { Delete, DeleteAll, Reset };

// One command that threw laps away, as undo needs it.
struct UndoRecord {
    UndoCommand command = UndoCommand::Delete;
    // Delete: the entry's list position and its lap.
    int position = -1;
    int lap = 0;
    // Delete all and Reset: the lap log before the command (laps 1..lap count), the list,
    // the lap of the recall boxes (0: empty) and the selected list position.
    int lapCount = 0;
    QList<int> listed;
    QList<UndoLapRecord> laps;
    int recallLap = 0;
    int selected = -1;
    // Reset: the split and lap times it threw away.
    qint64 splitMs = 0;
    qint64 lapMs = 0;
    // A step to redo: the laps recorded after the command, which its undo kept.
    int laterLaps = 0;
    // Reset: the run it kept in the history, named there by this start and end with the
    // split above and the count of the listed laps; none for a run not worth keeping.
    struct KeptRun {
        qint64 startedWallMs = 0;
        int startedOffsetS = 0;
        qint64 endedWallMs = 0;
        friend bool operator==(const KeptRun&, const KeptRun&) = default;
    };
    std::optional<KeptRun> kept;
    friend bool operator==(const UndoRecord&, const UndoRecord&) = default;
};

// A finished run that the history file does not hold yet.
struct UnkeptRunRecord {
    qint64 startedWallMs = 0;
    int startedOffsetS = 0;
    qint64 endedWallMs = 0;
    qint64 splitMs = 0;
    struct Lap {
        int number = 0;
        qint64 splitMs = 0;
        qint64 lapMs = 0;
        qint64 markWallMs = 0; // 0: unknown
        friend bool operator==(const Lap&, const Lap&) = default;
    };
    QList<Lap> laps;
    friend bool operator==(const UnkeptRunRecord&, const UnkeptRunRecord&) = default;
};

struct RunRecord {
    bool running = false;
    qint64 writtenTick = 0;
    QString bootId;
    qint64 writtenWallMs = 0;
    ChannelRecord split;
    ChannelRecord lap;
    int lapCount = 0;
    QList<ListEntryRecord> entries;
    int selected = -1;
    int scrollMax = 1;
    int scrollValue = 0;
    QString recallUpper;
    QString recallLower;
    std::array<SlotRecord, RECORD_MAX_LAPS + 1> lapSlots; // by lap number; slot 0 unused
    QList<UndoRecord> undo;                               // oldest first
    QList<UndoRecord> redo;                               // the next to redo last
    std::optional<qint64> startedWallMs;                  // when the run began
    int startedOffsetS = 0;
    QList<UnkeptRunRecord> unkept; // oldest first, at most RECORD_MAX_UNKEPT
    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

QByteArray formatRecord(const RunRecord& rec);

// The record in content, or nothing when it is not one this program can read: not JSON,
// another format, a newer version, a member missing or of the wrong type, a number out of
// its range.
std::optional<RunRecord> parseRecord(const QByteArray& content);

} // namespace record
