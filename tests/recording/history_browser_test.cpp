// The history dialog's logic: the block range typed in its fields, choosing,
// deleting and updating a file, and repairing a record cut while it was
// written, with the repairs that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "config/config_files.h"
#include "history_fixture.h"

namespace movanta::recording::historytest {
namespace {

// ---------------------------------------------------------------- block range

TEST(HistoryRange, Clamping) {
    // Each case gives the two typed texts and the block count, the clamped first and last block,
    // and the text each field is rewritten to (empty when the field is left as typed). For
    // example, "-1" and "12" with 10 blocks clamp to 0 and 9 and both fields are rewritten. Text
    // that does not parse, and a count of 0 or 1, give block 0.
    const struct {
        const char* first;
        const char* last;
        int32_t count;
        int32_t f, l;
        std::optional<std::string> firstText, lastText;
    } cases[] = {
        {"0", "9", 10, 0, 9, {}, {}},
        {"3", "5", 10, 3, 5, {}, {}},
        {"-1", "12", 10, 0, 9, "0", "9"},
        {"7", "2", 10, 7, 7, {}, "7"},
        {"abc", "", 10, 0, 0, "0", "0"},
        {" 4 ", "4", 10, 4, 4, "4", {}},
        {"99999999999", "99999999999", 10, 9, 9, "9", "9"},
        {"-99999999999", "x5", 10, 0, 0, "0", "0"},
        {"2", "3", 1, 0, 0, "0", "0"},
        {"0", "-1", 0, 0, 0, {}, "0"},
    };
    // A last block below the first is raised to the first ("7","2" gives 7,7). Values too large
    // for an int clamp to the last block rather than wrapping.
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.first) + " " + t.last);
        const auto r = clampBlockRange(t.first, t.last, t.count);
        EXPECT_EQ(r.first, t.f);
        EXPECT_EQ(r.last, t.l);
        EXPECT_EQ(r.firstText, t.firstText);
        EXPECT_EQ(r.lastText, t.lastText);
    }
}

// ---------------------------------------------------------------- the dialog

TEST_F(HistoryDir, DialogFlow) {
    // Before a file is chosen, open() returns the wildcard pattern. After a successful confirm it
    // returns the remembered name.
    HistoryBrowser b(m_dir.string());
    EXPECT_EQ(b.open(), "F*.DAT");
    EXPECT_TRUE(b.wholeRange());
    EXPECT_FALSE(b.rangeFieldsEnabled());

    // Nothing valid yet: every action is refused with its caption.
    EXPECT_EQ(b.setFileName("nothere.DAT").report, "非法的文件名!");
    EXPECT_EQ(b.confirm(), (DialogMessage{"未选定有效文件", "确定操作无效"}));
    EXPECT_EQ(b.deleteFile(), (DialogMessage{"未选定有效文件", "删除操作无效"}));
    EXPECT_EQ(b.updateUserText("x"), (DialogMessage{"未选定有效文件", "更新说明信息无效"}));
    EXPECT_EQ(b.repairAllowed(), (DialogMessage{"此文件不能修复", "修复操作无效"}));

    // The fixture record holds six blocks, so its range is 0 to 5.
    writeFile(m_dir / "F20040712235222.DAT", Rec().bytes());
    EXPECT_EQ(listHistoryFiles(m_dir.string()), std::vector<std::string>{"F20040712235222.DAT"});
    EXPECT_TRUE(b.setFileName("F20040712235222.DAT").valid);
    EXPECT_EQ(b.selectedPath(), (m_dir / "F20040712235222.DAT").string());
    EXPECT_EQ(b.firstText(), "0");
    EXPECT_EQ(b.lastText(), "5");
    EXPECT_EQ(b.rangeHint(), "范围为0~5");
    EXPECT_EQ(b.repairAllowed(), (DialogMessage{"此文件不能修复", "修复操作无效"}));

    // Clearing the whole-range flag enables the fields. A last block typed below the first is
    // raised to 4, and one past the end is lowered to 5.
    b.setWholeRange(false);
    EXPECT_TRUE(b.rangeFieldsEnabled());
    b.setFirstText("4");
    b.setLastText("2");
    EXPECT_EQ(b.lastText(), "4");
    b.setLastText("77");
    EXPECT_EQ(b.lastText(), "5");
    // A confirm that succeeds returns no message and keeps the name and the chosen range.
    EXPECT_EQ(b.confirm(), std::nullopt);
    EXPECT_EQ(b.rememberedName(), "F20040712235222.DAT");
    EXPECT_EQ(b.first(), 4);
    EXPECT_EQ(b.last(), 5);
    // Turning the whole range back on rewrites both fields to the full range.
    b.setWholeRange(true);
    EXPECT_EQ(b.firstText(), "0");
    EXPECT_EQ(b.lastText(), "5");
    EXPECT_EQ(b.open(), "F20040712235222.DAT");

    // Deleting removes the file and drops the selection, so a later confirm is refused again.
    EXPECT_EQ(b.deleteFile(), std::nullopt);
    EXPECT_FALSE(fs::exists(m_dir / "F20040712235222.DAT"));
    EXPECT_EQ(b.confirm(), (DialogMessage{"未选定有效文件", "确定操作无效"}));
}

