// SPDX-License-Identifier: MIT
#pragma once

#include "LapSlots.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace laps {

// Milliseconds of a time text "hh:mm'ss\"mmm" (hours two digits or more); nothing for any
// other text, and for hours so many that the time leaves the range a record can hold
// (2^53 ms).
std::optional<qint64> timeTextMs(const QString& text);

// The list positions of the fastest and the slowest lap among the entries, -1 for none.
// Both are -1 unless there are two entries or more whose lap times differ; a tie goes to
// the earliest entry.
struct LapMarks {
    int fastest = -1;
    int slowest = -1;
};
// lapNumbers: the lap number of each list entry, in list order.
LapMarks findLapMarks(const LapTimesTable& times, const QList<int>& lapNumbers);

// "HH:MM:SS.mmm", hours two digits or more.
QString tableTimeText(qint64 ms);
// ISO 8601 with milliseconds and the UTC offset it was taken at: 2026-12-20T14:06:35.123+09:00.
// The empty text for a null time.
QString markedAtText(const QDateTime& markedAt);
// The same moment in this machine's local time, as spreadsheets read a date-time on their
// default import: 2026-12-20 14:06:35.123. The empty text for a null time.
QString markedLocalText(const QDateTime& markedAt);

// The lap table: the header "lap,split,lap_time,split_ms,lap_ms,marked_at,marked_local" and one
// line per entry, every line ending in CR LF, fields separated by separator. No field ever holds
// a separator, quote or line end, so none is quoted. A slot without times leaves its time fields
// empty.
QString lapTableText(const LapTimesTable& times, const QList<int>& lapNumbers, QChar separator);
// The table as a CSV file (RFC 4180; ASCII only, so its UTF-8 needs no BOM).
QByteArray lapCsvBytes(const LapTimesTable& times, const QList<int>& lapNumbers);
// The table tab-separated, as spreadsheets paste it into cells.
QString lapSheetText(const LapTimesTable& times, const QList<int>& lapNumbers);

// Appends "." and extension unless the file name has an extension of its own (a dot that
// is neither its first nor its last character).
QString withExtension(const QString& path, const QString& extension);
QString withCsvExtension(const QString& path);

} // namespace laps
