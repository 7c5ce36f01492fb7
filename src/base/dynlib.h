// Shared objects loaded by name (card driver, bridge and tool libraries).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace movanta::base {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// Loads `fileName` (e.g. "ADCard1.so"), trying each folder of `folders`
    /// in order and then the system's library path. Returns false when it is
    /// nowhere to be found or cannot be loaded; `error()` says why.
    bool load(const std::string& fileName, const std::vector<std::filesystem::path>& folders);
    void unload();

    bool loaded() const { return m_handle != nullptr; }
    /// The path the library was loaded from (the bare name when the system found it).
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

    /// The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;

    template <typename Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};

/// The folder of the running executable.
std::filesystem::path executableFolder();

/// The search order for libraries shipped with the program: the executable's
/// folder, then the program directory (the current directory at start-up).
std::vector<std::filesystem::path> librarySearchFolders(const std::filesystem::path& programDir);

}  // namespace movanta::base
