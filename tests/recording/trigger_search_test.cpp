// The trigger-point search against the slow way of finding the same points:
// the evaluation at a frame, asked at every frame until the algorithm fires,
// on random records with random algorithms of every type; and the search's
// end, its cancel and its log texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "recording/offline_evaluation.h"
#include "recording/trigger_search.h"

namespace movanta::recording {
namespace {

constexpr double kPi = 3.14159265358979323846;

/// A record of `analog` channels at `fs` frames a second and 50 Hz.
struct Record {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    int32_t stride = 0;
    int64_t frames = 0;
    double fs = 0;

    EvaluationFrames data() const { return {words, stride, frames, fs}; }
};

/// Sines of random amplitude, phase, DC offset, third harmonic and noise per
/// channel; at a random fault frame the amplitudes and the frequency change
/// and some channels swap phases (a negative-sequence set appears); a slow
/// frequency sweep on some records.
Record randomRecord(std::mt19937& rng, double fs, int analog, int64_t frames) {
    Record r;
    r.stride = analog + 1;  // one switch word after the analog channels
    r.frames = frames;
    r.fs = fs;
    r.cfg.channels.Analog_Num = analog;
    r.cfg.channels.ACFrq = 50.0f;
    r.cfg.card.VZero = 2048.0f;
    r.cfg.card.VMax = 4095.0f;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int c = 0; c < analog; ++c) {
        config::AnalogChannel& ch = r.cfg.channels.analog[static_cast<std::size_t>(c)];
        ch.ChnName = "Chn" + std::to_string(c);
        ch.ChnUnits = "V";
        ch.ChnCoeB = static_cast<float>(0.5 + unit(rng) * 2);
        ch.ChnCoeA = static_cast<float>(unit(rng) - 0.5);
    }
    const int64_t fault = static_cast<int64_t>(frames * (0.3 + 0.5 * unit(rng)));
    const double sweep = unit(rng) < 0.5 ? 0.0 : (unit(rng) - 0.5) * 4;  // Hz/s
    const double f1 = 49.5 + unit(rng), f2 = 48 + 4 * unit(rng);
    struct Shape {
        double before, after, phase, dc, third, noise;
    };
    std::vector<Shape> shapes;
    for (int c = 0; c < analog; ++c)
        shapes.push_back({unit(rng) * 600, unit(rng) * 900, -120.0 * (c % 3) + unit(rng) * 10, (unit(rng) - 0.5) * 200,
                          unit(rng) * 80, unit(rng) * 6});
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    r.words.assign(static_cast<std::size_t>(frames * r.stride), 0);
    double phase = 0;
    for (int64_t n = 0; n < frames; ++n) {
        const double t = n / fs;
        const double f = (n < fault ? f1 : f2) + sweep * t;
        phase += 2 * kPi * f / fs;
        for (int c = 0; c < analog; ++c) {
            const Shape& s = shapes[static_cast<std::size_t>(c)];
            // After the fault the second and third phases swap.
            const double deg = n >= fault && c % 3 != 0 ? -s.phase : s.phase;
            const double a = n < fault ? s.before : s.after;
            const double v = 2048 + s.dc + a * std::sin(phase + deg * kPi / 180) +
                             s.third * std::sin(3 * phase + c) + s.noise * noise(rng);
            r.words[static_cast<std::size_t>(n * r.stride + c)] =
                static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
        }
        r.words[static_cast<std::size_t>(n * r.stride + analog)] = static_cast<uint16_t>(n * 7919);
    }
    return r;
}

/// An algorithm of `type` on random channels (now and then one outside the
/// frame) with set points in the range its quantities take on these records.
config::TriggerAlgorithm randomAlgorithm(std::mt19937& rng, int type, int analog) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    config::TriggerAlgorithm a;
    a.Type = type;
    a.UsedChn = config::algorithmType(type).channelCount;
    for (int k = 0; k < config::kMaxAlgorithmChannels; ++k)
        a.Channel[static_cast<std::size_t>(k)] = static_cast<int32_t>(rng() % static_cast<unsigned>(analog));
    if (unit(rng) < 0.05) a.Channel[rng() % 8] = analog + 3;
    a.SetPointNum = 3;
    auto volts = [&] { return static_cast<float>(unit(rng) * 4); };
    switch (type) {
        case 13: a.SetPoint = {volts(), static_cast<float>(unit(rng) * 0.4), static_cast<float>(unit(rng) * 3)}; break;
        case 14:
        case 17: a.SetPoint = {static_cast<float>((unit(rng) - 0.5) * 6), volts(), static_cast<float>((unit(rng) - 0.5) * 6)}; break;
        case 15: a.SetPoint = {static_cast<float>(48.5 + unit(rng) * 3), volts() / 2}; break;
        case 16: a.SetPoint = {static_cast<float>(unit(rng) * 0.06)}; break;
        case 21: a.SetPoint = {static_cast<float>(unit(rng) * 1.5), volts() / 4}; break;
        case 22: a.SetPoint = {volts() / 2, volts() / 2, static_cast<float>((unit(rng) - 0.5) * 2)}; break;
        default: a.SetPoint = {volts(), volts(), volts()}; break;
    }
    return a;
}

