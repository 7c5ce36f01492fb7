/*
 * Tests the history-record module against byte images built in memory by the `Rec` fixture. The
 * checker (`checkHistoryFile`) and the acceptance test (`acceptRecord`) read those images through
 * a `BufferSource`, as do the loader, the repair code and the save planners. `HistoryBrowser` ties
 * the checker, deletion, text update and repair together as a dialog over one directory. Tests
 * that touch disk get a fresh temporary directory from `HistoryDir`. The final group feeds random
 * and corrupted files to every reader. It checks bounds, allocation size and that a file judged
 * valid also passes `checkRecord`.
 */
#include "recording/history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "base/settings_store.h"
#include "config/config_files.h"
#include "config/config_record.h"
#include "config/settings.h"

#include "largest_allocation.h"
#include "record_fixture.h"

namespace movanta::recording {
namespace {

namespace fs = std::filesystem;
using fixture::assemble;
using fixture::Bytes;
using fixture::headerFor;
using fixture::makeConfig;
using fixture::patternData;
using fixture::readFile;
using fixture::writeFile;

// The record below: 4 frames of 3 words (2 analog channels, one word of 3
// switch channels) a block, 6 blocks.
constexpr std::size_t kBlock = 24;
// Bytes of all six blocks: 6 × 24 = 144. This is the data span after the 92-byte header, and the
// offset sums below use it.
constexpr std::size_t kData = 6 * kBlock;

// A consistent record: 6 blocks of 4 frames, 2 analog + 3 switch channels,
// trigger in block 1 at frame 2, text "ab".
struct Rec {
    // Two analog and three switch channels at four frames a block. 12-bit defaults are assumed,
    // since the good report reads 12 bits and a 16-bit header is rejected as not matching.
    config::Configuration cfg = makeConfig(2, 3, 4);
    // Packed configuration record that follows the data. Tests that change `cfg` must repack it,
    // or `bytes()` keeps writing the old record.
    config::ConfigRecord config = config::packConfigRecord(cfg, 1);
    RecordHeader h;
    Bytes data;
    // Value of the 32-bit text-length field. An empty optional leaves the field out entirely,
    // which the checker treats as a file with no user text.
    std::optional<int32_t> length = 2;
    std::string text = "ab";

