#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "config/save_path.h"
#include "test_support.h"

namespace movanta::config {
namespace {

/// Restores the process's current directory after a test moved it.
class SavePathTest : public ::testing::Test {
protected:
    void SetUp() override { m_cwd = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(m_cwd); }
    movanta::testing::TempDir m_dir;
    std::string m_programDir = withTrailingSlash(m_dir.path().string());

private:
    std::filesystem::path m_cwd;
};

TEST_F(SavePathTest, ChoosingDuringARunIsRefused) {
    std::string savePath = "/somewhere/";
    const auto r = chooseSavePath(true, savePath, std::string("/tmp"), m_programDir);
    EXPECT_EQ(r.notice, "提示:采样期间不许修改");
    EXPECT_FALSE(r.made);
    EXPECT_EQ(savePath, "/somewhere/");
}

TEST_F(SavePathTest, ChosenOrCancelledPathIsReportedAndMadeCurrent) {
    const auto records = m_dir.path() / "records";
    std::filesystem::create_directories(records);
    std::string savePath;
    auto r = chooseSavePath(false, savePath, records.string(), m_programDir);
    EXPECT_EQ(savePath, records.string() + "/");
    EXPECT_EQ(r.notice, "提示:存盘位置为: " + savePath);
    ASSERT_TRUE(r.made);
    EXPECT_TRUE(r.made->savePathUsed);
    EXPECT_EQ(std::filesystem::current_path(), records);

    r = chooseSavePath(false, savePath, std::nullopt, m_programDir);  // 取消
    EXPECT_EQ(savePath, records.string() + "/");
    EXPECT_EQ(r.made->logLine, "\r\n 采样数据存盘路径为：" + savePath);
}

TEST_F(SavePathTest, AMissingDirectoryFallsBackToTheProgramDirectory) {
    std::string savePath = "/no/such/drive/";
    const auto r = chooseSavePath(false, savePath, std::nullopt, m_programDir);
    ASSERT_TRUE(r.made);
    EXPECT_FALSE(r.made->savePathUsed);
    EXPECT_EQ(savePath, "/no/such/drive/");  // kept for when it comes back
    EXPECT_EQ(r.made->logLine, "\r\n 采样数据存盘路径为：" + m_programDir);
    EXPECT_EQ(std::filesystem::current_path(), m_dir.path());
    EXPECT_EQ(makeSavePathCurrent("", m_programDir).directory, m_programDir);
}

}  // namespace
}  // namespace movanta::config
