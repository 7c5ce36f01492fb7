// Cost of the digital filter over the largest record the window filters in
// one go: 100 analog channels × 120 000 frames at 10 kHz (12 s of data),
// the windowed-sinc FIR low-pass at its largest order, 1024, over the whole
// record; and the spike limiter and the IIR filter over the same record.
//
// Reported besides the time:
//   realtime_factor  seconds of data filtered per second of CPU.
//   ratio_vs_copy    CPU time of the filter over that of one plain copy of
//                    the record's 12 million words, measured in the same run.
//   ratio_vs_plain   (FIR only) CPU time per output of the filter over that
//                    of the plain model that shifts an N-word window by one
//                    word per output and sums it, on one channel of the same
//                    record in the same run: below 1 means faster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/digital_filter.h"
#include "bench_baseline.h"

using namespace movanta;
using namespace movanta::analysis;

namespace {

constexpr int kChannels = 100;
constexpr int kFrames = 120000;
constexpr double kRate = 10000.0;
constexpr double kSeconds = kFrames / kRate;

const std::vector<uint16_t>& record() {
    static const std::vector<uint16_t> words = [] {
        std::vector<uint16_t> w(static_cast<std::size_t>(kChannels) * kFrames);
        std::mt19937 rng(9);
        std::normal_distribution<double> noise(0.0, 30.0);
        const double pi = std::acos(-1.0);
        for (int f = 0; f < kFrames; ++f)
            for (int c = 0; c < kChannels; ++c)
                w[static_cast<std::size_t>(f) * kChannels + c] = static_cast<uint16_t>(std::clamp(
                    std::lround(2048.0 + 1500.0 * std::sin(2 * pi * 50.0 * f / kRate - c) +
                                noise(rng)),
                    0L, 4095L));
        return w;
    }();
    return words;
}

FilterPlan plan(FilterType type, LowPassKind kind, int order) {
    FilterRequest r;
    r.settings.FilterType = static_cast<int32_t>(type);
    r.settings.LowPassType = static_cast<int32_t>(kind);
    r.settings.LowPassOrder = order;
    r.settings.LowPassFrq = 200.0;
    r.settings.LowPassWindowType = static_cast<int32_t>(FirWindow::Blackman);
    r.analog = kChannels;
    r.frames = kFrames;
    r.sampleRate = kRate;
    return prepareFilter(r).plan;
}

/// The plain model's CPU seconds per output at order `order`: one channel,
/// the first `outputs` frames, the window shifted word by word.
double plainSecondsPerOutput(const std::vector<float>& taps, int outputs) {
    const std::vector<uint16_t>& w = record();
    const int N = static_cast<int>(taps.size());
    const int e = (N - 1) / 2 - 1;
    std::vector<uint16_t> window(N), out(outputs);
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double start = bench::threadCpuSeconds();
        for (int m = 0; m < N - 1; ++m) {
            long j = static_cast<long>(e) - N + 1 + m;
            if (j < 0) j += kFrames;
            window[m + 1] = w[static_cast<std::size_t>(j) * kChannels];
        }
        for (int i = 0; i < outputs; ++i) {
            for (int m = 0; m + 1 < N; ++m) window[m] = window[m + 1];
            window[N - 1] = w[static_cast<std::size_t>(i + e) * kChannels];
            float y = 0.0f;
            for (int k = 1; k <= N; ++k) y += taps[k - 1] * static_cast<float>(window[N - k]);
            out[i] = static_cast<uint16_t>(std::clamp(y, 0.0f, 4095.0f));
        }
        benchmark::DoNotOptimize(out.data());
        best = std::min(best, (bench::threadCpuSeconds() - start) / outputs);
    }
    return best;
}

void runFilter(benchmark::State& state, const FilterPlan& p) {
    const double copy = bench::copySeconds(record().size());
    std::vector<uint16_t> words;
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        words = record();
        state.ResumeTiming();
        const double start = bench::threadCpuSeconds();
        applyFilter(words, kChannels, kFrames, p);
        cpu += bench::threadCpuSeconds() - start;
        benchmark::DoNotOptimize(words.data());
    }
    const double per = cpu / static_cast<double>(state.iterations());
    state.counters["realtime_factor"] = kSeconds / per;
    state.counters["ratio_vs_copy"] = per / copy;
}

void BM_FirOrder1024(benchmark::State& state) {
    const FilterPlan p = plan(FilterType::LowPass, LowPassKind::Fir, 1024);
    runFilter(state, p);
    const double perOutput =
        state.counters["realtime_factor"] > 0
            ? kSeconds / state.counters["realtime_factor"] / (double(kChannels) * kFrames)
            : 0.0;
    state.counters["ratio_vs_plain"] = perOutput / plainSecondsPerOutput(p.taps, 4000);
}

void BM_Iir(benchmark::State& state) {
    runFilter(state, plan(FilterType::LowPass, LowPassKind::Iir, 10));
}
void BM_SpikeLimiter(benchmark::State& state) {
    runFilter(state, plan(FilterType::SpikeLimiter, LowPassKind::Fir, 10));
}

}  // namespace

BENCHMARK(BM_FirOrder1024)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Iir)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SpikeLimiter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
