// SPDX-License-Identifier: MIT
// Any bytes as the content of data.ini: reading must never crash, never take more than the
// four fields, and only ever yield option values the check boxes accept.
#include "SettingsFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No copy: an overread past the input is then caught by the address sanitizer.
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const settings::SettingsRead read = settings::parseSettings(content);

    if (read.fields.size() > settings::SETTINGS_FIELDS)
        std::abort();
    bool complete = true;
    for (size_t i = 0; i < read.values.size(); ++i) {
        const std::optional<int>& value = read.values[i];
        if (!value) {
            complete = false;
            continue;
        }
        if (qsizetype(i) >= read.fields.size() || *value < 0 || *value > 2)
            std::abort();
    }

    // A complete read is what the program writes back at exit; that record must read the same.
    if (complete) {
        const settings::SettingsRead again = settings::parseSettings(settings::formatSettingsRecord(
            *read.values[0], *read.values[1], *read.values[2], *read.values[3]));
        if (again.values != read.values)
            std::abort();
    }
    return 0;
}
