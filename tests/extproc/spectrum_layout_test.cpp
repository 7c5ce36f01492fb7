// The spectrum window's arithmetic as tables: scales, zooms, cursors and
// the number page, with the edge cases that broke or cycled.
#include "extproc/spectrum_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace movanta::extproc;

TEST(SpectrumLayout, RoundSteps) {
    struct Case {
        double d, want;
    } cases[] = {{0.1224, 0.2}, {0.857 / 7, 0.2}, {5.4557, 6}, {6.857, 8}, {1.0, 1.0}, {0.21, 0.4},
                 {99, 100},     {3e7, 4e7}};
    for (auto c : cases) EXPECT_NEAR(roundStep(c.d), c.want, c.want * 1e-12) << c.d;
}

TEST(SpectrumLayout, YScaleEndsWithRoundStepsAndAtLeastTwoDivisions) {
    struct Case {
        double lo, hi, step, top, bottom;
        int divisions;
    } cases[] = {
        {0.013, 0.87, 0.2, 1.0, 0.0, 5},       // first step 0.1224 → 0.2, stays
        {-7.87, 30.32, 8, 32, -8, 5},          // alternates 6 ↔ 8 unless stopped
        {-1, 1, 0.4, 1.2, -1.2, 6},
    };
    for (auto c : cases) {
        YScale s = yScale(c.lo, c.hi);
        EXPECT_LE(s.rounds, 20);
        EXPECT_NEAR(s.step, c.step, c.step * 1e-9) << c.lo << " " << c.hi;
        EXPECT_NEAR(s.top, c.top, 1e-9 * std::max(1.0, std::abs(c.top))) << c.lo << " " << c.hi;
        EXPECT_NEAR(s.bottom, c.bottom, 1e-9 * std::max(1.0, std::abs(c.bottom))) << c.lo << " " << c.hi;
        EXPECT_EQ(s.divisions, c.divisions) << c.lo << " " << c.hi;
        EXPECT_GT(s.stepShown, 0);
        EXPECT_LE(s.bottom, c.lo);
        EXPECT_GE(s.top, std::min(c.hi, c.lo + 1e-15));
    }
    // A constant result is a line with two divisions and a step above zero.
    for (double v : {5.0, 0.0, -3e-20, 1e10}) {
        YScale s = yScale(v, v);
        EXPECT_EQ(s.divisions, 2) << v;
        EXPECT_GT(s.step, 0) << v;
        EXPECT_LE(s.rounds, 20);
    }
    // A sweep of ranges: every search ends and covers its range.
    for (double lo = -50; lo < 50; lo += 3.37)
        for (double span = 1e-3; span < 1e4; span *= 3.1) {
            YScale s = yScale(lo, lo + span);
            ASSERT_LE(s.rounds, 20) << lo << " " << span;
            const double slack = 1e-12 * std::max(1.0, std::abs(lo) + span);  // multiples of d, rounded
            EXPECT_LE(s.bottom, lo + slack);
            EXPECT_GE(s.top, lo + span - slack);
        }
}

TEST(SpectrumLayout, YFactorPagesThroughTheRange) {
    // Factor 5 dragged to 57 snaps to 40: the third fifth, 40 % … 60 % below the top.
    EXPECT_EQ(snapYPosition(57, 5), 40);
    EXPECT_EQ(snapYPosition(57, 1), 0);
    EXPECT_EQ(snapYPosition(57, 2), 50);
    EXPECT_EQ(snapYPosition(57, 100), 57);
    EXPECT_EQ(yPageStep(50), 2);
    YScale s = yScale(0.013, 0.87, 5, 40);
    EXPECT_NEAR(s.topShown, 0.6, 1e-12);
    EXPECT_NEAR(s.bottomShown, 0.4, 1e-12);
}

TEST(SpectrumLayout, RangeOfAResult) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> y;
        bool valid, positive;
        double lo, hi;
    } cases[] = {
        {{3, 1, 2}, true, true, 1, 3},
        {{0.5, 0, 2}, true, false, 0, 2},          // a zero: no dB axis
        {{1, nan, 2}, false, false, 1, 2},         // NaN in the middle still counts
        {{1, inf}, false, true, 1, inf},
        {{-1, -2}, true, false, -2, -1},
    };
    for (const auto& c : cases) {
        YRange r = findYRange(c.y);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.positive, c.positive);
        EXPECT_EQ(r.lo, c.lo);
        EXPECT_EQ(r.hi, c.hi);
    }
    EXPECT_FALSE(findYRange({}).valid);
}

