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
//     "slots": [ { "lap": 1, "entry": "…", "lap_at": "…", "split_at": "…" }, ... ]
//   }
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

inline constexpr int RECORD_VERSION = 1;
inline constexpr int RECORD_MAX_LAPS = 255;
// Far above the largest record (255 slots and entries); anything longer is not a record.
inline constexpr qsizetype MAX_RECORD_BYTES = 256 * 1024;

struct ChannelRecord {
    qint64 lngStart = 0;
    qint64 lngCarry = 0;
    qint64 lngElapsed = 0;
    QString strText;
    friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};

struct ListEntryRecord {
    int intLap = 0;
    QString strText;
    friend bool operator==(const ListEntryRecord&, const ListEntryRecord&) = default;
};

struct SlotRecord {
    QString strEntry;
    QString strLapAt;
    QString strSplitAt;
    // The wall-clock time of the mark, where the program keeps one.
    std::optional<qint64> lngMarkWallMs;
    friend bool operator==(const SlotRecord&, const SlotRecord&) = default;
};

struct RunRecord {
    bool bolRunning = false;
    qint64 lngWrittenTick = 0;
    QString strBootId;
    qint64 lngWrittenWallMs = 0;
    ChannelRecord split;
    ChannelRecord lap;
    int intLapCount = 0;
    QList<ListEntryRecord> entries;
    int intSelected = -1;
    int intScrollMax = 1;
    int intScrollValue = 0;
    QString strRecallUpper;
    QString strRecallLower;
    std::array<SlotRecord, RECORD_MAX_LAPS + 1> lapSlots; // by lap number; slot 0 unused
    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

QByteArray FormatRecord(const RunRecord& rec);

// The record in bytContent, or nothing when it is not one this program can read: not JSON,
// another format, a newer version, a member missing or of the wrong type, a number out of
// its range.
std::optional<RunRecord> ParseRecord(const QByteArray& bytContent);

} // namespace record
