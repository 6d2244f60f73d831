// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace laps {

inline constexpr int MAX_LAPS = 255;

// A lap's times as numbers, by lap number like the slot tables; none where a slot never
// had one.
struct LapTimes {
    std::optional<qint64> splitMs;
    std::optional<qint64> lapMs;
    // The wall-clock time of the mark, at the UTC offset of that moment; null for none.
    QDateTime markedAt;
    friend bool operator==(const LapTimes&, const LapTimes&) = default;
};
using LapTimesTable = std::array<LapTimes, MAX_LAPS + 1>;

// The slot tables of the lap log, indexed by lap number 1..MAX_LAPS. Slot 0 exists
// only so that the lap number is the index; it is never written.
struct LapSlots {
    quint8 lapCount = 0;
    std::array<QString, MAX_LAPS + 1> entry;
    std::array<QString, MAX_LAPS + 1> lapAt;
    std::array<QString, MAX_LAPS + 1> splitAt;
    // Beside them: the wall-clock time of each mark, at the UTC offset of that moment.
    std::array<QDateTime, MAX_LAPS + 1> markedAt;

    // Another lap fits: lapCount is below MAX_LAPS.
    bool canRecord() const;
    // Empties every entry text and sets the count back to 0. The recorded times stay, so
    // recall keeps showing them until they are overwritten.
    void deleteAll();
};

} // namespace laps
