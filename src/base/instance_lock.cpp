#include "base/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>

namespace movanta::base {

InstanceLock::~InstanceLock() {
    // Closing the descriptor releases the lock; the file stays, so that the
    // next program locks the same file rather than a new one.
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

/// Where the lock of a settings file lives when its own folder cannot hold
/// one (a read-only, centrally kept configuration): the user's runtime
/// folder, named after the settings file's full path.
std::filesystem::path fallbackLockPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder = runtime && *runtime ? runtime : std::filesystem::temp_directory_path(ec);
    return folder / ("movanta-" + std::to_string(std::hash<std::string>{}((ec ? path : full).string())) + ".lock");
}

}  // namespace

InstanceLock::Result InstanceLock::acquire(const std::filesystem::path& path, long& holder, std::string& why) {
    holder = 0;
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A settings folder the user may not write still locks: an existing lock
    // file read-only (flock needs no write access), else a lock file in the
    // runtime folder.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::filesystem::path other = fallbackLockPath(path);
        fd = ::open(other.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            why = path.string() + ", " + other.string() + ": " + std::strerror(errno);
            return Result::Failed;
        }
    }
    // flock follows the open file, not the process: a child started later
    // does not inherit it (O_CLOEXEC), and a crash releases it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            char buf[32] = {};
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            if (n > 0) holder = std::strtol(buf, nullptr, 10);
            ::close(fd);
            return Result::Held;
        }
        ::close(fd);
        why = path.string() + ": " + std::strerror(err);
        return Result::Failed;
    }
    // The holder's process id, for the message the next program shows (a
    // read-only lock file cannot carry it).
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool recorded = ::ftruncate(fd, 0) == 0 &&
                          ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    (void)recorded;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    return Result::Taken;
}

}  // namespace movanta::base
