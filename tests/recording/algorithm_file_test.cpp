// The .alg file of trigger algorithms: the image the editor saves, the
// checks on a file read back, garbage, and the file functions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "algorithm_fixture.h"
#include "base/bytes.h"
#include "recording/algorithm_editor.h"
#include "recording/algorithm_file.h"

namespace movanta::recording::algorithmtest {
namespace {

// ---------------------------------------------------------------- .alg file

std::vector<uint8_t> fileImage(int32_t count, std::size_t records) {
    // Count and number of records are set separately, so tests can make the count disagree with
    // the size. The image is eight header bytes (the magic, then the count as little-endian 32
    // bits) followed by 160 bytes per record.
    std::vector<uint8_t> out(8 + records * 160);
    std::memcpy(out.data(), "ALGO", 4);
    base::putU32le(&out[4], static_cast<uint32_t>(count));
    for (std::size_t i = 0; i < records; ++i) {
        // Record i takes the default name of slot 100+i, so record 59 carries slot 159's name, and
        // the types run through 0..6.
        TriggerAlgorithm a = config::defaultAlgorithm(static_cast<int>(100 + i));
        a.Type = static_cast<int32_t>(i % 7);
        config::packAlgorithm(a, std::span<uint8_t, 160>(out.data() + 8 + i * 160, 160));
    }
    return out;
}

TEST(AlgorithmFile, SavedImageAndReadBack) {
    TriggerSettings t = withOvercurrent();
    AlgorithmEditor e;
    e.open(t);
    const auto bytes = e.fileBytes();
    // The image holds only the records within the count, 3 here, each at offset 8 + 160 * index.
    ASSERT_EQ(bytes.size(), 8u + 3 * 160);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              fromHex("414c474f03000000"));
    const auto rec2 = pack(t.algorithms[2]);
    EXPECT_TRUE(std::equal(rec2.begin(), rec2.end(), bytes.begin() + 8 + 2 * 160));

    e.changeCount("0");
    // With a count of 0 the image is the header alone.
    EXPECT_EQ(e.fileBytes(), fromHex("414c474f00000000"));

    // These bytes were taken before the count went to 0, so they still hold three records.
    const auto parsed = parseAlgorithmFile(bytes);
    ASSERT_EQ(parsed.status, AlgorithmFileContents::Status::Records);
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[2], t.algorithms[2]);
    // takeFile copies the parsed records and sets the count to their number.
    EXPECT_TRUE(e.takeFile(parsed));
    EXPECT_EQ(e.count(), 3);
    EXPECT_EQ(e.record(2), t.algorithms[2]);
}

