// Cost of the spectrum window's FFT against FFTW's single-precision complex
// transform of the same length and data in the same run (FFTW is only the
// baseline here; the program has its own transform).
//
// Both transform in place over separate real and imaginary arrays, the
// layout the spectrum window works in (FFTW's split-array plan, planned with
// FFTW_MEASURE before timing); each iteration first copies the same random
// input into the work arrays, for both alike.
//
// Reported besides the time:
//   ratio_vs_fftw              CPU time per transform over FFTW's split-array
//                              plan's: below 1 means faster.
//   ratio_vs_fftw_interleaved  the same against FFTW's usual interleaved
//                              complex plan of the same data.
//   realtime_factor            (largest length) seconds of 10 kHz data
//                              transformed per second of CPU.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/fft.h"
#include "bench_baseline.h"

using namespace movanta;

namespace {

struct Data {
    std::vector<float> re, im, workRe, workIm;
    explicit Data(int n) : re(n), im(n), workRe(n), workIm(n) {
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            re[i] = u(rng);
            im[i] = u(rng);
        }
    }
    void load() {
        std::memcpy(workRe.data(), re.data(), re.size() * sizeof(float));
        std::memcpy(workIm.data(), im.data(), im.size() * sizeof(float));
    }
};

/// Best-of-seven CPU seconds per call of `f`, `calls` calls a round.
template <typename F>
double bestSeconds(F&& f, int calls) {
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        const double start = bench::threadCpuSeconds();
        for (int i = 0; i < calls; ++i) f();
        best = std::min(best, (bench::threadCpuSeconds() - start) / calls);
    }
    return best;
}

struct Baselines {
    double split = 0, interleaved = 0;
};

Baselines fftwSeconds(int n, int calls) {
    Data d(n);
    fftwf_iodim dim{n, 1, 1};
    fftwf_plan split = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, d.workRe.data(),
                                                 d.workIm.data(), d.workRe.data(),
                                                 d.workIm.data(), FFTW_MEASURE);
    auto* buf = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    fftwf_plan inter = fftwf_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
    Baselines b;
    b.split = bestSeconds(
        [&] {
            d.load();
            fftwf_execute_split_dft(split, d.workRe.data(), d.workIm.data(), d.workRe.data(),
                                    d.workIm.data());
            benchmark::ClobberMemory();
        },
        calls);
    b.interleaved = bestSeconds(
        [&] {
            for (int i = 0; i < n; ++i) {
                buf[i][0] = d.re[i];
                buf[i][1] = d.im[i];
            }
            fftwf_execute(inter);
            benchmark::ClobberMemory();
        },
        calls);
    fftwf_destroy_plan(split);
    fftwf_destroy_plan(inter);
    fftwf_free(buf);
    return b;
}

void BM_Fft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int calls = std::max(4, (1 << 22) / n);
    const Baselines base = fftwSeconds(n, calls);
    Data d(n);
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) {
        d.load();
        analysis::fft(d.workRe.data(), d.workIm.data(), n);
        benchmark::ClobberMemory();
    }
    const double per =
        (bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ratio_vs_fftw"] = per / base.split;
    state.counters["ratio_vs_fftw_interleaved"] = per / base.interleaved;
    if (n == analysis::kFftMaxLength) state.counters["realtime_factor"] = n / 10000.0 / per;
}

}  // namespace

BENCHMARK(BM_Fft)->Arg(1024)->Arg(4096)->Arg(32768);

BENCHMARK_MAIN();
