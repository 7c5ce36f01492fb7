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

#include <memory>

#include "analysis/cycle_measures.h"
#include "bench_baseline.h"
#include "display/band_layout.h"
#include "display/mark_overlay.h"
#include "largest_screen.h"

using namespace movanta;
using namespace movanta::display;

namespace {

constexpr int kChannels = bench::kLargestChannels;
constexpr int kFrames = bench::kLargestFrames;
constexpr double kRate = bench::kLargestRate;
constexpr int kN = 240;

/// The largest screen with both marks a second into it, the last channel
/// a down-counter, and the data of a record.
struct Scene : bench::LargestScreen {
    MarkState marks;
    DisplayedChannels displayed;

    Scene() {
        cfg.card.AmpGain = 0;
        cfg.channels.analog[kChannels - 1].ChnIDDC =
            static_cast<int32_t>(config::ChannelKind::Count);
        for (int f = 0; f < kFrames; ++f)
            words[static_cast<std::size_t>(f) * kChannels + kChannels - 1] =
                static_cast<uint16_t>(60000 - 7 * f);
        ViewBuffer b = vm.buffer();
        b.source = SourceKind::Record;
        vm.setBuffer(b);
        vm.setXZoom(1);
        vm.state().mark1 = 60001;
        vm.state().mark2 = 61001;
        marks.settings.MarkHarmonics1 = 3;
        marks.settings.MarkAnalSpeedThresholdV = 2048;
        marks.settings.MarkAnalSpeedNumS1 = kN;
        displayed = displayedChannels(selectBands(vm), kChannels);
    }
    MarkInputs inputs() const {
        return {.view = &vm,
                .marks = &marks,
                .config = &cfg,
                .displayed = &displayed,
                .verdicts = {},
                .plotWidth = 1915};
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
