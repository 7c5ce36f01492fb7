// Continuous saving: the file layout, backups, follow-on files, write
// failures (a file-size limit makes writes fail like a full disk), a writer
// killed at random moments, and reading the files back. Its own program: it
// counts the allocations of the block thread with a replaced operator new.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <thread>

#include "base/bytes.h"
#include "base/gbk.h"
#include "config/config_record.h"
#include "recording/continuous_save.h"
#include "recording/history.h"
#include "recording/record_writer.h"
#include "record_fixture.h"

namespace {
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (t_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace movanta::recording {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Data blocks start right after the fixed-size header and the configuration record. Every expected
// size and offset below is counted from here.
constexpr uint64_t kDataStart = kRecordHeaderSize + kRecordConfigSize;

// Makes a fresh directory under the system temp path, named from two random_device draws. The
// stored path ends in "/" so tests can append bare file names. The destructor uses the error_code
// overload of remove_all so a failed removal cannot throw out of a destructor.
struct TempDir {
    TempDir() {
        std::random_device rd;
        path = (fs::temp_directory_path() / ("movanta-cs-" + std::to_string(rd()) + std::to_string(rd()))).string();
        fs::create_directories(path);
        path += "/";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

/// 2 analog and 3 switch channels (3 words a frame), 16 frames a block.
struct Geometry {
    // Built from two analog and three switch channels with 16 frames a block. The packed record is
    // what Open writes into each file and what the readers must return unchanged.
    config::Configuration cfg = fixture::makeConfig(2, 3, 16);
    config::ConfigRecord rec = config::packConfigRecord(cfg, 0);
    // A block is NumChn times NumSamp 16-bit words. blockBytes doubles that because each word is
    // stored as two little-endian bytes.
    std::size_t words() const { return static_cast<std::size_t>(cfg.card.NumChn) * cfg.card.NumSamp; }
    int64_t blockBytes() const { return static_cast<int64_t>(words()) * 2; }
};

/// Block k: every word a function of k and its place.
std::vector<uint16_t> block(const Geometry& g, int64_t k) {
    std::vector<uint16_t> b(g.words());
    // Each word is k*131 + i*7 + 1, cut to 16 bits. For example, block 2, word 3 is 262 + 21 + 1 =
    // 284. Blocks differ from one another, so a block read from the wrong place fails the
    // comparison. The +1 keeps word 0 of block 0 from being zero, so zero-filled data does not
    // match.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint16_t>(k * 131 + static_cast<int64_t>(i) * 7 + 1);
    return b;
}

// Converts words into the little-endian byte form the file holds, so file contents can be compared
// byte for byte.
Bytes bytesOf(const std::vector<uint16_t>& words) {
    Bytes out(words.size() * 2);
    for (std::size_t i = 0; i < words.size(); ++i) base::putU16le(&out[2 * i], words[i]);
    return out;
}

/// Blocks 0 … n−1 of the file are blocks first … first + n − 1.
::testing::AssertionResult holdsBlocks(const std::string& path, const Geometry& g, int64_t n, int64_t first = 0) {
    // Reads one block at a time, as the range k to k, and compares file block k with generated
    // block first + k. The first mismatch or failed read returns a failure naming the path and the
    // block.
    FileSource src(path);
    const auto h = readHeader(src);
    if (!h) return ::testing::AssertionFailure() << path << ": no header";
    for (int64_t k = 0; k < n; ++k) {
        const auto d = readData(src, *h, k, k);
        if (!d || *d != bytesOf(block(g, first + k)))
            return ::testing::AssertionFailure() << path << ": block " << k << " differs";
    }
    return ::testing::AssertionSuccess();
}

int32_t headerBlocks(const std::string& path) {
    FileSource src(path);
    const auto h = readHeader(src);
    // Returns -1 when no header can be read, so an unreadable file is told apart from a valid
    // header that counts 0 blocks.
    return h ? h->TotalBlocks : -1;
}

std::string gbkText(const std::string& path) {
    FileSource src(path);
    const auto h = readHeader(src);
    // Returns an empty string when either the header or the user text cannot be read.
    if (!h) return {};
    const auto t = readUserText(src, *h);
    return t ? base::gbkToUtf8(t->gbk) : std::string();
}

/// Runs `body` in a child process and returns its exit status (the child
/// reports a failed check on standard error and exits with 1), so that a
/// file-size limit or a kill stays in the child.
int inChild(const std::function<int()>& body) {
    // The child runs body and leaves through _exit with its result, so it skips static destructors
    // and does not run the parent's test teardown.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives the child's exit code. A signal gives 128 plus the signal number, as
    // shells report it; for example SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A gtest assertion failing inside a forked child would not reach the parent's results. This macro
// prints the failed condition and returns 1, which inChild passes on as the exit status. It only
// works inside a lambda or function returning int. The do/while(0) makes it one statement.
#define CHILD_CHECK(cond)                                                            \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                                \
        }                                                                            \
    } while (0)

// ---------------------------------------------------------------- layout

TEST(ContinuousSave, TheFileIsHeaderConfigurationDataAndTextWordForWord) {
    TempDir dir;
    Geometry g;
    const std::string file = dir.path + "F001.DAT";
    ContinuousSave cs;
    const double start = 45000.25;
    // An empty backup name and an interval of 0 open a run with no backup.
    ASSERT_TRUE(cs.Open(file, "", 0, start, g.rec));
    EXPECT_EQ(cs.backupInterval(), 1);  // ≤ 0 becomes 1
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(cs.SaveBlock(block(g, k), start + k));
    ASSERT_TRUE(cs.Close());
    EXPECT_FALSE(cs.active());

    const Bytes bytes = fixture::readFile(file);
    const std::string text = base::utf8ToGbk(kContinuousText);
    // Expected size is the data start, plus three blocks, plus a 4-byte text length, plus the GBK
    // text.
    ASSERT_EQ(bytes.size(), kDataStart + 3 * g.blockBytes() + 4 + text.size());
    const RecordHeader h = *unpackRecordHeader(bytes);
    EXPECT_EQ(h.HeaderSize, 92);
    EXPECT_EQ(h.Major, 2);
    EXPECT_EQ(h.Minor, 1);
    EXPECT_EQ(h.FrameWords, 3);
    EXPECT_EQ(h.Analog_Num, 2);
    EXPECT_EQ(h.SW_Num, 3);
    EXPECT_EQ(h.NumSamp, 16);
    EXPECT_EQ(h.SampleRate, g.cfg.card.ChnFrq);
    EXPECT_EQ(h.ADBit, g.cfg.card.ADBit);
    EXPECT_EQ(h.TriggerTime, start);
    EXPECT_EQ(h.TotalBlocks, 3);
    EXPECT_EQ(h.DataBytes, 3 * g.blockBytes());
    EXPECT_EQ(h.CompressRatio, 1);
    // Every one of these fields is expected to be 0 in a continuous file; they are checked
    // together as one sum.
    EXPECT_EQ(h.PreBlocks + h.TriggerOffset + h.CompressType + h.CompressedBlocks + h.DataGap + h.TriggerKind +
                  h.TriggerChannel + h.AlgorithmNo + h.TriggerType,
              0);
    // The configuration record sits directly after the header, unchanged.
    EXPECT_TRUE(std::equal(g.rec.begin(), g.rec.end(), bytes.begin() + kRecordHeaderSize));
    for (int k = 0; k < 3; ++k) {
        const Bytes b = bytesOf(block(g, k));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), bytes.begin() + static_cast<long>(kDataStart + k * g.blockBytes())));
    }
    // After the last block comes a 4-byte little-endian text length, then the text itself running
    // to the end of the file.
    const std::size_t tail = kDataStart + 3 * g.blockBytes();
    EXPECT_EQ(base::getU32le(&bytes[tail]), text.size());
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(tail) + 4, bytes.end()), text);

    // The readers find the parts where this layout keeps them.
    FileSource src(file);
    const RecordCheck c = checkRecord(src);
    EXPECT_TRUE(c.ok) << c.reason;
    EXPECT_EQ(c.layout, RecordLayout::Continuous);
    EXPECT_EQ(readHeader(src)->layout, RecordLayout::Continuous);
    EXPECT_TRUE(holdsBlocks(file, g, 3));
    EXPECT_EQ(*readConfiguration(src, *readHeader(src)), Bytes(g.rec.begin(), g.rec.end()));
    EXPECT_EQ(gbkText(file), kContinuousText);
}

