// Cost of the spectrum window's recomputation per block during a recorder
// run, at its largest: transforms of 32768 points over eight channels (four
// pairs for the two-channel results) of the largest screen (100 channels,
// 120 000 frames at 12 kHz, 600 frames a block: a block every 50 ms), read
// from the view as the window reads it. As in the window, a recomputation
// takes a copy of the screen and is spread over blocks, one step a block,
// each step ending at its deadline (6 % of the block period). The direct
// correlations are not recomputed per block and are left out.
//
// Reported besides the time (one iteration is one block's step):
//   ratio_vs_block_period  the longest step over the block period: the
//                          window's share of the time between two blocks at
//                          worst (at most 0.1 wanted).
//   p99_vs_block_period    the same for the step that 99 % of the steps
//                          stay within (the longest one may have been held
//                          up by the machine rather than by the work).
//   mean_vs_block_period   the same for the mean step.
//   copy_vs_block_period   the copy of the screen a recomputation begins
//                          with, over the block period.
//   blocks_per_result      blocks a whole recomputation is spread over.
//   ratio_vs_fft           seconds of one whole recomputation (the copy of
//                          the screen and all its steps) over one bare
//                          transform of 32768 points measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "analysis/fft.h"
#include "analysis/spectrum.h"
#include "analysis/spectrum_view.h"
#include "bench_baseline.h"
#include "display/view_spectrum_source.h"
#include "largest_screen.h"

using namespace movanta;

namespace {

double fftSeconds() {
    static const double seconds = [] {
        const int n = analysis::kFftMaxLength;
        std::vector<float> re(n), im(n), wr(n), wi(n);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i) re[i] = u(rng), im[i] = u(rng);
        double best = 1e9;
        for (int round = 0; round < 7; ++round) {
            const double start = bench::threadCpuSeconds();
            for (int k = 0; k < 50; ++k) {
                std::copy(re.begin(), re.end(), wr.begin());
                std::copy(im.begin(), im.end(), wi.begin());
                analysis::fft(wr.data(), wi.data(), n);
                benchmark::ClobberMemory();
            }
            best = std::min(best, (bench::threadCpuSeconds() - start) / 50);
        }
        return best;
    }();
    return seconds;
}

/// range(0): result type; range(1): 1 with overlapped segments; range(2):
/// frames in view (the whole screen, or one transform length).
void BM_SpectrumPerBlock(benchmark::State& state) {
    static bench::LargestScreen screen;
    const auto type = static_cast<analysis::FftResultType>(state.range(0));
    display::ViewModel& vm = screen.vm;
    vm.state().xStart = static_cast<int32_t>(bench::kLargestFrames - state.range(2));
    vm.state().displayWidth = static_cast<int32_t>(state.range(2));
    analysis::SpectrumRequest r;
    r.result = type;
    r.length = analysis::kFftMaxLength;
    r.overlap = state.range(1) != 0;
    r.rate = bench::kLargestRate;
    r.adBits = 12;
    r.vZero = screen.cfg.card.VZero;
    r.vMax = screen.cfg.card.VMax;
    for (int c = 0; c < analysis::kSpectrumMaxCurves; ++c) {
        r.channels.push_back(c);
        r.names.push_back(screen.cfg.channels.analog[c].ChnName);
    }
    analysis::SpectrumEngine engine;
    analysis::SpectrumSnapshot snapshot;
    const display::ViewSpectrumSource src(vm, screen.cfg);
    const bool codes = type == analysis::FftResultType::AmplitudeDensity;
    const double blockPeriod = 600.0 / bench::kLargestRate;
    const auto slice = std::chrono::duration_cast<analysis::SpectrumEngine::Clock::duration>(
        std::chrono::duration<double>(analysis::recomputeSliceSeconds(blockPeriod)));
    // Once through, so that every buffer and the copy's room are in place.
    snapshot.take(src, r.channels, codes);
    engine.compute(r, snapshot);
    double longest = 0.0, total = 0.0, copying = 0.0;
    int64_t blocks = 0, results = 0, copies = 0;
    std::vector<double> steps;
    steps.reserve(100000);
    for (auto _ : state) {
        const double start = bench::threadCpuSeconds();
        const auto deadline = analysis::SpectrumEngine::Clock::now() + slice;
        if (!engine.busy()) {
            snapshot.take(src, r.channels, codes);
            engine.begin(r, snapshot);
            copying += bench::threadCpuSeconds() - start;
            ++copies;
        }
        // As the window does: a copy that used up the step leaves the units
        // to the next block.
        if (analysis::SpectrumEngine::Clock::now() < deadline || engine.unitsDone() > 0)
            if (engine.step(deadline)) ++results;
        benchmark::ClobberMemory();
        const double spent = bench::threadCpuSeconds() - start;
        longest = std::max(longest, spent);
        steps.push_back(spent);
        total += spent;
        ++blocks;
    }
    state.counters["ratio_vs_block_period"] = longest / blockPeriod;
    std::ranges::sort(steps);
    state.counters["p99_vs_block_period"] =
        steps.empty() ? 0.0 : steps[steps.size() * 99 / 100] / blockPeriod;
    state.counters["mean_vs_block_period"] = total / static_cast<double>(blocks) / blockPeriod;
    state.counters["copy_vs_block_period"] =
        copies > 0 ? copying / static_cast<double>(copies) / blockPeriod : 0.0;
    state.counters["blocks_per_result"] =
        results > 0 ? static_cast<double>(blocks) / static_cast<double>(results) : 0.0;
    state.counters["ratio_vs_fft"] =
        results > 0 ? total / static_cast<double>(results) / fftSeconds() : 0.0;
    state.counters["segments"] = engine.result().segments;
    state.SetLabel(std::string(analysis::fftResultText(static_cast<int>(type))));
}

void cases(benchmark::internal::Benchmark* b) {
    for (const int t : {0, 1, 2, 3, 4, 5, 6, 9, 10})
        for (const int overlap : {0, 1})
            for (const int frames : {analysis::kFftMaxLength, bench::kLargestFrames})
                b->Args({t, overlap, frames});
}

}  // namespace

BENCHMARK(BM_SpectrumPerBlock)->Apply(cases)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
