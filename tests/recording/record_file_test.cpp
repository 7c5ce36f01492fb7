#include "recording/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/ole_date.h"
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

// A consistent record of 3 blocks of 4 frames, 2 analog + 3 switch channels.
struct SmallRecord {
    config::Configuration cfg = makeConfig(2, 3, 4);
    config::ConfigRecord rec = config::packConfigRecord(cfg, 1);
    RecordHeader h = headerFor(cfg, 3);
    Bytes data = patternData(static_cast<std::size_t>(h.DataBytes));
    std::string text = "ab";
    Bytes bytes() const { return assemble(h, data, rec, 2, text); }
};

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("movanta_record_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST(RecordHeader, PacksToTheGoldenLayout) {
    RecordHeader h;
    h.FrameWords = 17;
    h.Total_Line = 3;
    h.Analog_Num = 16;
    h.SW_Num = 16;
    h.NumSamp = 300;
    h.SampleRate = 10000.0f;
    h.ADBit = 12;
    h.TriggerTime = base::toOleDate({2004, 7, 12, 23, 52, 22, 500});
    h.PreBlocks = 2;
    h.TriggerOffset = 17;
    h.TotalBlocks = 10;
    h.DataBytes = 102000;
    h.CompressRatio = 4;
    h.CompressType = 1;
    h.CompressedBlocks = 3;
    h.DataGap = 1;
    h.TriggerKind = 2;
    h.TriggerChannel = 5;
    h.AlgorithmNo = 7;
    h.TriggerType = -3;
    const std::array<uint8_t, 92> golden = {
        0x5C, 0x00, 0x00, 0x00,  // 0 header size 92
        0x02, 0x00, 0x01, 0x00,  // 4 version 2.1
        'M',  'V',               // 8 magic
        0x11, 0x00,              // 10 frame words 17
        0x03, 0x00, 0x00, 0x00,  // 12 Total_Line
        0x10, 0x00, 0x00, 0x00,  // 16 Analog_Num
        0x10, 0x00, 0x00, 0x00,  // 20 SW_Num
        0x2C, 0x01, 0x00, 0x00,  // 24 NumSamp 300
        0x00, 0x40, 0x1C, 0x46,  // 28 10000.0f
        0x0C, 0x00, 0x00, 0x00,  // 32 ADBit
        0xF5, 0x49, 0x9F, 0xD4, 0x9F, 0xA4, 0xE2, 0x40,  // 36 2004-07-12 23:52:22.5
        0x02, 0x00, 0x00, 0x00,  // 44 pre-trigger blocks
        0x11, 0x00, 0x00, 0x00,  // 48 trigger offset
        0x0A, 0x00, 0x00, 0x00,  // 52 total blocks
        0x70, 0x8E, 0x01, 0x00,  // 56 DataBytes 102000
        0x04, 0x00, 0x00, 0x00,  // 60 CompressRatio
        0x01, 0x00, 0x00, 0x00,  // 64 CompressType
        0x03, 0x00, 0x00, 0x00,  // 68 compressed blocks
        0x01, 0x00, 0x00, 0x00,  // 72 data gap
        0x02, 0x00, 0x00, 0x00,  // 76 trigger kind
        0x05, 0x00, 0x00, 0x00,  // 80 trigger channel
        0x07, 0x00, 0x00, 0x00,  // 84 algorithm number
        0xFD, 0xFF, 0xFF, 0xFF,  // 88 trigger type −3
    };
    EXPECT_EQ(packRecordHeader(h), golden);
    const auto back = unpackRecordHeader(golden);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, h);
    EXPECT_FALSE(unpackRecordHeader(std::span(golden).first(91)));
}

TEST(RecordHeader, FileNameFromTriggerTime) {
    EXPECT_EQ(recordFileName(base::toOleDate({2004, 7, 12, 23, 52, 22, 0})), "F20040712235222.DAT");
    EXPECT_EQ(recordFileName(base::toOleDate({2024, 1, 2, 3, 4, 5, 900})), "F20240102030405.DAT");
}