// The old text is longer than the new one, empty, or a single byte. In every case the file must
// end right after the new text, with no old bytes left over.
TEST_F(HistoryDir, UpdatingTheUserTextCutsTheFileAfterIt) {
    for (const char* before : {"a much longer text than the new one", "", "x"}) {
        SCOPED_TRACE(before);
        Rec r;
        r.text = before;
        r.length = static_cast<int32_t>(r.text.size());
        Bytes original = r.bytes();
        writeFile(m_dir / "F1.DAT", original);
        HistoryBrowser b(m_dir.string());
        ASSERT_TRUE(b.setFileName("F1.DAT").valid);
        EXPECT_EQ(b.updateUserText("新的说明"), std::nullopt);
        const Bytes now = readFile(m_dir / "F1.DAT");
        const std::string gbk = base::utf8ToGbk("新的说明");
        // The text starts after the 92-byte header, the data and the configuration. It is a 4-byte
        // little-endian length followed by the GBK bytes.
        const std::size_t configEnd = 92 + kData + kRecordConfigSize;
        ASSERT_EQ(now.size(), configEnd + 4 + gbk.size());
        // Nothing before the text region may change.
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + configEnd, original.begin()));
        EXPECT_EQ(base::getU32le(&now[configEnd]), gbk.size());
        EXPECT_EQ(std::string(now.begin() + configEnd + 4, now.end()), gbk);
        // Checking the file again reads the new text back as UTF-8.
        EXPECT_EQ(b.setFileName("F1.DAT").userText, "新的说明");
        EXPECT_TRUE(b.valid());
    }
}

// The file is cut to 200 bytes after it was checked. The update must fail and leave the cut file
// as it is.
TEST_F(HistoryDir, UpdatingAFileThatChangedSinceTheCheckFails) {
    writeFile(m_dir / "F1.DAT", Rec().bytes());
    HistoryBrowser b(m_dir.string());
    ASSERT_TRUE(b.setFileName("F1.DAT").valid);
    Bytes cut = Rec().bytes();
    cut.resize(200);
    writeFile(m_dir / "F1.DAT", cut);
    EXPECT_EQ(b.updateUserText("x"), (DialogMessage{"更新说明信息失败!", "更新说明信息无效"}));
    EXPECT_EQ(readFile(m_dir / "F1.DAT"), cut);
}

// ---------------------------------------------------------------- repair

TEST(HistoryRepair, FileName) {
    // "-Fix" goes before the last extension. A name with no dot, or with only a leading dot, gets
    // it at the end.
    EXPECT_EQ(repairedFileName("F20040712235222.DAT"), "F20040712235222-Fix.DAT");
    EXPECT_EQ(repairedFileName("a.b.DAT"), "a.b-Fix.DAT");
    EXPECT_EQ(repairedFileName("noext"), "noext-Fix");
    EXPECT_EQ(repairedFileName(".hidden"), ".hidden-Fix");
}

