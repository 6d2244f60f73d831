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
    const QByteArray bytContent =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<record::RunRecord> rec = record::ParseRecord(bytContent);
    if (!rec)
        return 0;
    const std::optional<record::RunRecord> again = record::ParseRecord(record::FormatRecord(*rec));
    if (!again || !(*again == *rec))
        std::abort();
    if (rec->intSelected >= rec->entries.size() || rec->intScrollValue > rec->intScrollMax)
        std::abort();
    // The same boot a little later, another boot, and a wall clock set back.
    const record::Moment moments[] = {
        {rec->lngWrittenTick + 1000, rec->lngWrittenWallMs + 1000, rec->strBootId},
        {5, rec->lngWrittenWallMs + 90'000, QStringLiteral("other")},
        {5, rec->lngWrittenWallMs - 90'000, QStringLiteral("other")},
    };
    for (const record::Moment& now : moments) {
        const record::RestoredRun run = record::RestoreRun(*rec, now);
        if (run.chSplit.lngElapsed < 0 || run.chLap.lngElapsed < 0 ||
            run.chSplit.strText.isEmpty() || (run.bolRunning && run.bolClockBack))
            std::abort();
    }
    return 0;
}
