// SPDX-License-Identifier: MIT
#include "RunModel.h"

#include "LapText.h"
#include "cTimeChannel.h"

namespace run {

namespace {

QString TimeTextOf(const std::optional<qint64>& ms) {
    return ms ? engine::TimeText(*ms) : QString();
}

// The milliseconds of a recorded time text: none for the empty text, and nothing at all
// (a damaged record) for a text that is not exactly the text of its milliseconds.
std::optional<std::optional<qint64>> RecordedMs(const QString& text) {
    if (text.isEmpty())
        return std::optional<qint64>();
    const std::optional<qint64> ms = laps::TimeTextMs(text);
    if (!ms || engine::TimeText(*ms) != text)
        return std::nullopt;
    return ms;
}

} // namespace

QString RunModel::recallSplitText() const {
    return m_recallLap > 0 ? m_texts.strSplitAt[size_t(m_recallLap)] : QString();
}

QString RunModel::recallLapText() const {
    return m_recallLap > 0 ? m_texts.strLapAt[size_t(m_recallLap)] : QString();
}

void RunModel::setRecallLap(int lap) {
    m_recallLap = lap >= 1 && lap <= laps::MAX_LAPS ? lap : 0;
}

void RunModel::setSlot(int lap, const laps::LapTimes& lapTimes, const QString& entry) {
    const auto n = size_t(lap);
    m_times[n] = lapTimes;
    m_texts.strEntry[n] = entry;
    m_texts.strSplitAt[n] = TimeTextOf(lapTimes.splitMs);
    m_texts.strLapAt[n] = TimeTextOf(lapTimes.lapMs);
    m_texts.dtmMarkedAt[n] = lapTimes.markedAt;
}

int RunModel::recordLap(qint64 splitMs, qint64 lapMs, const QDateTime& markedAt, int showSplit,
                        int showLap) {
    if (!canRecord())
        return 0;
    const int lap = ++m_texts.bytLapCount;
    const QString splitText = engine::TimeText(splitMs);
    const QString lapText = engine::TimeText(lapMs);
    // Options that make no text (a 2 from the settings file) keep the slot's old entry.
    const QString entry = laps::MakeEntryText(lap, splitText, lapText, showSplit, showLap)
                              .value_or(m_texts.strEntry[size_t(lap)]);
    setSlot(lap, {splitMs, lapMs, markedAt}, entry);
    m_listed.append(lap);
    m_recallLap = lap;
    return lap;
}

bool RunModel::removeListed(int position) {
    if (position < 0 || position >= m_listed.size())
        return false;
    m_listed.removeAt(position);
    return true;
}

void RunModel::deleteAll() {
    m_listed.clear();
    m_texts.DeleteAll();
}

void RunModel::writeTo(record::RunRecord& rec) const {
    rec.intLapCount = lapCount();
    rec.entries.clear();
    rec.entries.reserve(m_listed.size());
    for (const int lap : m_listed)
        rec.entries.append({lap, m_texts.strEntry[size_t(lap)]});
    rec.strRecallUpper = recallSplitText();
    rec.strRecallLower = recallLapText();
    for (size_t n = 1; n <= size_t(laps::MAX_LAPS); ++n) {
        std::optional<qint64> markWallMs;
        if (m_times[n].markedAt.isValid())
            markWallMs = m_times[n].markedAt.toMSecsSinceEpoch();
        rec.lapSlots[n] = {m_texts.strEntry[n], m_texts.strLapAt[n], m_texts.strSplitAt[n],
                           markWallMs};
    }
}

bool RunModel::readFrom(const record::RunRecord& rec) {
    RunModel model;
    for (int lap = 1; lap <= laps::MAX_LAPS; ++lap) {
        const record::SlotRecord& slot = rec.lapSlots[size_t(lap)];
        const auto splitMs = RecordedMs(slot.strSplitAt);
        const auto lapMs = RecordedMs(slot.strLapAt);
        if (!splitMs || !lapMs)
            return false;
        // The record keeps the instant; the offset is the one in force at that instant here.
        QDateTime markedAt;
        if (slot.lngMarkWallMs) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(*slot.lngMarkWallMs);
            markedAt = local.toOffsetFromUtc(local.offsetFromUtc());
        }
        model.setSlot(lap, {*splitMs, *lapMs, markedAt}, slot.strEntry);
    }
    model.m_texts.bytLapCount = quint8(rec.intLapCount);
    for (const record::ListEntryRecord& entry : rec.entries) {
        if (entry.strText != model.m_texts.strEntry[size_t(entry.intLap)])
            return false;
        model.m_listed.append(entry.intLap);
    }
    // The recall boxes show one slot's times, or nothing.
    if (!rec.strRecallUpper.isEmpty() || !rec.strRecallLower.isEmpty()) {
        for (int lap = 1; lap <= laps::MAX_LAPS && model.m_recallLap == 0; ++lap) {
            if (model.m_texts.strSplitAt[size_t(lap)] == rec.strRecallUpper &&
                model.m_texts.strLapAt[size_t(lap)] == rec.strRecallLower)
                model.m_recallLap = lap;
        }
        if (model.m_recallLap == 0)
            return false;
    }
    *this = std::move(model);
    return true;
}

} // namespace run
