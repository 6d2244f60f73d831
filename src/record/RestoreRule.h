// SPDX-License-Identifier: MIT
#pragma once

#include "RunRecord.h"
#include "TimeChannel.h"

namespace record {

// A point in time on the three clocks a record carries.
struct Moment {
    qint64 tick = 0;   // the boot clock, ms
    qint64 wallMs = 0; // the wall clock, ms since 1970 UTC
    QString bootId;    // empty when unknown
};

struct RestoredRun {
    // The run goes on running from now.
    bool running = false;
    // It was running, but the wall clock now reads earlier than when the record was written
    // (after a reboot): stopped at the time of the record instead.
    bool clockBack = false;
    engine::TimeChannel splitChannel;
    engine::TimeChannel lapChannel;
};

// The channels of the recorded run at the moment now. A running run goes on with its true
// elapsed time: on the same boot the boot clock says how long ago the record was written
// (a suspend counts), after a reboot the wall clock does. The time never goes back: where
// that time comes out negative the run is restored as stopped at the time of the record.
RestoredRun restoreRun(const RunRecord& rec, const Moment& now);

// How long ago rec was written, seen from now, by the rule above (negative: the clocks went
// back).
qint64 sinceWritten(const RunRecord& rec, const Moment& now);

} // namespace record
