// Cost of what the marks compute, at the largest screen the recorder shows:
// 100 analog channels of three-phase sines with noise, 120 000 frames on
// screen at 12 kHz (240 points per cycle), every channel displayed.
//
//   BM_MarkLabel/<type>   the text of one mark label, one line per channel
//                         (types 0 instant, 2 RMS, 3 phase, 4 one-cycle
//                         frequency, 12 harmonic, 19 speed, 21 average
//                         between marks 1000 frames apart);
//   BM_Measurement/<m>    one measurement on one channel (0 RMS, 1 phase,
//                         2 third harmonic, 3 four-cycle frequency, 4
//                         counter speed over 240 frames);
//   BM_MarkOverlay        the whole overlay after a mark moved: lines, the
//                         notice and both labels (types 2 and 4).
//
// Reported besides the time:
//   ratio_vs_copy  CPU time over that of one plain copy of the frames the
//                  computation reads (whole frames, as they pass through
//                  the cache), measured in the same run. For the overlay
//                  the baseline is a copy of every frame on screen, which
//                  a redraw of the waveforms reads at the least: the
//                  overlay's ratio bounds its cost against a redraw.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/cycle_measures.h"
#include "bench_baseline.h"
#include "display/band_layout.h"
#include "display/mark_overlay.h"

using namespace movanta;
using namespace movanta::display;

namespace {

constexpr int kChannels = 100;
constexpr int kFrames = 120000;
constexpr double kRate = 12000.0;
constexpr int kN = 240;

struct Scene {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    ViewModel vm;
    MarkState marks;
    DisplayedChannels displayed;

    Scene() {
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.card.AmpGain = 0;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = kChannels;
        cfg.channels.SW_Num = 0;
        cfg.channels.applyOneChannelPerLine();
        // The last channel counts down, for the counter speed.
        cfg.channels.analog[kChannels - 1].ChnIDDC =
            static_cast<int32_t>(config::ChannelKind::Count);
        words.resize(static_cast<std::size_t>(kChannels) * kFrames);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 4.0);
        const double pi = std::acos(-1.0);
        for (int f = 0; f < kFrames; ++f) {
            const double ph = 2 * pi * f / kN;
            for (int c = 0; c < kChannels; ++c) {
                const double v = 2048.0 + 900.0 * std::sin(ph - 2 * pi / 3 * (c % 3)) + noise(rng);
                words[static_cast<std::size_t>(f) * kChannels + c] =
                    static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
            }
            words[static_cast<std::size_t>(f) * kChannels + kChannels - 1] =
                static_cast<uint16_t>(60000 - 7 * f);
        }
        vm.setChannelModel(&cfg.channels);
        ViewBuffer b;
        b.words = words;
        b.stride = kChannels;
        b.frames = kFrames;
        b.samplesPerBlock = 600;
        b.blocks = kFrames / 600;
        b.sampleRate = kRate;
        b.source = SourceKind::Record;
        vm.setBuffer(b);
        vm.setXZoom(1);
        vm.setScopeMode(ScopeMode::All);
        vm.state().mark1 = 60001;
        vm.state().mark2 = 61001;
        marks.settings.MarkHarmonics1 = 3;
        marks.settings.MarkAnalSpeedThresholdV = 2048;
        marks.settings.MarkAnalSpeedNumS1 = kN;
        displayed = displayedChannels(selectBands(vm), kChannels);
    }
    MarkInputs inputs() const {
        MarkInputs in;
        in.view = &vm;
        in.marks = &marks;
        in.config = &cfg;
        in.displayed = &displayed;
        in.plotWidth = 1915;
        return in;
    }
};

Scene& scene() {
    static auto s = std::make_unique<Scene>();
    return *s;
}

/// Frames a mark text of `type` reads per channel.
std::size_t framesRead(int type) {
    switch (type) {
        case 0:
            return 1;
        case 4:
        case 19:
            return 2 * kN;  // a walk back over two crossings
        case 21:
            return 1001;
        default:
            return kN;
    }
}

void report(benchmark::State& state, double start, std::size_t frames) {
    const double per =
        (bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    const std::size_t words = frames * kChannels;
    state.counters["ratio_vs_copy"] = per / bench::copySeconds(words, words > 1000000 ? 5 : 500);
}

void BM_MarkLabel(benchmark::State& state) {
    Scene& s = scene();
    const int type = static_cast<int>(state.range(0));
    s.marks.settings.MarkType1 = type;
    const MarkInputs in = s.inputs();
    bench::copySeconds(framesRead(type) * kChannels);  // measured before the clock starts
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(markLabelText(in, 1));
    report(state, start, framesRead(type));
}
BENCHMARK(BM_MarkLabel)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Arg(12)->Arg(19)->Arg(21);

void BM_Measurement(benchmark::State& state) {
    Scene& s = scene();
    const analysis::FrameView f(s.words, kChannels, kFrames, 0, kFrames);
    analysis::Scaling sc;
    sc.zeroCode = 2048.0;
    sc.fullScaleCode = 4095.0;
    sc.sampleRate = kRate;
    sc.pointsPerCycle = kN;
    const analysis::AnalogTrace t{5};
    const analysis::AnalogTrace counter{kChannels - 1};
    analysis::SpeedSettings sp;
    sp.samples = kN;
    const int64_t q = 60000;
    const int which = static_cast<int>(state.range(0));
    const std::size_t frames = which == 3 ? 5 * kN : kN;
    bench::copySeconds(frames * kChannels);
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) {
        switch (which) {
            case 0:
                benchmark::DoNotOptimize(analysis::cycleRms(f, sc, t, q));
                break;
            case 1:
                benchmark::DoNotOptimize(analysis::phaseAngle(f, sc, t, q));
                break;
            case 2:
                benchmark::DoNotOptimize(analysis::harmonic(f, sc, t, q, 3));
                break;
            case 3:
                benchmark::DoNotOptimize(analysis::frequency(f, sc, t, q, 4));
                break;
            default:
                benchmark::DoNotOptimize(analysis::counterSpeed(f, sc, counter, q, sp));
                break;
        }
    }
    report(state, start, frames);
}
BENCHMARK(BM_Measurement)->DenseRange(0, 4);

void BM_MarkOverlay(benchmark::State& state) {
    Scene& s = scene();
    s.marks.settings.MarkType1 = 2;
    s.marks.settings.MarkType2 = 4;
    const MarkInputs in = s.inputs();
    const OverlayGeometry g{1920, 1080, 4, 2};
    bench::copySeconds(static_cast<std::size_t>(kFrames) * kChannels, 5);
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(markOverlay(in, g, false, true));
    report(state, start, kFrames);
}
BENCHMARK(BM_MarkOverlay);

}  // namespace

BENCHMARK_MAIN();
