// Cost of one full redraw of the waveform picture at the largest screen the
// recorder shows: 100 analog channels (all bands), 120 000 frames on screen,
// drawn into a 1920 × 1080 image.
//
// Reported besides the time:
//   ratio_vs_minmax  CPU time of the redraw over that of one plain pass
//                    computing the minimum and maximum of each channel over
//                    the same 12 million words, measured in the same run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_baseline.h"
#include "display/ui/waveform_view.h"

using namespace movanta;
using namespace movanta::display;

namespace {

constexpr int kChannels = 100;
constexpr int kFrames = 120000;

struct Scene {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    ViewModel vm;
    Scene() {
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = kChannels;
        cfg.channels.SW_Num = 0;
        cfg.channels.applyOneChannelPerLine();
        words.resize(static_cast<std::size_t>(kChannels) * kFrames);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 4.0);
        const double pi = std::acos(-1.0);
        for (int f = 0; f < kFrames; ++f) {
            const double ph = 2 * pi * 50.0 * f / 12000.0;
            for (int c = 0; c < kChannels; ++c) {
                const double v = 2048.0 + 900.0 * std::sin(ph - 2 * pi / 3 * (c % 3)) + noise(rng);
                words[static_cast<std::size_t>(f) * kChannels + c] =
                    static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
            }
        }
        vm.setChannelModel(&cfg.channels);
        ViewBuffer b;
        b.words = words;
        b.stride = kChannels;
        b.frames = kFrames;
        b.samplesPerBlock = 600;
        b.blocks = kFrames / 600;
        b.sampleRate = 12000;
        vm.setBuffer(b);
        vm.setXZoom(1);
        vm.setScopeMode(ScopeMode::All);
    }
};

/// One plain pass: the minimum and maximum of every channel over every frame.
void minMaxPass(const std::vector<uint16_t>& words, std::array<uint16_t, kChannels>& lo,
                std::array<uint16_t, kChannels>& hi) {
    lo.fill(0xFFFF);
    hi.fill(0);
    for (std::size_t f = 0; f < static_cast<std::size_t>(kFrames); ++f) {
        const uint16_t* w = &words[f * kChannels];
        for (int c = 0; c < kChannels; ++c) {
            lo[c] = std::min(lo[c], w[c]);
            hi[c] = std::max(hi[c], w[c]);
        }
    }
    benchmark::DoNotOptimize(lo.data());
    benchmark::DoNotOptimize(hi.data());
}

double minMaxSeconds(const std::vector<uint16_t>& words) {
    static double measured = 0.0;
    if (measured > 0.0) return measured;
    std::array<uint16_t, kChannels> lo{}, hi{};
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        constexpr int kPasses = 10;
        const double start = bench::threadCpuSeconds();
        for (int i = 0; i < kPasses; ++i) minMaxPass(words, lo, hi);
        best = std::min(best, (bench::threadCpuSeconds() - start) / kPasses);
    }
    return measured = best;
}

Scene& scene() {
    static auto s = std::make_unique<Scene>();
    return *s;
}

void BM_MinMaxPass(benchmark::State& state) {
    Scene& s = scene();
    const double base = minMaxSeconds(s.words);
    std::array<uint16_t, kChannels> lo{}, hi{};
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) minMaxPass(s.words, lo, hi);
    const double per =
        (bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ratio_vs_minmax"] = per / base;
}

void BM_RedrawAllChannels(benchmark::State& state) {
    Scene& s = scene();
    const double base = minMaxSeconds(s.words);
    QImage img(1920, 1080, QImage::Format_RGB32);
    RenderInput in;
    in.config = &s.cfg;
    in.view = &s.vm;
    RenderScratch scratch;
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) {
        QPainter p(&img);
        paintWaveforms(p, img.rect(), in, &scratch);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    const double per =
        (bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ratio_vs_minmax"] = per / base;
}

}  // namespace

BENCHMARK(BM_MinMaxPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAllChannels)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
