// Continuous saving: every block of a run appended to one continuous file,
// and at a fixed interval the blocks written so far copied into a backup
// file, so that a long unattended acquisition survives a crash or a power
// cut up to its last backup.
//
// The continuous file is a header (the record header), the configuration
// record as it stood at the start, the frames of every block (without their
// sequence words) and a text. Its header and text describe the state of the
// last backup: the blocks after it follow the text, which the next block
// overwrites. A whole file is written again at the end of the run.
//
// Threads. Everything here is called on the block thread, and a block costs
// one positioned write. Backups run on a thread of their own (one per
// object, while a backup file is in use): the block thread writes the main
// file's header and text, then only asks the copier to bring the backup up
// to that block count and goes on. The copier reads blocks that are already
// written and never changes again (the block thread only appends after
// them) and writes only its own files, so the two share nothing but the
// request and the outcome, under one mutex.
//
// The backup is never caught half-updated: the copier keeps a second copy
// of it (the backup name + ".part"), brings that copy up to the new block
// count, makes it whole (text, header, on the disk) and then exchanges the
// two names in one step. Whatever moment the program or the machine stops
// at, the backup name holds a complete file as of a backup that finished.
//
// Files never lie in their 32-bit fields: before DataBytes would pass
// 2^31 − 1, the file is completed and saving goes on in a follow-on file
// (the name with "-2", "-3", … before its extension) with its own header,
// configuration record and backup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "config/config_record.h"
#include "recording/record_file.h"

namespace movanta::recording {

/// The texts at the end of a continuous file and of its backup.
inline constexpr const char* kContinuousText = "录波器自动连续保存AD数据！";
inline constexpr const char* kContinuousBackupText = "录波器自动连续保存AD数据的备份！";

/// The largest DataBytes a file may reach.
inline constexpr int64_t kMaxDataBytes = INT32_MAX;

/// "F001.DAT" → "F001-2.DAT" (k = 2); a name without extension gets the
/// number at its end. Only the last path element's extension counts.
std::string followOnName(const std::string& path, int k);
/// The working copy of a backup file that is exchanged with it.
std::string backupSpareName(const std::string& backupPath);

/// The header of a continuous file of `blocks` blocks for a configuration
/// record: the geometry and rate from the record, the start time, no
/// trigger, no compression.
RecordHeader continuousHeader(std::span<const uint8_t, config::kConfigRecordSize> configRecord,
                              double startTime, int32_t blocks, int32_t dataGap);

/// A continuous file or its backup: the continuous layout, or a file
/// without blocks whose text is the continuous file's or its backup's.
bool isContinuousFile(const RecordSource& src, const RecordHeader& h);

class BackupCopier;

class ContinuousSave {
public:
    ContinuousSave();
    ~ContinuousSave();  // closes an active file
    ContinuousSave(const ContinuousSave&) = delete;
    ContinuousSave& operator=(const ContinuousSave&) = delete;

    /// Opens `file` (and `backup` unless empty) for a run whose blocks the
    /// configuration record describes, with a backup every `interval`
    /// blocks (≤ 0 → 1). Creates or truncates the files and writes their
    /// header and configuration record. False when already active or a file
    /// cannot be made; nothing stays open then.
    bool Open(const std::string& file, const std::string& backup, int32_t interval,
              double startTime, std::span<const uint8_t, config::kConfigRecordSize> configRecord);

    /// Appends the frames of one block (NumSamp × NumChn words, without the
    /// sequence word) with one write. `blockTime` is the block's date-time
    /// (a follow-on file starts with it). When a backup falls due, the main
    /// file's header and text are brought up to date and the copier asked.
    /// False when not active or in error (a failed write, here or in the
    /// copier: nothing more is written then, and the file keeps every block
    /// written before the failure, with a header that says so).
    bool SaveBlock(std::span<const uint16_t> frames, double blockTime);

    /// Completes the file (text and header), brings the backup up to the
    /// last block and ends. Always inactive afterwards; false when anything
    /// failed on the way or before. `waitForBackup` false leaves the last
    /// backup to finish on the copier's thread (a file that ends while
    /// blocks keep coming): `lateBackupFailure` reports its outcome, and
    /// the next Open or the destructor waits for it.
    bool Close(bool waitForBackup = true);
    /// The last backup left to finish after Close failed (once; checked
    /// without waiting and without taking memory unless it failed).
    bool lateBackupFailure(std::string& why);
    bool backupFinishing() const;
    /// Waits for a last backup left to finish.
    void waitForBackup();

    /// Blocks were lost in the run: the header's data gap field becomes 1
    /// at the next header update.
    void noteDataLost() { m_dataGap = 1; }

    bool active() const { return m_active; }
    bool error() const;
    bool backupOn() const { return m_backupOn; }
    int32_t backupInterval() const { return m_interval; }
    /// Blocks appended in this run (in all files of the run).
    int64_t blocksWritten() const { return m_totalWritten; }
    /// Blocks in the current file, and in its backup as of the last backup
    /// asked for.
    int32_t fileBlocks() const { return m_written; }
    int32_t blocksBackedUp() const { return m_backedUp; }
    /// The file being written now (a follow-on file after the first).
    const std::string& fileName() const { return m_file; }
    const std::string& backupName() const { return m_backup; }
    /// Why the last failure happened (empty when none).
    std::string failure() const;

    /// Called on the block thread when a follow-on file was opened: its
    /// name and its backup's (empty without backup).
    void setFollowOnHandler(std::function<void(const std::string&, const std::string&)> h) {
        m_followOn = std::move(h);
    }
    /// Tests and the benchmark: waits until the backups asked for so far
    /// are made.
    void waitForCopier();
    /// Tests: the DataBytes limit at which a follow-on file starts.
    void setMaxDataBytes(int64_t bytes) { m_maxDataBytes = bytes; }

private:
    bool openSegment(const std::string& file, const std::string& backup, double startTime);
    bool startNextSegment(double blockTime);
    /// Writes the text and the header for the blocks written so far at the
    /// end of the data; false on a write error.
    bool writeMainTail();
    /// A write failed: the file is cut back to its whole blocks, given its
    /// text and header, and closed. Nothing is written after this.
    void fail(const std::string& why);
    void closeMainFd();
    void collectCopierFailure();

    bool m_active = false;
    bool m_error = false;
    bool m_backupOn = false;
    int32_t m_interval = 1;
    int32_t m_dataGap = 0;
    int m_fd = -1;
    std::string m_baseFile, m_baseBackup;  // the names given to Open
    std::string m_file, m_backup;          // the current segment's
    int m_segment = 1;
    double m_segmentStart = 0.0;
    config::ConfigRecord m_config{};
    std::string m_text;  // the file's text, GBK
    int64_t m_blockBytes = 0;
    int32_t m_written = 0;
    int32_t m_backedUp = 0;
    int64_t m_totalWritten = 0;
    int64_t m_maxDataBytes = kMaxDataBytes;
    std::string m_failure;
    std::unique_ptr<BackupCopier> m_copier;
    // The previous file's copier, finishing its last backup (a follow-on
    // file started, or Close did not wait).
    std::unique_ptr<BackupCopier> m_retired;
    bool m_lateReported = false;
    std::function<void(const std::string&, const std::string&)> m_followOn;
};

}  // namespace movanta::recording