// A record cut at different points, and one with an extra byte, is repairable. Only whole data
// blocks survive: a cut 13 bytes into the third block keeps 2 blocks. Any cut past the data keeps
// all 6.
TEST_F(HistoryDir, RepairOfARecordCutWhileItWasWritten) {
    Rec r;
    const Bytes whole = r.bytes();
    const std::size_t bb = kBlock;
    // The repair takes its configuration from this file rather than from the damaged record.
    writeFile(m_dir / "cfg.fcg", config::makeConfigFile(r.config));
    const struct {
        const char* what;
        std::size_t size;
        int32_t blocks;
    } cases[] = {
        {"inside the first block", 92 + 10, 0},
        {"inside the data", 92 + 2 * bb + 13, 2},
        {"on a block boundary", 92 + 5 * bb, 5},
        {"inside the configuration", 92 + 6 * bb + 1000, 6},
        {"inside the length field", 92 + 6 * bb + kRecordConfigSize + 2, 6},
        {"inside the text", whole.size() - 1, 6},
        {"a byte too many", whole.size() + 1, 6},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Bytes damaged = whole;
        // Bytes are padded with 0x5A only in the case one byte too long.
        damaged.resize(t.size, 0x5A);
        writeFile(m_dir / "F20040712235222.DAT", damaged);
        HistoryBrowser b(m_dir.string());
        const auto& c = b.setFileName("F20040712235222.DAT");
        ASSERT_EQ(c.result, CheckResult::Repairable);
        ASSERT_TRUE(c.fixEnabled);
        EXPECT_EQ(b.repairAllowed(), std::nullopt);
        // After a repair the browser switches to the new file and checks it at once.
        EXPECT_EQ(b.repair((m_dir / "cfg.fcg").string()), std::nullopt);
        // The new file is checked at once.
        EXPECT_EQ(b.fileName(), "F20040712235222-Fix.DAT");
        EXPECT_TRUE(b.valid()) << b.check().report;
        // The repaired file carries a fixed user text in place of the original.
        EXPECT_EQ(b.check().userText, "修复的历史数据文件");
        const Bytes fixed = readFile(m_dir / "F20040712235222-Fix.DAT");
        EXPECT_TRUE(checkRecordBytes(fixed).ok);
        const auto h = unpackRecordHeader(fixed);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->TotalBlocks, t.blocks);
        EXPECT_EQ(h->DataBytes, static_cast<int32_t>(t.blocks * bb));
        EXPECT_EQ(h->PreBlocks, r.h.PreBlocks);
        // The kept blocks must be byte for byte the original data.
        EXPECT_TRUE(
            std::equal(fixed.begin() + 92, fixed.begin() + 92 + t.blocks * bb, whole.begin() + 92));
    }
}

TEST_F(HistoryDir, RepairRefusals) {
    Rec r;
    Bytes damaged = r.bytes();
    damaged.resize(92 + 100);
    writeFile(m_dir / "F1.DAT", damaged);
    Bytes badMagic = config::makeConfigFile(r.config);
    badMagic[0] = 'X';
    Bytes invalid = config::makeConfigFile(r.config);
    base::putU32le(&invalid[4], 5);
    // Three bad configuration files: all-zero bytes of the wrong size, a changed first byte, and a
    // changed 32-bit field at offset 4. Each is refused before any output is written.
    writeFile(m_dir / "short.fcg", Bytes(100, 0));
    writeFile(m_dir / "magic.fcg", badMagic);
    writeFile(m_dir / "invalid.fcg", invalid);
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"short.fcg", "文件大小不对!"},
        {"magic.fcg", "文件头标志错误!"},
        {"invalid.fcg", "配置信息非法!"},
    };
    HistoryBrowser b(m_dir.string());
    ASSERT_EQ(b.setFileName("F1.DAT").result, CheckResult::Repairable);
    for (const auto& t : cases) {
        // Every refusal uses the caption for a configuration file that could not be opened, along
        // with its own reason.
        EXPECT_EQ(b.repair((m_dir / t.file).string()), (DialogMessage{t.text, "打开配置文件错误"}));
        EXPECT_FALSE(fs::exists(m_dir / "F1-Fix.DAT"));
    }
    // Output that cannot be created: a directory in its place.
    writeFile(m_dir / "good.fcg", config::makeConfigFile(r.config));
    // With a directory where the output should go, repair returns no dialog message. The failure
    // shows only in the check report, and the directory stays.
    fs::create_directory(m_dir / "F1-Fix.DAT");
    EXPECT_EQ(b.repair((m_dir / "good.fcg").string()), std::nullopt);
    EXPECT_EQ(b.check().report, "提示：建立新文件失败!");
    EXPECT_TRUE(fs::is_directory(m_dir / "F1-Fix.DAT"));

    // A header whose blocks have no size cannot be repaired.
    Rec zero;
    zero.h.NumSamp = 0;
    zero.h.TotalBlocks = 0;
    zero.h.DataBytes = 0;
    Bytes z = zero.bytes();
    z.resize(z.size() - 3);
    // The comma expression writes the damaged file before its path is passed on.
    EXPECT_EQ(repairRecordFile((writeFile(m_dir / "Z.DAT", z), (m_dir / "Z.DAT").string()),
                               r.config, (m_dir / "Z-Fix.DAT").string()),
              "提示：修复数据文件失败!");
    EXPECT_FALSE(fs::exists(m_dir / "Z-Fix.DAT"));
}

}  // namespace
}  // namespace movanta::recording::historytest
