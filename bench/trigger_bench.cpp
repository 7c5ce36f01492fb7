// Cost of trigger evaluation for one block at the largest configuration:
// 100 analog channels and 192 switch channels (112 words per frame), 240
// points per cycle (12 kHz per channel at 50 Hz), 600 frames per block and
// 60 algorithms of mixed types, every switch channel armed. The signals are
// three-phase sines with noise that stay below every threshold, so the
// block is evaluated in full and nothing fires.
//
// Reported besides the time:
//   ratio_vs_copy    CPU time of evaluateBlock over that of a plain copy of
//                    the block, measured in the same run;
//   realtime_factor  seconds of data per second of CPU (600 frames at
//                    12 kHz = 0.05 s of data per block).
#include <benchmark/benchmark.h>

#include "bench_baseline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "config/channel_model.h"
#include "config/trigger_algorithm.h"
#include "recording/trigger_engine.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

constexpr int kAnalog = 100;
constexpr int kSwitch = 192;
constexpr int kWords = kAnalog + kSwitch / 16;  // 112
constexpr int kFrames = 600;
constexpr double kRate = 12000.0;
constexpr int kP = 240;
constexpr int kHistory = 3 * kP / 2;
constexpr int kBlocks = 20;  // 1 s of data: 50 whole cycles, so the sequence repeats seamlessly
constexpr double kSecondsPerBlock = kFrames / kRate;
constexpr std::size_t kBlockWords = static_cast<std::size_t>(kWords) * kFrames;

void copyBlock(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
    std::memcpy(to.data(), from.data(), kBlockWords * sizeof(uint16_t));
    benchmark::ClobberMemory();
}

double copySecondsPerBlock() { return movanta::bench::copySeconds(kBlockWords); }

/// The SWStartID of switch channel c and the constant level that never fires it.
int switchType(int c) { return 1 + c % 5; }
bool switchLevel(int c) { return switchType(c) == 2; }

struct Setup {
    config::ChannelModel channels;
    config::TriggerSettings triggers;
    std::vector<std::vector<uint16_t>> windows;  // kBlocks windows of H + NumSamp frames

    Setup() {
        channels.Analog_Num = kAnalog;
        channels.SW_Num = kSwitch;
        channels.ACFrq = 50.0f;
        for (int c = 0; c < kAnalog; ++c) {
            channels.analog[c].ChnCoeA = 0.0f;
            channels.analog[c].ChnCoeB = 1.0f;
        }
        for (int c = 0; c < kSwitch; ++c) channels.sw[c].SWStartID = switchType(c);

        // 60 algorithms over the 33 three-phase groups; thresholds out of reach.
        static const int types[] = {10, 13, 16, 17, 21, 22, 5, 6, 8, 11, 12, 14, 15, 19, 20, 3, 4, 7, 9, 18, 1, 2};
        triggers.ConfirmTriggerNum = 4;
        triggers.IDStartBin = 1;
        triggers.IDStartAnalog = 1;
        triggers.IDPreventSameAlgorithm = 1;
        triggers.Algorithm_Num = 60;
        for (int k = 0; k < 60; ++k) {
            const int t = types[k % (sizeof(types) / sizeof(types[0]))];
            auto& a = triggers.algorithms[k];
            const auto& info = config::algorithmType(t);
            a.Type = t;
            a.UsedChn = info.channelCount;
            a.SetPointNum = info.setPointCount;
            const int g = (k * 7) % 33, g2 = (k * 7 + 11) % 33;
            for (int j = 0; j < a.UsedChn; ++j) a.Channel[j] = 3 * (j < 3 ? g : g2) + j % 3;
            if (t == 17) {
                for (int j = 0; j < 3; ++j) a.Channel[j] = 3 * g + j;
                a.Channel[3] = 99;
                for (int j = 0; j < 3; ++j) a.Channel[4 + j] = 3 * g2 + j;
            }
            float* sp = a.SetPoint.data();
            switch (t) {
            case 1: sp[0] = 5.0f; break;               // above full scale
            case 2: sp[0] = -5.0f; break;              // below zero
            case 3: case 9: sp[0] = 5.0f; break;
            case 4: sp[0] = -5.0f; break;
            case 5: case 7: case 18: case 8: case 11: case 12: case 10: sp[0] = 5.0f; break;
            case 6: sp[0] = 0.05f; break;
            case 13: sp[0] = 5.0f; sp[1] = 5.0f; sp[2] = 2.0f; break;
            case 14: sp[0] = -1000.0f; break;
            case 15: sp[0] = 45.0f; sp[1] = 0.5f; break;
            case 16: sp[0] = 5.0f; break;
            case 17: sp[0] = 1.0f; sp[1] = -5.0f; sp[2] = -1000.0f; break;
            case 19: sp[0] = 0.01f; sp[1] = 5.0f; break;
            case 20: sp[0] = 5.0f; sp[1] = 5.0f; break;
            case 21: sp[0] = 100.0f; sp[1] = 0.5f; break;
            case 22: sp[0] = 5.0f; sp[1] = 5.0f; sp[2] = 1000.0f; break;
            default: break;
            }
        }

        // kBlocks consecutive blocks of three-phase sines with noise.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-6, 6);
        const int total = kHistory + kBlocks * kFrames;
        std::vector<uint16_t> frames(static_cast<std::size_t>(total) * kWords);
        const double pi = 3.14159265358979323846;
        for (int f = 0; f < total; ++f) {
            uint16_t* w = &frames[static_cast<std::size_t>(f) * kWords];
            const double ph = 2 * pi * 50.0 * (f - kHistory) / kRate;
            for (int c = 0; c < kAnalog; ++c) {
                const double amp = c == 99 ? 0.0 : 900.0 + 3.0 * (c / 3);
                const double v = 2048.0 + amp * std::sin(ph - 2 * pi / 3 * (c % 3) + 0.1 * (c / 3)) +
                                 0.04 * amp * std::sin(3 * ph) + noise(rng);
                w[c] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
            }
            for (int s = 0; s < kSwitch / 16; ++s) w[kAnalog + s] = 0;
            for (int c = 0; c < kSwitch; ++c)
                if (switchLevel(c)) w[kAnalog + c / 16] |= static_cast<uint16_t>(1u << (c % 16));
        }
        for (int b = 0; b < kBlocks; ++b) {
            const auto first = frames.begin() + static_cast<std::ptrdiff_t>(b) * kFrames * kWords;
            windows.emplace_back(first, first + static_cast<std::ptrdiff_t>(kHistory + kFrames) * kWords);
        }
    }
};