TEST(SpectrumLayout, XScaleAndDegenerateRanges) {
    XScale s = xScale(0, 500);
    ASSERT_TRUE(s.drawn);
    EXPECT_EQ(s.step, 50);
    EXPECT_EQ(s.divisions, 10);
    s = xScale(-0.127, 0.127);
    ASSERT_TRUE(s.drawn);
    EXPECT_NEAR(s.step, 0.05, 1e-15);
    EXPECT_NEAR(s.first, -0.15, 1e-12);
    EXPECT_EQ(s.divisions, 6);
    for (auto [x0, x1] : {std::pair{3.0, 3.0}, {5.0, 1.0}, {0.0, std::numeric_limits<double>::quiet_NaN()}})
        EXPECT_FALSE(xScale(x0, x1).drawn);
}

TEST(SpectrumLayout, XFactorsAndTheVisiblePart) {
    struct Case {
        int n, factor, count, largeStep;
    } cases[] = {{1000, 2, 500, 450}, {1000, 100, 10, 9}, {25, 5, 10, 9}, {1000, 1, 1000, 900}, {7, 2, 7, 6}};
    for (auto c : cases) {
        EXPECT_EQ(visibleCountForFactor(c.n, c.factor), c.count) << c.n << "/" << c.factor;
        EXPECT_EQ(xLargeStep(visibleCountForFactor(c.n, c.factor)), c.largeStep);
    }
    // Typed 300 with 1000 points: 250, then 4 visible raised to 10.
    EXPECT_EQ(clampTypedXFactor(300, 1000), 250);
    EXPECT_EQ(visibleCountForFactor(1000, 250), 10);
    EXPECT_EQ(clampTypedXFactor(-3, 1000), 1);
    EXPECT_EQ(clampTypedXFactor(5, 3), 1);  // too few points for any factor
    struct Part {
        int pos, count, n, first, shown;
    } parts[] = {{0, 100, 1000, 0, 100}, {950, 100, 1000, 900, 100}, {5, 100, 40, 0, 40}};
    for (auto p : parts) {
        Visible v = visiblePart(p.pos, p.count, p.n);
        EXPECT_EQ(v.first, p.first);
        EXPECT_EQ(v.count, p.shown);
    }
}

TEST(SpectrumLayout, CursorsReadoutAndNumberPage) {
    EXPECT_EQ(nearerCursor(15, 10, 20), 1);  // a tie takes cursor 1
    EXPECT_EQ(nearerCursor(16, 10, 20), 2);
    EXPECT_EQ(nearerCursor(0, 10, 10), 1);

    Frame f = plotFrame(427, 300, 12, 40);
    EXPECT_EQ(f.left, 40);
    EXPECT_EQ(f.top, 17);
    EXPECT_EQ(f.width, 386);
    EXPECT_EQ(f.height, 249);
    EXPECT_EQ(readoutLeft(f, 100, 60), 105);
    EXPECT_EQ(readoutLeft(f, 400, 60), 335);  // near the right edge: left of the line
    EXPECT_EQ(readoutLeft(f, 60, 400), 40);   // never left of the plot

    // 5 columns, 3 blocks, 12 points: start 0.
    EXPECT_EQ(gridFirstPoint(7, 12, 5, 3), 0);
    EXPECT_EQ(gridFirstPoint(90, 100, 5, 3), 85);
    EXPECT_EQ(gridFirstPoint(-4, 100, 5, 3), 0);

    YScale s = yScale(0, 1);
    Pixel top = curvePoint(f, 0, 10, 1e9, s), bottom = curvePoint(f, 10, 10, -1e9, s);
    EXPECT_EQ(top.x, f.left);
    EXPECT_EQ(top.y, f.top);
    EXPECT_EQ(bottom.x, f.left + f.width);
    EXPECT_EQ(bottom.y, f.top + f.height);
}

TEST(SpectrumLayout, FftEntryAndChannelEntries) {
    struct Case {
        const char* typed;
        int want;
    } cases[] = {{"1000", 512}, {"70000", 65536}, {"text", 32}, {"256", 256}, {"63", 32},
                 {"64", 64},    {"-5", 32},       {"", 32},     {"99999999999999999999", 65536}, {" 128 ", 128}};
    for (auto c : cases) EXPECT_EQ(snapFftPoints(c.typed), c.want) << c.typed;
    EXPECT_EQ(wrapChannel(-1, 16), 15);
    EXPECT_EQ(wrapChannel(16, 16), 0);
    EXPECT_EQ(wrapChannel(5, 16), 5);
}

