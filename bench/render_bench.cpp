// Cost of one full redraw of the waveform picture at the largest screen the
// recorder shows: 100 analog channels (all bands), 120 000 frames on screen,
// drawn into a 1920 × 1080 image.
//
// Reported besides the time:
//   ratio_vs_minmax  CPU time of the redraw over that of one plain pass
//                    computing the minimum and maximum of each channel over
//                    the same 12 million words, measured in the same run.
//
// And what the view settings do to a redraw of the main window's usual
// picture (4 analog and 16 switch channels, a ring of 200 blocks of 300
// frames, a quarter of it on screen, 1000 × 500 pixels, 5 X divisions):
//   ratio_vs_normal  CPU time of the redraw with one setting pushed to its
//                    extreme over that of the usual picture, same run. No
//                    setting may make a redraw cost more than a few usual
//                    ones: the drawing is bounded by the picture's pixels.
//
// And what moving a mark with the mouse costs on the largest screen, in the
// main window's view (1920 × 1080, shown on the offscreen platform, both
// labels with one line per channel: RMS and one-cycle frequency):
//   ratio_vs_redraw  CPU time of a mouse move that drags Mark1, until the
//                    screen shows it (the new label texts, the columns and
//                    label areas copied again from the picture, the marks
//                    drawn over them), over that of a full redraw shown on
//                    the screen (waveforms, the whole copy, the marks),
//                    interleaved with the moves in the same run. The
//                    waveforms are never drawn by a move (the benchmark
//                    fails if one is). Expected: at most 0.05.
//   redraw_ms        CPU time of that full redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_baseline.h"
#include "largest_screen.h"
#include "display/ui/waveform_view.h"

using namespace movanta;
using namespace movanta::display;

namespace {

constexpr int kChannels = bench::kLargestChannels;
constexpr int kFrames = bench::kLargestFrames;
using Scene = bench::LargestScreen;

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

// ---------------------------------------------------------------- settings

/// The main window's usual picture: `analog` + `binary` channels of a sine
/// and a toggling switch word, 60 000 frames at 10 kHz, 1000 × 500 pixels.
struct UsualScene {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    ViewModel vm;
    QImage img{1000, 500, QImage::Format_RGB32};
    RenderScratch scratch;

