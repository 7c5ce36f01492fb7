#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace movanta::base {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& target) {
    abandon();
    m_target = target;
    m_error.clear();
    m_written = 0;
    std::string pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(std::strerror(errno));
    // mkstemp creates the file for its owner only; an export is an ordinary file.
    ::fchmod(fd, 0644);
    m_fd = fd;
    m_temp = pattern;
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool OutputFile::fail(const std::string& what) {
    if (m_error.empty()) m_error = what;
    return false;
}

bool OutputFile::writeOut(std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        if (n == 0) return fail(std::strerror(ENOSPC));  // no progress: a full device
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::flush() {
    const bool ok = writeOut(m_buffer);
    m_buffer.clear();
    return ok;
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
    if (m_fd < 0 || !m_error.empty()) return fail("not open");
    m_written += bytes.size();
    // Large pieces go out as they are, without a copy into the buffer.
    if (bytes.size() >= kBufferBytes) return flush() && writeOut(bytes);
    while (!bytes.empty()) {
        const std::size_t room = kBufferBytes - m_buffer.size();
        const std::size_t n = std::min(room, bytes.size());
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (m_buffer.size() == kBufferBytes && !flush()) return false;
    }
    return true;
}

bool OutputFile::write(std::string_view text) {
    return write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool OutputFile::commit() {
    if (m_fd < 0) return fail("not open");
    bool ok = m_error.empty() && flush();
    // A delayed write error (a network file system, say) shows up at close.
    if (::close(m_fd) != 0 && ok) ok = fail(std::strerror(errno));
    m_fd = -1;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) ok = fail(std::strerror(errno));
    if (!ok) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    return true;
}

void OutputFile::abandon() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
    m_buffer.clear();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace movanta::base
