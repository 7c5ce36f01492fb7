// Continuous saving at the largest frame (112 words × 600 frames, 134 kB a
// block, 50 ms at 12 kHz).
//
// BM_ContinuousSaveBlock: 200 blocks appended by SaveBlock against the same
// bytes written by 200 plain pwrite() calls to another new file, both in
// the same iteration.
//   ratio_vs_write   SaveBlock time over plain write time.
//
// BM_BackupBlockDelay: a file with a backup every 400 blocks (54 MB). The
// first 399 blocks are written back to back; from the block in which the
// backup falls on, blocks come at the real block period while the copier
// copies, and the time each SaveBlock takes is kept.
//   ratio_vs_block_period  the longest SaveBlock over the block period
//                          (the block thread must never be held longer
//                          than one period, or the driver's ring overruns).
//   worst_ms               that longest SaveBlock in milliseconds.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/config_record.h"
#include "recording/continuous_save.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

constexpr int kWords = 112;
constexpr int kFrames = 600;
constexpr std::size_t kBlockWords = static_cast<std::size_t>(kWords) * kFrames;
constexpr double kBlockPeriod = kFrames / 12000.0;

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

config::ConfigRecord largestFrame() {
    config::Configuration cfg;
    cfg.channels.setDefaults(2048.0f);
    cfg.channels.Analog_Num = 100;
    cfg.channels.SW_Num = 192;
    cfg.card.NumChn = kWords;
    cfg.card.NumSamp = kFrames;
    cfg.card.ChnFrq = 12000.0f;
    return config::packConfigRecord(cfg, 0);
}

std::string tempDir() {
    char tmpl[] = "/tmp/continuous_save_bench_XXXXXX";
    return std::string(::mkdtemp(tmpl)) + "/";
}

std::vector<uint16_t> someBlock() {
    std::vector<uint16_t> b(kBlockWords);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint16_t>(i * 2654435761u >> 20);
    return b;
}

void BM_ContinuousSaveBlock(benchmark::State& state) {
    constexpr int kBlocks = 200;
    const std::string dir = tempDir();
    const config::ConfigRecord rec = largestFrame();
    const std::vector<uint16_t> block = someBlock();
    const std::size_t bytes = block.size() * 2;
    double saveTime = 0.0, plainTime = 0.0;
    for (auto _ : state) {
        ContinuousSave cs;
        if (!cs.Open(dir + "F001.DAT", "", 0, 45000.0, rec)) {
            state.SkipWithError("cannot open the continuous file");
            break;
        }
        const auto t0 = Clock::now();
        for (int k = 0; k < kBlocks; ++k) benchmark::DoNotOptimize(cs.SaveBlock(block, 45000.0));
        const auto t1 = Clock::now();
        cs.Close();

        const int fd = ::open((dir + "plain.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto t2 = Clock::now();
        for (int k = 0; k < kBlocks; ++k)
            benchmark::DoNotOptimize(::pwrite(fd, block.data(), bytes, static_cast<off_t>(39876 + k * bytes)));
        const auto t3 = Clock::now();
        ::close(fd);
        saveTime += seconds(t0, t1);
        plainTime += seconds(t2, t3);
        std::filesystem::remove(dir + "F001.DAT");
        std::filesystem::remove(dir + "plain.bin");
    }
    state.counters["ratio_vs_write"] = plainTime > 0 ? saveTime / plainTime : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * static_cast<int64_t>(bytes));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ContinuousSaveBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BackupBlockDelay(benchmark::State& state) {
    constexpr int kInterval = 400;
    constexpr int kPacedBlocks = 60;  // 3 s of blocks while the copier works
    const std::string dir = tempDir();
    const config::ConfigRecord rec = largestFrame();
    const std::vector<uint16_t> block = someBlock();
    double worst = 0.0;
    for (auto _ : state) {
        ContinuousSave cs;
        if (!cs.Open(dir + "F001.DAT", dir + "F001-BAK.DAT", kInterval, 45000.0, rec)) {
            state.SkipWithError("cannot open the continuous files");
            break;
        }
        for (int k = 0; k < kInterval - 1; ++k) cs.SaveBlock(block, 45000.0);
        auto next = Clock::now();
        for (int k = 0; k < kPacedBlocks; ++k) {
            std::this_thread::sleep_until(next);
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(cs.SaveBlock(block, 45000.0));
            worst = std::max(worst, seconds(t0, Clock::now()));
            next += std::chrono::microseconds(static_cast<int64_t>(kBlockPeriod * 1e6));
        }
        cs.Close();
        std::filesystem::remove(dir + "F001.DAT");
        std::filesystem::remove(dir + "F001-BAK.DAT");
    }
    state.counters["ratio_vs_block_period"] = worst / kBlockPeriod;
    state.counters["worst_ms"] = worst * 1e3;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupBlockDelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