TEST(AlgorithmFile, CountsAndChecks) {
    using S = AlgorithmFileContents::Status;
    const config::DialogMessage size{"文件大小不对!", "打开算法配置文件错误"};
    const config::DialogMessage magic{"文件头标志错误!", "打开算法配置文件错误"};
    auto badMagic = fileImage(1, 1);
    badMagic[0] = 'X';
    auto shortOne = fileImage(2, 2);
    shortOne.pop_back();
    struct Case { const char* what; std::vector<uint8_t> bytes; S status; std::optional<config::DialogMessage> msg; std::size_t records; };
    // A count-0 file is Empty, not Rejected. The size must equal 8 + 160 * count, computed without
    // wrapping: 0x08000001 * 160 wraps to 160 in 32 bits, which would match the 168 bytes of one
    // record. A count of 61 that fits the size is read, but only the first 60 records are kept.
    const Case cases[] = {
        {"count 0", fileImage(0, 0), S::Empty, std::nullopt, 0},
        {"negative count, no records", fileImage(-1, 0), S::Rejected, size, 0},
        {"count 61", fileImage(61, 61), S::Records, std::nullopt, 60},
        {"7 bytes", std::vector<uint8_t>(7, 'A'), S::Rejected, size, 0},
        {"empty", {}, S::Rejected, size, 0},
        {"wrong magic", badMagic, S::Rejected, magic, 0},
        {"short by one", shortOne, S::Rejected, size, 0},
        {"huge count", fileImage(0x7fffffff, 1), S::Rejected, size, 0},
        {"count wraps in 32 bits", fileImage(0x08000001, 1), S::Rejected, size, 0},
    };
    for (const Case& c : cases) {
        const auto r = parseAlgorithmFile(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.message, c.msg) << c.what;
        EXPECT_EQ(r.records.size(), c.records) << c.what;
    }
    // The wrong size is reported before the wrong magic for a 7-byte file.
    EXPECT_EQ(parseAlgorithmFile(std::vector<uint8_t>{'X', 'L', 'G', 'O', 0, 0, 0}).message, size);

    // A rejected or empty file leaves the edit copy as it was.
    AlgorithmEditor e;
    e.open(withOvercurrent());
    const auto before = e.records();
    // takeFile refuses Empty as well as Rejected contents and returns false, leaving the count and
    // the records alone.
    EXPECT_FALSE(e.takeFile(parseAlgorithmFile(fileImage(0, 0))));
    EXPECT_FALSE(e.takeFile(parseAlgorithmFile(badMagic)));
    EXPECT_EQ(e.count(), 3);
    EXPECT_EQ(e.records(), before);

    e.selectColumn(3);
    EXPECT_TRUE(e.takeFile(parseAlgorithmFile(fileImage(61, 61))));
    EXPECT_EQ(e.count(), 60);
    // Selection 2 stays below the new count of 60, so it is kept.
    EXPECT_EQ(e.selected(), 2);
    EXPECT_EQ(e.record(59).name(), "启动算法159");
    e.selectColumn(10);
    // Selection 9 is not below the file's count of 2, so it falls back to 0.
    EXPECT_TRUE(e.takeFile(parseAlgorithmFile(fileImage(2, 2))));
    EXPECT_EQ(e.selected(), 0);
}

TEST(AlgorithmFile, GarbageNeverCrashes) {
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run below 700. On even rounds with a full header the magic is made right, and on
        // rounds that are multiples of 6 the count also matches the whole records that fit, so
        // some inputs reach the record parse.
        std::vector<uint8_t> b(rng() % 700);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        if (b.size() >= 8 && round % 2 == 0) {
            std::memcpy(b.data(), "ALGO", 4);
            base::putU32le(&b[4], static_cast<uint32_t>(round % 3 == 0 ? (b.size() - 8) / 160 : rng()));
        }
        const auto r = parseAlgorithmFile(b);
        // Whatever the bytes, at most 60 records come back, and Records only for an exact size.
        EXPECT_LE(r.records.size(), 60u);
        if (r.status == AlgorithmFileContents::Status::Records) {
            EXPECT_EQ(b.size(), 8 + 160 * r.records.size());
        }
    }
}

TEST(AlgorithmFile, FileWrappers) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("movanta-algfile-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    TriggerSettings t = withOvercurrent();
    const auto records = std::span<const TriggerAlgorithm>(t.algorithms).first(3);

    // Success returns no message; a failure returns the dialog message to show.
    EXPECT_EQ(writeAlgorithmFile(dir / "a.alg", records), std::nullopt);
    const auto read = readAlgorithmFile(dir / "a.alg");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->records.size(), 3u);
    EXPECT_EQ(read->records[2], t.algorithms[2]);

    const auto many = fileImage(61, 61);
    {
        // The stream is a temporary, so the file is closed at the end of the statement, before it
        // is read.
        std::ofstream(dir / "b.alg", std::ios::binary)
            .write(reinterpret_cast<const char*>(many.data()), static_cast<std::streamsize>(many.size()));
    }
    EXPECT_EQ(readAlgorithmFile(dir / "b.alg")->records.size(), 60u);
    {
        std::ofstream(dir / "c.alg", std::ios::binary) << "ALG";
    }
    // A file that exists but is bad still gives contents, carrying the size message.
    EXPECT_EQ(readAlgorithmFile(dir / "c.alg")->message->text, "文件大小不对!");

    // A missing file gives nullopt rather than contents with a message.
    EXPECT_EQ(readAlgorithmFile(dir / "missing.alg"), std::nullopt);
    EXPECT_EQ(writeAlgorithmFile(dir / "no" / "such" / "x.alg", records),
              (config::DialogMessage{"不能创建新文件!", "打开配置文件错误"}));
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace movanta::recording::algorithmtest
