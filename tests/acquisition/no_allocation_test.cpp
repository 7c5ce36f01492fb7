// Block intake must not allocate per block. This file replaces the global
// allocation functions of the test program with counting ones, and counts
// while the per-block routines run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <vector>

#include "acquisition/block_buffers.h"
#include "acquisition/online_filter.h"
#include "acquisition/simulated_source.h"
#include "base/bytes.h"
#include "config/config_record.h"
#include "recording/record_file.h"

namespace {

// Atomics let allocations on any thread be counted. Relaxed order is enough because only the final
// total is read.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

// A zero-byte request is raised to one byte so that malloc still returns a distinct pointer.
void* allocate(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t al) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(al);
    // aligned_alloc needs a size that is a whole multiple of the alignment. The size is rounded
    // up, so 10 bytes at 64 becomes 64, and 0 becomes one alignment unit.
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a == 0 ? a : (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every global allocation form is replaced, so no per-block allocation can bypass the counter.
// Each delete form calls free, which releases both malloc and aligned_alloc memory.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// The nothrow form turns bad_alloc into nullptr, as the standard requires of it.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace movanta;
using namespace movanta::acquisition;

namespace {

// Resets the shared count and counts only during this object's lifetime. It works on globals, so
// only one counter can be live at a time.
class CountAllocations {
public:
    CountAllocations() {
        g_allocations = 0;
        g_counting = true;
    }
    ~CountAllocations() { g_counting = false; }
    long count() const { return g_allocations.load(); }
};

}  // namespace

// The vector object and its ten-int storage make exactly two allocations; deleting counts nothing.
TEST(NoAllocation, CountingWorks) {
    CountAllocations counter;
    auto* v = new std::vector<int>(10);
    delete v;
    EXPECT_EQ(counter.count(), 2);
}

TEST(NoAllocation, ThousandBlocksOfIntakeAllocateNothing) {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    // 100 analog channels plus 192 switches must make 112 frame words, as the assert below checks.
    cfg.channels.Analog_Num = 100;
    cfg.channels.SW_Num = 192;
    cfg.card.NumChn = static_cast<int16_t>(cfg.channels.numChn());
    cfg.card.NumSamp = 600;
    cfg.card.SimulateRandom = 1;
    cfg.channels.analog[5].ChnIDDC = static_cast<int32_t>(config::ChannelKind::Count);
    const auto p = SimulationParams::from(cfg);
    ASSERT_EQ(p.numChn, 112);

    // A record file of three blocks to replay, written before counting starts.
    recording::RecordHeader h;
    h.FrameWords = static_cast<int16_t>(p.numChn);
    h.Total_Line = cfg.channels.Total_Line;
    h.Analog_Num = p.analog;
    h.SW_Num = p.switches;
    h.NumSamp = p.numSamp;
    h.ADBit = p.adBit;
    h.TotalBlocks = 3;
    h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
    std::vector<uint8_t> data(static_cast<std::size_t>(h.DataBytes), 0x11);
    std::random_device rd;
    const auto path = std::filesystem::temp_directory_path() / ("movanta-noalloc-" + std::to_string(rd()) + ".DAT");
    ASSERT_TRUE(recording::writeRecordFile(path.string(), h, data, {}, config::packConfigRecord(cfg, 0), ""));

    BlockBuffers buffers;
    // Card blocks carry 2 × numSamp frames, which resampleBlock reduces by a factor of 2 into
    // numSamp frames. 24 history frames are included so the exchange really moves words.
    ASSERT_TRUE(buffers.prepare({p.numChn, p.numSamp, 2 * p.numSamp, 24, 200, 2048}));
    SimulatedSource synthetic;
    SimulatedSource replay;
    ASSERT_TRUE(replay.prepare(1, path.string(), p)) << replay.error();
    OnlineFilter filter;
    std::vector<uint16_t> card(static_cast<std::size_t>(p.numChn) * 2 * p.numSamp);
    std::mt19937 rng(3);
    for (auto& w : card) w = static_cast<uint16_t>(rng());

    long allocations = 0;
    {
        CountAllocations counter;
        // One iteration runs every per-block routine once, alternating keepLast. Any allocation in
        // any of them shows up in the count.
        for (int i = 0; i < 1000; ++i) {
            uint16_t* frames = buffers.frames();
            std::copy(card.begin(), card.end(), frames);
            filter.apply(frames, 2 * p.numSamp, p.numChn, p.analog, 950);
            resampleBlock(frames, p.numSamp, 2, p.numChn, p.analog, i % 2 == 0);
            buffers.exchangeHistoryIn();
            buffers.exchangeHistoryOut();
            synthetic.nextBlock(frames, p);
            replay.nextBlock(frames, p);  // three blocks, then the zero code
        }
        allocations = counter.count();
    }
    // The file is removed only after the counter's scope has ended, so its removal is not counted.
    std::filesystem::remove(path);
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(replay.replayFinished());
}
