// SPDX-License-Identifier: MIT
#include "RecordSummary.h"

#include <QDateTime>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace record {

// Builds the CR LF separated text for one left record; the split comes from the restored run, so
// it shows the time the run would go on from.
QString recordSummary(const RunRecord& rec, const RestoredRun& restored, int ordinal, int count,
                      const QTimeZone& zone) {
    QStringList lines;
    lines << u"残っている記録 %1 件のうち %2 件目"_s.arg(count).arg(ordinal);
    lines << u"記録の時刻: "_s + QDateTime::fromMSecsSinceEpoch(rec.writtenWallMs, zone)
                                     .toString(u"yyyy/MM/dd HH:mm:ss"_s);
    lines << (rec.running ? u"状態: 計測中"_s : u"状態: 停止中"_s);
    lines << u"スプリット: "_s + restored.splitChannel.text;
    lines << u"ラップ: %1 件"_s.arg(rec.entries.size());
    // An empty list gets five lines instead of six, since last() needs an entry.
    if (!rec.entries.isEmpty())
        lines << u"最後のラップ: "_s + rec.entries.last().text;
    return lines.join(u"\r\n"_s);
}

} // namespace record
