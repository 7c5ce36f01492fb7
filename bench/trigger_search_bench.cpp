// Cost of the trigger-point search over a whole stored record: 10 000 blocks
// of 240 frames (2.4 million frames, 200 s at 12 kHz, 240 points per cycle),
// 16 analog channels and one switch word, 60 algorithms of every type whose
// set points are never reached, so every algorithm is judged at every frame.
//
// Reported besides the time:
//   per_frame_algorithm_vs_read  CPU time per frame and algorithm of the
//                    search, over the CPU time per frame of one pass that
//                    reads every word of the same frames (same run);
//   ns_per_frame_algorithm       the same cost in nanoseconds.
#include <benchmark/benchmark.h>

#include "bench_baseline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "config/settings.h"
#include "recording/trigger_search.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

constexpr int kAnalog = 16;
constexpr int kWords = kAnalog + 1;
constexpr int kBlocks = 10000;
constexpr int kPerBlock = 240;
constexpr int64_t kFrames = int64_t{kBlocks} * kPerBlock;
constexpr double kRate = 12000.0;
constexpr int kAlgorithms = 60;

struct Record {
    config::Configuration cfg;
    std::vector<uint16_t> words;

    Record() {
        cfg.channels.Analog_Num = kAnalog;
        cfg.channels.ACFrq = 50.0f;
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        for (int c = 0; c < kAnalog; ++c) {
            cfg.channels.analog[c].ChnCoeA = 0.0f;
            cfg.channels.analog[c].ChnCoeB = 1.0f;
        }
        // Every type in turn over five three-phase groups; thresholds out of reach.
        static const int types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
        config::TriggerSettings& t = cfg.triggers;
        t.Algorithm_Num = kAlgorithms;
        for (int k = 0; k < kAlgorithms; ++k) {
            const int type = types[k % 22];
            config::TriggerAlgorithm& a = t.algorithms[static_cast<std::size_t>(k)];
            a.Type = type;
            a.UsedChn = config::algorithmType(type).channelCount;
            const int g = k % 5, g2 = (k + 2) % 5;
            for (int j = 0; j < config::kMaxAlgorithmChannels; ++j) a.Channel[j] = 3 * (j < 3 ? g : g2) + j % 3;
            if (type == 17) a.Channel[3] = 15;  // the field voltage: a DC channel
            float* sp = a.SetPoint.data();
            switch (type) {
                case 2: case 4: sp[0] = -100.0f; break;
                case 6: sp[0] = 0.01f; break;
                case 13: sp[0] = 100.0f; sp[1] = 100.0f; sp[2] = 100.0f; break;
                case 14: sp[0] = -1e6f; break;
                case 15: sp[0] = 40.0f; sp[1] = 0.5f; break;
                case 17: sp[0] = 0.0f; sp[1] = -100.0f; sp[2] = -1e6f; break;
                case 19: sp[0] = 0.01f; sp[1] = 100.0f; break;
                case 21: sp[0] = 100.0f; sp[1] = 0.5f; break;
                case 22: sp[0] = 100.0f; sp[1] = 100.0f; sp[2] = 1e6f; break;
                default: sp[0] = sp[1] = sp[2] = 100.0f; break;
            }
        }
        // Three-phase sines with a little third harmonic and noise.
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> noise(-4, 4);
        words.resize(static_cast<std::size_t>(kFrames) * kWords);
        const double pi = 3.14159265358979323846;
        for (int64_t f = 0; f < kFrames; ++f) {
            uint16_t* w = &words[static_cast<std::size_t>(f) * kWords];
            const double ph = 2 * pi * 50.0 * static_cast<double>(f) / kRate;
            for (int c = 0; c < kAnalog; ++c) {
                const double v = c == 15 ? 2500.0
                                         : 2048.0 + 800.0 * std::sin(ph - 2 * pi / 3 * (c % 3) + 0.1 * (c / 3)) +
                                               30.0 * std::sin(3 * ph) + noise(rng);
                w[c] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
            }
            w[kAnalog] = static_cast<uint16_t>(f);
        }
    }
    EvaluationFrames data() const { return {words, kWords, kFrames, kRate}; }
};

const Record& record() {
    static const auto r = std::make_unique<Record>();
    return *r;
}

/// CPU seconds of one pass that reads every word of the frames.
double readSeconds(const std::vector<uint16_t>& words) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double start = movanta::bench::threadCpuSeconds();
        uint64_t sum = 0;
        for (uint16_t w : words) sum += w;
        benchmark::DoNotOptimize(sum);
        best = std::min(best, movanta::bench::threadCpuSeconds() - start);
    }
    return best;
}

void searchBench(benchmark::State& state, HarmonicMethod method) {
    const Record& r = record();
    const double read = readSeconds(r.words);
    double spent = 0;
    for (auto _ : state) {
        const double start = movanta::bench::threadCpuSeconds();
        const SearchOutcome o = searchTriggerPoints(r.cfg, r.data(), kFrames, method);
        spent += movanta::bench::threadCpuSeconds() - start;
        if (!o.points.empty() || o.searchedFrames != kFrames) {
            state.SkipWithError("the benchmark record fired");
            return;
        }
    }
    const double perSearch = spent / static_cast<double>(state.iterations());
    const double perFrameAlgorithm = perSearch / static_cast<double>(kFrames) / kAlgorithms;
    state.counters["per_frame_algorithm_vs_read"] = perFrameAlgorithm / (read / static_cast<double>(kFrames));
    state.counters["ns_per_frame_algorithm"] = perFrameAlgorithm * 1e9;
}

void BM_SearchExact(benchmark::State& state) { searchBench(state, HarmonicMethod::Exact); }
void BM_SearchFourier(benchmark::State& state) { searchBench(state, HarmonicMethod::Fourier); }

}  // namespace

BENCHMARK(BM_SearchExact)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFourier)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
