// Placement of the picture's texts: none overlaps another, a trigger mark or
// the picture's edge, whatever the channel count, plot size and text size;
// and the texts that matter are not simply left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/band_layout.h"
#include "display/label_layout.h"
#include "display/scales.h"

using namespace movanta;
using namespace movanta::display;

namespace {

struct Picture {
    const char* name;
    int32_t channels;
    int32_t W, V;
    int32_t charWidth, textHeight;  // the font: width of a character, height of a line
    bool scaleAlways, scaleOutside, pageTitle;
    int32_t triggerFrame;  // view frame of time zero; the screen shows frames 0 … 999
    int32_t divisions;
};

/// The plan the renderer makes for a group of `channels` bands with the
/// real scale and Y label maths, texts measured at a fixed character width.
LabelPlan planFor(const Picture& c) {
    auto width = [&](const std::string& s) { return static_cast<int32_t>(s.size()) * c.charWidth; };
    LabelPlan plan;
    plan.textHeight = c.textHeight;
    plan.scaleOutside = c.scaleOutside;
    plan.S = c.scaleOutside ? width("Chn99") : 4;
    plan.U = c.scaleOutside ? c.textHeight : 2;
    plan.W = c.W;
    plan.V = c.V;
    if (c.pageTitle) plan.pageTitleWidth = 2 * c.textHeight;  // "触发"

    XScaleInput xs;
    xs.S = plan.S;
    xs.W = plan.W;
    xs.displayWidth = 1000;
    xs.triggerFrame = c.triggerFrame;
    xs.tailStart = 1000;
    xs.sampleRate = 1000;
    xs.divisions = c.divisions;
    const XScale sc = computeXScale(xs);
    for (const Tick& t : sc.ticks) {
        if (t.trigger) plan.triggerTriangles.push_back(t.x);
        if (!t.label.empty()) plan.timeLabels.push_back({t.x, width(t.label)});
    }
    plan.anchorX = sc.anchorX;
    plan.anchorWidth = width(sc.anchor);

    std::vector<Band> bands(c.channels);
    for (auto& b : bands) b.weight = 100;
    layoutBands(bands, plan.V, false);
    const bool several = c.channels > 1;
    config::AnalogChannel ch;
    ch.ChnUnits = "kV";
    for (int32_t h = 0; h < c.channels; ++h) {
        LabelPlan::Band& b = plan.bands.emplace_back();
        b.yc = bands[h].yc;
        b.height = bands[h].height;
        b.nameWidth = width("Chn" + std::to_string(h));
        if (several && !c.scaleAlways) continue;
        YLabelInput yl;
        yl.yc = bands[h].yc;
        yl.height = several ? bands[h].height : plan.V;
        for (const YLabel& l : analogYLabels(ch, yl)) b.values.push_back({l.level, width(l.text)});
    }
    return plan;
}

class Pictures : public ::testing::TestWithParam<Picture> {};

TEST_P(Pictures, NoTextOverlapsAnotherOrLeavesThePicture) {
    const Picture& c = GetParam();
    const LabelPlan plan = planFor(c);
    const LabelLayout layout = layoutLabels(plan);
    const std::vector<LabelRect> shown = layout.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(layout.bounds, (LabelRect{0, 0, plan.S + plan.W + 1, plan.U + plan.V + 1}));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const LabelRect& r = shown[i];
        EXPECT_TRUE(r.inside(layout.bounds)) << i << " at " << r.x << "," << r.y;
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(r.overlaps(shown[j])) << i << " and " << j;
        for (const LabelRect& k : layout.keepClear)
            EXPECT_FALSE(r.overlaps(k)) << i << " covers a trigger mark";
    }
    // Every shown time label still spans its tick (or stands just right of
    // the triangle at time zero).
    for (std::size_t i = 0; i < plan.timeLabels.size(); ++i) {
        const auto& r = layout.timeLabels[i];
        if (!r) continue;
        const int32_t x = plan.timeLabels[i].x;
        EXPECT_TRUE((r->x <= x && x < r->right()) || (r->x > x && r->x <= x + 10 + c.textHeight))
            << "time label " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Pictures,
    ::testing::Values(
        Picture{"one_channel", 1, 975, 480, 7, 15, false, false, false, 0, 5},
        Picture{"four_scale_always", 4, 975, 480, 7, 15, true, false, false, 0, 5},
        Picture{"eight_scale_always", 8, 975, 480, 7, 15, true, false, false, 0, 5},
        Picture{"sixteen_scale_always", 16, 975, 480, 7, 15, true, false, false, 0, 5},
        Picture{"sixteen_trigger_page", 16, 975, 480, 7, 15, true, false, true, 0, 5},
        Picture{"eight_trigger_inside", 8, 975, 480, 7, 15, true, false, true, 437, 5},
        Picture{"hundred_channels", 100, 975, 480, 7, 15, true, false, false, 0, 5},
        Picture{"two_hundred_ninety_two_bands", 292, 1915, 1000, 7, 15, true, false, true, 0, 5},
        Picture{"scale_outside", 8, 900, 470, 7, 15, true, true, true, 0, 5},
        Picture{"wide_font", 8, 975, 480, 14, 24, true, false, true, 0, 5},
        Picture{"tiny_plot", 4, 60, 40, 7, 15, true, false, true, 0, 5},
        Picture{"most_divisions", 8, 975, 480, 7, 15, true, false, true, 0, 99999},
        Picture{"printer_page", 16, 4000, 2800, 30, 60, true, false, true, 250, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Labels, OrdinaryPicturesKeepWhatMatters) {
    // 4 and 8 channels on a 975 × 480 plot: every name, the anchor, the time
    // label at zero and most of the time labels stay.
    for (const int32_t n : {4, 8}) {
        const Picture c{"", n, 975, 480, 7, 15, true, false, true, 0, 5};
        const LabelPlan plan = planFor(c);
        const LabelLayout layout = layoutLabels(plan);
        for (int32_t h = 0; h < n; ++h) EXPECT_TRUE(layout.names[h]) << n << " name " << h;
        EXPECT_TRUE(layout.anchor) << n;
        EXPECT_TRUE(layout.pageTitle) << n;
        std::size_t times = 0;
        for (const auto& r : layout.timeLabels) times += r.has_value();
        EXPECT_GE(times + 1, plan.timeLabels.size()) << n;  // the title may take the first
    }
}

TEST(Labels, CrowdedTimeLabelsKeepARegularStep) {
    LabelPlan plan;
    plan.W = 975;
    plan.V = 480;
    plan.textHeight = 15;
    plan.triggerTriangles = {324};
    for (int32_t x = 4; x < 970; x += 10) plan.timeLabels.push_back({x, 40});  // 0 at 32
    const LabelLayout layout = layoutLabels(plan);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < layout.timeLabels.size(); ++i)
        if (layout.timeLabels[i]) shown.push_back(i);
    ASSERT_GE(shown.size(), 10u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), 32u), shown.end());
    // Left and right of time zero the labels shown are every 5th one (40
    // pixels of text and a gap on 10 pixels a tick); next to the triangle one
    // may give way.
    for (std::size_t j = 1; j < shown.size(); ++j)
        EXPECT_EQ((shown[j] - shown[j - 1]) % 5, 0u) << shown[j];
}

