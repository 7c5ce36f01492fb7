// The check report of a history file, line by line for each kind of fault,
// and the acceptance rules a record must pass before it is shown.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "history_fixture.h"

namespace movanta::recording::historytest {
namespace {

// Wraps the bytes in an in-memory source so `checkHistoryFile` reads them as a file. The default
// name "F.DAT" is the one the later report prefixes expect.
HistoryCheck checkBytes(const Bytes& b, const std::string& name = "F.DAT") {
    BufferSource src(b);
    return checkHistoryFile(&src, name);
}

bool startsWith(const std::string& s, const std::string& prefix) {
    // `rfind` from position 0 can only match at index 0, so this is true exactly when `s` begins
    // with `prefix`. An empty prefix is always true.
    return s.rfind(prefix, 0) == 0;
}
bool contains(const std::string& s, const std::string& part) {
    // Plain substring test. An empty `part` is always found.
    return s.find(part) != std::string::npos;
}

// ---------------------------------------------------------------- check report

TEST(HistoryCheck, ReportOfAGoodFileLineByLine) {
    // The default record, given two compressed blocks at ratio 4 and trigger kind 2, so the report
    // gains a compression clause and the analog-channel trigger line.
    Rec r;
    r.h.CompressedBlocks = 2;
    r.h.CompressRatio = 4;
    r.h.TriggerKind = 2;
    // The name passed here is printed verbatim after the database label in the report.
    const auto c = checkBytes(r.bytes(), "F20040712235222.DAT");
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.result, CheckResult::None);
    EXPECT_FALSE(c.fixEnabled);
    // Six blocks, as `Rec` builds the header with `headerFor(cfg, 6)`.
    EXPECT_EQ(c.blockCount, 6);
    // The whole report is compared byte for byte, `\r\n` separators included. The group count is
    // whatever `headerFor` put into `Total_Line`, so it is spliced in with `to_string`. With
    // `kData` = 144 bytes of data, the capacity line reads 0KB.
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
    // The user text is the record's "ab", read through its length field of 2.
    EXPECT_EQ(c.userText, "ab");
}

TEST(HistoryCheck, ReportLinesThatDependOnTheHeader) {
    // Each row sets the trigger kind and the compressed block count, then names one report
    // fragment that must appear and one that must not. Without compressed blocks the ratio clause
    // is left out. Kind 7 is outside the named kinds and gets the unknown line.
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
        // The expected fragment is streamed into the failure message so a failing row can be
        // identified.
        EXPECT_TRUE(contains(c.report, t.expected)) << t.expected;
        // In the compressed row the absent fragment shows that kind 0 never yields the
        // unknown-trigger line.
        EXPECT_FALSE(contains(c.report, t.absent)) << t.expected;
    }
}