void BM_CopyBlock(benchmark::State& state) {
    std::vector<uint16_t> from(kBlockWords, 2048), to(kBlockWords);
    const double copy = copySecondsPerBlock();
    const double start = movanta::bench::threadCpuSeconds();
    for (auto _ : state) copyBlock(from, to);
    const double perBlock = (movanta::bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ratio_vs_copy"] = perBlock / copy;
    state.counters["realtime_factor"] = kSecondsPerBlock / perBlock;
}

void BM_EvaluateBlockLargest(benchmark::State& state) {
    auto setup = std::make_unique<Setup>();
    TriggerEngine engine;
    TriggerInput in;
    in.channels = &setup->channels;
    in.triggers = &setup->triggers;
    in.sampleRate = kRate;
    in.numSamp = kFrames;
    in.numChn = kWords;
    in.maxBlock = 200;
    const TriggerPreparationResult prep = engine.prepare(in);
    if (prep.refused || !prep.analogReady || !prep.switchEnabled || prep.historyFrames != kHistory) {
        state.SkipWithError("preparation did not give the expected run");
        return;
    }
    TriggerRecord record;
    // warm-up: one pass through the data, which must not trigger
    for (int b = 0; b < kBlocks; ++b) {
        engine.evaluateBlock(setup->windows[b], true, false, record);
        engine.addContinuity(kFrames);
    }
    if (record.recording != 0) {
        state.SkipWithError("the benchmark signals triggered");
        return;
    }
    const double copy = copySecondsPerBlock();
    int b = 0;
    const double start = movanta::bench::threadCpuSeconds();
    for (auto _ : state) {
        engine.evaluateBlock(setup->windows[b], true, false, record);
        engine.addContinuity(kFrames);
        b = b + 1 == kBlocks ? 0 : b + 1;
        benchmark::ClobberMemory();
    }
    const double perBlock = (movanta::bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    if (record.recording != 0) state.SkipWithError("the benchmark signals triggered");
    state.counters["ratio_vs_copy"] = perBlock / copy;
    state.counters["realtime_factor"] = kSecondsPerBlock / perBlock;
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CopyBlock);
BENCHMARK(BM_EvaluateBlockLargest);
BENCHMARK_MAIN();
