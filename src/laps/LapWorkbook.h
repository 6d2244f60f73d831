// SPDX-License-Identifier: MIT
#pragma once

#include "LapSlots.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace laps {

// The lap table as an Excel workbook (.xlsx) with typed cells, one sheet: the header row
// lap, split, lap_time, split_ms, lap_ms, marked_local (frozen), then one row per entry. Lap
// numbers and milliseconds are numbers, split and lap durations shown [h]:mm:ss.000, the
// mark a date-time in local time with milliseconds. Cells of a slot without times stay
// empty. Nothing, with the reason in *pstrReason, when the library fails. The work files go
// into a private folder under tempFolder (the system's by default).
std::optional<QByteArray> lapWorkbookBytes(const LapTimesTable& times, const QList<int>& lapNumbers,
                                           QString* pstrReason = nullptr,
                                           const QString& tempFolder = {});

// Appends ".xlsx" unless the file name has an extension of its own.
QString withXlsxExtension(const QString& path);

} // namespace laps