    UsualScene(int analog, int binary) {
        constexpr int kRingFrames = 200 * 300;
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = analog;
        cfg.channels.SW_Num = binary;
        cfg.channels.applyOneChannelPerLine();
        const int stride = cfg.channels.numChn();
        words.resize(static_cast<std::size_t>(stride) * kRingFrames);
        const double pi = std::acos(-1.0);
        for (int f = 0; f < kRingFrames; ++f) {
            uint16_t* w = &words[static_cast<std::size_t>(f) * stride];
            for (int c = 0; c < analog; ++c)
                w[c] = static_cast<uint16_t>(
                    std::lround(2048.0 + 400.0 * std::sin(2 * pi * 50.0 * f / 10000.0 - c)));
            for (int k = analog; k < stride; ++k) w[k] = (f / 3000) % 2 ? 0xFFFF : 0x0000;
        }
        vm.setChannelModel(&cfg.channels);
        ViewBuffer b;
        b.words = words;
        b.stride = stride;
        b.frames = kRingFrames;
        b.samplesPerBlock = 300;
        b.blocks = 200;
        b.firstBlock = 57;
        b.triggerBlock = 120;
        b.sampleRate = 10000;
        vm.setBuffer(b);
        vm.setScopeMode(analog <= 4 ? ScopeMode::Group4 : ScopeMode::AnalogBinary);
    }
    void redraw() {
        QPainter p(&img);
        RenderInput in;
        in.config = &cfg;
        in.view = &vm;
        paintWaveforms(p, img.rect(), in, &scratch);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    /// CPU seconds of one redraw: the best of five rounds of 20.
    double seconds() {
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const double start = bench::threadCpuSeconds();
            for (int i = 0; i < 20; ++i) redraw();
            best = std::min(best, (bench::threadCpuSeconds() - start) / 20);
        }
        return best;
    }
};

double usualSeconds() {
    static double measured = 0.0;
    if (measured > 0.0) return measured;
    UsualScene s(4, 16);
    return measured = s.seconds();
}

enum class Extreme {
    Usual,
    Divisions99999,
    Divisions99999SampleScale,
    EveryFrameOnScreen,
    YZoom2000,
    GridAndScaleSwitches,
    AllBandsOfAFullCard,
};

void BM_RedrawSetting(benchmark::State& state) {
    const auto which = static_cast<Extreme>(state.range(0));
    const double base = usualSeconds();
    UsualScene s(which == Extreme::AllBandsOfAFullCard ? 100 : 4,
                 which == Extreme::AllBandsOfAFullCard ? 192 : 16);
    ViewModel& vm = s.vm;
    switch (which) {
        case Extreme::Usual:
            break;
        case Extreme::Divisions99999:
            vm.state().xDivisions = 99999;  // as an old settings file may hold it
            break;
        case Extreme::Divisions99999SampleScale:
            vm.state().xDivisions = 99999;
            vm.state().timeAlignedX = false;
            break;
        case Extreme::EveryFrameOnScreen:
            vm.setXZoom(1);
            break;
        case Extreme::YZoom2000:
            vm.setYZoom(2000);
            vm.setDCDisplay(true);
            break;
        case Extreme::GridAndScaleSwitches:
            vm.setScopeMode(ScopeMode::AnalogBinary);
            vm.state().dottedGrid = true;
            vm.state().detailedScale = true;
            vm.state().scaleAlways = true;
            vm.state().xDivisions = 99999;
            break;
        case Extreme::AllBandsOfAFullCard:
            vm.setXZoom(1);
            vm.state().scaleAlways = true;
            vm.state().dottedGrid = true;
            vm.state().xDivisions = 99999;
            break;
    }
    const double start = bench::threadCpuSeconds();
    for (auto _ : state) s.redraw();
    const double per =
        (bench::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ratio_vs_normal"] = per / base;
}

// ---------------------------------------------------------------- marks

/// The largest screen in a shown view with both marks typed.
struct MarkScene {
    Scene& s = scene();
    WaveformView view;

    MarkScene() {
        view.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));  // the program's font
        view.resize(1920, 1080);
        view.setConfiguration(&s.cfg);
        MarkState marks;
        marks.settings.MarkType1 = 2;  // RMS
        marks.settings.MarkType2 = 4;  // one-cycle frequency
        view.setMarks(marks);
        view.setBuffer(s.vm.buffer());
        view.viewModel().setXZoom(1);
        view.viewModel().setScopeMode(ScopeMode::All);
        view.show();
        view.refresh();
        QCoreApplication::processEvents();
        // Mark1 is taken at the left; Mark2 stays at the right edge.
        mouse(QEvent::MouseButtonPress, 200, 300);
    }
    void mouse(QEvent::Type type, int x, int y) {
        const QPointF at(x, y);
        QMouseEvent e(type, at, view.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    }
    /// A redraw of everything, shown.
    void redraw() {
        view.refresh();
        QCoreApplication::processEvents();
    }
    /// One step of a drag, shown.
    void move(int step) {
        mouse(QEvent::MouseMove, 200 + 37 * (step % 20), 300 + 11 * (step % 7));
        QCoreApplication::processEvents();
    }
};

/// The view is a widget: it goes before the application does.
std::unique_ptr<MarkScene>& markSceneSlot() {
    static std::unique_ptr<MarkScene> s;
    return s;
}

MarkScene& markScene() {
    auto& s = markSceneSlot();
    if (!s) s = std::make_unique<MarkScene>();
    return *s;
}

void BM_MoveMark(benchmark::State& state) {
    MarkScene& m = markScene();
    // The full redraws that the ratio is taken against run between the
    // moves, so that both see the same machine; they are left out of the
    // benchmark's own time.
    constexpr int kMovesPerRedraw = 10;
    double moves = 0.0, redraws = 0.0;
    int64_t moveCount = 0, redrawCount = 0, pictures = 0;
    int step = 0;
    for (auto _ : state) {
        if (step % kMovesPerRedraw == 0) {
            state.PauseTiming();
            const double start = bench::threadCpuSeconds();
            m.redraw();
            redraws += bench::threadCpuSeconds() - start;
            ++redrawCount;
            pictures = m.view.pictureCount();
            state.ResumeTiming();
        }
        const double start = bench::threadCpuSeconds();
        m.move(step++);
        moves += bench::threadCpuSeconds() - start;
        ++moveCount;
        if (m.view.pictureCount() != pictures) {
            state.SkipWithError("a mark move drew the waveforms");
            break;
        }
    }
    if (moveCount == 0 || redrawCount == 0) return;
    const double move = moves / static_cast<double>(moveCount);
    const double redraw = redraws / static_cast<double>(redrawCount);
    state.counters["redraw_ms"] = redraw * 1e3;
    state.counters["ratio_vs_redraw"] = move / redraw;
}

}  // namespace

BENCHMARK(BM_MoveMark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinMaxPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAllChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawSetting)
    ->ArgName("setting")
    ->DenseRange(0, static_cast<int>(Extreme::AllBandsOfAFullCard))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    markSceneSlot().reset();
    return 0;
}