TEST(HistoryCheck, EachFailureKindHasItsLineResultAndConclusion) {
    // The conclusion every invalid case must start with.
    const std::string unusable = "结论: 本历史数据文件不可用(未知格式)!\r\n\r\n";
    // Each row builds one damaged file and gives the expected validity, result kind, the report
    // line naming the fault, and the user-text line reported.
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
             // The record is assembled without its length field; the check still calls it valid
             // and reports that there is no user information.
             r.length.reset();
             return r.bytes();
         },
         true, CheckResult::None, "\r\nOK! 文件内部格式正确!\r\n", "\r\n无用户自定义信息!"},
        {"length 0",
         [] {
             Rec r;
             // A length of 0 with no text is valid, but reported as holding no valid user
             // information.
             r.length = 0;
             r.text.clear();
             return r.bytes();
         },
         true, CheckResult::None, "\r\nOK! 文件内部格式正确!\r\n", "\r\n无有效的用户自定义信息!"},
        {"negative length",
         [] {
             Rec r;
             // A negative length turns into a size mismatch that repair can handle.
             r.length = -1;
             r.text.clear();
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "\r\n无有效的用户自定义信息!"},
        {"length beyond the end",
         [] {
             Rec r;
             // 1 << 30 points far past the end of the file, which is reported as a size mismatch.
             r.length = 1 << 30;
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "\r\n无有效的用户自定义信息!"},
        {"byte after the text",
         [] {
             Bytes b = Rec().bytes();
             // One stray byte after the text is a size mismatch, yet the text "ab" is still
             // reported because its length field is intact.
             b.push_back(0);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "ab"},
        {"cut length field",
         [] {
             Bytes b = Rec().bytes();
             // The file ends in a 4-byte length and the 2 text bytes. Dropping 4 bytes removes the
             // text and half the length field, so no user information is reported at all.
             b.resize(b.size() - 4);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件尺寸不匹配", "\r\n无用户自定义信息!"},
        {"shorter than a header",
         [] {
             Bytes b = Rec().bytes();
             // 91 bytes is one short of the 92-byte header. This counts as a bad header mark.
             b.resize(91);
             return b;
         },
         false, CheckResult::BadMagic, "\r\n文件头标志错误!", ""},
        {"wrong magic",
         [] {
             Bytes b = Rec().bytes();
             // Byte 9 is part of the header mark, so only the mark test fails.
             b[9] = 'X';
             return b;
         },
         false, CheckResult::BadMagic, "\r\n文件头标志错误!", ""},
        {"DataBytes off by two",
         [] {
             Rec r;
             // `DataBytes` 2 below the size the header's geometry gives makes it a bad header,
             // which is not offered for repair.
             r.h.DataBytes -= 2;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        {"header size 84",
         [] {
             Rec r;
             // 84 is the length of the old header layout that `oldFile` builds, and it is rejected
             // inside a current file.
             r.h.HeaderSize = 84;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        {"negative factors",
         [] {
             Rec r;
             // -6 blocks times -4 frames times 6 bytes a frame still gives 144 = `kData`, so only
             // a sign check can catch these fields.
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
             // A zero frame count with `DataBytes` 0 is consistent arithmetic.
             r.h.NumSamp = 0;
             r.h.DataBytes = 0;
             return r.bytes();
         },
         false, CheckResult::BadHeader, "\r\n错误:文件头格式错误", ""},
        {"invalid configuration",
         [] {
             Rec r;
             // The configuration's leading size field is set to 1. The header and data stay sound,
             // and the result is repairable.
             base::putU32le(r.config.data(), 1);
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"configuration of other frames",
         [] {
             Rec r;
             // 12 blocks of 2 frames × 3 words × 2 bytes still make 144 data bytes, so the header
             // passes. The configuration was packed for 4-frame blocks, so the mismatch is
             // reported there.
             r.h.NumSamp = 2;
             r.h.TotalBlocks = 12;
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"configuration of other A/D bits",
         [] {
             Rec r;
             // The header's 16 bits disagree with the 12-bit card in the configuration.
             r.h.ADBit = 16;
             return r.bytes();
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"cut inside the data",
         [] {
             Bytes b = Rec().bytes();
             // Cut 50 bytes into the 144-byte data. This is reported as a configuration fault and
             // is repairable.
             b.resize(92 + 50);
             return b;
         },
         false, CheckResult::Repairable, "\r\n错误:文件配置信息格式错误", ""},
        {"cut inside the configuration",
         [] {
             Bytes b = Rec().bytes();
             // Cut 1000 bytes into the configuration record.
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
        // A fix is offered exactly when the result is `Repairable`.
        EXPECT_EQ(c.fixEnabled, t.result == CheckResult::Repairable);
        // A buffer source never fails a read inside its own size, so none of these cases is a read
        // error.
        EXPECT_FALSE(c.readError);
        EXPECT_TRUE(contains(c.report, t.line));
        EXPECT_EQ(c.userText, t.userText);
        const std::string conclusion = t.valid ? "结论: 可使用本历史数据文件!\r\n\r\n" : unusable;
        // Every report, valid or not, opens with its conclusion and then the database name.
        EXPECT_TRUE(startsWith(c.report, conclusion + "历史数据库:F.DAT"));
        // The report stops at the first failure.
        EXPECT_EQ(contains(c.report, "记录日期为"), t.result != CheckResult::BadMagic);
    }
}

TEST(HistoryCheck, UnopenableFile) {
    // A null source gives a report made only of the illegal-name text, and no name line follows
    // it.
    const auto c = checkHistoryFile(nullptr, "F.DAT");
    EXPECT_EQ(c.report, "非法的文件名!");
    EXPECT_EQ(c.result, CheckResult::BadName);
    EXPECT_FALSE(c.valid);
}

// An 84-byte header, data, an old configuration record and a text.
Bytes oldFile(std::size_t configSize, int bits, float fullScale) {
    Rec r;
    // Drops the first 8 bytes of the 92-byte header to get the 84-byte old layout. This moves the
    // header mark from bytes 8 and 9 to the start.
    const auto head = packRecordHeader(r.h);
    Bytes out(head.begin() + 8, head.end());
    out.insert(out.end(), r.data.begin(), r.data.end());
    // The old configuration record is filled with 0x11, except for a float full scale at offset 60
    // and a 32-bit bit count at 64. The cases below tell the versions apart by its size and these
    // two fields.
    Bytes rec(configSize, 0x11);
    base::putF32le(&rec[60], fullScale);
    base::putU32le(&rec[64], static_cast<uint32_t>(bits));
    out.insert(out.end(), rec.begin(), rec.end());
    // A 4-byte little-endian length of 3, followed by the text "abc".
    const uint8_t tail[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    out.insert(out.end(), std::begin(tail), std::end(tail));
    return out;
}

TEST(HistoryCheck, OldVersionsAreNamedInTheConclusion) {
    // Sizes 37600 and 29200, with a full scale that matches the bit count, name V1 and V0. A full
    // scale that does not fit the bits, or a size that matches neither, falls back to the
    // unknown-format conclusion.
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
        // Old files are reported as `BadMagic` even when their version is recognised.
        EXPECT_EQ(c.result, CheckResult::BadMagic);
        // The header-mark error follows the name directly, with no date line.
        EXPECT_TRUE(startsWith(c.report,
                               std::string(t.conclusion) + "历史数据库:F.DAT\r\n文件头标志错误!"));
    }
}

// A source that fails to read the bytes it claims to hold from `failAt` on.
class FailingSource final : public RecordSource {
public:
    // `m_b` is declared before `m_src`, so it is built before `m_src` is constructed from it;
    // swapping the declarations would hand `m_src` an unbuilt buffer.
    FailingSource(Bytes b, uint64_t failAt) : m_b(std::move(b)), m_src(m_b), m_failAt(failAt) {}
    // Reports the full size, so the checker plans a normal read and only the reads fail.
    uint64_t size() const override { return m_b.size(); }
    bool readAt(uint64_t offset, std::span<uint8_t> out) const override {
        // A read fails when its end passes `failAt`, even if it starts before it; a read ending
        // exactly at `failAt` succeeds. With `failAt` 0 every non-empty read fails.
        if (offset + out.size() > m_failAt) return false;
        return m_src.readAt(offset, out);
    }

private:
    Bytes m_b;
    BufferSource m_src;
    uint64_t m_failAt;
};

TEST(HistoryCheck, ReadFailuresArePutInFrontOfTheReport) {
    // The three failure points are: at once, at byte 100 (inside the data, past the 92-byte
    // header), and two bytes past 92 + `kData` + 39784.
    for (uint64_t failAt : {0ull, 100ull, 92ull + kData + 39784 + 2}) {
        SCOPED_TRACE(failAt);
        FailingSource src(Rec().bytes(), failAt);
        const auto c = checkHistoryFile(&src, "F.DAT");
        EXPECT_TRUE(c.readError);
        EXPECT_FALSE(c.valid);
        EXPECT_FALSE(c.fixEnabled);
        // A read failure replaces the conclusion line, and the database name still follows it.
        EXPECT_TRUE(startsWith(c.report, "错误: 读文件内容失败!\r\n\r\n历史数据库:F.DAT"));
    }
}

// ---------------------------------------------------------------- acceptance

TEST(HistoryAccept, Rules) {
    // Each row builds one file and says whether `acceptRecord` must accept it.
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
             // A 16-bit card with full scale 65535 and zero 32768, with the configuration repacked
             // so it matches.
             Rec r;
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
             // A full scale 0.7 above 2^12 − 1 still passes.
             r.cfg.card.VMax = 4095.7f;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         true},
        {"full scale not 2^b − 1",
         [] {
             Rec r;
             // 4000 is not 2^12 − 1 for the 12-bit card, so the record is refused.
             r.cfg.card.VMax = 4000.0f;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         false},
        {"bits 7",
         [] {
             Rec r;
             // 7 bits are refused even with the matching full scale 127, so the bit count has its
             // own lower limit.
             r.cfg.card.ADBit = 7;
             r.cfg.card.VMax = 127.0f;
             r.config = config::packConfigRecord(r.cfg, 1);
             return r.bytes();
         },
         false},
        {"configuration size field",
         [] {
             Rec r;
             // A wrong value in the configuration's leading size field refuses the record.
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
             // Any byte past the declared text refuses the record.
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
             // The file ends 100 bytes into the configuration.
             b.resize(92 + kData + 100);
             return b;
         },
         false},
        // The acceptance check does not apply the geometry rule.
        {"DataBytes not from geometry",
         [] {
             Rec r;
             // The header claims 5 blocks while the data still holds 6.
             r.h.TotalBlocks = 5;
             return r.bytes();
         },
         true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const Bytes b = t.make();
        // A zeroed buffer for each case, since `acceptRecord` writes the configuration it reads
        // into it.
        std::array<uint8_t, kRecordConfigSize> cfg{};
        EXPECT_EQ(acceptRecord(BufferSource(b), cfg), t.accepted);
    }
}

TEST(HistoryAccept, FillsTheConfigurationAsFarAsItWasRead) {
    Rec r;
    Bytes b = r.bytes();
    // Cut 100 bytes into the configuration, so the record is refused with only those 100 bytes
    // read.
    b.resize(92 + kData + 100);
    std::array<uint8_t, kRecordConfigSize> cfg;
    // 0xEE marks bytes that `acceptRecord` did not write.
    cfg.fill(0xEE);
    EXPECT_FALSE(acceptRecord(BufferSource(b), cfg));
    // The bytes that were read are copied out even though the record is refused.
    EXPECT_TRUE(std::equal(cfg.begin(), cfg.begin() + 100, r.config.begin()));
    // Nothing past the read point is touched.
    EXPECT_EQ(cfg[100], 0xEE);

    cfg.fill(0);
    // A full-length configuration that is refused only for its full scale is still copied out
    // whole.
    r.cfg.card.VMax = 4000.0f;
    r.config = config::packConfigRecord(r.cfg, 1);
    EXPECT_FALSE(acceptRecord(BufferSource(r.bytes()), cfg));
    EXPECT_TRUE(std::equal(cfg.begin(), cfg.end(), r.config.begin()));
}

}  // namespace
}  // namespace movanta::recording::historytest