/// The slow way: each algorithm evaluated at every frame until it fires.
std::vector<TriggerPoint> slowSearch(const Record& r, int64_t end, HarmonicMethod method) {
    std::vector<TriggerPoint> points;
    for (int32_t m = 0; m < r.cfg.triggers.Algorithm_Num; ++m)
        for (int64_t f = 0; f < end; ++f)
            if (EvaluateAlgorithmAt(r.cfg, r.data(), method, m, f).fires) {
                points.push_back({m, r.cfg.triggers.algorithms[static_cast<std::size_t>(m)].Type, f});
                break;
            }
    return points;
}

std::string describe(const std::vector<TriggerPoint>& points) {
    std::string s;
    for (const TriggerPoint& p : points)
        s += "(" + std::to_string(p.algorithm) + " type " + std::to_string(p.type) + " @" + std::to_string(p.frame) + ") ";
    return s;
}

TEST(TriggerSearch, FindsTheFramesTheEvaluationAtEachFrameFindsFirst) {
    std::mt19937 rng(20240611);
    struct Shape {
        double fs;  // P = fs / 50
        int64_t frames;
    } shapes[] = {
        {1200.0, 64 * 24 + 700},  // P = 24: every type, the frequency rate too
        {1000.0, 900},            // P = 20: no 12-point grid for the sequences
        {2400.0, 1400},           // P = 48
    };
    int firedLate = 0;  // points after an algorithm's first computable frame
    for (int round = 0; round < 4; ++round)
        for (const Shape& shape : shapes) {
            Record r = randomRecord(rng, shape.fs, 9, shape.frames);
            // Every type once, and then some at random.
            std::vector<int> types;
            for (int t = 0; t <= 23; ++t) types.push_back(t);
            for (int k = 0; k < 12; ++k) types.push_back(static_cast<int>(rng() % 23));
            r.cfg.triggers.Algorithm_Num = static_cast<int32_t>(types.size());
            for (std::size_t m = 0; m < types.size(); ++m)
                r.cfg.triggers.algorithms[m] = randomAlgorithm(rng, types[m], 9);
            for (HarmonicMethod method : {HarmonicMethod::Exact, HarmonicMethod::Fourier}) {
                const std::vector<TriggerPoint> want = slowSearch(r, r.frames, method);
                const SearchOutcome got = searchTriggerPoints(r.cfg, r.data(), r.frames, method);
                SCOPED_TRACE("fs " + std::to_string(shape.fs) + ", round " + std::to_string(round) +
                             (method == HarmonicMethod::Exact ? ", exact" : ", Fourier"));
                EXPECT_EQ(describe(got.points), describe(want));
                EXPECT_FALSE(got.cancelled);
                EXPECT_EQ(got.searchedFrames, r.frames);
                const int32_t P = config::pointsPerCycle(shape.fs, 50.0);
                for (const TriggerPoint& p : want)
                    if (p.frame > firstComputableFrame(p.type, P, method)) ++firedLate;
            }
        }
    // The records are not such that everything fires at its first chance.
    EXPECT_GT(firedLate, 40);
}

