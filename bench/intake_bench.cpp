// Cost of taking in one block at the largest frame the card allows: 112
// words (100 analog channels and 12 switch words), 600 frames per block
// after intake, 1200 from the card when resampling by 2.
//
// Every benchmark reports, besides its time:
//   ratio_vs_copy    its CPU time per block over that of a plain copy of the
//                    block, measured in the same run;
//   realtime_factor  seconds of data per second of CPU at 10 kHz per channel
//                    (600 frames = 0.06 s of data per block).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "acquisition/block_buffers.h"
#include "acquisition/online_filter.h"

using namespace movanta::acquisition;

namespace {

constexpr int kWords = 112;
constexpr int kAnalog = 100;
constexpr int kFrames = 600;
constexpr int kResample = 2;
constexpr int kHistory = 24;
constexpr int kCoefficient = 950;
constexpr double kSecondsPerBlock = kFrames / 10000.0;
constexpr std::size_t kBlockWords = 1 + static_cast<std::size_t>(kWords) * kFrames;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<uint16_t> randomCodes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> code(0, 4095);
    std::vector<uint16_t> v(n);
    for (auto& w : v) w = static_cast<uint16_t>(code(rng));
    return v;
}

void copyBlock(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
    std::memcpy(to.data(), from.data(), kBlockWords * sizeof(uint16_t));
    benchmark::ClobberMemory();
}

/// CPU seconds of one plain block copy: the best of several rounds, measured
/// once per run and shared by every benchmark.
double copySecondsPerBlock() {
    static const double seconds = [] {
        const auto from = randomCodes(kBlockWords, 1);
        std::vector<uint16_t> to(kBlockWords);
        double best = 1e9;
        for (int round = 0; round < 7; ++round) {
            constexpr int kCopies = 500;
            const double start = threadCpuSeconds();
            for (int i = 0; i < kCopies; ++i) copyBlock(from, to);
            best = std::min(best, (threadCpuSeconds() - start) / kCopies);
        }
        benchmark::DoNotOptimize(to.data());
        return best;
    }();
    return seconds;
}

/// Runs `perBlock` once per iteration and sets the two derived counters.
template <typename Fn>
void runBlocks(benchmark::State& state, Fn&& perBlock) {
    const double copy = copySecondsPerBlock();
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        perBlock();
        benchmark::ClobberMemory();
    }
    const double perBlockSeconds = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ratio_vs_copy"] = perBlockSeconds / copy;
    state.counters["realtime_factor"] = kSecondsPerBlock / perBlockSeconds;
    state.SetItemsProcessed(state.iterations());
}

void BM_CopyBlock(benchmark::State& state) {
    const auto from = randomCodes(kBlockWords, 1);
    std::vector<uint16_t> to(kBlockWords);
    runBlocks(state, [&] { copyBlock(from, to); });
}

void BM_FilterOnly(benchmark::State& state) {
    auto block = randomCodes(static_cast<std::size_t>(kWords) * kFrames, 2);
    OnlineFilter filter;
    runBlocks(state, [&] { filter.apply(block.data(), kFrames, kWords, kAnalog, kCoefficient); });
}

void BM_FilterAndResample2(benchmark::State& state) {
    auto block = randomCodes(static_cast<std::size_t>(kWords) * kFrames * kResample, 3);
    OnlineFilter filter;
    runBlocks(state, [&] {
        filter.apply(block.data(), kFrames * kResample, kWords, kAnalog, kCoefficient);
        resampleBlock(block.data(), kFrames, kResample, kWords, kAnalog, false);
    });
}

void BM_ResampleOnly2(benchmark::State& state) {
    auto block = randomCodes(static_cast<std::size_t>(kWords) * kFrames * kResample, 4);
    runBlocks(state, [&] { resampleBlock(block.data(), kFrames, kResample, kWords, kAnalog, false); });
}

void BM_HistoryExchange24(benchmark::State& state) {
    BlockBuffers buffers;
    if (!buffers.prepare({kWords, kFrames, kFrames, kHistory, 1, 2048})) {
        state.SkipWithError("buffers not allocated");
        return;
    }
    const auto codes = randomCodes(static_cast<std::size_t>(kWords) * kFrames, 5);
    std::copy(codes.begin(), codes.end(), buffers.frames());
    runBlocks(state, [&] {
        buffers.exchangeHistoryIn();
        benchmark::DoNotOptimize(buffers.blockBuffer().data());
        buffers.exchangeHistoryOut();
    });
}

}  // namespace

BENCHMARK(BM_CopyBlock);
BENCHMARK(BM_FilterOnly);
BENCHMARK(BM_FilterAndResample2);
BENCHMARK(BM_ResampleOnly2);
BENCHMARK(BM_HistoryExchange24);

BENCHMARK_MAIN();
