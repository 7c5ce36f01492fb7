#include "base/dynlib.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <cmath>
#include <fstream>

namespace movanta::base {
namespace {

TEST(DynamicLibrary, MissingLibraryFailsWithAReason) {
    DynamicLibrary lib;
    EXPECT_FALSE(
        lib.load("libmovanta-no-such-library.so", {std::filesystem::temp_directory_path()}));
    EXPECT_FALSE(lib.loaded());
    EXPECT_NE(lib.error().find("libmovanta-no-such-library.so"), std::string::npos) << lib.error();
    EXPECT_EQ(lib.symbol("cos"), nullptr);
}

TEST(DynamicLibrary, SystemLibraryIsFoundByItsBareName) {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load("libm.so.6", {"/nonexistent-folder"})) << lib.error();
    EXPECT_EQ(lib.path(), "libm.so.6");
    auto cosine = lib.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.symbol("movanta_no_such_symbol"), nullptr);

    DynamicLibrary moved(std::move(lib));
    EXPECT_TRUE(moved.loaded());
    EXPECT_FALSE(
        lib.loaded());  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
    moved.unload();
    EXPECT_FALSE(moved.loaded());
}

TEST(DynamicLibrary, CopyInAFolderWinsOverTheSystem) {
    // Ship a copy of the system's maths library in a folder of our own.
    DynamicLibrary system;
    ASSERT_TRUE(system.load("libm.so.6", {})) << system.error();
    Dl_info info{};
    ASSERT_NE(dladdr(system.symbol("cos"), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const auto dir =
        std::filesystem::temp_directory_path() / ("movanta-dlcopy-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(info.dli_fname, dir / "libmovanta-copy.so",
                               std::filesystem::copy_options::overwrite_existing);

    DynamicLibrary lib;
    ASSERT_TRUE(lib.load("libmovanta-copy.so", {"/nonexistent-folder", dir})) << lib.error();
    EXPECT_EQ(lib.path(), (dir / "libmovanta-copy.so").string());
    EXPECT_NE(lib.symbol("cos"), nullptr);
    lib.unload();
    std::filesystem::remove_all(dir);
}

TEST(DynamicLibrary, BrokenCopyInAFolderIsReported) {
    // A file that is there but is no shared object must not be silently
    // replaced by "not found".
    const auto dir =
        std::filesystem::temp_directory_path() / ("movanta-dl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "libmovanta-broken.so") << "not an ELF file";
    DynamicLibrary lib;
    EXPECT_FALSE(lib.load("libmovanta-broken.so", {dir}));
    EXPECT_NE(lib.error().find((dir / "libmovanta-broken.so").string()), std::string::npos)
        << lib.error();
    std::filesystem::remove_all(dir);
}

TEST(DynamicLibrary, SearchFoldersStartAtTheExecutable) {
    const auto exe = executableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(std::filesystem::exists(exe / "base_test"));

    const auto folders = librarySearchFolders("/tmp");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], exe);
    EXPECT_EQ(folders[1], std::filesystem::path("/tmp"));

    // The program started from its own folder: searched once.
    EXPECT_EQ(librarySearchFolders(exe).size(), 1u);
    EXPECT_EQ(librarySearchFolders(exe / "").size(), 1u);
}

}  // namespace
}  // namespace movanta::base
