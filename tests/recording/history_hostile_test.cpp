// Hostile history files: random bytes and lying header fields through every
// reader, and repair of damaged files. Its own source file, as it replaces
// operator new to watch the largest allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "base/gbk.h"
#include "history_fixture.h"
#include "largest_allocation.h"

namespace movanta::recording::historytest {
namespace {

// ---------------------------------------------------------------- hostile files

// Every reader on one file: none may crash, read past the end or allocate
// more than the file justifies.
void runAll(const Bytes& file) {
    BufferSource src(file);
    // Resets the high-water mark so the bound below covers only these readers.
    g_largestAllocation = 0;
    const auto c = checkHistoryFile(&src, "F.DAT");
    std::array<uint8_t, kRecordConfigSize> cfg{};
    const bool accepted = acceptRecord(src, cfg);
    // With `true` the range arguments are ignored; `HistoryLoad.WholeRecord` gets all six blocks
    // back from 3, 4.
    const auto whole = loadHistoryRecord(src, true, 0, 0);
    // Loads blocks 1 … 3 as a range.
    const auto range = loadHistoryRecord(src, false, 1, 3);
    // Copies of the data, the configuration record and the report texts.
    EXPECT_LE(g_largestAllocation.load(), file.size() + 64 * 1024);
    // A loaded record must be self-consistent. Its word count is blocks × frames × words a frame,
    // and its trigger block is not negative. Its tail start lies below the block count, or below 1
    // when there are no blocks.
    if (whole.record) {
        EXPECT_TRUE(c.valid);
        EXPECT_EQ(whole.record->words.size() * 2, static_cast<std::size_t>(whole.record->blocks) *
                                                      whole.record->framesPerBlock *
                                                      whole.record->frameWords * 2);
        EXPECT_GE(whole.record->triggerBlock, 0);
        EXPECT_LT(whole.record->compressedTailStart, std::max(whole.record->blocks, 1));
    }
    if (c.valid) {
        // A file the check calls valid must also pass `checkRecord`.
        EXPECT_TRUE(checkRecord(src).ok);
    }
    (void)accepted;
    (void)range;
}

TEST(HistoryHostile, RandomBytes) {
    // A fixed seed, so a failing file can be reproduced.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 2000; ++i) {
        // Sizes 0 … 399 lie below, at and just above the 92-byte header.
        Bytes b(rng() % 400);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        // Half the files of at least 10 bytes get the header mark at bytes 8 and 9, so parsing
        // goes past the mark test.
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
    // Header offsets to corrupt. Offset 10 holds a 16-bit field and gets a 2-byte write.
    const std::size_t fields[] = {0, 10, 12, 16, 20, 24, 32, 44, 48, 52, 56, 60, 68};
    const uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 240, 6, 92, 1u << 30};
    for (int i = 0; i < 2000; ++i) {
        Bytes b = good;
        // One to three fields are overwritten in each file.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
            const std::size_t at = fields[rng() % std::size(fields)];
            const uint32_t v = values[rng() % std::size(values)];
            if (at == 10)
                base::putU16le(&b[at], static_cast<uint16_t>(v));
            else
                base::putU32le(&b[at], v);
        }
        // The 4-byte text length follows the header, the data and the configuration record.
        const std::size_t lengthAt = 92 + kData + kRecordConfigSize;
        if (rng() % 3 == 0) base::putU32le(&b[lengthAt], values[rng() % std::size(values)]);
        // In a third of the files the size is cut to something smaller. `good` is never empty, so
        // the modulus is never 0.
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
        // Overwrites one of the 20 words from byte 12 on, inside the header.
        base::putU32le(&b[12 + 4 * (rng() % 20)], static_cast<uint32_t>(rng()));
        // The new size ranges from 0 to 99 bytes past the original, with zero padding when it
        // grows.
        b.resize(rng() % (b.size() + 100), 0);
        writeFile(in, b);
        // Removes the last output so an error run cannot leave a stale file that looks like its
        // result.
        fs::remove(out);
        const auto err = repairRecordFile(in.string(), r.config, out.string());
        if (err) {
            // A repair that fails must leave no output behind.
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        const Bytes fixed = readFile(out);
        const auto h = unpackRecordHeader(fixed);
        ASSERT_TRUE(h);
        // A repaired file holds the header, exactly `DataBytes` of data, the supplied
        // configuration, a 4-byte length and the GBK repair text.
        EXPECT_EQ(fixed.size(), 92u + static_cast<uint64_t>(h->DataBytes) + kRecordConfigSize + 4 +
                                    base::utf8ToGbk("修复的历史数据文件").size());
        // Repair never keeps more data than the damaged input held after its header.
        EXPECT_LE(static_cast<std::size_t>(h->DataBytes), b.size() - 92);
    }
}

}  // namespace
}  // namespace movanta::recording::historytest
