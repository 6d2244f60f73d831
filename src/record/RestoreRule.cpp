// SPDX-License-Identifier: MIT
#include "RestoreRule.h"

#include <algorithm>

namespace record {

namespace {

// A stopped channel showing lngElapsed; Start resumes from it.
engine::cTimeChannel Stopped(qint64 lngElapsed, qint64 lngTick) {
    engine::cTimeChannel ch;
    ch.lngCarry = std::max<qint64>(lngElapsed, 0);
    ch.lngStart = lngTick;
    ch.UpdateChannel(lngTick);
    return ch;
}

// A running channel whose current stretch began at lngStart, shown at lngTick.
engine::cTimeChannel Running(const ChannelRecord& recCh, qint64 lngStart, qint64 lngTick) {
    engine::cTimeChannel ch;
    ch.lngCarry = recCh.lngCarry;
    ch.lngStart = lngStart;
    ch.UpdateChannel(lngTick);
    return ch;
}

} // namespace

qint64 SinceWritten(const RunRecord& rec, const Moment& now) {
    const bool bolSameBoot = !rec.strBootId.isEmpty() && rec.strBootId == now.strBootId;
    return bolSameBoot ? now.lngTick - rec.lngWrittenTick : now.lngWallMs - rec.lngWrittenWallMs;
}

RestoredRun RestoreRun(const RunRecord& rec, const Moment& now) {
    RestoredRun run;
    if (!rec.bolRunning) {
        run.chSplit = Stopped(rec.split.lngElapsed, now.lngTick);
        run.chLap = Stopped(rec.lap.lngElapsed, now.lngTick);
        return run;
    }
    const qint64 lngSince = SinceWritten(rec, now);
    if (lngSince < 0) {
        // Each channel as it stood when the record was written.
        const auto atRecord = [&](const ChannelRecord& ch) {
            return ch.lngCarry + (rec.lngWrittenTick - ch.lngStart);
        };
        run.bolClockBack = true;
        run.chSplit = Stopped(atRecord(rec.split), now.lngTick);
        run.chLap = Stopped(atRecord(rec.lap), now.lngTick);
        return run;
    }
    // The record's ticks moved onto this boot's clock (no move on the same boot).
    const qint64 lngShift = now.lngTick - lngSince - rec.lngWrittenTick;
    run.bolRunning = true;
    run.chSplit = Running(rec.split, rec.split.lngStart + lngShift, now.lngTick);
    run.chLap = Running(rec.lap, rec.lap.lngStart + lngShift, now.lngTick);
    return run;
}

} // namespace record
