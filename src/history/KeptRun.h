// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QtGlobal>

namespace history {

// One lap of a kept run, as the history file holds it.
struct KeptLap {
    int number = 0; // 1..255
    qint64 splitMs = 0;
    qint64 lapMs = 0;
    qint64 markedMs = 0; // wall-clock time of the mark, ms since 1970 UTC; 0 when unknown
    bool operator==(const KeptLap&) const = default;
};

// One run as the history keeps it: what the run table and its laps hold. id is 0 for a run
// not (yet) in the file, such as the current one.
struct KeptRun {
    qint64 id = 0;
    qint64 startedMs = 0; // wall-clock start, ms since 1970 UTC; 0 when unknown
    int utcOffsetS = 0;   // the local offset from UTC at the start
    qint64 endedMs = 0;   // 0 while the run goes on
    qint64 splitMs = 0;
    QList<KeptLap> laps; // by number, 1 first
    bool operator==(const KeptRun&) const = default;
};

} // namespace history