TEST_F(RecordFileTest, TenBlocksOfSeventeenWordsWriteAndReadBack) {
    auto cfg = makeConfig(16, 16, 300);
    const auto rec = config::packConfigRecord(cfg, 0);
    RecordHeader h = headerFor(cfg, 10);
    h.PreBlocks = 2;
    h.TriggerOffset = 17;
    ASSERT_EQ(h.FrameWords, 17);
    EXPECT_EQ(h.DataBytes, 102000);
    const Bytes data = patternData(102000);
    const std::string text = "通道3越限\r\n第二行";
    const std::size_t L = base::utf8ToGbk(text).size();
    ASSERT_EQ(L, 17u);

    const fs::path path = m_dir / recordFileName(h.TriggerTime);
    ASSERT_TRUE(writeRecordFile(path, h, data, {}, rec, text));
    EXPECT_EQ(fs::file_size(path), 92u + 102000u + 39784u + 4u + L);

    FileSource src(path);
    ASSERT_TRUE(src.isOpen());
    EXPECT_TRUE(checkRecord(src).ok) << checkRecord(src).reason;
    EXPECT_EQ(recogniseRecord(src), RecordVersion::Current);
    EXPECT_EQ(readHeader(src), h);
    EXPECT_EQ(readAllData(src, h), data);
    EXPECT_EQ(readData(src, h, 2, 2), Bytes(data.begin() + 20400, data.begin() + 30600));
    const auto back = readConfiguration(src, h);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(back->begin(), back->end(), rec.begin(), rec.end()));
    const auto t = readUserText(src, h);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->lengthPresent);
    EXPECT_EQ(base::gbkToUtf8(t->gbk), text);
}

TEST_F(RecordFileTest, WrappingRingRangeIsWrittenInOrder) {
    SmallRecord r;
    // The ring range wraps in the middle of a frame: the file must not care.
    const std::size_t cut = 13;
    const Bytes first(r.data.begin(), r.data.begin() + cut);
    const Bytes second(r.data.begin() + cut, r.data.end());
    const fs::path path = m_dir / "wrap.DAT";
    ASSERT_TRUE(writeRecordFile(path, r.h, first, second, r.rec, r.text));
    EXPECT_EQ(readFile(path), r.bytes());
    // Written under another name and renamed when whole: nothing else stays.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator{}), 1);

    // A DataBytes that differs from the pieces, a wrong configuration size
    // or a header that is not current are refused and nothing is written.
    const fs::path none = m_dir / "none.DAT";
    EXPECT_FALSE(writeRecordFile(none, r.h, first, {}, r.rec, r.text));
    EXPECT_FALSE(writeRecordFile(none, r.h, r.data, {}, std::span(r.rec).first(100), r.text));
    RecordHeader old = r.h;
    old.HeaderSize = 84;
    EXPECT_FALSE(writeRecordFile(none, old, r.data, {}, r.rec, r.text));
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(RecordFileTest, WriteErrorsAreFailures) {
    SmallRecord r;
    EXPECT_FALSE(writeRecordFile((m_dir / "missing" / "x.DAT").string(), r.h, r.data, {}, r.rec, r.text));
    if (fs::exists("/dev/full")) {
        // Every write fails with "no space"; the device itself must survive.
        std::string why;
        EXPECT_FALSE(writeRecordFile("/dev/full", r.h, r.data, {}, r.rec, r.text, &why));
        EXPECT_TRUE(fs::exists("/dev/full"));
        EXPECT_EQ(why, std::strerror(ENOSPC));
    }
}

TEST(RecordFile, MissingLengthFieldIsStillConsistent) {
    SmallRecord r;
    const Bytes noField = assemble(r.h, r.data, r.rec, std::nullopt, {});
    EXPECT_EQ(noField.size(), 92u + r.data.size() + 39784u);
    EXPECT_TRUE(checkRecordBytes(noField).ok) << checkRecordBytes(noField).reason;
    const auto t = readUserText(BufferSource(noField), r.h);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->lengthPresent);
    EXPECT_TRUE(t->gbk.empty());

    const Bytes emptyText = assemble(r.h, r.data, r.rec, 0, {});
    EXPECT_TRUE(checkRecordBytes(emptyText).ok);
}

