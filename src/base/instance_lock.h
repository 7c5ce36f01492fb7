// One program per settings key. Two programs on the same key would write
// record files of the same names into the same folder and overwrite each
// other's settings, so the second one is told which process holds the key
// and does not start.
#pragma once

#include <filesystem>
#include <string>

namespace movanta::base {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Taken, Held, Failed };
    /// Takes the lock file `path` (creating it and its folder) for as long as
    /// this object lives. Held: another process has it, and `holder` is its
    /// process id (0 when unknown). Failed: the file cannot be made or
    /// locked; `why` says why.
    Result acquire(const std::filesystem::path& path, long& holder, std::string& why);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace movanta::base
