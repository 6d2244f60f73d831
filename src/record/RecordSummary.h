// SPDX-License-Identifier: MIT
#pragma once

#include "RestoreRule.h"
#include "RunRecord.h"

#include <QString>
#include <QTimeZone>

namespace record {

// What tells one left record from another where several are offered, as lines (CR LF
// between them) for the restore question: which of how many, when it was written (in zone),
// whether it was running, the split it restores to, its number of laps and its last entry.
QString recordSummary(const RunRecord& rec, const RestoredRun& restored, int ordinal, int count,
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace record