// Each rule fails with its own reason.
TEST(RecordFile, CheckNamesTheBrokenRule) {
    SmallRecord r;
    const std::size_t configAt = 92 + r.data.size();
    const std::size_t fullSize = configAt + 39784 + 4 + 2;
    auto withHeader = [&](auto change) {
        RecordHeader h = r.h;
        change(h);
        return assemble(h, r.data, r.rec, 2, r.text);
    };
    auto withConfig = [&](auto change) {
        auto cfg = r.cfg;
        change(cfg);
        return assemble(r.h, r.data, config::packConfigRecord(cfg, 1), 2, r.text);
    };
    auto patched = [&](std::size_t at, int32_t v) {
        Bytes b = r.bytes();
        base::putU32le(&b[at], static_cast<uint32_t>(v));
        return b;
    };
    const Bytes whole = r.bytes();
    Bytes plusOne = whole;
    plusOne.push_back(0);
    Bytes cutInField = assemble(r.h, r.data, r.rec, std::nullopt, {});
    cutInField.insert(cutInField.end(), {2, 0});

    const struct {
        const char* what;
        Bytes file;
        std::string reason;
    } cases[] = {
        {"short header", Bytes(whole.begin(), whole.begin() + 91), "header incomplete"},
        {"header size 84", withHeader([](RecordHeader& h) { h.HeaderSize = 84; }), "header size 84"},
        {"bad magic", withHeader([](RecordHeader& h) { h.Magic[1] = 'X'; }), "bad magic"},
        {"DataBytes", withHeader([](RecordHeader& h) { h.DataBytes -= 2; }),
         "DataBytes does not match blocks x frames x words x 2"},
        // −3 blocks × −4 frames × 3 words × 2 would give a matching 72.
        {"negative factors", withHeader([](RecordHeader& h) { h.TotalBlocks = -3; h.NumSamp = -4; }),
         "negative block count, frames per block or frame words"},
        {"record size field", patched(configAt, 39000), "configuration record invalid"},
        {"record A/D bits", withConfig([](config::Configuration& c) { c.card.ADBit = 7; }),
         "configuration record invalid"},
        {"frame words", withConfig([](config::Configuration& c) { c.card.NumChn = 4; }),
         "configuration disagrees with header (frame words)"},
        {"analog", withHeader([](RecordHeader& h) { h.Analog_Num = 3; }),
         "configuration disagrees with header (analog channels)"},
        {"switch", withHeader([](RecordHeader& h) { h.SW_Num = 16; }),
         "configuration disagrees with header (switch channels)"},
        {"A/D bits", withHeader([](RecordHeader& h) { h.ADBit = 16; }),
         "configuration disagrees with header (A/D bits)"},
        {"frames per block", withConfig([](config::Configuration& c) { c.card.NumSamp = 5; }),
         "configuration disagrees with header (frames per block)"},
        {"record cut", Bytes(whole.begin(), whole.begin() + configAt + 39783),
         "configuration record incomplete"},
        {"extra byte", plusOne,
         "file size " + std::to_string(fullSize + 1) + " expected " + std::to_string(fullSize)},
        {"L too long", patched(configAt + 39784, 3),
         "file size " + std::to_string(fullSize) + " expected " + std::to_string(fullSize + 1)},
        {"negative L", patched(configAt + 39784, -2),
         "file size " + std::to_string(fullSize) + " expected " + std::to_string(configAt + 39784)},
        {"cut length field", cutInField,
         "file size " + std::to_string(configAt + 39786) + " expected " +
             std::to_string(configAt + 39784)},
    };
    ASSERT_TRUE(checkRecordBytes(r.bytes()).ok) << checkRecordBytes(r.bytes()).reason;
    for (const auto& c : cases) {
        const auto result = checkRecordBytes(c.file);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.reason, c.reason) << c.what;
    }
}

