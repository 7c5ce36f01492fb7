// The digital filter: the entry rules, the three filters on small known
// cases, the plan of a run, the settings key, and the optimised FIR pass
// against the plain sliding-window model on random data.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "../config/test_support.h"
#include "analysis/digital_filter.h"
#include "analysis_reference.h"

namespace movanta::analysis {
namespace {

std::vector<uint16_t> run(std::vector<uint16_t> in, auto filter) {
    std::vector<uint16_t> out = in;
    filter(in, out, 0, static_cast<int32_t>(in.size()) - 1);
    return out;
}

TEST(DigitalFilterTest, SpikeLimiterCapsAWordAboveBothPredecessors) {
    auto spike = [](auto& in, auto& out, int p, int q) { spikeLimitColumn(in, out, p, q); };
    EXPECT_EQ(run({5, 1, 9, 3}, spike), (std::vector<uint16_t>{5, 1, 5, 3}));
    // The predecessors are the unfiltered words: 9 stands for the last word.
    EXPECT_EQ(run({5, 1, 9, 9, 20}, spike), (std::vector<uint16_t>{5, 1, 5, 9, 9}));
    // The first two words of the span are never changed.
    EXPECT_EQ(run({9, 60000}, spike), (std::vector<uint16_t>{9, 60000}));
}

TEST(DigitalFilterTest, IirFloatTruncatesAndIntegerRounds) {
    const std::vector<uint16_t> step{0, 1000, 1000, 1000, 1000};
    auto f = [](auto& in, auto& out, int p, int q) { iirFloatColumn(0.95, in, out, p, q); };
    auto i = [](auto& in, auto& out, int p, int q) { iirIntegerColumn(0.95, in, out, p, q); };
    EXPECT_EQ(run(step, f), (std::vector<uint16_t>{0, 50, 97, 142, 185}));
    EXPECT_EQ(run(step, i), (std::vector<uint16_t>{0, 50, 98, 143, 185}));
}

TEST(DigitalFilterTest, IntegerCoefficientIsTruncatedInExtendedPrecision) {
    EXPECT_EQ(iirIntegerCoefficient(0.95), 949999);
    EXPECT_EQ(iirIntegerCoefficient(0.5), 500000);
    EXPECT_EQ(iirIntegerCoefficient(0.0), 1);
    EXPECT_EQ(iirIntegerCoefficient(1.0), 999999);
    // a = 0 filters as a = 10⁻⁶, a = 1 as 0.999999.
    const std::vector<uint16_t> step{100, 4000, 4000};
    auto at = [&](double a, double b) {
        return run(step, [a](auto& in, auto& out, int p, int q) {
                   iirIntegerColumn(a, in, out, p, q);
               }) == run(step, [b](auto& in, auto& out, int p, int q) {
                   iirIntegerColumn(b, in, out, p, q);
               });
    };
    EXPECT_TRUE(at(0.0, 1e-6));
    EXPECT_TRUE(at(1.0, 0.999999));
}

TEST(DigitalFilterTest, RectangleFirOfOrderTenAtAQuarterOfTheRate) {
    const std::vector<float> c = designFir(10, 250.0, 1000.0, FirWindow::Rectangle);
    ASSERT_EQ(c.size(), 10u);
    EXPECT_FLOAT_EQ(c[3], 0.5f) << "the centre tap c[4]";
    EXPECT_NEAR(c[4], 1.0 / std::acos(-1.0), 1e-6);
    const float sum = std::accumulate(c.begin(), c.end(), 0.0f);
    // A constant input comes out as that input times the sum of the taps.
    std::vector<uint16_t> in(200, 3000), out(200, 0);
    ASSERT_TRUE(firColumn(c, in, out, 0, 199, 4095.0f));
    EXPECT_EQ(static_cast<int>(3000 * sum), 2964);
    for (int i = 0; i < 190; ++i) ASSERT_EQ(out[i], 2964) << "frame " << i;
    // Beyond the view the window reads 0: the last outputs fall off.
    EXPECT_LT(out[199], 2964);
}

TEST(DigitalFilterTest, WindowsShapeTheTaps) {
    // Every window of an odd order is symmetric about its centre tap n.
    for (FirWindow w : {FirWindow::Rectangle, FirWindow::Triangle, FirWindow::Hanning,
                        FirWindow::Hamming, FirWindow::Blackman}) {
        const std::vector<float> c = designFir(11, 100.0, 1000.0, w);
        const int n = 5;  // (11 − 1) / 2
        for (int d = 1; d < n; ++d)
            EXPECT_NEAR(c[n - 1 - d], c[n - 1 + d], 1e-6) << static_cast<int>(w);
        EXPECT_GT(c[n - 1], 0.0f);
    }
    // At the centre tap the Blackman window is 0.42 + 0.5 + 0.08 = 1: the tap is ωc / π.
    const std::vector<float> b = designFir(11, 100.0, 1000.0, FirWindow::Blackman);
    EXPECT_NEAR(b[4], 0.2, 1e-6);  // ωc/π × 1
}

TEST(DigitalFilterTest, OrdersBelowThreeRunAsThree) {
    for (int order : {-5, 0, 1, 2}) {
        const std::vector<float> c = designFir(order, 100.0, 1000.0, FirWindow::Blackman);
        ASSERT_EQ(c.size(), 3u) << order;
        for (float v : c) EXPECT_TRUE(std::isfinite(v));
    }
    // A constant keeps its level through the three taps instead of being wiped.
    const std::vector<float> c = designFir(1, 500.0, 1000.0, FirWindow::Rectangle);
    std::vector<uint16_t> in(50, 2000), out(50, 0);
    firColumn(c, in, out, 0, 49, 4095.0f);
    EXPECT_GT(out[25], 1000);
}

TEST(DigitalFilterTest, ResponseCoversHalfTheZeroPaddedSpectrum) {
    const std::vector<float> c = designFir(10, 250.0, 1000.0, FirWindow::Hamming);
    const std::vector<double> h = firResponse(c);
    ASSERT_EQ(h.size(), 8u);  // S = 16
    // Pass band near 1, stop band near 0.
    EXPECT_NEAR(h[0], 1.0, 0.1);
    EXPECT_LT(h[7], 0.1);
    const std::vector<float> impulse{1.0f, 0.0f, 0.0f};
    for (double m : firResponse(impulse)) EXPECT_NEAR(m, 1.0, 1e-12);
}

TEST(DigitalFilterTest, EntriesAreNormalised) {
    EXPECT_EQ(typedOrder("-5"), 1);
    EXPECT_EQ(typedOrder("2000"), 1024);
    EXPECT_EQ(typedOrder("abc"), 10);
    EXPECT_EQ(typedOrder("33"), 33);
    EXPECT_DOUBLE_EQ(typedCutoff("-1"), 0.1);
    EXPECT_DOUBLE_EQ(typedCutoff("x"), 0.1);
    EXPECT_DOUBLE_EQ(typedCutoff("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(typedIirCoefficient("1.5"), 1.0);
    EXPECT_DOUBLE_EQ(typedIirCoefficient("-0.2"), 0.0);
    EXPECT_DOUBLE_EQ(typedIirCoefficient("0.9"), 0.9);
    EXPECT_EQ(typedFilterChannel("7", 4), 3);
    EXPECT_EQ(typedFilterChannel("-1", 4), 0);
    EXPECT_EQ(typedFilterChannel("?", 4), 0);
    EXPECT_EQ(channelNameHint("Ua"), "通道名称：Ua");
    EXPECT_EQ(sampleRateLabel(10000.0), "采样频率=10000.00Hz");
}

TEST(DigitalFilterTest, SettingsKeyKeepsKnownChoicesOnly) {
    testing::TempDir dir;
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    FilterSettings s;
    s.load(store);
    EXPECT_EQ(s.LowPassWindowType, 4);
    EXPECT_DOUBLE_EQ(s.LowPassFrq, 10.0);
    EXPECT_DOUBLE_EQ(s.IIRCoeA, 0.95);
    s.FilterType = 1;
    s.LowPassOrder = 512;
    s.IIRCoeA = 0.25;
    s.save(store);
    FilterSettings back;
    back.load(store);
    EXPECT_EQ(back.FilterType, 1);
    EXPECT_EQ(back.LowPassOrder, 512);
    EXPECT_DOUBLE_EQ(back.IIRCoeA, 0.25);
    base::SettingsKey k = store.key("FilterSetting");
    k.writeInt("FilterType", 7);
    k.writeInt("FilterChnType", 3);
    k.writeInt("LowPassWindowType", 5);
    back.load(store);
    EXPECT_EQ(back.FilterType, 0);
    EXPECT_EQ(back.FilterChnType, 0);
    EXPECT_EQ(back.LowPassWindowType, 0);
}

FilterRequest request(int analog = 4, int frames = 1000) {
    FilterRequest r;
    r.analog = analog;
    r.frames = frames;
    r.sampleRate = 1000.0;
    r.xStart = 100;
    r.displayWidth = 200;
    r.mark1 = 5;
    r.mark2 = 50;
    return r;
}

TEST(DigitalFilterTest, PlanTakesChannelsAndSpan) {
    FilterRequest r = request();
    FilterPlan p = prepareFilter(r).plan;
    EXPECT_EQ(p.channels, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.last, 999);

    r.settings.FilterChnType = 1;
    r.displayedAnalog = {2, 0, 2, 9};
    r.settings.FilterTimeType = 1;
    p = prepareFilter(r).plan;
    EXPECT_EQ(p.channels, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(p.first, 100);
    EXPECT_EQ(p.last, 299);

    // Between the marks, in either order.
    r.settings.FilterChnType = 2;
    r.filterChannelText = "3";
    r.settings.FilterTimeType = 2;
    p = prepareFilter(r).plan;
    EXPECT_EQ(p.channels, (std::vector<int32_t>{3}));
    EXPECT_EQ(p.first, 104);
    EXPECT_EQ(p.last, 149);
    std::swap(r.mark1, r.mark2);
    const FilterPlan swapped = prepareFilter(r).plan;
    EXPECT_EQ(swapped.first, 104);
    EXPECT_EQ(swapped.last, 149);

    // A span reaching beyond the view is cut at its end.
    r.mark2 = 5000;
    EXPECT_EQ(prepareFilter(r).plan.last, 999);
}

TEST(DigitalFilterTest, CopyNeedsExactlyOneOtherChannel) {
    FilterRequest r = request();
    r.saveTo = true;
    r.saveChannelText = "1";
    FilterPreparation all = prepareFilter(r);
    ASSERT_TRUE(all.warning);
    EXPECT_EQ(all.warning->text, "不能保存滤波结果到其它通道");
    EXPECT_EQ(all.warning->caption, "警告");
    EXPECT_FALSE(all.plan.copyFrom);
    EXPECT_EQ(all.plan.channels.size(), 4u);

    r.settings.FilterChnType = 2;
    r.filterChannelText = "1";
    EXPECT_TRUE(prepareFilter(r).warning) << "the target is the channel itself";

    r.filterChannelText = "2";
    FilterPreparation one = prepareFilter(r);
    EXPECT_FALSE(one.warning);
    EXPECT_EQ(one.plan.copyFrom, 2);
    EXPECT_EQ(one.plan.channels, (std::vector<int32_t>{1}));

    // The source stays, the target takes the filtered source in the span.
    std::vector<uint16_t> w(4 * 1000, 7);
    for (int j = 0; j < 1000; ++j) w[j * 4 + 2] = static_cast<uint16_t>(j % 3 == 0 ? 900 : 100);
    one.plan.type = FilterType::SpikeLimiter;
    one.plan.first = 10;
    one.plan.last = 20;
    ASSERT_TRUE(applyFilter(w, 4, 1000, one.plan));
    for (int j = 0; j < 1000; ++j) {
        EXPECT_EQ(w[j * 4 + 2], j % 3 == 0 ? 900 : 100);
        // Every 900 in the span has two 100s before it and is capped.
        EXPECT_EQ(w[j * 4 + 1], j < 10 || j > 20 ? 7 : 100) << j;
    }
}

TEST(DigitalFilterTest, CutOffAboveHalfTheRateIsLimitedAndWrittenBack) {
    FilterRequest r = request();
    r.settings.FilterType = 1;
    r.settings.LowPassFrq = 900.0;
    r.settings.LowPassWindowType = 0;
    const FilterPreparation prep = prepareFilter(r);
    ASSERT_TRUE(prep.cutoffText);
    EXPECT_EQ(*prep.cutoffText, "500.00");
    EXPECT_EQ(prep.plan.taps, designFir(10, 500.0, 1000.0, FirWindow::Rectangle));
    r.settings.LowPassFrq = 400.0;
    EXPECT_FALSE(prepareFilter(r).cutoffText);
}

TEST(DigitalFilterTest, AStoppedRunSaysSo) {
    FilterRequest r = request(2, 5000);
    r.settings.FilterType = 1;
    r.settings.LowPassOrder = 64;
    const FilterPlan p = prepareFilter(r).plan;
    std::vector<uint16_t> w(2 * 5000, 100);
    int calls = 0;
    EXPECT_FALSE(applyFilter(w, 2, 5000, p, [&](int64_t, int64_t) { return ++calls < 2; }));
    int64_t last = -1, total = 0;
    EXPECT_TRUE(applyFilter(w, 2, 5000, p, [&](int64_t done, int64_t all) {
        EXPECT_GE(done, last);
        last = done;
        total = all;
        return true;
    }));
    EXPECT_EQ(last, 10000);
    EXPECT_EQ(total, 10000);
}

// The optimised pass and the literal model agree word for word: random
// orders (the smallest, odd and even, the largest), spans, views shorter
// than the filter, full-scale codes of 12 and 16 bits.
TEST(DigitalFilterTest, RandomRunsMatchTheSlidingWindowModel) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        const int stride = 1 + static_cast<int>(rng() % 5);
        const int frames = 1 + static_cast<int>(rng() % (round % 4 == 0 ? 40 : 3000));
        const int order = std::array{3, 4, 5, 10, 33, 64, 255, 1024}[rng() % 8];
        const int full = rng() % 2 ? 4095 : 65535;
        std::vector<uint16_t> w(static_cast<std::size_t>(stride) * frames);
        for (auto& x : w) x = static_cast<uint16_t>(rng() % (full + 1));
        int p = static_cast<int>(rng() % frames), q = static_cast<int>(rng() % frames);
        if (p > q) std::swap(p, q);
        FilterPlan plan;
        plan.type = FilterType::LowPass;
        plan.channels = {static_cast<int32_t>(rng() % stride)};
        plan.first = p;
        plan.last = q;
        plan.fullScale = static_cast<float>(full);
        const auto window = static_cast<FirWindow>(rng() % 5);
        plan.taps = designFir(order, 1.0 + rng() % 400, 1000.0, window);
        auto expected = w;
        testing::referenceFir(expected, stride, frames, plan.channels[0], plan.taps, p, q,
                              plan.fullScale);
        ASSERT_TRUE(applyFilter(w, stride, frames, plan));
        ASSERT_EQ(w, expected) << "round " << round << " order " << order << " frames " << frames;
    }
}

TEST(DigitalFilterTest, RandomRunsOfTheOtherFiltersMatchTheirModels) {
    std::mt19937 rng(77);
    for (int round = 0; round < 30; ++round) {
        const int stride = 3, frames = 500;
        std::vector<uint16_t> w(stride * frames);
        for (auto& x : w) x = static_cast<uint16_t>(rng());
        int p = static_cast<int>(rng() % frames), q = static_cast<int>(rng() % frames);
        if (p > q) std::swap(p, q);
        FilterPlan plan;
        plan.channels = {1};
        plan.first = p;
        plan.last = q;
        plan.iirA = (rng() % 1001) / 1000.0;
        auto expected = w;
        switch (round % 3) {
            case 0:
                plan.type = FilterType::SpikeLimiter;
                testing::referenceSpike(expected, stride, 1, p, q);
                break;
            case 1:
                plan.type = FilterType::LowPass;
                plan.lowPass = LowPassKind::Iir;
                testing::referenceIirFloat(expected, stride, 1, p, q, plan.iirA);
                break;
            case 2:
                plan.type = FilterType::LowPass;
                plan.lowPass = LowPassKind::Iir;
                plan.integer = true;
                testing::referenceIirInteger(
                    expected, stride, 1, p, q,
                    std::clamp<int64_t>(static_cast<int64_t>(plan.iirA * 1e6L), 1, 999999));
                break;
        }
        ASSERT_TRUE(applyFilter(w, stride, frames, plan));
        ASSERT_EQ(w, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace movanta::analysis
