#include "recording/continuous_save.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/gbk.h"

namespace movanta::recording {

// A block is written as it lies in memory: one write, no copy.
static_assert(std::endian::native == std::endian::little, "blocks are written as they lie in memory");

namespace {

constexpr uint64_t kDataStart = kRecordHeaderSize + kRecordConfigSize;
// The copier moves data in pieces of this size, so that a program that
// closes never waits long for it.
constexpr std::size_t kCopyPiece = std::size_t{8} << 20;

std::string errorText(int error) { return std::strerror(error != 0 ? error : ENOSPC); }

bool pwriteAll(int fd, const void* data, std::size_t size, uint64_t offset, std::string& why) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A short write without an error is a full device.
            why = errorText(n < 0 ? errno : 0);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool preadAll(int fd, void* data, std::size_t size, uint64_t offset, std::string& why) {
    auto* p = static_cast<uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? errorText(errno) : std::string("unexpected end of file");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// The header and the configuration record at the start of a new file.
bool writeStart(int fd, const RecordHeader& h, std::span<const uint8_t> config, std::string& why) {
    const auto header = packRecordHeader(h);
    return pwriteAll(fd, header.data(), header.size(), 0, why) &&
           pwriteAll(fd, config.data(), config.size(), kRecordHeaderSize, why);
}

/// The text length and the text at `offset`, then the header.
bool writeTail(int fd, const RecordHeader& h, const std::string& textGbk, uint64_t offset,
               std::string& why) {
    std::array<uint8_t, 4> length{};
    base::putU32le(length.data(), static_cast<uint32_t>(textGbk.size()));
    const auto header = packRecordHeader(h);
    return pwriteAll(fd, length.data(), length.size(), offset, why) &&
           pwriteAll(fd, textGbk.data(), textGbk.size(), offset + 4, why) &&
           pwriteAll(fd, header.data(), header.size(), 0, why);
}

int createFile(const std::string& path, int flags) {
    return ::open(path.c_str(), flags | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string followOnName(const std::string& path, int k) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    const std::string tag = "-" + std::to_string(k);
    if (dot == std::string::npos || dot <= nameStart) return path + tag;
    return path.substr(0, dot) + tag + path.substr(dot);
}

std::string backupSpareName(const std::string& backupPath) { return backupPath + ".part"; }

bool isContinuousFile(const RecordSource& src, const RecordHeader& h) {
    if (recordLayout(src, h) == RecordLayout::Continuous) return true;
    const auto text = readUserText(src, h);
    if (!text || !text->lengthPresent) return false;
    return text->gbk == base::utf8ToGbk(kContinuousText) || text->gbk == base::utf8ToGbk(kContinuousBackupText);
}

RecordHeader continuousHeader(std::span<const uint8_t, config::kConfigRecordSize> configRecord,
                              double startTime, int32_t blocks, int32_t dataGap) {
    RecordHeader h = headerForConfiguration(config::summarizeConfigRecord(configRecord));
    h.TriggerTime = startTime;
    h.TotalBlocks = blocks;
    h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
    h.CompressRatio = 1;
    h.CompressType = 0;
    h.DataGap = dataGap;
    h.layout = RecordLayout::Continuous;
    return h;
}

// ---------------------------------------------------------------- the copier

/// Brings the backup of one continuous file up to the block counts the block
/// thread asks for, on a thread of its own. It owns the two backup files
/// (the one under the backup name and its working copy) and reads the main
/// file through a descriptor of its own.
class BackupCopier {
public:
    BackupCopier(int mainFd, int backupFd, int spareFd, std::string backupPath, RecordHeader header,
                 std::string textGbk, int64_t blockBytes)
        : m_main(mainFd), m_bak(backupFd), m_spare(spareFd), m_backupPath(std::move(backupPath)),
          m_spareName(backupSpareName(m_backupPath)), m_header(header), m_text(std::move(textGbk)),
          m_blockBytes(blockBytes) {
        m_thread = std::thread([this] { run(); });
    }

    ~BackupCopier() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable()) m_thread.join();
        closeAll();
    }

    /// Asks for a backup of `blocks` blocks (a later request replaces one
    /// not yet started). `last`: no more requests follow; the copier ends
    /// after it and removes its working copy. Takes no memory.
    void request(int32_t blocks, int32_t dataGap, bool last) {
        {
            std::lock_guard lock(m_mutex);
            m_want = std::max(m_want, blocks);
            m_wantGap = dataGap;
            m_last = m_last || last;
            m_asked = true;
        }
        m_cv.notify_all();
    }

    /// After a last request: waits until it is done (or the copier failed)
    /// and ends the thread. True when every backup succeeded.
    bool waitEnd() {
        if (m_thread.joinable()) m_thread.join();
        closeAll();
        return !m_failed.load();
    }

    /// Waits until every backup asked for so far is done (or failed).
    void waitIdle() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return (!m_asked && !m_busy) || m_failed || !m_running; });
    }

    bool failed() const { return m_failed.load(std::memory_order_relaxed); }
    std::string failure() const {
        std::lock_guard lock(m_mutex);
        return m_why;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_cv.wait(lock, [this] { return m_stop || m_asked; });
            if (m_stop) break;
            const int32_t want = m_want;
            const int32_t gap = m_wantGap;
            const bool last = m_last;
            m_asked = false;
            m_busy = true;
            lock.unlock();
            std::string why;
            const bool ok = backup(want, gap, why);
            lock.lock();
            m_busy = false;
            if (!ok) {
                m_why = m_backupPath + ": " + why;
                m_failed = true;
            }
            m_cv.notify_all();
            if (!ok || (last && !m_asked) || m_stop) break;
        }
        m_running = false;
        m_cv.notify_all();
        lock.unlock();
        // The working copy is only needed while backups are made.
        ::unlink(m_spareName.c_str());
    }

    bool stopping() {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    /// Copies blocks [from, to) of the main file into `fd`.
    bool copyBlocks(int fd, int32_t from, int32_t to, std::string& why) {
        if (to <= from) return true;
        uint64_t offset = kDataStart + static_cast<uint64_t>(from) * static_cast<uint64_t>(m_blockBytes);
        uint64_t left = static_cast<uint64_t>(to - from) * static_cast<uint64_t>(m_blockBytes);
        while (left > 0) {
            if (stopping()) {
                why = "stopped";
                return false;
            }
            const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(left, kCopyPiece));
            std::size_t done = 0;
            if (m_inKernel) {
                // Copied by the kernel; a file system that cannot is served below.
                loff_t in = static_cast<loff_t>(offset), out = static_cast<loff_t>(offset);
                const ssize_t n = ::copy_file_range(m_main, &in, fd, &out, piece, 0);
                if (n > 0) {
                    done = static_cast<std::size_t>(n);
                } else if (n == 0) {
                    why = "unexpected end of the continuous file";
                    return false;
                } else if (errno == EINTR) {
                    continue;
                } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                           errno == EBADF) {
                    m_inKernel = false;
                    continue;
                } else {
                    why = errorText(errno);
                    return false;
                }
            } else {
                if (m_buffer.empty()) m_buffer.resize(kCopyPiece);
                if (!preadAll(m_main, m_buffer.data(), piece, offset, why) ||
                    !pwriteAll(fd, m_buffer.data(), piece, offset, why))
                    return false;
                done = piece;
            }
            offset += done;
            left -= done;
        }
        return true;
    }

    /// One backup: the working copy is brought up to `blocks` blocks, made
    /// whole on the disk and exchanged with the backup; then it catches up
    /// with the blocks the other file missed.
    bool backup(int32_t blocks, int32_t gap, std::string& why) {
        if (!copyBlocks(m_spare, m_spareBlocks, blocks, why)) return false;
        m_spareBlocks = std::max(m_spareBlocks, blocks);
        RecordHeader h = m_header;
        h.TotalBlocks = blocks;
        h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
        h.DataGap = gap;
        const uint64_t end = kDataStart + static_cast<uint64_t>(h.DataBytes);
        if (!writeTail(m_spare, h, m_text, end, why)) return false;
        if (::ftruncate(m_spare, static_cast<off_t>(end + 4 + m_text.size())) != 0 ||
            ::fdatasync(m_spare) != 0) {
            why = errorText(errno);
            return false;
        }
        if (::renameat2(AT_FDCWD, m_spareName.c_str(), AT_FDCWD, m_backupPath.c_str(), RENAME_EXCHANGE) == 0) {
            std::swap(m_bak, m_spare);
            std::swap(m_bakBlocks, m_spareBlocks);
            m_bakBlocks = blocks;
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // A file system that cannot exchange names: the whole copy
            // replaces the backup, and a new working copy starts afresh.
            if (::rename(m_spareName.c_str(), m_backupPath.c_str()) != 0) {
                why = errorText(errno);
                return false;
            }
            ::close(m_bak);
            m_bak = m_spare;
            m_bakBlocks = blocks;
            m_spare = createFile(m_spareName, O_RDWR);
            if (m_spare < 0) {
                why = errorText(errno);
                return false;
            }
            std::array<uint8_t, kRecordConfigSize> config{};
            RecordHeader start = m_header;
            start.TotalBlocks = 0;
            start.DataBytes = 0;
            if (!preadAll(m_main, config.data(), config.size(), kRecordHeaderSize, why) ||
                !writeStart(m_spare, start, config, why))
                return false;
            m_spareBlocks = 0;
        } else {
            why = errorText(errno);
            return false;
        }
        // The new name must survive a power cut as well.
        const int dir = ::open(directoryOf(m_backupPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        if (!copyBlocks(m_spare, m_spareBlocks, blocks, why)) return false;
        m_spareBlocks = blocks;
        return true;
    }

    void closeAll() {
        for (int* fd : {&m_main, &m_bak, &m_spare})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    int m_main, m_bak, m_spare;
    std::string m_backupPath, m_spareName;
    RecordHeader m_header;
    std::string m_text;
    int64_t m_blockBytes;
    // Copier thread only.
    int32_t m_bakBlocks = 0;
    int32_t m_spareBlocks = 0;
    bool m_inKernel = true;
    std::vector<uint8_t> m_buffer;
    // Shared with the block thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int32_t m_want = 0;
    int32_t m_wantGap = 0;
    bool m_asked = false;
    bool m_busy = false;
    bool m_running = true;
    bool m_last = false;
    bool m_stop = false;
    std::string m_why;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

// ---------------------------------------------------------------- the file

ContinuousSave::ContinuousSave() = default;

ContinuousSave::~ContinuousSave() {
    if (m_active) Close();
    waitForBackup();
}

bool ContinuousSave::error() const {
    return m_error || (m_copier && m_copier->failed()) || (m_active && m_retired && m_retired->failed());
}

std::string ContinuousSave::failure() const {
    if (!m_failure.empty()) return m_failure;
    if (m_copier && m_copier->failed()) return m_copier->failure();
    if (m_retired && m_retired->failed()) return m_retired->failure();
    return {};
}

bool ContinuousSave::Open(const std::string& file, const std::string& backup, int32_t interval,
                          double startTime, std::span<const uint8_t, config::kConfigRecordSize> configRecord) {
    if (m_active) return false;
    // The last backup of the previous file, when it was not waited for.
    waitForBackup();
    m_error = false;
    m_failure.clear();
    m_dataGap = 0;
    m_written = 0;
    m_backedUp = 0;
    m_totalWritten = 0;
    m_segment = 1;
    m_interval = std::max(interval, 1);
    m_backupOn = false;
    m_copier.reset();
    m_retired.reset();
    std::copy(configRecord.begin(), configRecord.end(), m_config.begin());
    m_text = base::utf8ToGbk(kContinuousText);
    const RecordHeader h = continuousHeader(m_config, startTime, 0, 0);
    m_blockBytes = h.blockBytes();
    if (m_blockBytes <= 0 || m_blockBytes > m_maxDataBytes) return false;
    m_baseFile = file;
    m_baseBackup = backup;
    if (!openSegment(file, backup, startTime)) return false;
    m_active = true;
    return true;
}

bool ContinuousSave::openSegment(const std::string& file, const std::string& backup, double startTime) {
    m_file = file;
    m_backup = backup;
    m_segmentStart = startTime;
    m_written = 0;
    m_backedUp = 0;
    const RecordHeader h = continuousHeader(m_config, startTime, 0, m_dataGap);
    std::string why;
    int bak = -1, spare = -1, mainRead = -1;
    auto failed = [&](const std::string& path) {
        m_failure = path + ": " + (why.empty() ? errorText(errno) : why);
        for (int fd : {bak, spare, mainRead})
            if (fd >= 0) ::close(fd);
        if (spare >= 0) ::unlink(backupSpareName(backup).c_str());
        closeMainFd();
        return false;
    };
    m_fd = createFile(file, O_WRONLY);
    if (m_fd < 0 || !writeStart(m_fd, h, m_config, why)) return failed(file);
    if (!backup.empty()) {
        bak = createFile(backup, O_RDWR);
        if (bak < 0 || !writeStart(bak, h, m_config, why)) return failed(backup);
        spare = createFile(backupSpareName(backup), O_RDWR);
        if (spare < 0 || !writeStart(spare, h, m_config, why)) return failed(backupSpareName(backup));
        mainRead = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (mainRead < 0) return failed(file);
    }
    if (!backup.empty()) {
        m_backupOn = true;
        m_copier = std::make_unique<BackupCopier>(mainRead, bak, spare, backup, h,
                                                  base::utf8ToGbk(kContinuousBackupText), m_blockBytes);
    }
    return true;
}

void ContinuousSave::closeMainFd() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool ContinuousSave::writeMainTail() {
    RecordHeader h = continuousHeader(m_config, m_segmentStart, m_written, m_dataGap);
    const uint64_t end = kDataStart + static_cast<uint64_t>(h.DataBytes);
    std::string why;
    if (!writeTail(m_fd, h, m_text, end, why)) {
        m_failure = m_file + ": " + why;
        return false;
    }
    return true;
}

void ContinuousSave::fail(const std::string& why) {
    if (m_error) return;
    m_error = true;
    if (m_failure.empty()) m_failure = why;
    if (m_fd < 0) return;
    // What is written stays usable: cut a partly written block, then the
    // text and the header for the whole blocks; when even the text does not
    // fit, the file ends after its data, which is complete as well.
    const uint64_t end = kDataStart + static_cast<uint64_t>(m_written) * static_cast<uint64_t>(m_blockBytes);
    [[maybe_unused]] int r = ::ftruncate(m_fd, static_cast<off_t>(end));
    const std::string keep = m_failure;
    if (!writeMainTail()) {
        r = ::ftruncate(m_fd, static_cast<off_t>(end));
        const auto header = packRecordHeader(continuousHeader(m_config, m_segmentStart, m_written, m_dataGap));
        std::string ignored;
        pwriteAll(m_fd, header.data(), header.size(), 0, ignored);
    }
    m_failure = keep;
    closeMainFd();
}

void ContinuousSave::collectCopierFailure() {
    if (m_error) return;
    if (m_copier && m_copier->failed()) fail(m_copier->failure());
    else if (m_retired && m_retired->failed()) fail(m_retired->failure());
}

bool ContinuousSave::startNextSegment(double blockTime) {
    if (!writeMainTail()) {
        fail(m_failure);
        return false;
    }
    closeMainFd();
    if (m_copier) {
        m_copier->request(m_written, m_dataGap, true);
        // The one before it finished long ago (a file holds 2 GB).
        if (m_retired && !m_retired->waitEnd()) {
            m_error = true;
            m_failure = m_retired->failure();
            return false;
        }
        m_retired = std::move(m_copier);
    }
    ++m_segment;
    const std::string backup = m_baseBackup.empty() ? std::string() : followOnName(m_baseBackup, m_segment);
    if (!openSegment(followOnName(m_baseFile, m_segment), backup, blockTime)) {
        m_error = true;
        return false;
    }
    if (m_followOn) m_followOn(m_file, m_backup);
    return true;
}

bool ContinuousSave::SaveBlock(std::span<const uint16_t> frames, double blockTime) {
    if (!m_active || m_error) return false;
    collectCopierFailure();
    if (m_error) return false;
    if (static_cast<int64_t>(frames.size_bytes()) != m_blockBytes) {
        fail(m_file + ": block of " + std::to_string(frames.size_bytes()) + " bytes, the file has " +
             std::to_string(m_blockBytes));
        return false;
    }
    if ((static_cast<int64_t>(m_written) + 1) * m_blockBytes > m_maxDataBytes && !startNextSegment(blockTime))
        return false;
    const uint64_t offset = kDataStart + static_cast<uint64_t>(m_written) * static_cast<uint64_t>(m_blockBytes);
    std::string why;
    if (!pwriteAll(m_fd, frames.data(), frames.size_bytes(), offset, why)) {
        fail(m_file + ": " + why);
        return false;
    }
    ++m_written;
    ++m_totalWritten;
    if (m_backupOn && m_written - m_backedUp >= m_interval) {
        // The main file is whole as of this block, then the copier follows.
        if (!writeMainTail()) {
            fail(m_failure);
            return false;
        }
        m_copier->request(m_written, m_dataGap, false);
        m_backedUp = m_written;
    }
    return true;
}

bool ContinuousSave::Close(bool waitForBackup) {
    if (!m_active) return false;
    collectCopierFailure();
    if (!m_error) {
        const uint64_t end = kDataStart + static_cast<uint64_t>(m_written) * static_cast<uint64_t>(m_blockBytes) +
                             4 + m_text.size();
        if (!writeMainTail()) fail(m_failure);
        else if (::ftruncate(m_fd, static_cast<off_t>(end)) != 0) fail(m_file + ": " + errorText(errno));
    }
    closeMainFd();
    // A backup of the previous file of the run finished long ago.
    if (m_retired) {
        if (!m_retired->waitEnd() && !m_error) {
            m_error = true;
            m_failure = m_retired->failure();
        }
        m_retired.reset();
    }
    if (m_copier) {
        if (m_error) {
            // After an error the backup stays as of its last backup: a copy
            // under way is abandoned, the backup name keeps the previous one.
            m_copier.reset();
        } else {
            m_copier->request(m_written, m_dataGap, true);
            m_backedUp = m_written;
            if (waitForBackup) {
                if (!m_copier->waitEnd()) {
                    m_error = true;
                    m_failure = m_copier->failure();
                }
                m_copier.reset();
            } else {
                m_retired = std::move(m_copier);
                m_lateReported = false;
            }
        }
    }
    m_active = false;
    return !m_error;
}

bool ContinuousSave::lateBackupFailure(std::string& why) {
    if (m_active || !m_retired || m_lateReported || !m_retired->failed()) return false;
    m_lateReported = true;
    why = m_retired->failure();
    return true;
}

bool ContinuousSave::backupFinishing() const { return !m_active && m_retired != nullptr; }

void ContinuousSave::waitForCopier() {
    if (m_copier) m_copier->waitIdle();
    if (m_retired) m_retired->waitIdle();
}

void ContinuousSave::waitForBackup() {
    if (m_active || !m_retired) return;
    if (!m_retired->waitEnd() && !m_lateReported) {
        m_error = true;
        m_failure = m_retired->failure();
    }
    m_retired.reset();
}

}  // namespace movanta::recording
