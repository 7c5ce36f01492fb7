#include "base/dynlib.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace movanta::base {

namespace {

std::string lastDlError() {
    const char* e = dlerror();
    return e ? std::string(e) : std::string("unknown error");
}

}  // namespace

DynamicLibrary::~DynamicLibrary() {
    unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::load(const std::string& fileName,
                          const std::vector<std::filesystem::path>& folders) {
    unload();
    m_error.clear();
    if (fileName.empty()) {
        m_error = "no library name given";
        return false;
    }
    // A copy shipped next to the program wins over anything installed
    // system-wide. A copy that is present but fails to load is reported,
    // since its error says more than the system's "not found".
    std::string errors;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = folder / fileName;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        dlerror();
        if (void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            m_handle = h;
            m_path = candidate.string();
            return true;
        }
        if (!errors.empty()) errors += "; ";
        errors += lastDlError();
    }
    dlerror();
    if (void* h = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        m_handle = h;
        m_path = fileName;
        return true;
    }
    if (!errors.empty()) errors += "; ";
    errors += lastDlError();
    m_error = std::move(errors);
    return false;
}

void DynamicLibrary::unload() {
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    m_path.clear();
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!m_handle || !name) return nullptr;
    return dlsym(m_handle, name);
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

std::vector<std::filesystem::path> librarySearchFolders(const std::filesystem::path& programDir) {
    std::vector<std::filesystem::path> folders;
    auto sameAs = [](const std::filesystem::path& a, const std::filesystem::path& b) {
        std::error_code ec1, ec2;
        const auto ca = std::filesystem::weakly_canonical(a, ec1);
        const auto cb = std::filesystem::weakly_canonical(b, ec2);
        if (!ec1 && !ec2) return ca == cb;
        return a.lexically_normal() == b.lexically_normal();
    };
    auto add = [&](const std::filesystem::path& p) {
        if (p.empty()) return;
        for (const auto& f : folders)
            if (sameAs(f, p)) return;
        folders.push_back(p);
    };
    add(executableFolder());
    add(programDir);
    return folders;
}

}  // namespace movanta::base