TEST(TriggerSearch, StopsAtTheGivenEndAndWhenCancelled) {
    std::mt19937 rng(7);
    Record r = randomRecord(rng, 1200.0, 3, 3000);
    r.cfg.triggers.Algorithm_Num = 3;
    auto on = [&](int m, int type, float setPoint) {
        config::TriggerAlgorithm& a = r.cfg.triggers.algorithms[static_cast<std::size_t>(m)];
        a.Type = type;
        a.UsedChn = 1;
        a.Channel[0] = m;
        a.SetPoint[0] = setPoint;
    };
    // An AC magnitude above −1 fires at the first full cycle, a DC value
    // above −10⁹ at the fourth frame; a frame value above 10⁹ never.
    on(0, 5, -1.0f);
    on(1, 1, 1e9f);
    on(2, 3, -1e9f);

    // A compressed tail from frame 1000 on: nothing there is searched.
    const SearchOutcome tail = searchTriggerPoints(r.cfg, r.data(), 1000, HarmonicMethod::Exact);
    EXPECT_EQ(describe(tail.points), "(0 type 5 @23) (2 type 3 @3) ");
    EXPECT_EQ(tail.end, 1000);
    EXPECT_EQ(tail.searchedFrames, 1000);
    EXPECT_EQ(searchTotalsLog(tail, r.frames),
              "\r\n 注：共搜索到 2 个触发点！(搜索止于压缩段起点 1000,压缩段未搜索)\r\n");
    // An end beyond the frames held is the frames held.
    EXPECT_EQ(searchTriggerPoints(r.cfg, r.data(), 1 << 30, HarmonicMethod::Exact).end, 3000);

    // Progress goes up to the end; a cancel keeps what was found before it.
    std::vector<int64_t> seen;
    const SearchOutcome whole = searchTriggerPoints(r.cfg, r.data(), r.frames, HarmonicMethod::Exact,
                                                    [&](int64_t done, int64_t total) {
                                                        EXPECT_EQ(total, 3000);
                                                        seen.push_back(done);
                                                        return true;
                                                    });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 3000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(searchTotalsLog(whole, r.frames), "\r\n 注：共搜索到 2 个触发点！\r\n");

    const SearchOutcome cancelled =
        searchTriggerPoints(r.cfg, r.data(), r.frames, HarmonicMethod::Exact, [](int64_t, int64_t) { return false; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.points.empty());
    EXPECT_EQ(searchTotalsLog(cancelled, r.frames), "\r\n 注：未搜索到触发点!(搜索在点 0 处被取消)");
}

TEST(TriggerSearch, AHostileAlgorithmNeverFiresAndLeavesTheOthersAlone) {
    std::mt19937 rng(11);
    Record r = randomRecord(rng, 1200.0, 3, 600);
    r.cfg.triggers.Algorithm_Num = 2;
    // A record that claims one channel for a type that reads seven, one of
    // them far outside the frame; its set points would hold everywhere.
    config::TriggerAlgorithm& hostile = r.cfg.triggers.algorithms[0];
    hostile.Type = 17;
    hostile.UsedChn = 1;
    hostile.Channel = {0, 999, 1, 2, 0, 1, 2, 0};
    hostile.SetPoint = {1e9f, 1e9f, 1e9f};
    config::TriggerAlgorithm& fine = r.cfg.triggers.algorithms[1];
    fine.Type = 5;
    fine.UsedChn = 1;
    fine.Channel[0] = 2;
    fine.SetPoint[0] = -1.0f;
    for (HarmonicMethod method : {HarmonicMethod::Exact, HarmonicMethod::Fourier}) {
        EXPECT_EQ(describe(searchTriggerPoints(r.cfg, r.data(), r.frames, method).points), "(1 type 5 @23) ");
        const AlgorithmEvaluation e = EvaluateAlgorithmAt(r.cfg, r.data(), method, 0, 300);
        EXPECT_EQ(e.report, "算法类型: " + std::string(config::algorithmType(17).name) + "\n\r 错误： 使用通道非法！");
        EXPECT_FALSE(e.fires);
    }
}

TEST(TriggerSearch, LogTexts) {
    config::TriggerAlgorithm a;
    a.Type = 5;
    a.setName("过流一段");
    // Trigger at block 2, offset 100, 300 frames a block, 1000 Hz: frame 700.
    EXPECT_EQ(triggerPointLog(a, {3, 5, 1000}, 2 * 300 + 100, 1000.0),
              "\r\n  算法3: 过流一段,类型:交流信号过大\r\n   触发于点 1000,300.00 ms");
    EXPECT_EQ(triggerPointLog(a, {0, 5, 650}, 700, 1000.0),
              "\r\n  算法0: 过流一段,类型:交流信号过大\r\n   触发于点 650,-50.00 ms");
    EXPECT_EQ(searchStartLog(HarmonicMethod::Exact), "\r\n\r\n注：开始搜索所有算法的触发点，计算采用精确算法。");
    EXPECT_EQ(searchStartLog(HarmonicMethod::Fourier), "\r\n\r\n注：开始搜索所有算法的触发点，计算采用Fourier整数算法。");

    // No algorithm configured: nothing searched, nothing found.
    config::Configuration cfg;
    cfg.triggers.Algorithm_Num = 0;
    const std::vector<uint16_t> words(100, 2048);
    const SearchOutcome o = searchTriggerPoints(cfg, {words, 1, 100, 1000.0}, 100, HarmonicMethod::Exact);
    EXPECT_TRUE(o.points.empty());
    EXPECT_EQ(searchTotalsLog(o, 100), "\r\n 注：未搜索到触发点!");
}

}  // namespace
}  // namespace movanta::recording