TEST(SpectrumLayout, XLabelsStayWholeAndApart) {
    // The default window: labels 0 … 5000 every 500 over a plot from 40 to
    // 375, in a canvas 404 wide. The last label is centred on the right edge.
    std::vector<int> centres, widths;
    for (int i = 0; i <= 10; ++i) {
        centres.push_back(40 + i * 335 / 10);
        widths.push_back(i == 0 ? 7 : (i == 1 ? 21 : 28));
    }
    const auto lefts = xLabelLefts(centres, widths, 404);
    int lastRight = -4;
    for (size_t i = 0; i < lefts.size(); ++i) {
        ASSERT_TRUE(lefts[i]) << i;
        EXPECT_GE(*lefts[i], lastRight + 4) << i;
        EXPECT_LE(*lefts[i] + widths[i], 404) << i;
        lastRight = *lefts[i] + widths[i];
    }
    EXPECT_EQ(*lefts[10], 375 - 14);  // room enough: still centred

    struct Case {
        std::vector<int> centres, widths;
        int canvas;
        std::vector<int> want;  // −1: left out
    } cases[] = {
        {{0, 100}, {20, 20}, 200, {0, 90}},           // the first is pulled inside
        {{50, 195}, {20, 30}, 200, {40, 170}},         // the last is pulled inside
        {{50, 60, 90}, {20, 20, 20}, 200, {40, -1, 80}},  // a crowded label is left out
        {{100}, {300}, 200, {0}},                      // wider than the canvas: from its left
    };
    for (const auto& c : cases) {
        const auto got = xLabelLefts(c.centres, c.widths, c.canvas);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i] ? *got[i] : -1, c.want[i]) << i;
    }
    Frame f = plotFrame(404, 300, 12, 40, 20);
    EXPECT_EQ(f.width, 404 - 40 - 1 - 20);
}

TEST(SpectrumLayout, ReadoutBlocksNeverCoverEachOther) {
    const Frame f = plotFrame(404, 330, 13, 40, 20);  // plot from 18 to 294
    struct Case {
        std::array<int, 2> x, width, top;
        std::array<int, 2> wantTop;
    } cases[] = {
        // The window's first cursors: 0 and 50 of 2049 points, both texts at 50.
        {{40, 48}, {90, 90}, {50, 50}, {50, 91}},
        // Far apart: each where it was put.
        {{60, 300}, {60, 60}, {50, 50}, {50, 50}},
        // The first at the bottom: the second goes above it.
        {{100, 110}, {60, 60}, {400, 250}, {255, 214}},
        // Side by side but different heights that still overlap.
        {{100, 120}, {60, 60}, {100, 120}, {100, 141}},
    };
    for (const auto& c : cases) {
        const auto b = readoutBoxes(f, c.x, c.width, c.top, 13);
        EXPECT_EQ(b[0].top, c.wantTop[0]);
        EXPECT_EQ(b[1].top, c.wantTop[1]);
        EXPECT_FALSE(b[0].overlaps(b[1]));
        for (const Box& box : b) {
            EXPECT_GE(box.top, f.top);
            EXPECT_LE(box.top + box.height, f.top + f.height);
            EXPECT_GE(box.left, f.left);
        }
    }
    // A plot too short for two blocks keeps both inside it.
    const Frame low = plotFrame(404, 120, 13, 40, 20);
    const auto b = readoutBoxes(low, {40, 48}, {90, 90}, {50, 50}, 13);
    EXPECT_GE(b[1].top, low.top);
}

TEST(SpectrumLayout, NumberPageFromTheGridsSizeAndMenuSteps) {
    struct Case {
        int w, h, cw, rh, columns, blocks;
    } cases[] = {{640, 300, 64, 24, 8, 4}, {200, 60, 64, 24, 3, 2}, {419, 330, 72, 30, 3, 3}, {100, 100, 0, 0, 3, 2}};
    for (auto c : cases) {
        const NumberPage p = numberPageForSize(c.w, c.h, c.cw, c.rh);
        EXPECT_EQ(p.columns, c.columns) << c.w;
        EXPECT_EQ(p.blocks, c.blocks) << c.h;
    }
    EXPECT_EQ(stepNumberPage(5, -1, kMinColumns, kMaxColumns), 5);
    EXPECT_EQ(stepNumberPage(19, 2, kMinColumns, kMaxColumns), 20);
    EXPECT_EQ(stepNumberPage(3, -2, kMinBlocks, kMaxBlocks), 1);
    EXPECT_EQ(stepNumberPage(3, 2, kMinBlocks, kMaxBlocks), 5);
}
