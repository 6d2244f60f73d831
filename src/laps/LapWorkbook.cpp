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

// Writes the lap table as a workbook through libxlsxwriter and returns its bytes. The order of
// steps matters: folder, workbook, cells, workbook_close, and then reading the file back, since
// the file is complete on disk only after the close. Durations are stored as fractions of a day,
// the spreadsheet's unit of time, so 5400000 ms becomes 0.0625 and shows as 1:30:00.000.
constexpr double MS_PER_DAY = 86'400'000.0;

std::optional<QByteArray> failed(QString* pstrReason, const QString& reason) {
    if (pstrReason != nullptr)
        *pstrReason = reason;
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> lapWorkbookBytes(const LapTimesTable& times, const QList<int>& lapNumbers,
                                           QString* pstrReason, const QString& tempFolder) {
    // The library writes only to a named file: one in a private folder, read back whole, so
    // the caller replaces the chosen file as it does any other.
    QTemporaryDir dir =
        tempFolder.isEmpty() ? QTemporaryDir() : QTemporaryDir(tempFolder + u"/zoraki-j-XXXXXX"_s);
    if (!dir.isValid())
        return failed(pstrReason, dir.errorString());
    const QByteArray pathBytes = QFile::encodeName(dir.filePath(u"laps.xlsx"_s));
    // options keeps a bare pointer into this array, so it must stay alive and unchanged until
    // workbook_close has run.
    QByteArray tmpDir = QFile::encodeName(dir.path());
    lxw_workbook_options options = {};
    options.tmpdir = tmpDir.data();
    lxw_workbook* workbook = workbook_new_opt(pathBytes.constData(), &options);
    if (workbook == nullptr)
        return failed(pstrReason, u"the workbook could not be created"_s);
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

    // Counted apart from the lap number, so a skipped number leaves no blank row; row 0 holds the
    // header.
    lxw_row_t row = 1;
    for (const int lap : lapNumbers) {
        if (lap < 1 || lap > MAX_LAPS)
            continue;
        const size_t n = size_t(lap);
        worksheet_write_number(sheet, row, 0, lap, nullptr);
        if (const std::optional<qint64> split = times[n].splitMs) {
            // Stored twice: as a day fraction and as whole milliseconds, which a double holds
            // exactly up to 2^53.
            worksheet_write_number(sheet, row, 1, double(*split) / MS_PER_DAY, duration);
            worksheet_write_number(sheet, row, 3, double(*split), nullptr);
        }
        if (const std::optional<qint64> lapMs = times[n].lapMs) {
            worksheet_write_number(sheet, row, 2, double(*lapMs) / MS_PER_DAY, duration);
            worksheet_write_number(sheet, row, 4, double(*lapMs), nullptr);
        }
        const QDateTime local = times[n].markedAt.toLocalTime();
        // A null mark stays invalid through toLocalTime and leaves the cell empty, as does a year
        // outside this range.
        if (local.isValid() && local.date().year() >= 1900 && local.date().year() <= 9999) {
            const QTime time = local.time();
            // The seconds carry the milliseconds as a fraction: 35 s and 123 ms become 35.123.
            lxw_datetime at = {local.date().year(), local.date().month(),
                               local.date().day(),  time.hour(),
                               time.minute(),       time.second() + time.msec() / 1000.0};
            worksheet_write_datetime(sheet, row, 5, &at, moment);
        }
        ++row;
    }
    // Closing writes the file and also frees the workbook with its sheet and formats, so none of
    // those pointers may be used afterwards.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        return failed(pstrReason, QString::fromUtf8(lxw_strerror(error)));
    QFile file(QFile::decodeName(pathBytes));
    if (!file.open(QIODevice::ReadOnly))
        return failed(pstrReason, file.errorString());
    // The bytes are read out before dir leaves scope and deletes the folder with the file.
    return file.readAll();
}

QString withXlsxExtension(const QString& path) {
    return withExtension(path, u"xlsx"_s);
}

} // namespace laps