    // The header comes from `headerFor`, so `DataBytes` equals 6 × `blockBytes()` = 144 and the
    // block geometry agrees with `cfg`.
    Rec() {
        h = headerFor(cfg, 6);
        // Gives the trigger time that the reports and the default file name render as 2004-07-12
        // 23:52:22.
        h.TriggerTime = base::toOleDate({2004, 7, 12, 23, 52, 22, 0});
        data = patternData(static_cast<std::size_t>(h.DataBytes));
    }
    // Writes header, data, configuration record, optional length field and text in that order.
    // Tests that edit fields before calling it get a consistent layout with the changed values.
    Bytes bytes() const { return assemble(h, data, config, length, text); }
    // The sample words of blocks first … last.
    std::vector<uint16_t> words(int first, int last) const {
        // For `words(1, 2)`, bb is 24, so this walks bytes 24 up to 72 two at a time and yields 24
        // little-endian words.
        const std::size_t bb = static_cast<std::size_t>(h.blockBytes());
        std::vector<uint16_t> w;
        for (std::size_t i = first * bb; i < (last + 1) * bb; i += 2)
            w.push_back(base::getU16le(&data[i]));
        return w;
    }
};

// Checks an in-memory image under a file name. The name only appears in the report's database
// line.
HistoryCheck checkBytes(const Bytes& b, const std::string& name = "F.DAT") {
    BufferSource src(b);
    return checkHistoryFile(&src, name);
}

// `rfind` starting at position 0 can only match at the start, so this is a prefix test without
// scanning the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}
bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// The directory name joins the process id and the test name. Parallel runs and different tests
// therefore never share files, and `TearDown` deletes everything each test wrote.
class HistoryDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("movanta_history_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// ---------------------------------------------------------------- check report

TEST(HistoryCheck, ReportOfAGoodFileLineByLine) {
    // Non-default compression and trigger-kind values make the corresponding report lines show
    // numbers other than the fixture's.
    Rec r;
    r.h.CompressedBlocks = 2;
    r.h.CompressRatio = 4;
    r.h.TriggerKind = 2;
    // The full report is compared verbatim, including the `\r\n` separators and the leading space
    // on most detail lines.
    const auto c = checkBytes(r.bytes(), "F20040712235222.DAT");
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.result, CheckResult::None);
    EXPECT_FALSE(c.fixEnabled);
    EXPECT_EQ(c.blockCount, 6);
    EXPECT_EQ(c.report,
              "结论: 可使用本历史数据文件!\r\n\r\n"
              "历史数据库:F20040712235222.DAT"
              "\r\n记录日期为:2004-07-12,23:52:22"
              "\r\n 文件版本为:2.1"
              "\r\n AD板总通道数=3,每块采样数=4,AD芯片位数=12,通道组数=" +
                  std::to_string(r.h.Total_Line) +
                  ",模拟通道=2,开关通道=3"
                  "\r\n 数据块数=6,其中压缩块=2,压缩比=4,频率=1000.00 Hz"
                  "\r\n 记录触发类型: 模拟量通道"
                  "\r\n 要求数据容量=0KB\r\n"
                  "\r\nOK! 文件内部格式正确!\r\n");
    // The stored GBK text "ab" comes back unchanged as ASCII.
    EXPECT_EQ(c.userText, "ab");
}

// Each row sets the trigger kind and compressed-block count, then requires one fragment and
// forbids another. Kinds 0, 1 and 7 select the manual, switch and unknown trigger lines. The ratio
// segment appears only once compressed blocks are nonzero.
TEST(HistoryCheck, ReportLinesThatDependOnTheHeader) {
    const struct {
        int32_t kind, compressed;
        const char* expected;
        const char* absent;
    } cases[] = {
        {0, 0, "\r\n 记录触发类型: 手动", ",压缩比="},
        {1, 0, "\r\n 记录触发类型: 开关量通道", ",压缩比="},
        {7, 0, "\r\n 记录触发类型: 未知(警告!)", ",压缩比="},
        {0, 1, ",其中压缩块=1,压缩比=1,频率=", "未知"},
    };
    for (const auto& t : cases) {
        Rec r;
        r.h.TriggerKind = t.kind;
        r.h.CompressedBlocks = t.compressed;
        const auto c = checkBytes(r.bytes());
        EXPECT_TRUE(contains(c.report, t.expected)) << t.expected;
        EXPECT_FALSE(contains(c.report, t.absent)) << t.expected;
    }
}

// One row per way a file can fail, grouped by the result each should give. Every row checks
// validity and result. It also checks that repair is enabled exactly for `Repairable`, the report
// line, the user text and the conclusion heading.
TEST(HistoryCheck, EachFailureKindHasItsLineResultAndConclusion) {
    const std::string unusable = "结论: 本历史数据文件不可用(未知格式)!\r\n\r\n";
    const struct {
        const char* what;
        std::function<Bytes()> make;
        bool valid;
        CheckResult result;
        const char* line;
        const char* userText;
    } cases[] = {
        {"with text", [] { return Rec().bytes(); }, true, CheckResult::None,
         "\r\nOK! 文件内部格式正确!\r\n", "ab"},
        {"no length field",
         [] {
             Rec r;
             r.length.reset();
             return r.bytes();
         },
         true, CheckResult::None, "\r\nOK! 文件内部格式正确!\r\n", "\r\n无用户自定义信息!"},
        {"length 0",
         [] {
             Rec r;
             r.length = 0;
             r.text.clear();
             return r.bytes();
         },
         true, CheckResult::None, "\r\nOK! 文件内部格式正确!\r\n", "\r\n无有效的用户自定义信息!"},
        {"negative length",
         [] {
             Rec r;
             r.length = -1;
             r.text.clear();
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "\r\n无有效的用户自定义信息!"},
        {"length beyond the end",
         [] {
             Rec r;
             // The claimed length of 2^30 runs far past the two text bytes actually written, so
             // the size no longer matches and no text is taken.
             r.length = 1 << 30;
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "\r\n无有效的用户自定义信息!"},
        {"byte after the text",
         [] {
             // One stray byte after "ab" breaks the size match, yet the text itself is still
             // reported.
             Bytes b = Rec().bytes();
             b.push_back(0);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "ab"},
        {"cut length field",
         [] {
             Bytes b = Rec().bytes();
             // Dropping four bytes removes both text bytes and half of the length field. What is
             // left is reported as carrying no user text, but as a size mismatch rather than a
             // valid file.
             b.resize(b.size() - 4);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "\r\n无用户自定义信息!"},
        {"shorter than a header",
         [] {
             Bytes b = Rec().bytes();
             // 91 bytes is one short of the 92-byte header, so the file is judged by its magic and
             // gets no further.
             b.resize(91);
             return b;
         },
         false, CheckResult::BadMagic, "\r\n文件头标志错误!", ""},
        {"wrong magic",
         [] {
             Bytes b = Rec().bytes();
             // Offsets 8 and 9 hold the two magic bytes; the hostile test below writes them
             // directly.
             b[9] = 'X';
             return b;
         },
         false, CheckResult::BadMagic, "\r\n文件头标志错误!", ""},
        {"DataBytes off by two",
         [] {
             Rec r;
             // 142 is no longer 6 blocks × 24 bytes, so the header's own geometry disagrees with
             // itself.
             r.h.DataBytes -= 2;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        {"header size 84",
         [] {
             Rec r;
             r.h.HeaderSize = 84;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        {"negative factors",
         [] {
             // (-6) × (-4) = 24 frames × 3 words × 2 bytes = 144, the correct `DataBytes`.
             // Negative factors are still rejected even though their product fits.
             Rec r;
             r.h.TotalBlocks = -6;
             r.h.NumSamp = -4;
             r.h.DataBytes = 144;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        // Blocks without samples hold nothing to load, and nothing to repair.
        {"blocks without samples",
         [] {
             Rec r;
             r.h.NumSamp = 0;
             r.h.DataBytes = 0;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        {"invalid configuration",
         [] {
             Rec r;
             // A first word of 1 in the configuration record makes it fail to parse.
             base::putU32le(r.config.data(), 1);
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"configuration of other frames",
         [] {
             Rec r;
             // 2 × 12 frames give the same 144 bytes, so the header alone is consistent. The
             // configuration, though, describes 4-frame blocks.
             r.h.NumSamp = 2;
             r.h.TotalBlocks = 12;
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"configuration of other A/D bits",
         [] {
             Rec r;
             // The header claims 16-bit samples while the configuration record was packed for 12
             // bits.
             r.h.ADBit = 16;
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"cut inside the data",
         [] {
             Bytes b = Rec().bytes();
             // The cut lands 50 bytes into the 144-byte data. The checker reports it as a
             // configuration failure that is repairable, not as a header fault.
             b.resize(92 + 50);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"cut inside the configuration",
         [] {
             Bytes b = Rec().bytes();
             b.resize(92 + kData + 1000);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const auto c = checkBytes(t.make());
        EXPECT_EQ(c.valid, t.valid);
        EXPECT_EQ(c.result, t.result);
        // Repair is offered for `Repairable` results and for nothing else.
        EXPECT_EQ(c.fixEnabled, t.result == CheckResult::Repairable);
        EXPECT_FALSE(c.readError);
        EXPECT_TRUE(contains(c.report, t.line));
        EXPECT_EQ(c.userText, t.userText);
        const std::string conclusion = t.valid ? "结论: 可使用本历史数据文件!\r\n\r\n" : unusable;
        EXPECT_TRUE(startsWith(c.report, conclusion + "历史数据库:F.DAT"));
        // The report stops at the first failure.
        EXPECT_EQ(contains(c.report, "记录日期为"), t.result != CheckResult::BadMagic);
    }
}

TEST(HistoryCheck, UnopenableFile) {
    // A null source stands for a file that could not be opened. The report is then only the
    // bad-name line, with no conclusion heading.
    const auto c = checkHistoryFile(nullptr, "F.DAT");
    EXPECT_EQ(c.report, "非法的文件名!");
    EXPECT_EQ(c.result, CheckResult::BadName);
    EXPECT_FALSE(c.valid);
}

// An 84-byte header, data, an old configuration record and a text.
Bytes oldFile(std::size_t configSize, int bits, float fullScale) {
    // Dropping the first 8 bytes of the packed 92-byte header leaves the 84-byte header of the
    // older layout. That layout has no magic at offsets 8 and 9.
    Rec r;
    const auto head = packRecordHeader(r.h);
    Bytes out(head.begin() + 8, head.end());
    out.insert(out.end(), r.data.begin(), r.data.end());
    // The body is filled with 0x11. Only the full-scale float at byte 60 and the bit count at byte
    // 64 are set, and these are what the version rules below read.
    Bytes rec(configSize, 0x11);
    base::putF32le(&rec[60], fullScale);
    base::putU32le(&rec[64], static_cast<uint32_t>(bits));
    out.insert(out.end(), rec.begin(), rec.end());
    // A length field of 3 followed by three text bytes.
    const uint8_t tail[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    out.insert(out.end(), std::begin(tail), std::end(tail));
    return out;
}

// Every old file is `BadMagic`. Only the conclusion heading changes, naming V1, V0 or an unknown
// format depending on record size, bit count and full scale.
TEST(HistoryCheck, OldVersionsAreNamedInTheConclusion) {
    const struct {
        const char* what;
        Bytes file;
        const char* conclusion;
    } cases[] = {
        {"V1", oldFile(37600, 12, 4095.0f), "结论: 本历史数据文件不可用(版本V1的旧文件)!\r\n\r\n"},
        {"V0", oldFile(29200, 16, 65535.0f), "结论: 本历史数据文件不可用(版本V0的旧文件)!\r\n\r\n"},
        {"V0 with wrong full scale", oldFile(29200, 12, 4000.0f),
         "结论: 本历史数据文件不可用(未知格式)!\r\n\r\n"},
        {"V1 size of neither", oldFile(30000, 12, 4095.0f),
         "结论: 本历史数据文件不可用(未知格式)!\r\n\r\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const auto c = checkBytes(t.file);
        EXPECT_FALSE(c.valid);
        EXPECT_EQ(c.result, CheckResult::BadMagic);
        EXPECT_TRUE(startsWith(c.report,
                               std::string(t.conclusion) + "历史数据库:F.DAT\r\n文件头标志错误!"));
    }
}

// A source that fails to read the bytes it claims to hold from `failAt` on.
class FailingSource final : public RecordSource {
public:
    // `m_b` is declared before `m_src`, so the moved bytes are already constructed when `m_src` is
    // built from them. Reordering the members would build `m_src` from an unconstructed vector.
    FailingSource(Bytes b, uint64_t failAt) : m_b(std::move(b)), m_src(m_b), m_failAt(failAt) {}
    // Reports the full size even though reads beyond `m_failAt` fail. The reader sees a file that
    // claims bytes it cannot deliver.
    uint64_t size() const override { return m_b.size(); }
    bool readAt(uint64_t offset, std::span<uint8_t> out) const override {
        // A read fails when its end passes `failAt`, even if it starts before it. With `failAt` 0,
        // every nonempty read fails.
        if (offset + out.size() > m_failAt) return false;
        return m_src.readAt(offset, out);
    }

private:
    Bytes m_b;
    BufferSource m_src;
    uint64_t m_failAt;
};

TEST(HistoryCheck, ReadFailuresArePutInFrontOfTheReport) {
    // The failure points are the first read, a point 8 bytes into the data, and a point past the
    // data.
    for (uint64_t failAt : {0ull, 100ull, 92ull + kData + 39784 + 2}) {
        SCOPED_TRACE(failAt);
        FailingSource src(Rec().bytes(), failAt);
        const auto c = checkHistoryFile(&src, "F.DAT");
        EXPECT_TRUE(c.readError);
        EXPECT_FALSE(c.valid);
        EXPECT_FALSE(c.fixEnabled);
        // The read-error line replaces the conclusion heading, and the database line follows it.
        EXPECT_TRUE(startsWith(c.report, "错误: 读文件内容失败!\r\n\r\n历史数据库:F.DAT"));
    }
}

// ---------------------------------------------------------------- acceptance

TEST(HistoryAccept, Rules) {
    // Each row builds an image and states whether `acceptRecord` takes it. The rules differ from
    // the checker's: bits, full scale and the configuration-size word are tested, while the block
    // geometry is not.
    const struct {
        const char* what;
        std::function<Bytes()> make;
        bool accepted;
    } cases[] = {
        {"good", [] { return Rec().bytes(); }, true},
        {"no length field",
         [] {
             Rec r;
             r.length.reset();
             return r.bytes();
         },
         true},
        {"16 bits",
         [] {
             Rec r;
             // A consistent 16-bit card: full scale 65535 = 2^16 − 1 and a zero point to match.
             // Repacking makes the record carry these values.
             r.cfg.card.ADBit = 16;
             r.cfg.card.VMax = 65535.0f;
             r.cfg.card.VZero = 32768;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         true},
        {"full scale with fraction",
         [] {
             Rec r;
             // A fractional part above 4095 is still accepted, while 4000 in the next row is not.
             r.cfg.card.VMax = 4095.7f;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         true},
        {"full scale not 2^b − 1",
         [] {
             Rec r;
             r.cfg.card.VMax = 4000.0f;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         false},
        {"bits 7",
         [] {
             Rec r;
             // Seven bits are refused even though 127 = 2^7 − 1 matches them.
             r.cfg.card.ADBit = 7;
             r.cfg.card.VMax = 127.0f;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         false},
        {"configuration size field",
         [] {
             Rec r;
             // Overwrites the configuration record's leading size word with 39780, which
             // acceptance refuses.
             base::putU32le(r.config.data(), 39780);
             return r.bytes();
         },
         false},
        {"header size 84",
         [] {
             Rec r;
             r.h.HeaderSize = 84;
             return r.bytes();
         },
         false},
        {"magic",
         [] {
             Bytes b = Rec().bytes();
             b[8] = 'm';
             return b;
         },
         false},
        {"extra byte",
         [] {
             Bytes b = Rec().bytes();
             b.push_back(1);
             return b;
         },
         false},
        {"negative length",
         [] {
             Rec r;
             r.length = -2;
             r.text.clear();
             return r.bytes();
         },
         false},
        {"cut configuration",
         [] {
             Bytes b = Rec().bytes();
             b.resize(92 + kData + 100);
             return b;
         },
         false},
        // The acceptance check does not apply the geometry rule.
        {"DataBytes not from geometry",
         [] {
             Rec r;
             // `DataBytes` stays 144 while the blocks say 5 × 24 = 120. The checker would reject
             // this, but acceptance does not.
             r.h.TotalBlocks = 5;
             return r.bytes();
         },
         true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const Bytes b = t.make();
        // A zeroed buffer for the configuration that `acceptRecord` copies out. Its contents are
        // not inspected in this test.
        std::array<uint8_t, kRecordConfigSize> cfg{};
        EXPECT_EQ(acceptRecord(BufferSource(b), cfg), t.accepted);
    }
}

// `cfg` receives exactly the bytes that were read before a failure. Bytes past that point keep
// what the caller put there.
TEST(HistoryAccept, FillsTheConfigurationAsFarAsItWasRead) {
    Rec r;
    Bytes b = r.bytes();
    // Only the first 100 bytes of the configuration record are present, so the 0xEE sentinel must
    // survive at index 100.
    b.resize(92 + kData + 100);
    std::array<uint8_t, kRecordConfigSize> cfg;
    cfg.fill(0xEE);
    EXPECT_FALSE(acceptRecord(BufferSource(b), cfg));
    EXPECT_TRUE(std::equal(cfg.begin(), cfg.begin() + 100, r.config.begin()));
    EXPECT_EQ(cfg[100], 0xEE);

    cfg.fill(0);
    // The whole record is read but refused for its full scale, and it is still copied out in full.
    r.cfg.card.VMax = 4000.0f;
    r.config = config::packConfigRecord(r.cfg, 1);
    EXPECT_FALSE(acceptRecord(BufferSource(r.bytes()), cfg));
    EXPECT_TRUE(std::equal(cfg.begin(), cfg.end(), r.config.begin()));
}

// ---------------------------------------------------------------- block range

TEST(HistoryRange, Clamping) {
    // Each row gives the typed first and last texts and the block count. It expects the clamped
    // numbers and, when a field must be rewritten, the new text; an empty optional means the text
    // stays as typed.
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
    // A browser is bound to the directory; `open()` gives the file pattern until a name has been
    // confirmed.
    HistoryBrowser b(m_dir.string());
    EXPECT_EQ(b.open(), "F*.DAT");
    EXPECT_TRUE(b.wholeRange());
    EXPECT_FALSE(b.rangeFieldsEnabled());

    // Nothing valid yet: every action is refused with its caption.
    EXPECT_EQ(b.setFileName("nothere.DAT").report, "非法的文件名!");
    // Each action is refused until `setFileName` has produced a valid check. Repair is refused
    // even for a valid file unless its check made it repairable.
    EXPECT_EQ(b.confirm(), (DialogMessage{"未选定有效文件", "确定操作无效"}));
    EXPECT_EQ(b.deleteFile(), (DialogMessage{"未选定有效文件", "删除操作无效"}));
    EXPECT_EQ(b.updateUserText("x"), (DialogMessage{"未选定有效文件", "更新说明信息无效"}));
    EXPECT_EQ(b.repairAllowed(), (DialogMessage{"此文件不能修复", "修复操作无效"}));

    // Writes a good record so that the listing and the check both find it. Selecting it fills the
    // range fields with 0 and the last block, 5.
    writeFile(m_dir / "F20040712235222.DAT", Rec().bytes());
    EXPECT_EQ(listHistoryFiles(m_dir.string()), std::vector<std::string>{"F20040712235222.DAT"});
    EXPECT_TRUE(b.setFileName("F20040712235222.DAT").valid);
    EXPECT_EQ(b.selectedPath(), (m_dir / "F20040712235222.DAT").string());
    EXPECT_EQ(b.firstText(), "0");
    EXPECT_EQ(b.lastText(), "5");
    EXPECT_EQ(b.rangeHint(), "范围为0~5");
    EXPECT_EQ(b.repairAllowed(), (DialogMessage{"此文件不能修复", "修复操作无效"}));

    b.setWholeRange(false);
    EXPECT_TRUE(b.rangeFieldsEnabled());
    b.setFirstText("4");
    // Typing a last block below the first (2 < 4) raises it to the first, and 77 is lowered to 5.
    b.setLastText("2");
    EXPECT_EQ(b.lastText(), "4");
    b.setLastText("77");
    EXPECT_EQ(b.lastText(), "5");
    // Confirming stores the file name and the clamped range. `open()` later offers that name
    // instead of the pattern.
    EXPECT_EQ(b.confirm(), std::nullopt);
    EXPECT_EQ(b.rememberedName(), "F20040712235222.DAT");
    EXPECT_EQ(b.first(), 4);
    EXPECT_EQ(b.last(), 5);
    // Switching back to the whole range resets both texts to 0 and 5.
    b.setWholeRange(true);
    EXPECT_EQ(b.firstText(), "0");
    EXPECT_EQ(b.lastText(), "5");
    EXPECT_EQ(b.open(), "F20040712235222.DAT");

    // Deleting removes the file from disk, and the browser drops its valid selection, so confirm
    // is refused again.
    EXPECT_EQ(b.deleteFile(), std::nullopt);
    EXPECT_FALSE(fs::exists(m_dir / "F20040712235222.DAT"));
    EXPECT_EQ(b.confirm(), (DialogMessage{"未选定有效文件", "确定操作无效"}));
}

TEST_F(HistoryDir, UpdatingTheUserTextCutsTheFileAfterIt) {
    // A longer old text, an empty one and a one-character one. In each case the new file must end
    // exactly after the new text, so a longer old text may leave no trailing bytes.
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
        // The rewrite starts after the configuration record: a 4-byte length, then the text
        // converted to GBK. Everything before it must match the original byte for byte.
        const std::size_t configEnd = 92 + kData + kRecordConfigSize;
        ASSERT_EQ(now.size(), configEnd + 4 + gbk.size());
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + configEnd, original.begin()));
        EXPECT_EQ(base::getU32le(&now[configEnd]), gbk.size());
        EXPECT_EQ(std::string(now.begin() + configEnd + 4, now.end()), gbk);
        // Checking again returns the stored text as UTF-8.
        EXPECT_EQ(b.setFileName("F1.DAT").userText, "新的说明");
        EXPECT_TRUE(b.valid());
    }
}

TEST_F(HistoryDir, UpdatingAFileThatChangedSinceTheCheckFails) {
    writeFile(m_dir / "F1.DAT", Rec().bytes());
    HistoryBrowser b(m_dir.string());
    ASSERT_TRUE(b.setFileName("F1.DAT").valid);
    Bytes cut = Rec().bytes();
    // The file on disk is replaced with a 200-byte cut after it was checked. The update must
    // re-read it, refuse, and leave the cut file as it is.
    cut.resize(200);
    writeFile(m_dir / "F1.DAT", cut);
    EXPECT_EQ(b.updateUserText("x"), (DialogMessage{"更新说明信息失败!", "更新说明信息无效"}));
    EXPECT_EQ(readFile(m_dir / "F1.DAT"), cut);
}

// ---------------------------------------------------------------- loading

TEST(HistoryLoad, WholeRecord) {
    Rec r;
    r.h.TriggerKind = 1;
    r.h.TriggerChannel = 3;
    r.h.TriggerType = 4;
    r.h.CompressedBlocks = 2;
    r.h.CompressRatio = 2;
    r.h.CompressType = 1;
    r.text = base::utf8ToGbk("试验\r\n开关量");
    r.length = static_cast<int32_t>(r.text.size());
    const Bytes b = r.bytes();
    // With whole set to true, the 3..4 range is ignored and all six blocks load. The configuration
    // record is taken from the file, not from the running settings.
    const auto out = loadHistoryRecord(BufferSource(b), true, 3, 4);
    ASSERT_TRUE(out.record);
    const HistoryRecord& h = *out.record;
    EXPECT_EQ(h.words, r.words(0, 5));
    EXPECT_EQ(h.blocks, 6);
    EXPECT_EQ(h.triggerBlock, 1);
    EXPECT_EQ(h.triggerOffset, 2);
    EXPECT_EQ(h.compressedBlocks, 2);
    // Tail start is the block index after the uncompressed part: 6 blocks − 2 compressed = 4.
    EXPECT_EQ(h.compressedTailStart, 4);
    EXPECT_EQ(h.compressRatio, 2);
    EXPECT_EQ(h.compressType, 1);
    EXPECT_EQ(h.sampleRate, 1000.0f);
    EXPECT_EQ(h.text, "试验\r\n开关量");
    EXPECT_TRUE(std::equal(h.configRecord.begin(), h.configRecord.end(), r.config.begin()));
    EXPECT_EQ(h.configRecord.size(), kRecordConfigSize);
    EXPECT_TRUE(h.showsTriggerPage());
    EXPECT_EQ(h.notice(), "显示历史数据:2004-07-12 23:52:22");
    EXPECT_EQ(h.captionSuffix(), "--历史数据:2004-07-12 23:52:22");
    // Kind 1 with channel 3 names the switch channel. Trigger type 4 selects the edge text on the
    // last line.
    EXPECT_EQ(h.eventLogLine(),
              "\r\n选中历史数据:2004-07-12 23:52:22\r\n 触发类型为: 开关量通道第 3 号\r\n "
              "触发类型: 下降沿");
    // The borrowed configuration applies.
    config::Configuration cfg;
    EXPECT_TRUE(config::applyConfigRecord(h.configRecord, cfg));
    EXPECT_EQ(cfg.channels.Analog_Num, 2);
}

// Event lines built from a bare record. Kind 2 adds algorithm-number and algorithm-type lines that
// the other kinds omit.
TEST(HistoryLoad, EventLogLines) {
    const struct {
        int32_t kind, channel, algorithm, type;
        const char* line;
    } cases[] = {
        {0, 0, 0, 0, "手动"},
        {1, 2, 0, 1, "开关量通道第 2 号\r\n 触发类型: 高电平"},
        {2, 5, 3, 22, "模拟量通道第 5 号\r\n 算法编号第3号\r\n 算法类型: 负序增量方向"},
        {2, 1, 1, 1, "模拟量通道第 1 号\r\n 算法编号第1号\r\n 算法类型: 超过峰值"},
    };
    for (const auto& t : cases) {
        HistoryRecord h;
        h.triggerTime = base::toOleDate({2024, 1, 2, 3, 4, 5, 0});
        h.triggerKind = t.kind;
        h.triggerChannel = t.channel;
        h.algorithmNo = t.algorithm;
        h.triggerType = t.type;
        EXPECT_EQ(h.eventLogLine(),
                  std::string("\r\n选中历史数据:2024-01-02 03:04:05\r\n 触发类型为: ") + t.line);
    }
}

// Each row sets `PreBlocks`, `TriggerOffset` and compressed blocks, then loads file blocks
// first..last. It expects trigger and tail positions relative to the range; ranged loads always
// report zero compressed blocks.
TEST(HistoryLoad, BlockRanges) {
    const struct {
        int32_t pre, offset, compressed, first, last;
        int32_t triggerBlock, triggerOffset, tailStart;
    } cases[] = {
        {1, 2, 0, 3, 5, 0, 0, -1},  // trigger before the range
        {1, 2, 0, 0, 2, 1, 2, -1},  // trigger inside
        {4, 2, 0, 1, 4, 3, 2, -1},
        {5, 2, 0, 0, 2, 2, 3, -1},  // trigger after the range: its last frame
        {1, 2, 2, 0, 2, 1, 2, -1},  // range ends before the tail
        {1, 2, 2, 3, 5, 0, 0, 1},   // tail at file block 4
        {1, 2, 2, 5, 5, 0, 0, 0},   // range inside the tail
        {1, 9, 0, 0, 5, 1, 3, -1},  // an offset beyond the block is clamped
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.first) + ".." + std::to_string(t.last));
        Rec r;
        r.h.PreBlocks = t.pre;
        r.h.TriggerOffset = t.offset;
        r.h.CompressedBlocks = t.compressed;
        const Bytes b = r.bytes();
        const auto out = loadHistoryRecord(BufferSource(b), false, t.first, t.last);
        ASSERT_TRUE(out.record);
        EXPECT_EQ(out.record->blocks, t.last - t.first + 1);
        EXPECT_EQ(out.record->firstFileBlock, t.first);
        EXPECT_EQ(out.record->words, r.words(t.first, t.last));
        EXPECT_EQ(out.record->triggerBlock, t.triggerBlock);
        EXPECT_EQ(out.record->triggerOffset, t.triggerOffset);
        EXPECT_EQ(out.record->compressedBlocks, 0);
        EXPECT_EQ(out.record->compressedTailStart, t.tailStart);
    }
}

TEST(HistoryLoad, TextAndFailures) {
    Rec r;
    r.length.reset();
    // Without a length field, the loader substitutes its fixed default text.
    auto out = loadHistoryRecord(BufferSource(r.bytes()), true, 0, 0);
    ASSERT_TRUE(out.record);
    EXPECT_EQ(out.record->text, "历史数据文件!\r\n");

    Bytes cut = Rec().bytes();
    cut.resize(cut.size() - 10);
    // Cutting 10 bytes into the text makes the load fail with a read failure and its notice. The
    // status text then depends on whether the display was running in real time.
    out = loadHistoryRecord(BufferSource(cut), true, 0, 0);
    EXPECT_FALSE(out.record);
    EXPECT_EQ(out.failure, LoadFailure::Read);
    EXPECT_EQ(out.notice, "读历史数据文件失败!");
    EXPECT_EQ(loadFailureStatus(true), "实时");
    EXPECT_EQ(loadFailureStatus(false), "无");
}

// ---------------------------------------------------------------- repair

TEST(HistoryRepair, FileName) {
    // "-Fix" goes before the last extension. A name with no dot gets it appended, and a leading
    // dot does not count as an extension.
    EXPECT_EQ(repairedFileName("F20040712235222.DAT"), "F20040712235222-Fix.DAT");
    EXPECT_EQ(repairedFileName("a.b.DAT"), "a.b-Fix.DAT");
    EXPECT_EQ(repairedFileName("noext"), "noext-Fix");
    EXPECT_EQ(repairedFileName(".hidden"), ".hidden-Fix");
}

TEST_F(HistoryDir, RepairOfARecordCutWhileItWasWritten) {
    Rec r;
    const Bytes whole = r.bytes();
    const std::size_t bb = kBlock;
    // The configuration file that repair reads to replace the record's configuration.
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
    // Each row cuts or pads the good file and expects the number of whole blocks that survive. The
    // cut "inside the data" at 2 × 24 + 13 keeps 2 blocks, and any cut past the data keeps all 6.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Bytes damaged = whole;
        // Growing pads with 0x5A, so the "a byte too many" row ends in one extra byte.
        damaged.resize(t.size, 0x5A);
        writeFile(m_dir / "F20040712235222.DAT", damaged);
        HistoryBrowser b(m_dir.string());
        const auto& c = b.setFileName("F20040712235222.DAT");
        ASSERT_EQ(c.result, CheckResult::Repairable);
        ASSERT_TRUE(c.fixEnabled);
        EXPECT_EQ(b.repairAllowed(), std::nullopt);
        EXPECT_EQ(b.repair((m_dir / "cfg.fcg").string()), std::nullopt);
        // The new file is checked at once.
        EXPECT_EQ(b.fileName(), "F20040712235222-Fix.DAT");
        EXPECT_TRUE(b.valid()) << b.check().report;
        EXPECT_EQ(b.check().userText, "修复的历史数据文件");
        const Bytes fixed = readFile(m_dir / "F20040712235222-Fix.DAT");
        EXPECT_TRUE(checkRecordBytes(fixed).ok);
        const auto h = unpackRecordHeader(fixed);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->TotalBlocks, t.blocks);
        EXPECT_EQ(h->DataBytes, static_cast<int32_t>(t.blocks * bb));
        EXPECT_EQ(h->PreBlocks, r.h.PreBlocks);
        EXPECT_TRUE(
            std::equal(fixed.begin() + 92, fixed.begin() + 92 + t.blocks * bb, whole.begin() + 92));
    }
}

TEST_F(HistoryDir, RepairRefusals) {
    Rec r;
    Bytes damaged = r.bytes();
    damaged.resize(92 + 100);
    writeFile(m_dir / "F1.DAT", damaged);
    // One configuration file with a bad first byte and one with its word at offset 4 set to 5.
    // Along with a 100-byte file of zeros, each is refused with its own message and no output
    // file.
    Bytes badMagic = config::makeConfigFile(r.config);
    badMagic[0] = 'X';
    Bytes invalid = config::makeConfigFile(r.config);
    base::putU32le(&invalid[4], 5);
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
        EXPECT_EQ(b.repair((m_dir / t.file).string()), (DialogMessage{t.text, "打开配置文件错误"}));
        EXPECT_FALSE(fs::exists(m_dir / "F1-Fix.DAT"));
    }
    // Output that cannot be created: a directory in its place.
    writeFile(m_dir / "good.fcg", config::makeConfigFile(r.config));
    // A directory where the output file should go makes creation fail. `repair` still returns no
    // dialog message, and the failure shows in the check report.
    fs::create_directory(m_dir / "F1-Fix.DAT");
    EXPECT_EQ(b.repair((m_dir / "good.fcg").string()), std::nullopt);
    EXPECT_EQ(b.check().report, "提示：建立新文件失败!");
    EXPECT_TRUE(fs::is_directory(m_dir / "F1-Fix.DAT"));

    // A header whose blocks have no size cannot be repaired.
    Rec zero;
    // Zero samples give zero-byte blocks, so there is no block size to count whole blocks by.
    // Repair refuses this and writes nothing.
    zero.h.NumSamp = 0;
    zero.h.TotalBlocks = 0;
    zero.h.DataBytes = 0;
    Bytes z = zero.bytes();
    z.resize(z.size() - 3);
    // The comma operator writes the damaged file first, then passes its path to
    // `repairRecordFile`.
    EXPECT_EQ(repairRecordFile((writeFile(m_dir / "Z.DAT", z), (m_dir / "Z.DAT").string()),
                               r.config, (m_dir / "Z-Fix.DAT").string()),
              "提示：修复数据文件失败!");
    EXPECT_FALSE(fs::exists(m_dir / "Z-Fix.DAT"));
}

// ---------------------------------------------------------------- saving

TEST(HistorySave, RingRefusals) {
    // While a run is active, saving is refused with a notice. Without data in the ring, it is
    // refused with a message box.
    RingState ring;
    ring.runActive = true;
    auto p = planRingSave(ring, {});
    EXPECT_EQ(p.notice, "提示：采集过程中不能存盘！");
    EXPECT_FALSE(p.request);
    ring.runActive = false;
    p = planRingSave(ring, {});
    EXPECT_EQ(p.messageBox, (DialogMessage{"警告!不能存盘", "实时波形缓冲区内无波形数据"}));
    EXPECT_FALSE(p.request);

    RangeSaveInput in;
    in.runActive = true;
    EXPECT_EQ(planRangeSave(in).notice, "提示：采集过程中不能存盘！");
    in.runActive = false;
    EXPECT_EQ(planRangeSave(in).messageBox, (DialogMessage{"无显示波形数据", "警告!不能存盘"}));
}

// A ring of 10 blocks, saved from the oldest slot (`writeIndex`) onward. The compressed count is
// the number of saved blocks from the tail slot through the newest slot, `writeIndex` − 1. A tail
// index outside the ring counts nothing.
TEST(HistorySave, RingCompressedCounts) {
    const struct {
        int32_t write;
        std::optional<int32_t> tail;
        int32_t expected;
    } cases[] = {
        {5, std::nullopt, 0},
        {5, 2, 3},   // last 4 and tail 2 lie after the wrap: slots 12 … 14
        {0, 6, 4},   // last 9, tail 6: slots 6 … 9
        {5, 8, 7},   // last 14, tail 8
        {5, 4, 1},   // tail at the last block
        {5, 5, 10},  // tail at the oldest block: every saved block
        {3, 12, 0},  // tail index outside the ring
    };
    for (const auto& t : cases) {
        RingState ring;
        ring.hasData = true;
        ring.maxBlock = 10;
        ring.writeIndex = t.write;
        ring.tailStart = t.tail;
        const auto p = planRingSave(ring, {});
        ASSERT_TRUE(p.request);
        EXPECT_EQ(p.request->startBlock, t.write);
        EXPECT_EQ(p.request->blocks, 10);
        EXPECT_EQ(p.request->compressedBlocks, t.expected) << t.write << " " << t.tail.value_or(-1);
    }
}

// Writing from slot 0 needs one piece; from slot 4 the six slots wrap into two pieces. The saved
// file must list the slots oldest first either way.
TEST_F(HistoryDir, SavingTheRingInOneAndTwoPieces) {
    Rec r;
    const int32_t M = 6;
    const int64_t bb = r.h.blockBytes();
    for (int32_t write : {0, 4}) {
        SCOPED_TRACE(write);
        RingState ring;
        ring.hasData = true;
        ring.maxBlock = M;
        ring.writeIndex = write;
        ring.dataGap = 1;
        ViewTime view;
        view.referenceTime = base::toOleDate({2024, 5, 6, 7, 8, 9, 0});
        view.framesPerBlock = 4;
        view.blockCount = M;
        view.firstBlock = write;
        // The trigger is 3 frames into the first block at 1 frame a second. The first frame lies 3
        // s, or 3/86400 of a day, before the reference time, which gives 07:08:06.
        view.triggerBlock = write;  // the trigger 3 frames after the view's start
        view.triggerOffset = 3;
        view.sampleRate = 1.0;
        const auto p = planRingSave(ring, view);
        ASSERT_TRUE(p.request);
        EXPECT_DOUBLE_EQ(p.request->firstFrameTime, view.referenceTime - 3.0 / 86400.0);
        const auto pieces = blockPieces(r.data, bb, M, p.request->startBlock, p.request->blocks);
        ASSERT_TRUE(pieces.ok);
        EXPECT_EQ(pieces.second.empty(), write == 0);
        const fs::path file = m_dir / recordFileName(p.request->firstFrameTime);
        ASSERT_TRUE(
            writeSavedRecord(file.string(), r.config, {1000.0f, 1, 0}, *p.request, pieces, "保存"));
        const Bytes saved = readFile(file);
        EXPECT_TRUE(checkRecordBytes(saved).ok);
        const auto h = *unpackRecordHeader(saved);
        EXPECT_EQ(h.TotalBlocks, M);
        // A saved ring carries no trigger: pre-blocks, offset and kind are all written as 0. The
        // ring's data gap is kept.
        EXPECT_EQ(h.PreBlocks, 0);
        EXPECT_EQ(h.TriggerOffset, 0);
        EXPECT_EQ(h.TriggerKind, 0);
        EXPECT_EQ(h.DataGap, 1);
        // The oldest slot first.
        for (int32_t i = 0; i < M; ++i) {
            const auto slot = static_cast<std::size_t>((write + i) % M);
            EXPECT_TRUE(std::equal(saved.begin() + 92 + i * bb, saved.begin() + 92 + (i + 1) * bb,
                                   r.data.begin() + slot * bb));
        }
        EXPECT_EQ(ringSaveLogLine(p.request->firstFrameTime),
                  "\r\n当前缓冲区波形存盘于:2024-05-06 07:08:06");
        EXPECT_EQ(saveNotice(p.request->firstFrameTime), "保存的波形文件名为: F20240506070806.DAT");
    }
}

// In oscilloscope mode the buffer holds one block. Both save plans give block 0 alone, whatever
// the write index or the displayed range.
TEST(HistorySave, OscilloscopeBuffersHoldOneBlock) {
    RingState ring;
    ring.hasData = true;
    ring.oscilloscope = true;
    ring.maxBlock = 10;
    ring.writeIndex = 7;
    const auto p = planRingSave(ring, {});
    ASSERT_TRUE(p.request);
    EXPECT_EQ(p.request->startBlock, 0);
    EXPECT_EQ(p.request->blocks, 1);
    RangeSaveInput in;
    in.hasViewBuffer = true;
    in.oscilloscope = true;
    in.xStart = 30;
    in.displayWidth = 100;
    in.view.framesPerBlock = 4;
    in.view.blockCount = 1;
    const auto q = planRangeSave(in);
    ASSERT_TRUE(q.request);
    EXPECT_EQ(q.request->startBlock, 0);
    EXPECT_EQ(q.request->blocks, 1);
}

// A view of 10 blocks × 4 frames starting at buffer block `viewFirst`. Displayed frames x..x +
// width − 1 map to blocks (`viewFirst` + frame / 4) mod 10. The compressed count is the number of
// those blocks inside the tail, which runs from the tail block to the view's last block.
TEST(HistorySave, DisplayedRange) {
    const struct {
        int32_t x, width, viewFirst;
        std::optional<int32_t> tail;
        int32_t first, blocks, compressed;
    } cases[] = {
        {0, 4, 0, {}, 0, 1, 0},   {2, 8, 0, {}, 0, 3, 0},  // frames 2..9: blocks 0..2
        {4, 8, 7, {}, 8, 2, 0},                            // blocks 8..9
        {4, 12, 7, {}, 8, 3, 0},                           // blocks 8, 9, 0: wraps
        {0, 40, 3, {}, 3, 10, 0},                          // the whole buffer
        // A tail at buffer block 5 with the view starting at block 7: the
        // tail is the view's last 2 blocks (5 and 6).
        {0, 4, 7, 5, 7, 1, 0},    // block 7: before the tail
        {0, 12, 7, 5, 7, 3, 0},   // blocks 7 … 9
        {20, 12, 7, 5, 2, 3, 0},  // blocks 2 … 4 end before the tail
        {24, 12, 7, 5, 3, 3, 1},  // blocks 3 … 5 end in its first block
        {0, 12, 3, 5, 3, 3, 1},   // view from block 3: the tail is 5 … 2, blocks 3 … 5 hold one
        {24, 16, 0, 8, 6, 4, 2},  // blocks 6 … 9 reach into the tail at 8
        {36, 4, 0, 8, 9, 1, 1},   // one block inside the tail
        {0, 40, 0, 8, 0, 10, 2},  // the whole buffer: the whole tail
        {0, 8, 0, 12, 0, 2, 0},   // a tail block outside the buffer is ignored
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.x) + "+" + std::to_string(t.width) + "@" +
                     std::to_string(t.viewFirst));
        RangeSaveInput in;
        in.hasViewBuffer = true;
        in.xStart = t.x;
        in.displayWidth = t.width;
        in.tailBlock = t.tail;
        in.view.framesPerBlock = 4;
        in.view.blockCount = 10;
        in.view.firstBlock = t.viewFirst;
        in.view.triggerBlock = 9;
        in.view.triggerOffset = 1;
        in.view.sampleRate = 2.0;
        in.view.referenceTime = 1000.0;
        const auto p = planRangeSave(in);
        ASSERT_TRUE(p.request);
        EXPECT_EQ(p.request->startBlock, t.first);
        EXPECT_EQ(p.request->blocks, t.blocks);
        EXPECT_EQ(p.request->compressedBlocks, t.compressed);
        // Frames from the first saved frame to the trigger at buffer block 9, frame 1. For first
        // block 8 this is 4 + 1 = 5 frames, or 2.5 s at 2 frames a second.
        const int64_t d = (9 - t.first) * 4 + 1;
        EXPECT_DOUBLE_EQ(p.request->firstFrameTime, 1000.0 - d / 2.0 / 86400.0);
    }
    EXPECT_EQ(rangeSaveLogLine(base::toOleDate({2024, 1, 1, 0, 0, 1, 0})),
              "\r\n当前显示范围波形存盘于:2024-01-01 00:00:01");
}

TEST(HistorySave, FrameTimeWrapsForATriggerBeforeTheBlock) {
    ViewTime v;
    v.referenceTime = 100.0;
    v.framesPerBlock = 10;
    v.blockCount = 5;
    v.triggerBlock = 1;
    v.triggerOffset = 0;
    v.sampleRate = 86400.0;  // one frame a second of day fraction 1/86400²
    // Block 3 lies past trigger block 1, so (1 − 3) × 10 = −20 frames wraps by 5 × 10 to 30 frames
    // before the trigger. A rate of 0 leaves the reference time unchanged.
    EXPECT_DOUBLE_EQ(frameTimeOfBlock(v, 3), 100.0 - (-20 + 50) / 86400.0 / 86400.0);
    v.sampleRate = 0.0;
    EXPECT_DOUBLE_EQ(frameTimeOfBlock(v, 3), 100.0);
}

TEST(HistorySave, BlockPiecesRefuseWhatTheBufferLacks) {
    const Bytes buf(100);
    // Refusals: 11 blocks of 10 need 110 of 100 bytes; start 10 is outside a 10-block ring; 11
    // blocks exceed the ring; and a block size of 0.
    EXPECT_FALSE(blockPieces(buf, 10, 11, 0, 1).ok);
    EXPECT_FALSE(blockPieces(buf, 10, 10, 10, 1).ok);
    EXPECT_FALSE(blockPieces(buf, 10, 10, 0, 11).ok);
    EXPECT_FALSE(blockPieces(buf, 0, 10, 0, 1).ok);
    // Starting at block 8, 5 blocks take 8 and 9 (20 bytes) and then wrap to 0..2 (30 bytes).
    const auto p = blockPieces(buf, 10, 10, 8, 5);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.first.size(), 20u);
    EXPECT_EQ(p.second.size(), 30u);
}

TEST(HistorySave, TypedFileNames) {
    const DialogMessage refused{"非法的文件名!", "保存采样结果"};
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"F20240101000000.DAT", true}, {"试验 1.dat", true}, {"noext", true},
        {"", false},                   {"../F1.DAT", false}, {"..", false},
        {"a/b.DAT", false},            {"/tmp/x.DAT", false}, {"a\\b.DAT", false},
        {"F..DAT", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        if (t.ok)
            EXPECT_EQ(checkSaveFileName(t.name), std::nullopt);
        else
            EXPECT_EQ(checkSaveFileName(t.name), refused);
    }
    EXPECT_EQ(overwriteQuestion("F1.DAT"),
              (DialogMessage{"文件已存在,是否覆盖?\r\nF1.DAT", "保存采样结果"}));
    EXPECT_EQ(saveFailedMessage("F1.DAT", "Permission denied"),
              (DialogMessage{"文件操作失败!\r\nF1.DAT\r\nPermission denied", "保存采样结果"}));
}

TEST_F(HistoryDir, SavedBlocksThatTheConfigurationDoesNotDescribeAreRefused) {
    Rec r;  // 3 words a frame, 4 frames a block
    SaveRequest req;
    req.blocks = 2;
    // Two blocks of 5 frames × 3 words × 2 bytes = 30 bytes. The configuration describes 24-byte
    // blocks, so writing is refused with a reason and no file is created.
    const Bytes other(2 * 5 * 3 * 2);  // blocks of 5 frames
    const auto pieces = blockPieces(other, 5 * 3 * 2, 2, 0, 2);
    ASSERT_TRUE(pieces.ok);
    std::string why;
    EXPECT_FALSE(writeSavedRecord((m_dir / "F1.DAT").string(), r.config, {1000.0f, 1, 0}, req,
                                  pieces, "x", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fs::exists(m_dir / "F1.DAT"));
}

// ---------------------------------------------------------------- persistent texts

TEST_F(HistoryDir, TestConditionTextAndSaveDialogDefaults) {
    {
        base::SettingsStore store(m_dir, "\\SOFTWARE\\Movanta2");
        ASSERT_TRUE(store.load());
        HistoryTexts t;
        t.load(store);
        EXPECT_EQ(t.expText, "缺省试验条件");
        EXPECT_EQ(t.userInfo, "用户保存当前波形!\r\n");
        // Both texts are written to the store and saved to disk. A fresh store loaded from the
        // same directory must read them back, and the test condition lives under the `FormSize`
        // key as `ExpText`.
        t.setExpText("110kV 线路\r\n第二次");
        t.userInfo = "手动保存信息!\r\n";
        t.save(store);
        ASSERT_TRUE(store.save());
    }
    {
        base::SettingsStore store(m_dir, "\\SOFTWARE\\Movanta2");
        ASSERT_TRUE(store.load());
        EXPECT_EQ(store.key("FormSize").readText("ExpText", ""), "110kV 线路\r\n第二次");
        HistoryTexts t;
        t.load(store);
        EXPECT_EQ(t.expText, "110kV 线路\r\n第二次");
        EXPECT_EQ(t.userInfo, kManualSaveInfo);
        // Empty texts saved and loaded again come back as the defaults.
        t.setExpText("");
        t.userInfo.clear();
        t.save(store);
        HistoryTexts again;
        again.load(store);
        EXPECT_EQ(again.expText, "缺省试验条件");
        EXPECT_EQ(again.userInfo, "用户保存当前波形!\r\n");
    }
    EXPECT_EQ(saveDialogPathLabel("/data"), "当前路径：/data");
    EXPECT_EQ(saveDialogDefaultName(base::toOleDate({2004, 7, 12, 23, 52, 22, 0})),
              "F20040712235222.DAT");
    // The save directory falls back to the start path when the remembered one does not exist.
    EXPECT_EQ(saveDirectory(m_dir.string(), "/start"), m_dir.string());
    EXPECT_EQ(saveDirectory((m_dir / "missing").string(), "/start"), "/start");
}

// ---------------------------------------------------------------- hostile files

// Every reader on one file: none may crash, read past the end or allocate
// more than the file justifies.
void runAll(const Bytes& file) {
    BufferSource src(file);
    // The allocation counter is reset before the readers run. The bound below then covers only
    // their allocations on this file.
    g_largestAllocation = 0;
    const auto c = checkHistoryFile(&src, "F.DAT");
    std::array<uint8_t, kRecordConfigSize> cfg{};
    const bool accepted = acceptRecord(src, cfg);
    const auto whole = loadHistoryRecord(src, true, 0, 0);
    const auto range = loadHistoryRecord(src, false, 1, 3);
    // Copies of the data, the configuration record and the report texts.
    EXPECT_LE(g_largestAllocation.load(), file.size() + 64 * 1024);
    // A loaded record implies a valid check. Its word count must equal blocks × frames × words,
    // and its trigger and tail indices must lie inside its blocks.
    if (whole.record) {
        EXPECT_TRUE(c.valid);
        EXPECT_EQ(whole.record->words.size() * 2, static_cast<std::size_t>(whole.record->blocks) *
                                                      whole.record->framesPerBlock *
                                                      whole.record->frameWords * 2);
        EXPECT_GE(whole.record->triggerBlock, 0);
        EXPECT_LT(whole.record->compressedTailStart, std::max(whole.record->blocks, 1));
    }
    // A file that the report calls valid must also pass `checkRecord` on the same source.
    if (c.valid) {
        EXPECT_TRUE(checkRecord(src).ok);
    }
    (void)accepted;
    (void)range;
}

TEST(HistoryHostile, RandomBytes) {
    // A fixed seed makes every run feed the same 2000 files.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 2000; ++i) {
        Bytes b(rng() % 400);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        // Half of the files of 10 bytes or more get the magic bytes, so they reach the header
        // checks instead of stopping at the magic.
        if (b.size() >= 10 && rng() % 2) {
            b[8] = 'M';
            b[9] = 'V';
        }
        runAll(b);
    }
}

TEST(HistoryHostile, LyingFieldsInAGoodRecord) {
    std::mt19937 rng(77);
    const Bytes good = Rec().bytes();
    // Offsets of header fields to overwrite. Offset 10 holds a 16-bit field, and all the others
    // take 32 bits.
    const std::size_t fields[] = {0, 10, 12, 16, 20, 24, 32, 44, 48, 52, 56, 60, 68};
    const uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 240, 6, 92, 1u << 30};
    for (int i = 0; i < 2000; ++i) {
        Bytes b = good;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
            const std::size_t at = fields[rng() % std::size(fields)];
            const uint32_t v = values[rng() % std::size(values)];
            if (at == 10)
                base::putU16le(&b[at], static_cast<uint16_t>(v));
            else
                base::putU32le(&b[at], v);
        }
        // Offset of the text-length field, just after the configuration record. It is sometimes
        // given a lying value before the file may also be cut short.
        const std::size_t lengthAt = 92 + kData + kRecordConfigSize;
        if (rng() % 3 == 0) base::putU32le(&b[lengthAt], values[rng() % std::size(values)]);
        if (rng() % 3 == 0) b.resize(rng() % b.size());
        runAll(b);
    }
}

TEST_F(HistoryDir, RepairOfHostileFilesNeverWritesAnInconsistentFile) {
    std::mt19937 rng(5);
    const Rec r;
    const Bytes good = r.bytes();
    const fs::path in = m_dir / "F.DAT";
    const fs::path out = m_dir / "F-Fix.DAT";
    for (int i = 0; i < 300; ++i) {
        Bytes b = good;
        // Overwrites one random 32-bit word at offsets 12..88 of the header. The following resize
        // may cut the file or pad it with zeros by up to 99 bytes.
        base::putU32le(&b[12 + 4 * (rng() % 20)], static_cast<uint32_t>(rng()));
        b.resize(rng() % (b.size() + 100), 0);
        writeFile(in, b);
        fs::remove(out);
        const auto err = repairRecordFile(in.string(), r.config, out.string());
        // A refused repair must leave no output file behind.
        if (err) {
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        const Bytes fixed = readFile(out);
        const auto h = unpackRecordHeader(fixed);
        ASSERT_TRUE(h);
        // A repaired file is exactly header, the claimed data, the configuration record, a length
        // field and the repair text. Its data never exceeds what the input held after the header.
        EXPECT_EQ(fixed.size(), 92u + static_cast<uint64_t>(h->DataBytes) + kRecordConfigSize + 4 +
                                    base::utf8ToGbk("修复的历史数据文件").size());
        EXPECT_LE(static_cast<std::size_t>(h->DataBytes), b.size() - 92);
    }
}

}  // namespace
}  // namespace movanta::recording