TEST(ContinuousSave, NamesOfFollowOnFilesAndTheWorkingCopy) {
    struct Case {
        const char* path;
        int k;
        const char* expected;
    };
    // The number goes before the last dot of the file name only. A dot in a directory name is
    // ignored ("/data.d/F001"), a leading dot does not start an extension (".hidden"), and in
    // "run.1.dat" only ".dat" counts as the extension.
    const Case cases[] = {
        {"F001.DAT", 2, "F001-2.DAT"},
        {"/data/F001-BAK.DAT", 3, "/data/F001-BAK-3.DAT"},
        {"/data.d/F001", 2, "/data.d/F001-2"},
        {"run.1.dat", 10, "run.1-10.dat"},
        {".hidden", 2, ".hidden-2"},
    };
    for (const Case& c : cases) EXPECT_EQ(followOnName(c.path, c.k), c.expected) << c.path;
    // The spare name is the backup's full name with ".part" appended.
    EXPECT_EQ(backupSpareName("/d/F001-BAK.DAT"), "/d/F001-BAK.DAT.part");
}

// ---------------------------------------------------------------- backups

TEST(ContinuousSave, TheBackupFollowsEveryIntervalAndTheCloseAsAWholeFile) {
    // An interval of 2400 blocks (NumSamp 250 at 1000 Hz, 10 minutes): the
    // first backup is made with the 2400th block; a run stopped at 3000
    // leaves both files with 3000 blocks.
    TempDir dir;
    Geometry g;
    const std::string file = dir.path + "F001.DAT", bak = dir.path + "F001-BAK.DAT";
    ContinuousSave cs;
    // Opened with a backup file and an interval of 2400 blocks.
    ASSERT_TRUE(cs.Open(file, bak, 2400, 45000.0, g.rec));
    ASSERT_TRUE(cs.backupOn());
    // With 2399 blocks no backup has been made yet. The backup file still holds a valid header
    // that counts 0 blocks.
    for (int k = 0; k < 2399; ++k) ASSERT_TRUE(cs.SaveBlock(block(g, k), 0));
    cs.waitForCopier();
    EXPECT_EQ(headerBlocks(bak), 0);
    EXPECT_TRUE(checkRecord(FileSource(bak)).ok);
    EXPECT_EQ(cs.blocksBackedUp(), 0);

    // The 2400th block triggers the backup. blocksBackedUp reports 2400 as soon as SaveBlock
    // returns, before waitForCopier has let the copy finish.
    ASSERT_TRUE(cs.SaveBlock(block(g, 2399), 0));
    EXPECT_EQ(cs.blocksBackedUp(), 2400);
    cs.waitForCopier();
    EXPECT_EQ(headerBlocks(bak), 2400);
    EXPECT_TRUE(checkRecord(FileSource(bak)).ok);
    EXPECT_TRUE(holdsBlocks(bak, g, 2400));
    // The backup carries its own text, which is not the main file's.
    EXPECT_EQ(gbkText(bak), kContinuousBackupText);
    // The main file is whole as of the backup …
    EXPECT_TRUE(checkRecord(FileSource(file)).ok);
    EXPECT_EQ(headerBlocks(file), 2400);
    // … and the next block goes where its text was.
    ASSERT_TRUE(cs.SaveBlock(block(g, 2400), 0));
    const RecordCheck mid = checkRecord(FileSource(file));
    EXPECT_FALSE(mid.ok);
    EXPECT_EQ(mid.blocksInFile, 2401);

    // The close completes both files at 3000 blocks and leaves no spare file behind.
    for (int k = 2401; k < 3000; ++k) ASSERT_TRUE(cs.SaveBlock(block(g, k), 0));
    ASSERT_TRUE(cs.Close());
    for (const std::string& f : {file, bak}) {
        EXPECT_TRUE(checkRecord(FileSource(f)).ok) << f;
        EXPECT_EQ(headerBlocks(f), 3000) << f;
        EXPECT_TRUE(holdsBlocks(f, g, 3000)) << f;
    }
    EXPECT_FALSE(fs::exists(backupSpareName(bak)));
}

