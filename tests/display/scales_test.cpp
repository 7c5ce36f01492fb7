// Scale maths: steps, units, labels and tick placement.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "display/scales.h"

using namespace movanta;
using namespace movanta::display;

namespace {

// Each raw step must come back as the listed value at or above it (3.3 gives 4, 111 gives 200,
// 0.05 gives 0.06), while steps already on that set, such as 1 and 2, stay as they are.
TEST(Scales, RoundTimeStep) {
    for (const auto& [raw, want] : std::vector<std::pair<double, double>>{{3.3, 4.0},
                                                                          {0.7, 0.8},
                                                                          {111.0, 200.0},
                                                                          {1.0, 1.0},
                                                                          {0.05, 0.06},
                                                                          {9.1, 10.0},
                                                                          {2.0, 2.0},
                                                                          {150.0, 200.0}}) {
        // The tolerance is relative to the expected step, because 0.8 and 0.06 have no exact
        // binary form and a fixed absolute bound would be too loose for small steps.
        EXPECT_NEAR(roundTimeStep(raw), want, want * 1e-12) << raw;
    }
}

// The frames per division are dw / d, and the step is not simply that quotient: 35 / 5 = 7 gives
// 5, 750 / 5 = 150 gives 100, and 12 500 000 / 5 = 2 500 000 gives 1 000 000.
TEST(Scales, SampleStep) {
    struct C {
        int32_t dw, d, want;
    };
    // The last two cases cover the edges: 3 frames over 5 divisions still give a step of 1, and 0
    // divisions must not be divided by, giving 100 for 100 frames.
    for (const C c : {C{35, 5, 5}, C{15, 5, 3}, C{750, 5, 100}, C{12'500'000, 5, 1'000'000},
                      C{3, 5, 1}, C{100, 0, 100}}) {
        EXPECT_EQ(sampleStep(c.dw, c.d), c.want) << c.dw;
    }
}

TEST(Scales, Units) {
    struct C {
        double s;
        const char* name;
        int minor;
    };
    // The minor count depends on the step as well as its unit: exactly 86 400 000 takes "d" with
    // 24 minor ticks, but ten times that keeps "d" with only 10.
    for (const C c :
         {C{86400000.0, "d", 24}, C{864000000.0, "d", 10}, C{2000000.0, "h", 12},
          C{40000.0, "m", 12}, C{600.0, "s", 10}, C{200.0, "ms", 10}, C{0.3, "us", 10}}) {
        const TimeUnit u = timeUnitFor(c.s);
        EXPECT_STREQ(u.name, c.name) << c.s;
        EXPECT_EQ(u.minor, c.minor) << c.s;
    }
}

// r is a frame count from the trigger, turned into time through rate: 5 frames at 1000 Hz is 5 ms
// yet prints as 5000us, 50 frames prints as 50ms, and 180 000 frames (180 s) prints as 3m.
TEST(Scales, SampleLabels) {
    struct C {
        int64_t r;
        double rate;
        const char* want;
    };
    // Zero and negative counts go through the same path: 0 prints in us, and −200 frames keeps its
    // sign in ms.
    for (const C c :
         {C{0, 1000, "0us"}, C{5, 1000, "5000us"}, C{50, 1000, "50ms"}, C{-200, 1000, "-200ms"},
          C{6000, 1000, "6s"}, C{7, 1000000, "7us"}, C{180000, 1000, "3m"}}) {
        EXPECT_EQ(sampleLabel(c.r, c.rate), c.want) << c.r;
    }
}

TEST(Scales, TailLabels) {
    // These cases pass a time in milliseconds and expect the fraction kept: 1500 gives 1.5s and
    // 0.25 gives 250us.
    EXPECT_EQ(tailLabel(1500.0), "1.5s");
    EXPECT_EQ(tailLabel(12.5), "12.5ms");
    EXPECT_EQ(tailLabel(0.25), "250us");
}

TEST(Scales, OscilloscopeLabels) {
    // The sample scale: "s" only from 10 s, "us" below 10 ms.
    struct C {
        int64_t r;
        double rate;
        const char* want;
    };
    // Unlike sampleLabel, 6000 frames at 1000 Hz stay 6000ms here and 180 000 stay 180s, since
    // seconds are used only from 10 s up and minutes not at all.
    for (const C c : {C{0, 1000, "0us"}, C{9, 1000, "9000us"}, C{10, 1000, "10ms"}, C{-200, 1000, "-200ms"},
                      C{6000, 1000, "6000ms"}, C{10000, 1000, "10s"}, C{180000, 1000, "180s"}})
        EXPECT_EQ(oscilSampleLabel(c.r, c.rate), c.want) << c.r;

    // The time scale: every major tick carries its own time in s, ms or us,
    // without an anchor text or a trigger triangle.
    struct T {
        double rate;
        int32_t width, xStart, origin;
        std::vector<std::string> labels;
    };
    // At 10 000 Hz, 50 frames span 5 ms and majors fall every 600 us (6 frames), switching to ms
    // from 1.2ms; the third case shifts the view by 1000 frames, so its labels start at 1 s though
    // triggerFrame is 0.
    const T cases[] = {
        {1000, 1000, 0, 0, {"0us", "200ms", "400ms", "600ms", "800ms"}},
        {10000, 50, 0, 0, {"0us", "600us", "1.2ms", "1.8ms", "2.4ms", "3ms", "3.6ms", "4.2ms", "4.8ms"}},
        // Counted from view frame 0 ("显示绝对时间"): the screen starts at 1 s.
        {1000, 1000, 1000, 0, {"1s", "1.2s", "1.4s", "1.6s", "1.8s"}},
        {100000, 100, 0, 0, {"0us", "200us", "400us", "600us", "800us"}},
    };
    for (const T& c : cases) {
        XScaleInput in;
        in.W = 1000;
        in.displayWidth = c.width;
        in.xStart = c.xStart;
        in.triggerFrame = c.origin;
        // A tail start far past every screen keeps the compressed tail out of these cases.
        in.tailStart = 100000;
        in.sampleRate = c.rate;
        in.oscilloscope = true;
        const XScale sc = computeXScale(in);
        std::vector<std::string> labels;
        for (const auto& t : sc.ticks) {
            EXPECT_FALSE(t.trigger);
            if (t.kind == TickKind::Major) labels.push_back(t.label);
        }
        EXPECT_EQ(labels, c.labels) << c.rate << " Hz, " << c.width << " frames";
        EXPECT_TRUE(sc.anchor.empty());
    }
}

TEST(Scales, Anchors) {
    EXPECT_EQ(relativeAnchor(0.0, timeUnitFor(200)), "0ms");
    // The time is split from the largest unit down to ms with its fraction kept: 61 234.5 ms is 1
    // m, 1 s and 234.5 ms.
    EXPECT_EQ(relativeAnchor(61234.5, timeUnitFor(200)), "1m1s234.5ms");
    EXPECT_EQ(relativeAnchor(-400.0, timeUnitFor(200)), "-400ms");
    // 2004-03-05 13:07
    const double days = 38051.0 + (13.0 * 60 + 7) / 1440.0;
    // The input is a day count with the time of day as its fraction; with a minute-sized unit the
    // text has a two-digit year, unpadded month and day, then hours and minutes.
    EXPECT_EQ(absoluteAnchor(days, timeUnitFor(40000)), "04-3-5 13:07");
}

TEST(Scales, TimeScaleOfThousandFrames) {
    XScaleInput in;
    in.S = 4;
    in.W = 1000;
    in.displayWidth = 1000;
    in.xStart = 0;
    in.triggerFrame = 0;
    in.tailStart = 1000;
    in.sampleRate = 1000;
    in.divisions = 5;
    const XScale sc = computeXScale(in);
    std::vector<std::string> labels;
    std::vector<int32_t> majorsX;
    int triangles = 0;
    for (const auto& t : sc.ticks)
        if (t.kind == TickKind::Major) {
            labels.push_back(t.label);
            majorsX.push_back(t.x);
            triangles += t.trigger;
        }
    EXPECT_EQ(labels, (std::vector<std::string>{"0ms", "200ms", "400ms", "600ms", "800ms"}));
    // x = S + trunc(t / 999 × W × 999 / 1000): 200 ms falls on column 200.
    EXPECT_EQ(majorsX, (std::vector<int32_t>{4, 204, 404, 604, 804}));
    // Only the 0ms major is the trigger, since triggerFrame is 0; the anchor then sits at S, the
    // leftmost column any tick may take.
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(sc.anchor, "0ms");
    EXPECT_EQ(sc.anchorX, 4);
}

TEST(Scales, TriangleOnlyWhenATickHitsZero) {
    XScaleInput in;
    in.W = 1000;
    in.displayWidth = 1000;
    in.xStart = 0;
    // With the trigger at frame 333 and xStart 0, the screen spans −333 ms to 666 ms, so the
    // majors are −200, 0, 200, 400 and 600, and the first, −200, is the anchor.
    in.triggerFrame = 333;
    in.tailStart = 5000;
    in.sampleRate = 1000;
    XScale sc = computeXScale(in);
    int triangles = 0;
    for (const auto& t : sc.ticks) triangles += t.trigger;
    EXPECT_EQ(triangles, 1);  // −200, 0, 200 … : zero is on screen
    EXPECT_EQ(sc.anchor, "-200ms");
    // The screen now spans 1667 ms to 2666 ms, so the first multiple of 200 on it is 1800 ms,
    // which becomes the anchor "1s800ms".
    in.xStart = 2000;  // time zero off screen
    sc = computeXScale(in);
    triangles = 0;
    for (const auto& t : sc.ticks) triangles += t.trigger;
    EXPECT_EQ(triangles, 0);
    EXPECT_EQ(sc.anchor, "1s800ms");
}

TEST(Scales, ScreenInsideTailHasOnlyTailScale) {
    XScaleInput in;
    in.W = 500;
    in.displayWidth = 500;
    // The screen starts 200 frames after tailStart, so every frame it shows lies in the compressed
    // tail.
    in.xStart = 1000;
    in.triggerFrame = 100;
    in.tailStart = 800;
    in.compressionRatio = 10;
    in.sampleRate = 1000;
    const XScale sc = computeXScale(in);
    EXPECT_TRUE(sc.tailShown);
    ASSERT_FALSE(sc.ticks.empty());
    for (const auto& t : sc.ticks) EXPECT_TRUE(t.inTail);
}

TEST(Scales, SampleScaleMajorsOnMultiples) {
    XScaleInput in;
    in.S = 0;
    in.W = 500;
    in.displayWidth = 500;
    in.xStart = 0;
    in.triggerFrame = 30;
    in.tailStart = 100000;
    in.timeAligned = false;
    in.sampleRate = 1000;
    const XScale sc = computeXScale(in);  // step 100
    std::vector<int32_t> majors;
    for (const auto& t : sc.ticks)
        if (t.kind == TickKind::Major) majors.push_back(t.x);
    // With one pixel per frame and S at 0, a major's x is its frame: majors sit at the trigger
    // frame 30 and every 100 frames after it, not at multiples of 100 from the screen's start.
    EXPECT_EQ(majors, (std::vector<int32_t>{30, 130, 230, 330, 430}));
}

TEST(Scales, DrawnDivisionsFollowThePlotWidth) {
    struct C {
        int32_t d, W, want;
    };
    // In these cases the cap is a tenth of the plot width (100 for 1000, 191 for 1915) but never
    // under 5, so a 30-pixel or zero-width plot still allows 5 and a stored 8 is cut to 5; counts
    // below 1 become 1.
    for (const C c : {C{5, 1000, 5}, C{99999, 1000, 100}, C{INT_MAX, 1915, 191}, C{99999, 30, 5},
                      C{0, 1000, 1}, C{-7, 1000, 1}, C{8, 0, 5}}) {
        EXPECT_EQ(drawnXDivisions(c.d, c.W), c.want) << c.d << " on " << c.W;
    }
}

// A settings file may hold any number of divisions: beyond what the plot
// shows, the scale is the one of the most divisions it can show.
TEST(Scales, StoredDivisionsBeyondThePlotDrawAsTheMost) {
    for (const bool timeAligned : {true, false}) {
        XScaleInput in;
        in.W = 1000;
        in.displayWidth = 100000;
        in.tailStart = 100000;
        in.triggerFrame = 1234;
        in.sampleRate = 10000;
        in.timeAligned = timeAligned;
        in.divisions = maxXDivisions(in.W);
        const XScale most = computeXScale(in);
        in.divisions = 99999;
        const XScale stored = computeXScale(in);
        // Sizes are asserted first so the loop below never indexes past either vector, and both
        // scale kinds are checked.
        ASSERT_EQ(stored.ticks.size(), most.ticks.size()) << timeAligned;
        for (std::size_t i = 0; i < most.ticks.size(); ++i) {
            EXPECT_EQ(stored.ticks[i].x, most.ticks[i].x) << i;
            EXPECT_EQ(stored.ticks[i].label, most.ticks[i].label) << i;
        }
    }
}

// Each field feeds the XScaleInput field of the same name, and name labels the instantiated case.
struct ExtremeScale {
    const char* name;
    bool timeAligned, absoluteTime;
    int32_t divisions, W, displayWidth, xStart, triggerFrame, tailStart, ratio;
    double rate;
};

class ExtremeScales : public ::testing::TestWithParam<ExtremeScale> {};

// Whatever the stored divisions, width and rate, the scale holds no more
// ticks than the plot has room for: every tick at least 2 pixels from the
// one before (but where the compressed tail begins), all inside the plot.
TEST_P(ExtremeScales, TicksBoundedByThePlot) {
    const auto& c = GetParam();
    XScaleInput in;
    in.S = 4;
    in.W = c.W;
    in.displayWidth = c.displayWidth;
    in.xStart = c.xStart;
    in.triggerFrame = c.triggerFrame;
    in.tailStart = c.tailStart;
    in.compressionRatio = c.ratio;
    in.sampleRate = c.rate;
    in.divisions = c.divisions;
    in.timeAligned = c.timeAligned;
    in.absoluteTime = c.absoluteTime;
    in.triggerTime = 45000.25;
    const XScale sc = computeXScale(in);
    int majors = 0;
    for (std::size_t i = 0; i < sc.ticks.size(); ++i) {
        const Tick& t = sc.ticks[i];
        EXPECT_GE(t.x, in.S) << i;
        EXPECT_LE(t.x, in.S + in.W) << i;
        majors += t.kind == TickKind::Major;
        if (i == 0) continue;
        const Tick& before = sc.ticks[i - 1];
        // The boundary of a compressed tail starts a scale of its own.
        if (t.inTail && !before.inTail) {
            EXPECT_GE(t.x, before.x) << i;
        } else {
            EXPECT_GE(t.x - before.x, 2) << i;
        }
    }
    EXPECT_GE(majors, 1);
    // Ticks at least 2 pixels apart within [S, S + W] fit at most W / 2 + 1 per run, and the tail
    // boundary may start a second run; the slack of 4 leaves room for that.
    EXPECT_LE(static_cast<int>(sc.ticks.size()), in.W / 2 + 4);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExtremeScales,
    ::testing::Values(
        ExtremeScale{"time_99999_divisions", true, false, 99999, 1000, 1000, 0, 0, 1000, 1, 10000},
        ExtremeScale{"time_most_divisions_widest_screen", true, false, INT_MAX, 1915, INT_MAX, 0, 7,
                     INT_MAX, 1, 1e6},
        ExtremeScale{"absolute_time", true, true, 99999, 1000, 3000, 500, 100, 5000, 1, 10000},
        ExtremeScale{"time_with_tail", true, false, 99999, 1000, 2000, 0, 300, 1000, 1000, 10000},
        ExtremeScale{"time_slow_rate_days", true, false, 99999, 800, 100000, 0, 0, 100000, 1,
                     0.001},
        ExtremeScale{"time_narrow_plot", true, false, 99999, 3, 1000, 0, 0, 1000, 1, 1000},
        ExtremeScale{"sample_99999_divisions", false, false, 99999, 1000, 1000, 0, 17, 1000, 1,
                     10000},
        ExtremeScale{"sample_frame_per_major", false, false, 99999, 1900, 100, 0, 3, 100, 1, 1000},
        ExtremeScale{"sample_billions_of_frames", false, false, 5, 1000, 2000000000, 0, 12345,
                     1000000000, 7, 10000},
        ExtremeScale{"sample_most_divisions_with_tail", false, false, INT_MAX, 1000, 2000000000, 0,
                     12345, 1000000000, 7, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

/// The sample scale as the plain rule states it: every frame of the screen
/// looked at in turn.
std::vector<Tick> sampleTicksReference(const XScaleInput& in) {
    std::vector<Tick> out;
    // Z comes from the capped division count, as the scale itself receives it, so stored counts
    // beyond the plot do not shrink the step.
    const int32_t Z = sampleStep(in.displayWidth, drawnXDivisions(in.divisions, in.W));
    for (int64_t j = 0; j < in.displayWidth; ++j) {
        // The product W × j is taken in 64 bits because a display thousands of frames wide times a
        // wide plot can pass the 32-bit range.
        const int32_t x =
            in.S + static_cast<int32_t>(static_cast<int64_t>(in.W) * j / in.displayWidth);
        const int64_t q = in.xStart + j;
        const bool tail = q >= in.tailStart;
        // Labels and majors outside the tail use r, the frame that sourceIndex gives for view
        // frame q, counted from the trigger frame.
        const int64_t r = static_cast<int64_t>(sourceIndex(q, in.tailStart, in.compressionRatio)) -
                          in.triggerFrame;
        // Inside the tail, minor and half ticks are counted on view frames rather than on r.
        const int64_t walk = tail ? q : r;
        Tick t;
        t.x = x;
        t.inTail = tail;
        // r is negative before the trigger; the C++ remainder is still zero for exact multiples,
        // so −200 with Z = 100 is a major.
        if (tail ? (q == in.tailStart || q % Z == 0) : (r % Z == 0)) {
            t.kind = TickKind::Major;
            t.label = sampleLabel(r, in.sampleRate);
            t.trigger = r == 0;
        } else if (Z > 9 && walk % (Z / 10) == 0) {
            t.kind = walk % (Z / 2) == 0 ? TickKind::Half : TickKind::Minor;
        } else {
            continue;
        }
        // Ticks 2 pixels apart at least, majors before minors, and the
        // compressed tail's first major whatever comes before it.
        auto crowds = [&] { return x - out.back().x < 2 && !(tail && !out.back().inTail); };
        // A major drops crowding minor and half ticks already placed, so it is never skipped for
        // them; any other crowding tick is skipped instead.
        if (t.kind == TickKind::Major)
            while (!out.empty() && out.back().kind != TickKind::Major && crowds()) out.pop_back();
        if (!out.empty() && crowds()) continue;
        out.push_back(t);
    }
    return out;
}

TEST(Scales, SampleScaleMatchesTheFrameByFrameRule) {
    // The fixed seed makes every run draw the same 400 inputs, so a failing round number can be
    // reproduced.
    std::mt19937 rng(11);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        XScaleInput in;
        in.timeAligned = false;
        in.S = static_cast<int32_t>(rng() % 10);
        in.W = 100 + static_cast<int32_t>(rng() % 1500);
        in.displayWidth = 10 + static_cast<int32_t>(rng() % 20000);
        in.divisions = 3 + static_cast<int32_t>(rng() % 12);
        in.xStart = static_cast<int32_t>(rng() % 50000);
        in.triggerFrame = static_cast<int32_t>(rng() % 80000);
        in.tailStart = static_cast<int32_t>(rng() % 80000);
        in.compressionRatio = 1 + static_cast<int32_t>(rng() % 50);
        in.sampleRate = 1000;
        // Where the tenth of a step is narrower than 2 pixels the scale
        // leaves those ticks out instead of visiting them.
        const int32_t Z = sampleStep(in.displayWidth, in.divisions);
        if (Z > 9 && static_cast<double>(in.W) * (Z / 10) / in.displayWidth < 2.0) continue;
        ++compared;
        const std::vector<Tick> want = sampleTicksReference(in);
        const std::vector<Tick> got = computeXScale(in).ticks;
        ASSERT_EQ(got.size(), want.size()) << round;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << round << " tick " << i;
            EXPECT_EQ(got[i].kind, want[i].kind) << round << " tick " << i;
            EXPECT_EQ(got[i].label, want[i].label) << round << " tick " << i;
            EXPECT_EQ(got[i].trigger, want[i].trigger) << round << " tick " << i;
            EXPECT_EQ(got[i].inTail, want[i].inTail) << round << " tick " << i;
        }
    }
    // At least 100 of the 400 rounds must get past the skip above, so the comparison cannot pass
    // by testing nothing.
    EXPECT_GT(compared, 100);
}

TEST(Scales, YLabels) {
    config::AnalogChannel ch;
    ch.ChnCoeA = 1.0f;
    ch.ChnCoeB = 10.0f;
    ch.ChnUnits = "kV";
    YLabelInput in;
    in.yc = 100;
    in.height = 200;
    in.yZoom = 2;
    in.dcDisplay = true;
    in.yOffset = 1;
    auto l = analogYLabels(ch, in);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_DOUBLE_EQ(l[0].level, 60);
    // Levels and texts run in the same order: l[0] at level 60 reads 21.000kV, and l[1] at level
    // 20 reads 31.000kV.
    EXPECT_EQ(l[0].text, "21.000kV");  // 1 + 10 × (1 + 1)
    EXPECT_DOUBLE_EQ(l[1].level, 20);
    EXPECT_EQ(l[1].text, "31.000kV");
    EXPECT_EQ(l[3].text, "-9.000kV");
    in.dcDisplay = false;
    l = analogYLabels(ch, in);
    // Without DC display, the texts become signed differences from Y0, such as +10.000kV and
    // −10.000kV, instead of absolute values.
    EXPECT_EQ(l[0].text, "Y0+10.000kV");
    EXPECT_EQ(l[2].text, "Y0-10.000kV");
    const auto b = binaryYLabels(in);
    // Binary labels take no channel, so only the layout input sets their levels, and the first
    // reads "1" at level 20.
    EXPECT_EQ(b[0].text, "1");
    EXPECT_DOUBLE_EQ(b[0].level, 20);
}

}  // namespace
