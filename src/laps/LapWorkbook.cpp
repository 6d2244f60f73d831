// SPDX-License-Identifier: MIT
#include "LapWorkbook.h"

#include "LapTable.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace laps {

namespace {

constexpr double MS_PER_DAY = 86'400'000.0;

std::optional<QByteArray> Failed(QString* pstrReason, const QString& strReason) {
    if (pstrReason != nullptr)
        *pstrReason = strReason;
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> LapWorkbookBytes(const LapTimesTable& times, const QList<int>& lapNumbers,
                                           QString* pstrReason, const QString& strTempFolder) {
    // The library writes only to a named file: one in a private folder, read back whole, so
    // the caller replaces the chosen file as it does any other.
    QTemporaryDir dir = strTempFolder.isEmpty()
                            ? QTemporaryDir()
                            : QTemporaryDir(strTempFolder + u"/zoraki-j-XXXXXX"_s);
    if (!dir.isValid())
        return Failed(pstrReason, dir.errorString());
    const QByteArray bytPath = QFile::encodeName(dir.filePath(u"laps.xlsx"_s));
    QByteArray bytTmpDir = QFile::encodeName(dir.path());
    lxw_workbook_options options = {};
    options.tmpdir = bytTmpDir.data();
    lxw_workbook* workbook = workbook_new_opt(bytPath.constData(), &options);
    if (workbook == nullptr)
        return Failed(pstrReason, u"the workbook could not be created"_s);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "laps");
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    lxw_format* duration = workbook_add_format(workbook);
    format_set_num_format(duration, "[h]:mm:ss.000");
    lxw_format* moment = workbook_add_format(workbook);
    format_set_num_format(moment, "yyyy-mm-dd hh:mm:ss.000");

    const char* const HEADER[] = {"lap", "split", "lap_time", "split_ms", "lap_ms", "marked_local"};
    for (lxw_col_t c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, c, HEADER[c], header);
    worksheet_set_column(sheet, 1, 2, 14, nullptr);
    worksheet_set_column(sheet, 5, 5, 24, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 1;
    for (const int intLap : lapNumbers) {
        if (intLap < 1 || intLap > MAX_LAPS)
            continue;
        const size_t n = size_t(intLap);
        worksheet_write_number(sheet, row, 0, intLap, nullptr);
        if (const std::optional<qint64> lngSplit = times[n].splitMs) {
            worksheet_write_number(sheet, row, 1, double(*lngSplit) / MS_PER_DAY, duration);
            worksheet_write_number(sheet, row, 3, double(*lngSplit), nullptr);
        }
        if (const std::optional<qint64> lngLap = times[n].lapMs) {
            worksheet_write_number(sheet, row, 2, double(*lngLap) / MS_PER_DAY, duration);
            worksheet_write_number(sheet, row, 4, double(*lngLap), nullptr);
        }
        const QDateTime dtmLocal = times[n].markedAt.toLocalTime();
        if (dtmLocal.isValid() && dtmLocal.date().year() >= 1900 &&
            dtmLocal.date().year() <= 9999) {
            const QTime time = dtmLocal.time();
            lxw_datetime at = {dtmLocal.date().year(), dtmLocal.date().month(),
                               dtmLocal.date().day(),  time.hour(),
                               time.minute(),          time.second() + time.msec() / 1000.0};
            worksheet_write_datetime(sheet, row, 5, &at, moment);
        }
        ++row;
    }
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        return Failed(pstrReason, QString::fromUtf8(lxw_strerror(error)));
    QFile file(QFile::decodeName(bytPath));
    if (!file.open(QIODevice::ReadOnly))
        return Failed(pstrReason, file.errorString());
    return file.readAll();
}

QString WithXlsxExtension(const QString& strPath) {
    return WithExtension(strPath, u"xlsx"_s);
}

} // namespace laps