TEST(ContinuousSave, LostBlocksMarkBothHeaders) {
    TempDir dir;
    Geometry g;
    const std::string file = dir.path + "a.DAT", bak = dir.path + "b.DAT";
    ContinuousSave cs;
    // An interval of 2 makes a backup with block 1, before the loss is noted.
    ASSERT_TRUE(cs.Open(file, bak, 2, 1.0, g.rec));
    ASSERT_TRUE(cs.SaveBlock(block(g, 0), 0));
    ASSERT_TRUE(cs.SaveBlock(block(g, 1), 0));
    cs.waitForCopier();
    EXPECT_EQ(readHeader(FileSource(bak))->DataGap, 0);
    // The loss is noted after that backup, yet the close marks DataGap in the backup as well as
    // the main file.
    cs.noteDataLost();
    ASSERT_TRUE(cs.SaveBlock(block(g, 2), 0));
    ASSERT_TRUE(cs.Close());
    EXPECT_EQ(readHeader(FileSource(file))->DataGap, 1);
    EXPECT_EQ(readHeader(FileSource(bak))->DataGap, 1);
    // The next run starts clean.
    ASSERT_TRUE(cs.Open(file, "", 0, 1.0, g.rec));
    ASSERT_TRUE(cs.Close());
    EXPECT_EQ(readHeader(FileSource(file))->DataGap, 0);
}

