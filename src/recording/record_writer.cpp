/*
 * Turns finished fault records into files on a worker thread and keeps the record directory within
 * a file limit. The block thread takes a buffer with acquire() or acquireWait(), fills it and
 * hands a WriteJob to submit(). run() then takes jobs in order, writes each file outside the
 * mutex, applies enforceFileLimit(), frees the buffer and counts the result. One mutex and one
 * condition variable guard the buffers, busy flags, queue and counters, and that variable wakes
 * the worker, callers waiting for a buffer and waitIdle().
 */
#include "recording/record_writer.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "recording/continuous_save.h"

namespace movanta::recording {

namespace {

bool isRecordName(const char* name) {
    // "F" + 14 characters + ".DAT": the names fault recording gives.
    const std::string s(name);
    // 19 is 1 for "F", 14 for the time and 4 for ".DAT". Characters 1 to 14 are not checked.
    return s.size() == 19 && s[0] == 'F' && s.compare(15, 4, ".DAT") == 0;
}

}  // namespace

std::vector<std::string> listRecordFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d))
        if (isRecordName(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
    // The directory's own order depends on the file system; name order is
    // fixed and, for names made from trigger times, oldest first.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> enforceFileLimit(const std::string& directory, int32_t fileNum,
                                          const std::string& keep) {
    std::vector<std::string> deleted;
    const std::vector<std::string> names = listRecordFiles(directory);
    // Nothing is deleted when the limit is negative or not exceeded, e.g. 400 files with fileNum
    // 400.
    if (fileNum < 0 || names.size() <= static_cast<std::size_t>(fileNum)) return deleted;
    // Only the first fileNum names in name order are candidates. With 403 names and fileNum 400,
    // names 0 to 399 are read and at most 3 are deleted.
    const std::size_t considered = std::min(names.size(), static_cast<std::size_t>(fileNum));
    struct Candidate {
        double time;
        std::size_t index;
    };
    std::vector<Candidate> usable;
    for (std::size_t i = 0; i < considered; ++i) {
        if (!keep.empty() && names[i] == keep) continue;
        FileSource f(directory + names[i]);
        if (!f.isOpen()) continue;
        std::array<uint8_t, kRecordHeaderSize> raw{};
        if (!f.readAt(0, raw)) continue;
        const auto h = unpackRecordHeader(raw);
        if (!h || h->Magic[0] != 'M' || h->Magic[1] != 'V') continue;
        // A file whose header cannot be read or whose sizes disagree is skipped, so it is never
        // deleted.
        if (h->expectedDataBytes() != h->DataBytes) continue;
        // A continuous or scheduled file is the user's long recording, never
        // one of the fault records the limit is about.
        if (isContinuousFile(f, *h)) continue;
        usable.push_back({h->TriggerTime, i});
    }
    // Earliest trigger time first; equal times keep the listing order.
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    const std::size_t over = names.size() - static_cast<std::size_t>(fileNum);
    // Fewer than `over` files go when fewer are usable, and a failed unlink is neither retried nor
    // reported.
    for (std::size_t k = 0; k < over && k < usable.size(); ++k) {
        const std::string& name = names[usable[k].index];
        if (::unlink((directory + name).c_str()) == 0) deleted.push_back(name);
    }
    return deleted;
}

// m_thread is the last member declared, so every member run() uses is built before the thread
// starts.
RecordWriter::RecordWriter() : m_thread([this] { run(); }) {}

RecordWriter::~RecordWriter() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so run() cannot test its wait condition between this store and the
        // notify.
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

bool RecordWriter::allocate(int count, std::size_t words) {
    waitIdle();
    std::lock_guard lock(m_mutex);
    // The same count and size keeps the existing buffers; a negative count counts as 0.
    if (m_bufferWords == words && m_buffers.size() == static_cast<std::size_t>(std::max(count, 0))) return true;
    m_buffers.clear();
    m_busy.clear();
    m_bufferWords = 0;
    try {
        m_buffers.reserve(static_cast<std::size_t>(std::max(count, 0)));
        // The buffers are left uninitialised. If an allocation throws, no buffers remain and
        // m_busy stays empty, so acquire() and acquireWait() return -1.
        for (int i = 0; i < count; ++i) m_buffers.push_back(std::unique_ptr<uint16_t[]>(new uint16_t[words]));
    } catch (const std::bad_alloc&) {
        m_buffers.clear();
        return false;
    } catch (const std::length_error&) {
        m_buffers.clear();
        return false;
    }
    m_busy.assign(m_buffers.size(), false);
    m_bufferWords = words;
    return true;
}

int RecordWriter::acquire() {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_busy.size(); ++i)
        if (!m_busy[i]) {
            m_busy[i] = true;
            return static_cast<int>(i);
        }
    return -1;
}

int RecordWriter::acquireWait() {
    std::unique_lock lock(m_mutex);
    // With no buffers the loop would never end.
    if (m_busy.empty()) return -1;
    while (true) {
        for (std::size_t i = 0; i < m_busy.size(); ++i)
            if (!m_busy[i]) {
                m_busy[i] = true;
                return static_cast<int>(i);
            }
        // Woken by run() after it frees a buffer.
        m_cv.wait(lock);
    }
}

void RecordWriter::submit(WriteJob job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_cv.notify_all();
}

void RecordWriter::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_queue.empty() && !m_working; });
}

int RecordWriter::written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

int RecordWriter::failed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

std::vector<RecordWriter::Failure> RecordWriter::takeFailures() {
    // The atomic flag is read without the mutex, so a call with no new failures never takes the
    // lock.
    if (!m_newFailures.exchange(false)) return {};
    std::lock_guard lock(m_mutex);
    return std::exchange(m_failures, {});
}

void RecordWriter::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Jobs still queued at stop are written first; the thread ends only when stopping finds
        // the queue empty.
        if (m_queue.empty()) return;  // stopping, nothing left to write
        WriteJob job = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        m_working = true;
        // The buffer pointer is read while the lock is held, because allocate() may replace
        // m_buffers.
        const auto* words = job.buffer >= 0 ? m_buffers[static_cast<std::size_t>(job.buffer)].get() : nullptr;
        lock.unlock();

        // The buffer stays marked busy until the file is written, so the
        // block thread never fills it meanwhile.
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(words), job.dataWords * 2);
        // Two records with the same trigger time get the same name, and the later file replaces
        // the earlier.
        const std::string path = job.directory + recordFileName(job.header.TriggerTime);
        // A failed write (disk full) removes its partial file: that record
        // is lost, the others and the run go on.
        std::string why;
        const bool ok = writeRecordFile(path, job.header, data, {}, job.configRecord, job.userText, &why);
        enforceFileLimit(job.directory, job.fileNum);

        lock.lock();
        // The buffer is freed only after the file and the limit are done.
        if (job.buffer >= 0) m_busy[static_cast<std::size_t>(job.buffer)] = false;
        if (ok) {
            ++m_written;
        } else {
            ++m_failed;
            m_failures.push_back({path, std::move(why)});
            m_newFailures = true;
        }
        m_working = false;
        // Wakes waitIdle() and acquireWait() as well as the producers.
        m_cv.notify_all();
    }
}

}  // namespace movanta::recording
