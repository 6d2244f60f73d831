// SPDX-License-Identifier: MIT
#include "RestoreRule.h"

#include <algorithm>

namespace record {

namespace {

// A stopped channel showing elapsedMs; Start resumes from it.
engine::TimeChannel stopped(qint64 elapsedMs, qint64 tick) {
    engine::TimeChannel ch;
    ch.carriedMs = std::max<qint64>(elapsedMs, 0);
    ch.startTick = tick;
    ch.updateChannel(tick);
    return ch;
}

// A running channel whose current stretch began at startTick, shown at tick.
engine::TimeChannel runningOf(const ChannelRecord& channelRecord, qint64 startTick, qint64 tick) {
    engine::TimeChannel ch;
    ch.carriedMs = channelRecord.carriedMs;
    ch.startTick = startTick;
    ch.updateChannel(tick);
    return ch;
}

} // namespace

qint64 sinceWritten(const RunRecord& rec, const Moment& now) {
    const bool sameBoot = !rec.bootId.isEmpty() && rec.bootId == now.bootId;
    return sameBoot ? now.tick - rec.writtenTick : now.wallMs - rec.writtenWallMs;
}

RestoredRun restoreRun(const RunRecord& rec, const Moment& now) {
    RestoredRun run;
    if (!rec.running) {
        run.splitChannel = stopped(rec.split.elapsedMs, now.tick);
        run.lapChannel = stopped(rec.lap.elapsedMs, now.tick);
        return run;
    }
    const qint64 since = sinceWritten(rec, now);
    if (since < 0) {
        // Each channel as it stood when the record was written.
        const auto atRecord = [&](const ChannelRecord& ch) {
            return ch.carriedMs + (rec.writtenTick - ch.startTick);
        };
        run.clockBack = true;
        run.splitChannel = stopped(atRecord(rec.split), now.tick);
        run.lapChannel = stopped(atRecord(rec.lap), now.tick);
        return run;
    }
    // The record's ticks moved onto this boot's clock (no move on the same boot).
    const qint64 shift = now.tick - since - rec.writtenTick;
    run.running = true;
    run.splitChannel = runningOf(rec.split, rec.split.startTick + shift, now.tick);
    run.lapChannel = runningOf(rec.lap, rec.lap.startTick + shift, now.tick);
    return run;
}

} // namespace record
