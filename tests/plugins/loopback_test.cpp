// The loopback card driver, exercised the way the program binds a card:
// dlopen, entries resolved by name, blocks announced on an eventfd.
//
// The driver reads its environment at Initial/StartIntr/StartSnapshot, so each
// case sets the variables it needs; the fixture clears them all first. Pacing
// uses MOVANTA_LOOPBACK_SPEED=0 (the driver waits for the consumer) wherever
// the exact sequence of blocks matters, so a slow machine cannot change it.

#include "acquisition/card_driver.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef LOOPBACK_PATH
#error "LOOPBACK_PATH must name the built ADCard.so"
#endif

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kWaitMs = 10000;  // generous: only ever a bound on waiting for an event

const char* const kVariables[] = {
    "MOVANTA_LOOPBACK_NAME",           "MOVANTA_LOOPBACK_ADBIT",
    "MOVANTA_LOOPBACK_MIN_BLOCK_WORDS", "MOVANTA_LOOPBACK_FAIL_INITIAL",
    "MOVANTA_LOOPBACK_FAIL_START",     "MOVANTA_LOOPBACK_SPEED",
    "MOVANTA_LOOPBACK_AMPLITUDE",      "MOVANTA_LOOPBACK_FREQUENCY",
    "MOVANTA_LOOPBACK_STEP_AMPLITUDE", "MOVANTA_LOOPBACK_STEP_BLOCK",
    "MOVANTA_LOOPBACK_SWITCH_PATTERN", "MOVANTA_LOOPBACK_SWITCH_TOGGLE_BLOCKS",
    "MOVANTA_LOOPBACK_DROP_SEQ",       "MOVANTA_LOOPBACK_SILENT_AFTER",
    "MOVANTA_LOOPBACK_STOP_AFTER",
};

// The driver's entries bound the way the program binds them, with the names
// it does not export.
struct Driver : movanta::acquisition::CardDriverEntries {
    void* handle = nullptr;
    std::vector<std::string> missing;

    explicit Driver(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        const auto lookup = [this](const char* name) { return dlsym(handle, name); };
        missing = movanta::acquisition::bindDriverEntries(lookup, lookup, *this);
    }
};

Driver& driver() {
    static Driver d(LOOPBACK_PATH);
    return d;
}

// What the driver is documented to put on analog word c of the frame with
// sample index n (counted from the start, lost blocks included).
double expectedAnalog(uint64_t n, int c, double amplitude, double frequency, double frqSamp,
                      double zero) {
    const double theta = kTwoPi * frequency * static_cast<double>(n) / frqSamp;
    return zero + amplitude * std::sin(theta - c * kTwoPi / 3.0);
}

struct Geometry {
    int numBuf, frames, begChn, numChn, frqSamp;
    int analogWords() const { return begChn > 0 && begChn < numChn ? begChn : numChn; }
    std::size_t blockWords() const { return 1 + static_cast<std::size_t>(numChn) * frames; }
};

struct Expected {
    double amplitude = 400, frequency = 50, zero = 2048;
    double stepAmplitude = 400;
    long stepBlock = -1;
    uint16_t pattern = 0;
    long toggleBlocks = 0;

    double amplitudeOf(uint64_t block) const {
        return stepBlock >= 0 && block >= static_cast<uint64_t>(stepBlock) ? stepAmplitude
                                                                           : amplitude;
    }
    uint16_t switchOf(uint64_t block) const {
        const bool inverted = toggleBlocks > 0 && (block / toggleBlocks) % 2 == 1;
        return inverted ? static_cast<uint16_t>(~pattern) : pattern;
    }
};

