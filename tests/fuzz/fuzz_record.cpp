// SPDX-License-Identifier: MIT
// Any bytes as the run record: reading must never crash or hang; a record it accepts must
// write back to a record that reads the same, and restore to times that are never negative,
// whatever the clocks say now.
#include "RestoreRule.h"
#include "RunRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<record::RunRecord> rec = record::parseRecord(content);
    if (!rec)
        return 0;
    const std::optional<record::RunRecord> again = record::parseRecord(record::formatRecord(*rec));
    if (!again || !(*again == *rec))
        std::abort();
    if (rec->selected >= rec->entries.size() || rec->scrollValue > rec->scrollMax)
        std::abort();
    // The same boot a little later, another boot, and a wall clock set back.
    const record::Moment moments[] = {
        {rec->writtenTick + 1000, rec->writtenWallMs + 1000, rec->bootId},
        {5, rec->writtenWallMs + 90'000, QStringLiteral("other")},
        {5, rec->writtenWallMs - 90'000, QStringLiteral("other")},
    };
    for (const record::Moment& now : moments) {
        const record::RestoredRun run = record::restoreRun(*rec, now);
        if (run.splitChannel.elapsedMs < 0 || run.lapChannel.elapsedMs < 0 ||
            run.splitChannel.text.isEmpty() || (run.running && run.clockBack))
            std::abort();
    }
    return 0;
}