TEST(ContinuousSave, AWriterKilledAtAnyMomentLeavesACompleteBackupAndAWholeMainFile) {
    // The child writes blocks (a backup every 7) until it is killed; the
    // backup then is a consistent file of a multiple of 7 blocks, and the
    // main file, repaired, holds every block the backup holds and more,
    // each word for word.
    Geometry g;
    // A fixed seed makes the kill delays the same on every run of the test.
    std::mt19937 rng(1234);
    for (int round = 0; round < 12; ++round) {
        TempDir dir;
        const std::string file = dir.path + "F001.DAT", bak = dir.path + "F001-BAK.DAT";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ContinuousSave cs;
            // Exit codes 3 and 4 mean the writer stopped by itself; the WIFSIGNALED assertion
            // below catches that.
            if (!cs.Open(file, bak, 7, 2.0, g.rec)) ::_exit(3);
            for (int64_t k = 0;; ++k) {
                if (!cs.SaveBlock(block(g, k), 0)) ::_exit(4);
                // The short pause every 16 blocks spreads the writing over time, so random kill
                // delays land at different points of the run.
                if (k % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        // The writer is killed after a delay of 5 to 80 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 80)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

        const RecordCheck b = checkRecord(FileSource(bak));
        ASSERT_TRUE(b.ok) << "round " << round << ": " << b.reason;
        const int32_t n = headerBlocks(bak);
        // The backup is only ever replaced by a whole copy, and with an interval of 7 that copy
        // holds a multiple of 7 blocks.
        EXPECT_EQ(n % 7, 0);
        EXPECT_TRUE(holdsBlocks(bak, g, n));

        const std::string fixed = dir.path + "F001-Fix.DAT";
        // A nullopt result means the repair succeeded; the repaired copy is written to a separate
        // file.
        ASSERT_EQ(repairContinuousFile(file, fixed), std::nullopt) << "round " << round;
        ASSERT_TRUE(checkRecord(FileSource(fixed)).ok);
        const int32_t m = headerBlocks(fixed);
        EXPECT_GE(m, n);
        const uint64_t size = FileSource(file).size();
        // The repaired count must equal the whole blocks in the main file. Integer division drops
        // a trailing partial block.
        EXPECT_EQ(static_cast<uint64_t>(m), (size - kDataStart) / static_cast<uint64_t>(g.blockBytes()));
        EXPECT_TRUE(holdsBlocks(fixed, g, m)) << "round " << round;
    }
}

// ---------------------------------------------------------------- follow-on files

TEST(ContinuousSave, AFileIsCompletedAndContinuedBeforeDataBytesWouldOverflow) {
    TempDir dir;
    Geometry g;
    const std::string file = dir.path + "F001.DAT", bak = dir.path + "F001-BAK.DAT";
    ContinuousSave cs;
    // The limit is 5 blocks plus 7 bytes, so a 6th block would pass it. Each file takes 5 blocks,
    // and 12 blocks split as 5, 5 and 2 over three files.
    cs.setMaxDataBytes(5 * g.blockBytes() + 7);
    std::vector<std::pair<std::string, std::string>> opened;
    // The handler is called with the new main and backup names each time a follow-on file is
    // opened.
    cs.setFollowOnHandler([&](const std::string& f, const std::string& b) { opened.emplace_back(f, b); });
    ASSERT_TRUE(cs.Open(file, bak, 3, 10.0, g.rec));
    for (int k = 0; k < 12; ++k) ASSERT_TRUE(cs.SaveBlock(block(g, k), 10.0 + k));
    EXPECT_EQ(cs.fileName(), dir.path + "F001-3.DAT");
    ASSERT_TRUE(cs.Close());
    EXPECT_EQ(cs.blocksWritten(), 12);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(dir.path + "F001-2.DAT", dir.path + "F001-BAK-2.DAT"));
    EXPECT_EQ(opened[1], std::make_pair(dir.path + "F001-3.DAT", dir.path + "F001-BAK-3.DAT"));
    const struct {
        std::string main, backup;
        int blocks, first;
        double start;
    } parts[] = {{file, bak, 5, 0, 10.0},
                 {dir.path + "F001-2.DAT", dir.path + "F001-BAK-2.DAT", 5, 5, 15.0},
                 {dir.path + "F001-3.DAT", dir.path + "F001-BAK-3.DAT", 2, 10, 20.0}};
    for (const auto& p : parts) {
        for (const std::string& f : {p.main, p.backup}) {
            EXPECT_TRUE(checkRecord(FileSource(f)).ok) << f;
            EXPECT_EQ(headerBlocks(f), p.blocks) << f;
            EXPECT_TRUE(holdsBlocks(f, g, p.blocks, p.first)) << f;
            EXPECT_EQ(readHeader(FileSource(f))->TriggerTime, p.start) << f;
        }
        EXPECT_FALSE(fs::exists(backupSpareName(p.backup)));
    }
}

// ---------------------------------------------------------------- failures

TEST(ContinuousSave, AFullDiskKeepsEveryWholeBlockAndTheNextRunSavesAgain) {
    // A file-size limit makes write fail like a full disk (SIGXFSZ ignored).
    Geometry g;
    TempDir dir;
    const std::string file = dir.path + "F001.DAT";
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        rlimit small = lim;
        // The limit leaves room for 10 whole blocks, so the 11th block's write fails partway
        // through.
        small.rlim_cur = kDataStart + 10 * g.blockBytes() + g.blockBytes() / 2;
        CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        ContinuousSave cs;
        CHILD_CHECK(cs.Open(file, "", 0, 3.0, g.rec));
        int64_t k = 0;
        while (k < 100 && cs.SaveBlock(block(g, k), 0)) ++k;
        CHILD_CHECK(k == 10);
        CHILD_CHECK(cs.error());
        CHILD_CHECK(cs.blocksWritten() == 10);
        CHILD_CHECK(!cs.failure().empty());
        // Once an error is set, SaveBlock and Close both keep returning false, and the run is no
        // longer active.
        CHILD_CHECK(!cs.SaveBlock(block(g, 10), 0));  // nothing more is written
        CHILD_CHECK(!cs.Close());
        CHILD_CHECK(!cs.active());
        // What was written stays a whole file of its blocks.
        CHILD_CHECK(checkRecord(FileSource(file)).ok);
        CHILD_CHECK(headerBlocks(file) == 10);
        CHILD_CHECK(holdsBlocks(file, g, 10));
        // The next run (room again) saves as ever.
        CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &lim) == 0);
        CHILD_CHECK(cs.Open(file, "", 0, 3.0, g.rec));
        for (int64_t j = 0; j < 20; ++j) CHILD_CHECK(cs.SaveBlock(block(g, j), 0));
        CHILD_CHECK(cs.Close());
        CHILD_CHECK(headerBlocks(file) == 20);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(ContinuousSave, ABackupThatCannotBeWrittenStopsTheSavingWithTheMainFileWhole) {
    // The backup's text is longer than the main file's: a limit between the
    // two ends lets the main file complete itself at the 8th block while the
    // backup of it fails.
    Geometry g;
    TempDir dir;
    const std::string file = dir.path + "F001.DAT", bak = dir.path + "F001-BAK.DAT";
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        ContinuousSave cs;
        // Open runs before the limit is set, so creating both files is not limited.
        CHILD_CHECK(cs.Open(file, bak, 4, 3.0, g.rec));
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        rlimit small = lim;
        const uint64_t mainEnd = kDataStart + 8 * g.blockBytes() + 4 + base::utf8ToGbk(kContinuousText).size();
        // The limit is 3 bytes past the main file's end at 8 blocks. The main file completes
        // itself, but the longer backup text of the same 8 blocks does not fit.
        small.rlim_cur = mainEnd + 3;
        CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        int64_t k = 0;
        while (k < 100 && cs.SaveBlock(block(g, k), 0)) {
            ++k;
            // Waiting for the copier after each block makes the backup failure show up at the very
            // next SaveBlock, so the count stops at exactly 8.
            cs.waitForCopier();
        }
        CHILD_CHECK(k == 8);
        // The failure message names the backup file.
        CHILD_CHECK(cs.failure().find(bak) != std::string::npos);
        CHILD_CHECK(!cs.Close());
        CHILD_CHECK(!cs.active());
        CHILD_CHECK(checkRecord(FileSource(file)).ok);
        CHILD_CHECK(headerBlocks(file) == 8);
        CHILD_CHECK(holdsBlocks(file, g, 8));
        // The backup is the last one that was made whole.
        CHILD_CHECK(checkRecord(FileSource(bak)).ok);
        // The backup still holds the copy made at 4 blocks, and the failed copy leaves no spare
        // file.
        CHILD_CHECK(headerBlocks(bak) == 4);
        CHILD_CHECK(holdsBlocks(bak, g, 4));
        CHILD_CHECK(!fs::exists(backupSpareName(bak)));
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(ContinuousSave, FilesThatCannotBeMadeLeaveNothingOpen) {
    TempDir dir;
    Geometry g;
    ContinuousSave cs;
    // A main file in a missing directory fails Open. The message names the path, and SaveBlock
    // without an open run returns false.
    EXPECT_FALSE(cs.Open(dir.path + "no/such/F001.DAT", "", 0, 1.0, g.rec));
    EXPECT_FALSE(cs.active());
    EXPECT_NE(cs.failure().find("no/such/F001.DAT"), std::string::npos);
    EXPECT_FALSE(cs.SaveBlock(block(g, 0), 0));
    // A backup that cannot be created also fails Open and leaves no run active.
    EXPECT_FALSE(cs.Open(dir.path + "F001.DAT", dir.path + "no/such/B.DAT", 5, 1.0, g.rec));
    EXPECT_FALSE(cs.active());
    EXPECT_NE(cs.failure().find("no/such/B.DAT"), std::string::npos);
    // Nothing stays open: the same object opens again.
    ASSERT_TRUE(cs.Open(dir.path + "F001.DAT", "", 0, 1.0, g.rec));
    // A second Open while a run is active is refused and does not disturb the open run.
    EXPECT_FALSE(cs.Open(dir.path + "F002.DAT", "", 0, 1.0, g.rec));  // already active
    EXPECT_TRUE(cs.SaveBlock(block(g, 0), 0));
    // A block of another size than the run's is refused, not written.
    EXPECT_FALSE(cs.SaveBlock(std::vector<uint16_t>(5), 0));
    EXPECT_FALSE(cs.Close());
    EXPECT_EQ(headerBlocks(dir.path + "F001.DAT"), 1);
}

TEST(ContinuousSave, TheBlockThreadTakesNoMemory) {
    TempDir dir;
    Geometry g;
    ContinuousSave cs;
    ASSERT_TRUE(cs.Open(dir.path + "F001.DAT", dir.path + "F001-BAK.DAT", 4, 1.0, g.rec));
    std::vector<std::vector<uint16_t>> blocks;
    // All blocks are built beforehand, because block() itself allocates.
    for (int k = 0; k < 64; ++k) blocks.push_back(block(g, k));
    // The first 8 saves (two backups at interval 4) run before counting starts, so setup on the
    // first blocks stays outside the counted window.
    for (int k = 0; k < 8; ++k) ASSERT_TRUE(cs.SaveBlock(blocks[static_cast<std::size_t>(k)], 0));
    g_allocations = 0;
    t_counting = true;
    bool ok = true;
    // SaveBlock is called before "&& ok", so every block is still saved after a failure. Only this
    // thread's allocations are counted, not those of other threads.
    for (int k = 8; k < 64; ++k) ok = cs.SaveBlock(blocks[static_cast<std::size_t>(k)], 0) && ok;
    t_counting = false;
    EXPECT_TRUE(ok);
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_TRUE(cs.Close());
}

// ---------------------------------------------------------------- reading back

/// A continuous file of 5 blocks whose run ended before its close, after a
/// backup at 3 blocks: the header says 3, the file holds 5 and half a block.
std::string cutContinuousFile(const std::string& dir, const Geometry& g) {
    const std::string file = dir + "F20240101000000.DAT";
    const int status = inChild([&] {
        ContinuousSave cs;
        // With an interval of 3, the backup at block 3 completes the main file with a header of 3.
        // Blocks 4 and 5 are then written over its text.
        if (!cs.Open(file, dir + "B.DAT", 3, 2.0, g.rec)) return 1;
        for (int k = 0; k < 5; ++k) cs.SaveBlock(block(g, k), 0);
        // The child waits for the backup copy and then exits without Close, so no final header or
        // text is written.
        cs.waitForCopier();
        ::_exit(0);  // no close
    });
    EXPECT_EQ(status, 0);
    const Bytes half = bytesOf(block(g, 5));
    // Appending half of block 5's bytes leaves a partial block at the end of the file.
    std::FILE* f = std::fopen(file.c_str(), "ab");
    std::fwrite(half.data(), 1, half.size() / 2, f);
    std::fclose(f);
    return file;
}

TEST(ContinuousReading, ACutFileIsReportedRepairableAndTheRepairKeepsEveryWholeBlock) {
    TempDir dir;
    Geometry g;
    const std::string file = cutContinuousFile(dir.path, g);
    const RecordCheck c = checkRecord(FileSource(file));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.layout, RecordLayout::Continuous);
    // The header's 3 blocks count as whole, 5 blocks are in the file, and the damage found is in
    // the user text.
    EXPECT_EQ(c.damage, RecordDamage::UserText);
    EXPECT_EQ(c.wholeBlocks, 3);
    EXPECT_EQ(c.blocksInFile, 5);
    EXPECT_NE(c.reason.find("5 whole blocks"), std::string::npos) << c.reason;

    // The history dialog: repairable, and repaired with the file's own
    // configuration record (no configuration file is asked for).
    HistoryBrowser browser(dir.path);
    const HistoryCheck& hc = browser.setFileName("F20240101000000.DAT");
    EXPECT_FALSE(hc.valid);
    EXPECT_EQ(hc.result, CheckResult::Repairable);
    EXPECT_NE(hc.report.find("连续记录文件"), std::string::npos);
    EXPECT_FALSE(browser.repairNeedsConfigFile());
    // An empty configuration name is passed because the repair reads the file's own configuration
    // record. The repair writes the "-Fix" file, which the browser then selects.
    EXPECT_EQ(browser.repair(""), std::nullopt);
    EXPECT_EQ(browser.fileName(), "F20240101000000-Fix.DAT");
    EXPECT_TRUE(browser.valid()) << browser.check().report;
    EXPECT_EQ(browser.blockCount(), 5);
    const std::string fixed = dir.path + "F20240101000000-Fix.DAT";
    EXPECT_TRUE(holdsBlocks(fixed, g, 5));
    // The repaired copy has record layout, not continuous layout, and keeps all 5 whole blocks.
    EXPECT_EQ(readHeader(FileSource(fixed))->layout, RecordLayout::Record);
    EXPECT_EQ(*readConfiguration(FileSource(fixed), *readHeader(FileSource(fixed))), Bytes(g.rec.begin(), g.rec.end()));
}

