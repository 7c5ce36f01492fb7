// A large file written piece by piece that appears under its name only when
// it is whole: the bytes go to a temporary file beside the target, which
// commit() renames over it. A failed or abandoned write leaves the target
// as it was and removes the temporary file, so that no half-written export
// or record is ever found later under a real name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace movanta::base {

class OutputFile {
public:
    OutputFile() = default;
    /// Removes the temporary file of a write that was not committed.
    ~OutputFile();

    /// Creates the temporary file beside `target`; false (with error()) when
    /// it cannot be created.
    bool open(const std::string& target);
    /// Buffered; false once any write has failed.
    bool write(std::span<const uint8_t> bytes);
    bool write(std::string_view text);
    /// Bytes handed to write() so far.
    uint64_t written() const { return m_written; }
    /// Flushes, closes and renames the temporary file over the target.
    bool commit();
    /// Removes the temporary file now.
    void abandon();

    const std::string& target() const { return m_target; }
    /// What failed, in the words of the system (empty while all is well).
    const std::string& error() const { return m_error; }

    // One owner of the temporary file.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

private:
    bool flush();
    bool writeOut(std::span<const uint8_t> bytes);
    bool fail(const std::string& what);

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    uint64_t m_written = 0;
    std::string m_error;
};

/// Whether `a` and `b` name the same existing file (a file system that
/// ignores case makes "x.dat" and "x.DAT" one file).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace movanta::base