// A header that no record can have is refused before anything after it is
// looked at, by the header reader and by the check alike.
TEST(RecordFile, HeadersNoRecordCanHaveAreRefused) {
    SmallRecord r;
    const struct {
        const char* what;
        void (*change)(RecordHeader&);
        const char* problem;  // nullptr: a header a record can have
    } cases[] = {
        {"as written", [](RecordHeader&) {}, nullptr},
        {"header size 0", [](RecordHeader& h) { h.HeaderSize = 0; }, "header size 0"},
        {"magic", [](RecordHeader& h) { h.Magic = {'V', 'M'}; }, "bad magic"},
        {"negative frame words", [](RecordHeader& h) { h.FrameWords = -3; },
         "negative block count, frames per block or frame words"},
        {"blocks of no frames", [](RecordHeader& h) { h.NumSamp = 0; h.DataBytes = 0; },
         "blocks hold no samples (0 frames of 3 words)"},
        {"blocks of no words", [](RecordHeader& h) { h.FrameWords = 0; h.DataBytes = 0; },
         "blocks hold no samples (4 frames of 0 words)"},
        {"no blocks, no frames",
         [](RecordHeader& h) { h.TotalBlocks = 0; h.NumSamp = 0; h.DataBytes = 0; }, nullptr},
        {"DataBytes", [](RecordHeader& h) { h.DataBytes = 0x7FFFFFF0; },
         "DataBytes does not match blocks x frames x words x 2"},
        {"analog channels", [](RecordHeader& h) { h.Analog_Num = 101; }, "analog channels 101 outside 0..100"},
        {"negative analog", [](RecordHeader& h) { h.Analog_Num = -1; }, "analog channels -1 outside 0..100"},
        {"all analog channels", [](RecordHeader& h) { h.Analog_Num = 100; }, nullptr},
        {"switch channels", [](RecordHeader& h) { h.SW_Num = 193; }, "switch channels 193 outside 0..192"},
        {"all switch channels", [](RecordHeader& h) { h.SW_Num = 192; }, nullptr},
        {"A/D bits 7", [](RecordHeader& h) { h.ADBit = 7; }, "A/D bits 7 outside 8..16"},
        {"A/D bits 17", [](RecordHeader& h) { h.ADBit = 17; }, "A/D bits 17 outside 8..16"},
        {"A/D bits 8", [](RecordHeader& h) { h.ADBit = 8; }, nullptr},
        {"A/D bits 16", [](RecordHeader& h) { h.ADBit = 16; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordHeader h = r.h;
        c.change(h);
        const Bytes file = assemble(h, r.data, r.rec, 2, r.text);
        const auto check = checkRecordBytes(file);
        if (c.problem) {
            EXPECT_EQ(headerProblem(h), c.problem);
            EXPECT_FALSE(readHeader(BufferSource(file)));
            EXPECT_EQ(check.damage, RecordDamage::NotARecord);
            EXPECT_EQ(check.reason, c.problem);
            EXPECT_EQ(check.wholeBlocks, 0);
        } else {
            EXPECT_EQ(headerProblem(h), std::nullopt);
            EXPECT_EQ(readHeader(BufferSource(file)), h);
            EXPECT_NE(check.damage, RecordDamage::NotARecord);
        }
    }
}

// The check says which part of a damaged record is gone and how many
// blocks are still whole, so that a reader can take what is there.
TEST(RecordFile, CheckNamesTheDamagedPartAndTheWholeBlocks) {
    SmallRecord r;  // 3 blocks of 24 bytes
    const Bytes whole = r.bytes();
    const std::size_t configAt = 92 + r.data.size();
    auto cut = [&](std::size_t n) { return Bytes(whole.begin(), whole.begin() + n); };
    Bytes badConfig = whole;
    base::putU32le(&badConfig[configAt], 1);
    Bytes extra = whole;
    extra.push_back('x');
    auto sizeReason = [](std::size_t got, std::size_t want) {
        return "file size " + std::to_string(got) + " expected " + std::to_string(want);
    };
    const struct {
        const char* what;
        Bytes file;
        RecordDamage damage;
        int64_t wholeBlocks;
        std::string reason;
    } cases[] = {
        {"whole", whole, RecordDamage::None, 3, ""},
        {"header only", cut(92), RecordDamage::Blocks, 0, "data cut: 0 of 3 blocks whole"},
        {"inside block 1", cut(92 + 24 + 5), RecordDamage::Blocks, 1, "data cut: 1 of 3 blocks whole"},
        {"after block 1", cut(92 + 48), RecordDamage::Blocks, 2, "data cut: 2 of 3 blocks whole"},
        {"data whole", cut(configAt), RecordDamage::Configuration, 3, "configuration record incomplete"},
        {"configuration invalid", badConfig, RecordDamage::Configuration, 3, "configuration record invalid"},
        {"no length field", cut(configAt + 39784), RecordDamage::None, 3, ""},
        {"length field cut", cut(configAt + 39787), RecordDamage::UserText, 3,
         sizeReason(configAt + 39787, configAt + 39784)},
        {"text cut", cut(whole.size() - 1), RecordDamage::UserText, 3,
         sizeReason(whole.size() - 1, whole.size())},
        {"byte after the text", extra, RecordDamage::UserText, 3,
         sizeReason(whole.size() + 1, whole.size())},
        {"empty", {}, RecordDamage::NotARecord, 0, "header incomplete"},
        {"header cut", cut(91), RecordDamage::NotARecord, 0, "header incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto check = checkRecordBytes(c.file);
        EXPECT_EQ(check.ok, c.damage == RecordDamage::None);
        EXPECT_EQ(check.damage, c.damage);
        EXPECT_EQ(check.wholeBlocks, c.wholeBlocks);
        EXPECT_EQ(check.reason, c.reason);
        // Every whole block reads back as written.
        const BufferSource src(c.file);
        if (c.wholeBlocks > 0)
            EXPECT_EQ(readData(src, r.h, 0, c.wholeBlocks - 1),
                      Bytes(r.data.begin(), r.data.begin() + 24 * c.wholeBlocks));
    }
}

TEST(RecordFile, ReadersRefuseRangesOutsideTheFile) {
    SmallRecord r;
    const Bytes file = r.bytes();
    const BufferSource src(file);
    const std::size_t blockBytes = 4 * 3 * 2;
    EXPECT_EQ(readData(src, r.h, 0, 2), r.data);
    EXPECT_EQ(readData(src, r.h, 1, 1), Bytes(r.data.begin() + blockBytes, r.data.begin() + 2 * blockBytes));
    EXPECT_FALSE(readData(src, r.h, -1, 0));
    EXPECT_FALSE(readData(src, r.h, 2, 1));
    EXPECT_FALSE(readData(src, r.h, 0, 3));

    // Fields that claim more than the file holds.
    RecordHeader big = r.h;
    big.TotalBlocks = 1'000'000;  // blocks beyond DataBytes
    EXPECT_FALSE(readData(src, big, 5, 5));
    big = r.h;
    big.DataBytes = 0x7FFFFFF0;  // DataBytes beyond the file
    EXPECT_FALSE(readAllData(src, big));
    EXPECT_FALSE(readConfiguration(src, big));
    EXPECT_FALSE(readUserText(src, big));
    big = r.h;
    big.NumSamp = 0x7FFFFFFF;  // huge blocks
    big.FrameWords = 0x7FFF;
    big.TotalBlocks = 0x7FFFFFFF;
    EXPECT_FALSE(readData(src, big, 0x7FFFFFFE, 0x7FFFFFFE));
    big = r.h;
    big.DataBytes = -8;
    EXPECT_FALSE(readAllData(src, big));
    EXPECT_FALSE(readConfiguration(src, big));

    // A user text length that lies about the file or is negative.
    Bytes lying = file;
    base::putU32le(&lying[lying.size() - 6], 0x7FFFFFFF);
    EXPECT_FALSE(readUserText(BufferSource(lying), r.h));
    base::putU32le(&lying[lying.size() - 6], 0xFFFFFFFF);
    EXPECT_FALSE(readUserText(BufferSource(lying), r.h));
}

// Runs every reader over a buffer and checks that nothing allocated more
// than the buffer's own size.
void readEverything(std::span<const uint8_t> file, const RecordHeader& guess) {
    const BufferSource src(file);
    g_largestAllocation = 0;
    const RecordCheck check = checkRecord(src);
    (void)recogniseRecord(src);
    const auto header = readHeader(src);
    // The header reader and the check agree on what is a record at all.
    EXPECT_EQ(header.has_value(), check.damage != RecordDamage::NotARecord);
    const auto h = header.value_or(guess);
    (void)readAllData(src, h);
    (void)readData(src, h, 0, 0);
    (void)readData(src, h, 1, 2);
    (void)readConfiguration(src, h);
    (void)readUserText(src, h);
    // The configuration record is 39784 bytes whatever the file; the
    // consistency check reads it whole once it is known to be there.
    EXPECT_LE(g_largestAllocation.load(), std::max<std::size_t>(file.size(), 256))
        << "file of " << file.size() << " bytes";
}

TEST(RecordFile, EveryTruncationIsHandled) {
    SmallRecord r;
    const Bytes file = r.bytes();
    const std::size_t configEnd = 92 + r.data.size() + 39784;
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const auto cut = std::span(file).first(n);
        const auto c = checkRecordBytes(cut);
        // Consistent only whole, or ending right after the configuration record.
        EXPECT_EQ(c.ok, n == file.size() || n == configEnd) << n;
        if (n % 97 == 0 || n < 100 || n + 100 > file.size()) readEverything(cut, r.h);
    }
    // The allocation watch itself works: a whole read shows up in it.
    g_largestAllocation = 0;
    EXPECT_TRUE(readConfiguration(BufferSource(file), r.h));
    EXPECT_GE(g_largestAllocation.load(), 39784u);
}

TEST(RecordFile, RandomBytesAndMutatedHeadersAreHandled) {
    SmallRecord r;
    const Bytes file = r.bytes();
    std::mt19937 rng(20040712);
    for (int i = 0; i < 300; ++i) {
        Bytes junk(rng() % 400);
        for (auto& b : junk) b = static_cast<uint8_t>(rng());
        if (junk.size() > 10 && (i & 1)) {  // a plausible start makes the readers go further
            const auto head = packRecordHeader(r.h);
            std::copy_n(head.begin(), std::min(junk.size(), head.size()), junk.begin());
        }
        readEverything(junk, r.h);
    }
    for (int i = 0; i < 200; ++i) {
        Bytes mutated = file;
        for (int k = 0; k < 4; ++k) mutated[rng() % 92] = static_cast<uint8_t>(rng());
        const auto tailAt = file.size() - 6;
        if (i % 3 == 0) base::putU32le(&mutated[tailAt], static_cast<uint32_t>(rng()));
        readEverything(mutated, r.h);
    }
}

// --- Older layouts ------------------------------------------------------------

struct OldFile {
    uint64_t configSize = 37600;
    float fullScale = 4095.0f;
    int32_t bits = 12;
    std::optional<int32_t> length = 3;
    int extraBytes = 0;
    int cutConfig = 0;
};

Bytes makeOldFile(const OldFile& o) {
    SmallRecord r;
    const auto head = packRecordHeader(r.h);
    Bytes out(head.begin() + 8, head.end());  // the 84-byte header
    out.insert(out.end(), r.data.begin(), r.data.end());
    Bytes rec(o.configSize, 0x11);
    base::putF32le(&rec[60], o.fullScale);
    base::putU32le(&rec[64], static_cast<uint32_t>(o.bits));
    out.insert(out.end(), rec.begin(), rec.end() - o.cutConfig);
    if (o.length) {
        uint8_t l[4];
        base::putU32le(l, static_cast<uint32_t>(*o.length));
        out.insert(out.end(), l, l + 4);
        out.insert(out.end(), static_cast<std::size_t>(std::max(*o.length, 0)), 'x');
    }
    out.insert(out.end(), static_cast<std::size_t>(o.extraBytes), 0);
    return out;
}

TEST(RecordFile, OlderLayoutsAreRecognised) {
    const struct {
        const char* what;
        OldFile file;
        RecordVersion expected;
    } cases[] = {
        {"V1 with text", {}, RecordVersion::V1},
        {"V1 without length field", {.length = std::nullopt}, RecordVersion::V1},
        {"V0 with text", {.configSize = 29200}, RecordVersion::V0},
        {"V0 16 bits", {.configSize = 29200, .fullScale = 65535.0f, .bits = 16}, RecordVersion::V0},
        {"V0 8 bits", {.configSize = 29200, .fullScale = 255.0f, .bits = 8, .length = 0}, RecordVersion::V0},
        {"bits below 8", {.fullScale = 127.0f, .bits = 7}, RecordVersion::Unknown},
        {"bits above 32", {.fullScale = 8589934591.0f, .bits = 33}, RecordVersion::Unknown},
        // 2^32 − 1 is not a float: stored as 2^32, it does not match.
        {"32 bits in a float", {.fullScale = 4294967295.0f, .bits = 32}, RecordVersion::Unknown},
        {"full scale off by one", {.fullScale = 4096.0f}, RecordVersion::Unknown},
        {"extra byte", {.extraBytes = 1}, RecordVersion::Unknown},
        {"negative length", {.length = -1}, RecordVersion::Unknown},
        {"configuration cut", {.length = std::nullopt, .cutConfig = 1}, RecordVersion::Unknown},
    };
    for (const auto& c : cases) {
        const Bytes file = makeOldFile(c.file);
        EXPECT_EQ(recogniseRecordBytes(file), c.expected) << c.what;
        EXPECT_FALSE(checkRecordBytes(file).ok) << c.what;
    }
    EXPECT_EQ(checkRecordBytes(makeOldFile({})).reason, "older record layout V1");
    EXPECT_EQ(checkRecordBytes(makeOldFile({.configSize = 29200})).reason, "older record layout V0");

    // A current-layout header claiming 84 bytes is neither current nor old.
    SmallRecord r;
    RecordHeader h = r.h;
    h.HeaderSize = 84;
    const Bytes odd = assemble(h, r.data, r.rec, 2, r.text);
    EXPECT_EQ(recogniseRecordBytes(odd), RecordVersion::Unknown);
    EXPECT_EQ(checkRecordBytes(odd).reason, "header size 84");
    EXPECT_FALSE(readHeader(BufferSource(odd)));
    EXPECT_EQ(recogniseRecordBytes(r.bytes()), RecordVersion::Current);
}

TEST_F(RecordFileTest, UnopenableFilesAreReported) {
    FileSource missing((m_dir / "nothing.DAT").string());
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.error().empty());
    EXPECT_FALSE(readHeader(missing));
    EXPECT_EQ(checkRecord(missing).reason, "header incomplete");
    FileSource dir(m_dir.string());
    EXPECT_FALSE(dir.isOpen());
}

}  // namespace
}  // namespace movanta::recording