TEST(ContinuousReading, ACompleteFileIsCheckedLoadedAndAcceptedForReplay) {
    TempDir dir;
    Geometry g;
    const std::string file = dir.path + "F20240101000000.DAT";
    ContinuousSave cs;
    ASSERT_TRUE(cs.Open(file, "", 0, 45000.5, g.rec));
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(cs.SaveBlock(block(g, k), 0));
    ASSERT_TRUE(cs.Close());

    HistoryBrowser browser(dir.path);
    const HistoryCheck& hc = browser.setFileName("F20240101000000.DAT");
    EXPECT_TRUE(hc.valid) << hc.report;
    EXPECT_NE(hc.report.find("OK! 文件内部格式正确!"), std::string::npos);
    EXPECT_EQ(hc.userText, kContinuousText);

    FileSource src(file);
    // The range 2 to 4 is inclusive, so it loads 3 blocks with their words joined in order.
    const LoadOutcome range = loadHistoryRecord(src, false, 2, 4);
    ASSERT_TRUE(range.record);
    EXPECT_EQ(range.record->blocks, 3);
    std::vector<uint16_t> expected;
    for (int k = 2; k <= 4; ++k) {
        const auto b = block(g, k);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(range.record->words, expected);
    EXPECT_EQ(range.record->configRecord, Bytes(g.rec.begin(), g.rec.end()));
    EXPECT_EQ(range.record->text, kContinuousText);

    std::array<uint8_t, kRecordConfigSize> image{};
    // Accepting the file copies its configuration record into the image.
    EXPECT_TRUE(acceptRecordFile(file, image));
    EXPECT_EQ(Bytes(image.begin(), image.end()), Bytes(g.rec.begin(), g.rec.end()));
    // The text replaced by the user stays where this layout keeps it.
    ASSERT_EQ(browser.updateUserText("新说明"), std::nullopt);
    EXPECT_EQ(gbkText(file), "新说明");
    EXPECT_TRUE(checkRecord(FileSource(file)).ok);
    EXPECT_TRUE(holdsBlocks(file, g, 6));
}

TEST(ContinuousReading, TheRecordFileLimitNeverDeletesContinuousFiles) {
    // 22 files named like records, FileNum 20: the two earliest are a
    // continuous file and an empty continuous backup; the records after
    // them go instead.
    TempDir dir;
    Geometry g;
    {
        ContinuousSave cs;
        // An interval of 1000 is never reached with 3 blocks, so the backup receives its blocks
        // only at the close.
        ASSERT_TRUE(cs.Open(dir.path + "F20000101000000.DAT", dir.path + "F20000101000001.DAT", 1000, 1.0, g.rec));
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(cs.SaveBlock(block(g, k), 0));
        ASSERT_TRUE(cs.Close());
    }
    // The backup made at the close holds the blocks; an empty one is told by its text.
    {
        ContinuousSave cs;
        // Opened and closed with no blocks: a continuous file of 0 blocks.
        ASSERT_TRUE(cs.Open(dir.path + "F20000101000002.DAT", "", 0, 1.5, g.rec));
        ASSERT_TRUE(cs.Close());
    }
    const fixture::Bytes config(g.rec.begin(), g.rec.end());
    for (int i = 0; i < 19; ++i) {
        RecordHeader h = fixture::headerFor(g.cfg, 1);
        h.TriggerTime = 100.0 + i;
        // i = 0 gives a name ending "000000.DAT" and i = 1 one ending "000100.DAT". These two are
        // the earliest record files after the continuous ones.
        const std::string name = "F2001010100" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "00.DAT";
        ASSERT_TRUE(writeRecordFile(dir.path + name, h, bytesOf(block(g, i)), {}, config, "rec"));
    }
    ASSERT_EQ(listRecordFiles(dir.path).size(), 22u);
    // 3 continuous files plus 19 records make 22 files. A limit of 20 removes two records and
    // keeps every continuous file, however early.
    const auto deleted = enforceFileLimit(dir.path, 20);
    EXPECT_EQ(deleted, (std::vector<std::string>{"F20010101000000.DAT", "F20010101000100.DAT"}));
    for (const char* kept : {"F20000101000000.DAT", "F20000101000001.DAT", "F20000101000002.DAT"})
        EXPECT_TRUE(fs::exists(dir.path + kept)) << kept;
}

}  // namespace
}  // namespace movanta::recording