TEST(Labels, RightmostTimeLabelPulledInsideOverItsTick) {
    LabelPlan plan;
    plan.W = 975;
    plan.V = 480;
    plan.textHeight = 15;
    plan.timeLabels = {{500, 28}, {976, 28}};  // the last tick 3 columns from the edge
    const LabelLayout layout = layoutLabels(plan);
    ASSERT_TRUE(layout.timeLabels[1]);
    EXPECT_EQ(layout.timeLabels[1]->right(), 980);  // the picture's last column is 979
    EXPECT_LE(layout.timeLabels[1]->x, 976);
}

TEST(Labels, TimeZeroBesideItsTriangleAnchorBelow) {
    LabelPlan plan;
    plan.W = 975;
    plan.V = 480;
    plan.textHeight = 15;
    plan.pageTitleWidth = 30;
    plan.triggerTriangles = {4};
    plan.timeLabels = {{4, 21}, {200, 42}};
    plan.anchorX = 4;
    plan.anchorWidth = 21;
    const LabelLayout layout = layoutLabels(plan);
    const LabelRect triangle{-6, 2, 21, 20};
    ASSERT_TRUE(layout.pageTitle);
    EXPECT_GE(layout.pageTitle->x, triangle.right());  // "触发" right of the triangle
    ASSERT_TRUE(layout.anchor);
    EXPECT_GE(layout.anchor->x, triangle.right());
    EXPECT_GE(layout.anchor->y, 16);     // below the time labels' row
    EXPECT_FALSE(layout.timeLabels[0]);  // "0ms" would sit on the title: left out
    EXPECT_TRUE(layout.timeLabels[1]);
}

TEST(Labels, YLabelSlidesPastItsNameNotIntoTheTimeRow) {
    LabelPlan plan;
    plan.W = 975;
    plan.V = 480;
    plan.textHeight = 15;
    plan.timeLabels = {{4, 21}};
    plan.bands = {{30.0, 60, 28, {{6.0, 60}, {18.0, 60}, {42.0, 60}, {54.0, 60}}}};
    const LabelLayout layout = layoutLabels(plan);
    ASSERT_TRUE(layout.names[0]);
    const LabelRect name = *layout.names[0];
    EXPECT_EQ(name.x, 0);
    EXPECT_FALSE(layout.values[0][0]);  // at the time labels' row
    ASSERT_TRUE(layout.values[0][1]);   // on the name's row: beside it
    EXPECT_GE(layout.values[0][1]->x, name.right());
}

TEST(Colours, DarkSchemeColoursOnBlackGetALightBacking) {
    const Rgb black{0, 0, 0}, white{255, 255, 255}, light{208, 208, 208}, dark{48, 48, 48};
    struct Case {
        Rgb text, background, want;
    };
    for (const Case c : {Case{{255, 255, 0}, black, black},  // yellow on black reads well
                         Case{{255, 0, 0}, black, black},    // red
                         Case{{128, 128, 0}, black, black},  // olive
                         Case{{0, 0, 128}, black, light},    // navy
                         Case{{0, 0, 255}, black, light},    // blue
                         Case{{128, 0, 128}, black, light},  // purple
                         Case{{0, 128, 0}, black, light},    // dark green
                         Case{{0, 0, 0}, white, white},      // black on white
                         Case{{255, 0, 0}, white, white},    // red on white reads well
                         Case{{255, 255, 0}, white, dark},   // yellow on white
                         Case{{0, 255, 255}, white, dark}}) {
        EXPECT_EQ(textBacking(c.text, c.background), c.want)
            << int(c.text.r) << "," << int(c.text.g) << "," << int(c.text.b);
        EXPECT_GE(textContrast(c.text, textBacking(c.text, c.background)), kMinTextContrast);
    }
    EXPECT_NEAR(textContrast(black, white), 106.0, 0.1);
    EXPECT_NEAR(textContrast(white, black), 107.9, 0.1);
    EXPECT_EQ(textContrast(white, white), 0.0);
}

}  // namespace
