// The record writer: a thread of its own that turns finished fault records
// into record files, one at a time, and then keeps the number of record
// files in the record directory within the configured limit.
//
// The writer never reads the block ring. The block thread copies a finished
// record's blocks into one of the writer's buffers (allocated at run start,
// each large enough for the largest record the ring allows) before it hands
// the record over, so new blocks may overwrite the ring at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_record.h"
#include "recording/record_file.h"

namespace movanta::recording {

/// Everything one record file needs, taken on the block thread.
struct WriteJob {
    std::string directory;  // ends in '/', or empty for the current directory
    RecordHeader header;
    int buffer = -1;                    // the writer buffer holding the blocks
    std::size_t dataWords = 0;          // words of sample data in that buffer
    config::ConfigRecord configRecord{};
    std::string userText;  // UTF-8
    int32_t fileNum = 400;
};

/// The files matching "F??????????????.DAT" in `directory`, in name order.
/// A directory listing has no stable order of its own; name order is the
/// order of the trigger times for names made from them.
std::vector<std::string> listRecordFiles(const std::string& directory);

/// Keeps at most `fileNum` record files: when more are listed, the usable
/// files (header with magic "MV" and a DataBytes that matches its block
/// geometry) with the earliest trigger times among the first `fileNum`
/// listed are deleted, one per file over the limit. Files that are not
/// usable are never deleted, nor continuous or scheduled files (whatever
/// their names), nor `keep` (a file the user has just saved, whatever time
/// its data carry). Returns the names deleted.
std::vector<std::string> enforceFileLimit(const std::string& directory, int32_t fileNum,
                                          const std::string& keep = {});

class RecordWriter {
public:
    RecordWriter();
    ~RecordWriter();  // writes what was handed over, then ends the thread
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    /// Run start: `count` buffers of `words` words each. Waits for the files
    /// still being written first. False when memory runs out.
    bool allocate(int count, std::size_t words);
    std::size_t bufferWords() const { return m_bufferWords; }

    /// A free buffer, or −1 when all hold records not written yet. The
    /// caller fills it and then calls `submit`.
    int acquire();
    /// Waits until a buffer is free and takes it.
    int acquireWait();
    uint16_t* buffer(int index) { return m_buffers[static_cast<std::size_t>(index)].get(); }
    void submit(WriteJob job);

    /// Blocks until every submitted record is written and the file limit applied.
    void waitIdle();

    /// Results so far, for tests and the log.
    int written() const;
    int failed() const;

    /// A record file that could not be written: the path and why.
    struct Failure {
        std::string path;
        std::string why;
    };
    /// The failures since the last call (cheap when there are none, so the
    /// block thread may ask for every block).
    std::vector<Failure> takeFailures();

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    // Not filled when allocated: a record's blocks are copied in before it
    // is written, and the pages of a large buffer are only touched then.
    std::vector<std::unique_ptr<uint16_t[]>> m_buffers;
    std::vector<bool> m_busy;
    std::size_t m_bufferWords = 0;
    std::vector<WriteJob> m_queue;
    bool m_working = false;
    bool m_stop = false;
    int m_written = 0;
    int m_failed = 0;
    std::vector<Failure> m_failures;
    std::atomic<bool> m_newFailures{false};
    std::thread m_thread;
};

}  // namespace movanta::recording
