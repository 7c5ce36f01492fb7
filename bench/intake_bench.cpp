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

#include "bench_baseline.h"
#include "silent_host.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "acquisition/block_buffers.h"
#include "acquisition/online_filter.h"
#include "acquisition/run_controller.h"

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

double copySecondsPerBlock() { return movanta::bench::copySeconds(kBlockWords); }

/// Runs `perBlock` once per iteration and sets the two derived counters.
template <typename Fn>
void runBlocks(benchmark::State& state, Fn&& perBlock) {
    const double copy = copySecondsPerBlock();
    const double start = movanta::bench::threadCpuSeconds();
    for (auto _ : state) {
        perBlock();
        benchmark::ClobberMemory();
    }
    const double perBlockSeconds = 
        (movanta::bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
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

// The whole intake of one block by run control: fetch from the driver (a copy
// of a prepared block), time stamp, per-block processing and counters.
struct BenchCard {
    std::vector<uint16_t> block;
    uint16_t next = 0;
};
BenchCard g_card;

int32_t cardInitial(int32_t, int32_t, int32_t, int32_t) { return 1; }
float cardChannelFrq(int32_t, int32_t f) { return static_cast<float>(f); }
int32_t cardStart(int32_t, int32_t frames, int32_t, int32_t numChn, int32_t, int32_t, int32_t) {
    g_card.block = randomCodes(1 + static_cast<std::size_t>(frames) * numChn, 6);
    return 1;
}
int32_t cardQueryBuf() { return 0; }
int32_t cardADResult(uint16_t* block) {
    g_card.block[0] = g_card.next++;
    std::memcpy(block, g_card.block.data(), g_card.block.size() * sizeof(uint16_t));
    return 1;
}


void runIntake(benchmark::State& state, bool filterAndResample) {
    char dir[] = "/tmp/movanta-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    CommandLine cl;
    cl.settingsDir = dir;
    CardDriver driver;
    CardDriverEntries e;
    e.Initial = cardInitial;
    e.ChannelFrq = cardChannelFrq;
    e.StartIntr = cardStart;
    e.QueryBuf = cardQueryBuf;
    e.ADResult = cardADResult;
    driver.bindEntries(e);
    ProgramState program(cl, dir, driver.capacity(movanta::config::Instance{}));
    program.load();
    auto& cfg = program.configuration();
    cfg.channels.Analog_Num = kAnalog;
    cfg.channels.SW_Num = (kWords - kAnalog) * 16;
    cfg.channels.applyOneChannelPerLine();
    cfg.card.SimulateAD = 0;
    cfg.card.NumSamp = kFrames;
    cfg.card.FrqSamp = 10000;
    cfg.card.OnlineFilter = filterAndResample ? 1 : 0;
    cfg.card.OnlineResamp = filterAndResample ? 1 : 0;
    cfg.card.ResampNum = kResample;
    movanta::bench::SilentHost host;
    RunController controller(host, program, driver);
    controller.menuStartMovantaClick();
    if (controller.runState() != RunState::Recorder) {
        state.SkipWithError("the run did not start");
        return;
    }
    runBlocks(state, [&] { controller.intake(); });
    controller.close();
    std::filesystem::remove_all(dir);
}

void BM_IntakeNoFilter(benchmark::State& state) { runIntake(state, false); }
void BM_IntakeFilterResample2(benchmark::State& state) { runIntake(state, true); }

}  // namespace

BENCHMARK(BM_IntakeNoFilter);
BENCHMARK(BM_IntakeFilterResample2);
BENCHMARK(BM_CopyBlock);
BENCHMARK(BM_FilterOnly);
BENCHMARK(BM_FilterAndResample2);
BENCHMARK(BM_ResampleOnly2);
BENCHMARK(BM_HistoryExchange24);

BENCHMARK_MAIN();