// Checks `frames` frames starting at sample index first, all belonging to block `block`.
::testing::AssertionResult framesMatch(const uint16_t* data, uint64_t first, int frames,
                                       uint64_t block, const Geometry& g, const Expected& e) {
    for (int s = 0; s < frames; ++s) {
        const uint16_t* row = data + static_cast<std::size_t>(s) * g.numChn;
        for (int c = 0; c < g.numChn; ++c) {
            if (c < g.analogWords()) {
                const double want = expectedAnalog(first + s, c, e.amplitudeOf(block),
                                                   e.frequency, g.frqSamp, e.zero);
                if (std::fabs(row[c] - want) > 1.0)
                    return ::testing::AssertionFailure()
                           << "block " << block << " frame " << s << " word " << c << ": "
                           << row[c] << ", expected " << want;
            } else if (row[c] != e.switchOf(block)) {
                return ::testing::AssertionFailure()
                       << "block " << block << " frame " << s << " switch word " << c << ": 0x"
                       << std::hex << row[c] << ", expected 0x" << e.switchOf(block);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class LoopbackTest : public ::testing::Test {
protected:
    Driver& d = driver();
    int notify = -1;

    void SetUp() override {
        ASSERT_NE(d.handle, nullptr) << dlerror();
        ASSERT_TRUE(d.missing.empty()) << "missing entry " << d.missing.front();
        for (const char* name : kVariables) unsetenv(name);
        ASSERT_EQ(d.Initial(0x140, 5, 0xD8000, 0), 1);
        notify = eventfd(0, EFD_CLOEXEC);
        ASSERT_GE(notify, 0);
        ASSERT_EQ(d.RegisterNotify(1, notify, 0x101, 0x30, 0), 1);
    }

    void TearDown() override {
        d.StopIntr();
        d.RegisterNotify(1, 0, 0, 0, 0);
        if (notify >= 0) close(notify);
        for (const char* name : kVariables) unsetenv(name);
    }

    // Waits up to timeoutMs for notifications; returns how many were pending.
    uint64_t readNotifications(int timeoutMs) const {
        pollfd p{notify, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return 0;
        uint64_t count = 0;
        if (read(notify, &count, sizeof count) != sizeof count) return 0;
        return count;
    }

    uint64_t drainNotifications() const {
        uint64_t total = 0;
        for (uint64_t n; (n = readNotifications(0)) != 0;) total += n;
        return total;
    }

    // Takes blocks as the program does: on each notification, fetch until the
    // driver has none. Stops once `want` blocks were taken or nothing is
    // announced within the wait. Adds the notifications seen to *notified.
    std::vector<std::vector<uint16_t>> takeBlocks(std::size_t want, const Geometry& g,
                                                  uint64_t* notified) const {
        std::vector<std::vector<uint16_t>> blocks;
        while (blocks.size() < want) {
            const uint64_t n = readNotifications(kWaitMs);
            if (n == 0) break;
            *notified += n;
            for (;;) {
                std::vector<uint16_t> block(g.blockWords(), 0xDEAD);
                if (d.ADResult(block.data()) != 1) break;
                blocks.push_back(std::move(block));
            }
        }
        return blocks;
    }

    int start(const Geometry& g) const {
        return d.StartIntr(g.numBuf, g.frames, g.begChn, g.numChn, g.frqSamp, 0, 1);
    }
};

TEST_F(LoopbackTest, ConfigInfoReportsCapacityAndFollowsEnvironment) {
    struct Case {
        const char* name;
        const char* adBit;
        const char* minBlock;
        const char* expectedName;
        int expectedMinBlock;
        float zero, full;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "ADCard", 1024, 2048.0f, 4095.0f},
        {nullptr, "16", nullptr, "ADCard", 1024, 32768.0f, 65535.0f},
        {nullptr, "14", "2048", "ADCard", 2048, 8192.0f, 16383.0f},
        {"LabCard", "nonsense", "0", "LabCard", 1024, 2048.0f, 4095.0f},
        {"AVeryLongCardNameIndeed", "30", nullptr, "AVeryLongCardNa", 1024, 2048.0f, 4095.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedName + std::string(" ") + (c.adBit ? c.adBit : "-"));
        auto set = [](const char* var, const char* value) {
            if (value) setenv(var, value, 1); else unsetenv(var);
        };
        set("MOVANTA_LOOPBACK_NAME", c.name);
        set("MOVANTA_LOOPBACK_ADBIT", c.adBit);
        set("MOVANTA_LOOPBACK_MIN_BLOCK_WORDS", c.minBlock);
        char name[16];
        std::memset(name, 'x', sizeof name);
        int32_t maxFrame = 0, u1 = -1, u2 = -1, minBlock = 0, maxSwitch = 0;
        float zero = 0, full = 0;
        ASSERT_EQ(d.ConfigInfo(name, &maxFrame, &u1, &u2, &minBlock, &zero, &full, &maxSwitch), 1);
        EXPECT_TRUE(std::memchr(name, '\0', sizeof name) != nullptr);
        EXPECT_STREQ(name, c.expectedName);
        EXPECT_EQ(maxFrame, 112);
        EXPECT_EQ(minBlock, c.expectedMinBlock);
        EXPECT_EQ(zero, c.zero);
        EXPECT_EQ(full, c.full);
        EXPECT_EQ(maxSwitch, 192);
    }
}

TEST_F(LoopbackTest, InitialFailsWithTheRequestedCode) {
    struct Case {
        const char* value;
        int32_t result, error;
    };
    const Case cases[] = {{"106", 0, 106}, {"2", 0, 2}, {"junk", 0, 1000}, {"", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("MOVANTA_LOOPBACK_FAIL_INITIAL", c.value, 1);
        EXPECT_EQ(d.Initial(0x140, 5, 0, 0), c.result);
        EXPECT_EQ(d.GetLastADError(), c.error);
        // A card that failed its initialisation does not start.
        if (c.result == 0) {
            EXPECT_EQ(d.StartIntr(4, 10, 0, 2, 1000, 0, 1), 0);
            EXPECT_EQ(d.GetLastADError(), MOVANTA_ERR_NOT_INITIALISED);
        }
    }
    unsetenv("MOVANTA_LOOPBACK_FAIL_INITIAL");
    EXPECT_EQ(d.Initial(0x140, 5, 0, 0), 1);
    EXPECT_EQ(d.GetLastADError(), 0);
}

TEST_F(LoopbackTest, ChannelFrequencyIsTheSamplingFrequency) {
    for (int channels : {1, 16, 112})
        for (int frq : {1, 10000, 1000000}) EXPECT_EQ(d.ChannelFrq(channels, frq), float(frq));
}

TEST_F(LoopbackTest, StartRejectsBadArguments) {
    struct Case {
        int numBuf, frames, begChn, numChn, frq;
        const char* failStart;
        int32_t error;
    };
    const Case cases[] = {
        {1, 100, 0, 16, 1000, nullptr, MOVANTA_ERR_NUMBUF_TOO_SMALL},
        {10, 0, 0, 16, 1000, nullptr, MOVANTA_ERR_NUMSAMP_TOO_SMALL},
        {10, 100, 0, 0, 1000, nullptr, MOVANTA_ERR_NUMCHN_TOO_SMALL},
        {10, 100, 0, 113, 1000, nullptr, MOVANTA_ERR_NUMCHN_TOO_LARGE},
        {10, 100, -1, 16, 1000, nullptr, MOVANTA_ERR_BEGCHN},
        {10, 100, 0, 16, 0, nullptr, MOVANTA_ERR_FRQ_TOO_SMALL},
        {10, 100, 0, 16, 1000001, nullptr, MOVANTA_ERR_FRQ_TOO_LARGE},
        {10, 100, 0, 16, 1000, "107", 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        if (c.failStart) setenv("MOVANTA_LOOPBACK_FAIL_START", c.failStart, 1);
        EXPECT_EQ(d.StartIntr(c.numBuf, c.frames, c.begChn, c.numChn, c.frq, 0, 1), 0);
        EXPECT_EQ(d.GetLastADError(), c.error);
        // The snapshot start checks the same (except NumBuf, a single buffer there).
        if (c.error != MOVANTA_ERR_NUMBUF_TOO_SMALL) {
            EXPECT_EQ(d.StartSnapshot(c.numBuf, c.frames, c.begChn, c.numChn, c.frq, 0, 1, 0), 0);
            EXPECT_EQ(d.GetLastADError(), c.error);
        }
        unsetenv("MOVANTA_LOOPBACK_FAIL_START");
        EXPECT_EQ(d.QueryBuf(), 0);
        uint16_t block[2000];
        EXPECT_EQ(d.ADResult(block), 0);
        EXPECT_EQ(d.GetLastADError(), MOVANTA_ERR_NOT_STARTED);
    }
    // A running card refuses a second start until stopped.
    setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);
    ASSERT_EQ(d.StartIntr(2, 10, 0, 4, 1000, 0, 1), 1);
    EXPECT_EQ(d.StartIntr(2, 10, 0, 4, 1000, 0, 1), 0);
    EXPECT_EQ(d.GetLastADError(), MOVANTA_ERR_ALREADY_STARTED);
    EXPECT_EQ(d.StopIntr(), 1);
    EXPECT_EQ(d.StartIntr(2, 10, 0, 4, 1000, 0, 1), 1);
}

// Blocks numbered from 0 without a gap, one notification each, and the frame
// content is the documented signal: a three-phase sine on the analog words
// with an amplitude step, and the (toggling) switch pattern on words ≥ BegChn.
TEST_F(LoopbackTest, RingDeliversNumberedBlocksOfTheDocumentedSignal) {
    setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);
    setenv("MOVANTA_LOOPBACK_STOP_AFTER", "12", 1);
    setenv("MOVANTA_LOOPBACK_AMPLITUDE", "300", 1);
    setenv("MOVANTA_LOOPBACK_FREQUENCY", "120", 1);
    setenv("MOVANTA_LOOPBACK_STEP_BLOCK", "7", 1);
    setenv("MOVANTA_LOOPBACK_STEP_AMPLITUDE", "1500", 1);
    setenv("MOVANTA_LOOPBACK_SWITCH_PATTERN", "0x00A5", 1);
    setenv("MOVANTA_LOOPBACK_SWITCH_TOGGLE_BLOCKS", "3", 1);
    const Geometry g{4, 50, 5, 7, 2000};
    Expected e;
    e.amplitude = 300;
    e.frequency = 120;
    e.stepBlock = 7;
    e.stepAmplitude = 1500;
    e.pattern = 0x00A5;
    e.toggleBlocks = 3;

    ASSERT_EQ(start(g), 1) << d.GetLastADError();
    uint64_t notified = 0;
    const auto blocks = takeBlocks(12, g, &notified);
    ASSERT_EQ(blocks.size(), 12u);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        EXPECT_EQ(blocks[k][0], k);
        EXPECT_TRUE(framesMatch(&blocks[k][1], k * g.frames, g.frames, k, g, e));
    }
    // The card delivers nothing more after STOP_AFTER blocks.
    EXPECT_EQ(d.QueryBuf(), 0);
    std::vector<uint16_t> block(g.blockWords());
    EXPECT_EQ(d.ADResult(block.data()), 0);
    EXPECT_EQ(d.GetLastADError(), MOVANTA_ERR_BUFFER_EMPTY);
    // A notification follows its block; once the producer has been joined
    // every one of them has been written.
    ASSERT_EQ(d.StopIntr(), 1);
    notified += drainNotifications();
    EXPECT_EQ(notified, 12u);
}

TEST_F(LoopbackTest, BegChnZeroMakesEveryWordAnalogAndTheCodesFollowTheAdBits) {
    setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);
    setenv("MOVANTA_LOOPBACK_STOP_AFTER", "2", 1);
    setenv("MOVANTA_LOOPBACK_ADBIT", "16", 1);
    setenv("MOVANTA_LOOPBACK_AMPLITUDE", "40000", 1);  // clipped at both rails
    setenv("MOVANTA_LOOPBACK_SWITCH_PATTERN", "FFFF", 1);
    const Geometry g{2, 40, 0, 4, 1000};
    ASSERT_EQ(start(g), 1);
    uint64_t notified = 0;
    const auto blocks = takeBlocks(2, g, &notified);
    ASSERT_EQ(blocks.size(), 2u);
    bool sawLow = false, sawHigh = false;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        for (int s = 0; s < g.frames; ++s)
            for (int c = 0; c < g.numChn; ++c) {
                const uint16_t v = blocks[k][1 + s * g.numChn + c];
                const double want =
                    expectedAnalog(k * g.frames + s, c, 40000, 50, g.frqSamp, 32768);
                EXPECT_NEAR(v, std::clamp(want, 0.0, 65535.0), 1.0) << k << "/" << s << "/" << c;
                sawLow |= v == 0;
                sawHigh |= v == 65535;
            }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST_F(LoopbackTest, FaultsShowAsTheProgramWouldSeeThem) {
    struct Case {
        const char* what;
        const char* drop;
        const char* silent;
        std::vector<uint16_t> sequence;  // delivered, in order
        uint64_t notifications;
    };
    const Case cases[] = {
        {"dropped 3 and 5", "3,5", nullptr, {0, 1, 2, 4, 6, 7}, 6},
        {"dropped 0", "0", nullptr, {1, 2, 3, 4, 5, 6, 7}, 7},
        {"silent after 3", nullptr, "3", {0, 1, 2, 3, 4, 5, 6, 7}, 3},
        {"silent at once", nullptr, "0", {0, 1, 2, 3, 4, 5, 6, 7}, 0},
    };
    const Geometry g{8, 20, 2, 3, 1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);
        setenv("MOVANTA_LOOPBACK_STOP_AFTER", "8", 1);
        if (c.drop) setenv("MOVANTA_LOOPBACK_DROP_SEQ", c.drop, 1);
        if (c.silent) setenv("MOVANTA_LOOPBACK_SILENT_AFTER", c.silent, 1);
        ASSERT_EQ(start(g), 1);
        // Poll as the program's watchdog does: the blocks are there even
        // when no notification announced them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (d.QueryBuf() < static_cast<int>(c.sequence.size()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(d.QueryBuf(), static_cast<int>(c.sequence.size()));
        std::vector<uint16_t> got;
        std::vector<uint16_t> block(g.blockWords());
        while (d.ADResult(block.data()) == 1) got.push_back(block[0]);
        EXPECT_EQ(got, c.sequence);
        EXPECT_EQ(d.StopIntr(), 1);
        EXPECT_EQ(drainNotifications(), c.notifications);
        unsetenv("MOVANTA_LOOPBACK_DROP_SEQ");
        unsetenv("MOVANTA_LOOPBACK_SILENT_AFTER");
    }
}

// A consumer that does not keep up loses the oldest blocks; what waits never
// exceeds NumBuf and the survivors are the newest ones.
TEST_F(LoopbackTest, OverrunDropsTheOldestBlocks) {
    setenv("MOVANTA_LOOPBACK_SPEED", "1000", 1);
    setenv("MOVANTA_LOOPBACK_STOP_AFTER", "20", 1);
    const Geometry g{4, 10, 0, 2, 10000};
    ASSERT_EQ(start(g), 1);
    uint64_t notified = 0;
    while (notified < 20) {
        const uint64_t n = readNotifications(kWaitMs);
        ASSERT_NE(n, 0u) << "after " << notified << " notifications";
        notified += n;
        EXPECT_LE(d.QueryBuf(), g.numBuf);
    }
    ASSERT_EQ(d.QueryBuf(), 4);
    std::vector<uint16_t> block(g.blockWords());
    for (uint16_t seq : {16, 17, 18, 19}) {
        ASSERT_EQ(d.ADResult(block.data()), 1);
        EXPECT_EQ(block[0], seq);
    }
    EXPECT_EQ(d.ADResult(block.data()), 0);
}

// At a real-time pace blocks keep arriving in order; with a ring far larger
// than the test needs nothing is lost even on a busy machine.
TEST_F(LoopbackTest, PacedAcquisitionKeepsComing) {
    setenv("MOVANTA_LOOPBACK_SPEED", "20", 1);
    setenv("MOVANTA_LOOPBACK_STOP_AFTER", "30", 1);
    const Geometry g{2000, 100, 3, 4, 10000};
    ASSERT_EQ(start(g), 1);
    uint64_t notified = 0;
    const auto blocks = takeBlocks(30, g, &notified);
    ASSERT_EQ(blocks.size(), 30u);
    for (std::size_t k = 0; k < blocks.size(); ++k) EXPECT_EQ(blocks[k][0], k);
    ASSERT_EQ(d.StopIntr(), 1);
    EXPECT_EQ(notified + drainNotifications(), 30u);
}

TEST_F(LoopbackTest, SnapshotGivesTheLatestFrames) {
    const Geometry g{1, 400, 4, 6, 5000};  // 4 × a block of 100 frames
    Expected e;
    e.pattern = 0x1234;
    uint16_t buffer[1 + 6 * 1000];
    int32_t count = -1;

    // Before the first frame exists there is nothing to copy.
    setenv("MOVANTA_LOOPBACK_STOP_AFTER", "0", 1);
    ASSERT_EQ(d.StartSnapshot(g.numBuf, g.frames, g.begChn, g.numChn, g.frqSamp, 0, 1, 0), 1);
    EXPECT_EQ(d.GetSnapshot(buffer, 100, &count), 0);
    EXPECT_EQ(d.GetLastADError(), MOVANTA_ERR_BUFFER_EMPTY);
    EXPECT_EQ(d.QueryBuf(), 0);
    ASSERT_EQ(d.StopIntr(), 1);

    unsetenv("MOVANTA_LOOPBACK_STOP_AFTER");
    setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);  // a new block after each snapshot
    setenv("MOVANTA_LOOPBACK_SWITCH_PATTERN", "1234", 1);
    ASSERT_EQ(d.StartSnapshot(g.numBuf, g.frames, g.begChn, g.numChn, g.frqSamp, 0, 1, 0), 1);
    auto snapshot = [&](int frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (d.GetSnapshot(buffer, frames, &count) == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(snapshot(100));
    ASSERT_EQ(count, 100);
    EXPECT_TRUE(framesMatch(buffer + 1, buffer[0] * 100ull, 100, buffer[0], g, e));

    // Wait until the circular buffer has been filled and wrapped, then take
    // all of it: consecutive frames ending with the newest block.
    uint16_t newest = 0;
    while (newest < 6) {
        ASSERT_TRUE(snapshot(1));
        newest = buffer[0];
    }
    ASSERT_TRUE(snapshot(1000));  // more than it holds: the whole buffer
    EXPECT_EQ(count, 400);
    newest = buffer[0];
    for (int b = 0; b < 4; ++b) {
        const uint64_t block = newest - 3 + b;
        EXPECT_TRUE(framesMatch(buffer + 1 + b * 100 * g.numChn, block * 100, 100, block, g, e));
    }
    // Snapshot acquisition is polled: nothing is announced, no ring is kept.
    EXPECT_EQ(readNotifications(0), 0u);
    EXPECT_EQ(d.QueryBuf(), 0);
}

TEST_F(LoopbackTest, StopIsSafeWhateverTheState) {
    EXPECT_EQ(d.StopIntr(), 1);  // never started
    EXPECT_EQ(d.StopIntr(), 1);
    ASSERT_EQ(d.StartIntr(4, 10, 0, 2, 1000, 0, 1), 1);
    EXPECT_EQ(d.StopIntr(), 1);
    EXPECT_EQ(d.StopIntr(), 1);
    EXPECT_EQ(d.QueryBuf(), 0);
}

// A program that stops reading its notification pipe must not be able to
// wedge the driver: StopIntr returns although the pipe is full.
TEST_F(LoopbackTest, StopReturnsWhenTheNotificationPipeIsFull) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const char filler[512] = {};
    while (write(fds[1], filler, sizeof filler) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);  // blocking again, as a program may hand it over
    ASSERT_EQ(d.RegisterNotify(1, fds[1], 0x101, 0x30, 0), 1);
    setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);
    ASSERT_EQ(d.StartIntr(4, 10, 0, 2, 1000, 0, 1), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (d.QueryBuf() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(d.QueryBuf(), 4);
    EXPECT_EQ(d.StopIntr(), 1);
    d.RegisterNotify(1, 0, 0, 0, 0);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LoopbackTest, IOCtlEchoesTheRequest) {
    struct Case {
        int in, out;
    };
    const uint8_t request[] = {1, 2, 3, 4, 5, 6};
    for (const Case& c : {Case{6, 6}, Case{2, 6}, Case{6, 2}, Case{0, 3}, Case{4, 0}}) {
        SCOPED_TRACE(std::to_string(c.in) + "->" + std::to_string(c.out));
        uint8_t reply[8];
        std::memset(reply, 0xEE, sizeof reply);
        ASSERT_EQ(d.IOCtl(c.in, request, c.out, reply), 1);
        for (int i = 0; i < c.out; ++i) EXPECT_EQ(reply[i], i < c.in ? request[i] : 0) << i;
        for (int i = c.out; i < 8; ++i) EXPECT_EQ(reply[i], 0xEE) << "written beyond the reply";
    }
    EXPECT_EQ(d.IOCtl(-1, request, 2, nullptr), 0);
    EXPECT_NE(d.GetLastADError(), 0);
}

TEST_F(LoopbackTest, PortsReadBackWhatWasWritten) {
    struct Write {
        int bytes, port;
        int32_t value;
    };
    const Write writes[] = {{1, 0x300, 0x1A5}, {2, 0x310, 0xBEEF}, {4, 0x320, 0x12345678},
                            {2, 0xFFFF, 0x7788}};
    for (const Write& w : writes) {
        SCOPED_TRACE(w.port);
        auto out = w.bytes == 1 ? d.outportb : w.bytes == 2 ? d.outport : d.outportdw;
        EXPECT_EQ(out(w.port, w.value), 1);
        auto in = w.bytes == 1 ? d.inportb : w.bytes == 2 ? d.inport : d.inportdw;
        const uint32_t mask = w.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * w.bytes)) - 1;
        EXPECT_EQ(static_cast<uint32_t>(in(w.port)), static_cast<uint32_t>(w.value) & mask);
    }
    // Wider accesses cover consecutive byte ports, least significant first;
    // the port space wraps at 64 Ki.
    EXPECT_EQ(d.inportb(0x310), 0xEF);
    EXPECT_EQ(d.inportb(0x311), 0xBE);
    EXPECT_EQ(d.inport(0x322), 0x1234);
    EXPECT_EQ(d.inportb(0xFFFF), 0x88);
    EXPECT_EQ(d.inportb(0x0000), 0x77);
    EXPECT_EQ(d.inportb(0x10300), 0xA5);
}

TEST_F(LoopbackTest, InformationalAndPidEntries) {
    setenv("MOVANTA_LOOPBACK_SPEED", "0", 1);
    ASSERT_EQ(d.StartIntr(3, 25, 0, 2, 4000, 0, 1), 1);
    const int32_t size = d.GetADPropStrSize();
    ASSERT_GT(size, 0);
    std::vector<char> text(static_cast<std::size_t>(size) + 1, 'x');
    EXPECT_EQ(d.GetADPropString(text.data()), 1);
    const std::string prop(text.data());
    EXPECT_EQ(prop.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(prop.rfind("Loopback card: ", 0), 0u) << prop;
    EXPECT_NE(prop.find("4000 Hz"), std::string::npos) << prop;

    char caption[64] = {};
    EXPECT_EQ(d.GetCardSpecSettingName(caption), 1);
    EXPECT_STREQ(caption, "回环卡专用配置面板");
    EXPECT_EQ(d.CardSpecSetting(), 1);
    EXPECT_EQ(d.InitialDA(0x200, 2, 12, 0x220), 1);
    EXPECT_EQ(d.SetupPID(1, 1, 0, 0, 2.5f, 0, 1.0f, 0.1f, 1.0f, 0), 1);
    EXPECT_EQ(d.DisablePID(), 1);
}

// Unloading the library while it acquires must stop its thread first; if it
// did not, the thread would run on in unmapped code and crash this process.
TEST_F(LoopbackTest, UnloadWhileRunningStopsTheProducer) {
    // A private copy is a separate load, so it really goes away on dlclose.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("loopback_unload_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto copy = dir / "ADCard.so";
    std::filesystem::copy_file(LOOPBACK_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto initial = reinterpret_cast<MovantaInitialFn>(dlsym(h, "Initial"));
    auto startIntr = reinterpret_cast<MovantaStartIntrFn>(dlsym(h, "StartIntr"));
    auto registerNotify = reinterpret_cast<MovantaRegisterNotifyFn>(dlsym(h, "RegisterNotify"));
    ASSERT_TRUE(initial && startIntr && registerNotify);
    setenv("MOVANTA_LOOPBACK_SPEED", "100", 1);
    ASSERT_EQ(initial(0, 0, 0, 0), 1);
    ASSERT_EQ(registerNotify(1, notify, 0x101, 0x30, 0), 1);
    ASSERT_EQ(startIntr(4, 10, 0, 2, 1000, 0, 1), 1);
    ASSERT_NE(readNotifications(kWaitMs), 0u);  // it is running
    EXPECT_EQ(dlclose(h), 0);
    EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    // Let a thread that survived the unload run into the unmapped code.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::filesystem::remove_all(dir);
}

}  // namespace
