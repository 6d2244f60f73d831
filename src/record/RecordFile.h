// SPDX-License-Identifier: MIT
#pragma once

#include "RunRecord.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace record {

class RecordLock;

inline constexpr int MAX_RECORD_FILES = 9;

enum class ReadOutcome {
    None, // no record: the last run ended normally, or there was none
    Good,
    Bad, // something stands under the record's name that is not a record this program reads
};

struct RecordRead {
    ReadOutcome outcome = ReadOutcome::None;
    RunRecord rec;
};

// The record's name beside the settings file: run-record.json for the first copy of the
// program, run-record-N.json for the N-th copy running at the same time from the same folder.
QString recordFilePath(const QString& settingsPath, int recordNumber);

// The record file of this copy of the program, held with a lock file (run-record.lock,
// run-record-N.lock) for as long as the copy runs, so that two copies never write over each
// other's record. A lock left by a copy that died is taken over, whatever its file holds.
//
// writeLater hands the record to a writer thread: formatting takes a fraction of a
// millisecond and the sync to disk milliseconds, more on a busy or slow disk, and the
// stopwatch must not wait for either.
class RecordFile {
public:
    RecordFile();
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Takes the first record number beside settingsPath whose lock no running copy holds
    // and which holds no record left by an earlier copy (those are offered: see
    // takeLeftRecords), creating the folder where missing. False when none could be had: the
    // copy keeps no record then.
    bool claim(const QString& settingsPath);
    bool claimed() const { return m_number > 0; }
    int number() const { return m_number; }
    QString path() const { return m_path; }

    // Never blocks: a folder, a pipe or a device under the record's name reads as Bad.
    RecordRead read() const;
    // Whatever stands under the record's name moves to the same name with ".bad" (or
    // ".bad.2" up to ".bad.9" when that is taken), so that nothing is lost.
    bool moveAside() const;
    // Replaces the record atomically (temporary file, sync, rename); the reason of a failure
    // goes into *pstrReason where one is given, else to the log.
    bool write(const RunRecord& rec, QString* pstrReason = nullptr) const;
    // Hands rec over and returns; the writer thread formats it and replaces the record with
    // it as Write does.
    // A record still waiting for the writer is replaced by the newer one. Each write's
    // outcome is handed to writtenFn on context's thread (see setReport). complete,
    // where given, finishes rec on the writer thread before it is formatted: parts too
    // costly to build on the window's (it must touch only what it owns).
    void writeLater(RunRecord rec, std::function<void(RunRecord&)> complete = {});
    // Like writeLater, for removing the record (nothing left to keep): the window never waits
    // for the disk, and the outcome comes in order with those of the writes.
    void removeLater();
    // Waits until the records handed over so far are written (or failed).
    void flush();
    // Where writeLater's outcomes go: writtenFn(written, reason), called in context's
    // thread while context lives.
    void setReport(QObject* context, std::function<void(bool, const QString&)> writtenFn);
    // True when no record is left. A record still waiting for the writer is dropped and one
    // being written is waited for.
    bool remove();
    // Removes the lock; the record stays as it is.
    void release();

    // The records beside the settings file of the latest Claim that no running copy owns,
    // of every number, lowest first. Each is held until Adopt or releaseLeft, so that a copy
    // starting meanwhile does not offer it too; the temporary files a killed write left beside them
    // are removed. Also without a claim (a full or read-only folder): reading a record needs no
    // space.
    QList<int> takeLeftRecords();
    RecordRead readNumber(int recordNumber) const;
    bool moveAsideNumber(int recordNumber) const;
    bool removeNumber(int recordNumber);
    // Makes left record recordNumber this copy's own record (when its lock is held) and lets
    // the other left records go; they stay for the next start. False when this copy keeps
    // no record afterwards.
    bool adopt(int recordNumber);
    // Like Adopt, keeping the other left records held: a number whose record was removed
    // becomes this copy's when it is lower than its own.
    bool moveTo(int recordNumber);
    void releaseLeft();

private:
    QString numberPath(int recordNumber) const;
    // With the writer's mutex held.
    void startWriter();

    struct Writer;
    std::unique_ptr<Writer> m_writer;
    std::unique_ptr<RecordLock> m_lock;
    QString m_settingsPath;
    QString m_path;
    int m_number = 0;
    // Left records taken by takeLeftRecords; a null lock where none can be had (read only).
    std::map<int, std::unique_ptr<RecordLock>> m_left;
};

} // namespace record
