// Scale maths: steps, units, labels and tick placement.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/scales.h"

using namespace movanta;
using namespace movanta::display;

namespace {

TEST(Scales, RoundTimeStep) {
    for (const auto& [raw, want] : std::vector<std::pair<double, double>>{{3.3, 4.0},
                                                                          {0.7, 0.8},
                                                                          {111.0, 200.0},
                                                                          {1.0, 1.0},
                                                                          {0.05, 0.06},
                                                                          {9.1, 10.0},
                                                                          {2.0, 2.0},
                                                                          {150.0, 200.0}}) {
        EXPECT_NEAR(roundTimeStep(raw), want, want * 1e-12) << raw;
    }
}

TEST(Scales, SampleStep) {
    struct C {
        int32_t dw, d, want;
    };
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
    for (const C c :
         {C{86400000.0, "d", 24}, C{864000000.0, "d", 10}, C{2000000.0, "h", 12},
          C{40000.0, "m", 12}, C{600.0, "s", 10}, C{200.0, "ms", 10}, C{0.3, "us", 10}}) {
        const TimeUnit u = timeUnitFor(c.s);
        EXPECT_STREQ(u.name, c.name) << c.s;
        EXPECT_EQ(u.minor, c.minor) << c.s;
    }
}

TEST(Scales, SampleLabels) {
    struct C {
        int64_t r;
        double rate;
        const char* want;
    };
    for (const C c :
         {C{0, 1000, "0us"}, C{5, 1000, "5000us"}, C{50, 1000, "50ms"}, C{-200, 1000, "-200ms"},
          C{6000, 1000, "6s"}, C{7, 1000000, "7us"}, C{180000, 1000, "3m"}}) {
        EXPECT_EQ(sampleLabel(c.r, c.rate), c.want) << c.r;
    }
}

TEST(Scales, TailLabels) {
    EXPECT_EQ(tailLabel(1500.0), "1.5s");
    EXPECT_EQ(tailLabel(12.5), "12.5ms");
    EXPECT_EQ(tailLabel(0.25), "250us");
}

TEST(Scales, Anchors) {
    EXPECT_EQ(relativeAnchor(0.0, timeUnitFor(200)), "0ms");
    EXPECT_EQ(relativeAnchor(61234.5, timeUnitFor(200)), "1m1s234.5ms");
    EXPECT_EQ(relativeAnchor(-400.0, timeUnitFor(200)), "-400ms");
    // 2004-03-05 13:07
    const double days = 38051.0 + (13.0 * 60 + 7) / 1440.0;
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
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(sc.anchor, "0ms");
    EXPECT_EQ(sc.anchorX, 4);
}

TEST(Scales, TriangleOnlyWhenATickHitsZero) {
    XScaleInput in;
    in.W = 1000;
    in.displayWidth = 1000;
    in.xStart = 0;
    in.triggerFrame = 333;
    in.tailStart = 5000;
    in.sampleRate = 1000;
    XScale sc = computeXScale(in);
    int triangles = 0;
    for (const auto& t : sc.ticks) triangles += t.trigger;
    EXPECT_EQ(triangles, 1);  // −200, 0, 200 … : zero is on screen
    EXPECT_EQ(sc.anchor, "-200ms");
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
    EXPECT_EQ(majors, (std::vector<int32_t>{30, 130, 230, 330, 430}));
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
    EXPECT_EQ(l[0].text, "21.000kV");  // 1 + 10 × (1 + 1)
    EXPECT_DOUBLE_EQ(l[1].level, 20);
    EXPECT_EQ(l[1].text, "31.000kV");
    EXPECT_EQ(l[3].text, "-9.000kV");
    in.dcDisplay = false;
    l = analogYLabels(ch, in);
    EXPECT_EQ(l[0].text, "Y0+10.000kV");
    EXPECT_EQ(l[2].text, "Y0-10.000kV");
    const auto b = binaryYLabels(in);
    EXPECT_EQ(b[0].text, "1");
    EXPECT_DOUBLE_EQ(b[0].level, 20);
}

}  // namespace
