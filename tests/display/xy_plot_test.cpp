#include "display/xy_plot.h"
#include "display/hand_over.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace movanta;
using namespace movanta::display;

namespace {

config::ChannelModel model() {
    config::ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 3;
    m.SW_Num = 4;
    m.analog[0].ChnName = "Ua";
    m.analog[0].ChnUnits = "kV";
    m.analog[0].ChnCoeA = 1.0f;
    m.analog[0].ChnCoeB = 10.0f;
    m.analog[1].ChnName = "Ub";
    m.analog[1].ChnUnits = "kV";
    m.analog[2].ChnName = "Uc";
    m.sw[2].SWName = "跳闸";
    return m;
}

XYMap plainMap() {
    XYMap map;
    map.g = {50, 400, 3, 300};
    return map;
}

}  // namespace

TEST(XYPlot, GeometryAndScaleLabels) {
    const XYGeometry g = xyGeometry(500, 400, 40, 15);
    EXPECT_EQ(g.L, 42);
    EXPECT_EQ(g.W, 457);
    EXPECT_EQ(g.T, 3);
    EXPECT_EQ(g.H, 361);

    const config::ChannelModel m = model();
    // Zoom 2, offset 0.5: d = 1 V, M = 0.5 V; channel 0 is 1 + 10 × volts.
    XYAxis a{2.0, 0.5};
    EXPECT_EQ(xyScaleLabels(m, 0, a), (std::array<std::string, 5>{"-14", "-4", "6kV", "16", "26"}));
    a = {1.0, 0.0};
    EXPECT_EQ(xyScaleLabels(m, 1, a), (std::array<std::string, 5>{"-4", "-2", "0kV", "2", "4"}));
    EXPECT_DOUBLE_EQ((XYAxis{4.0, 300.0, true}).centre(), 0.6);

    EXPECT_EQ(xyCaptions(m, {0, 1}).x, "Ua -");
    EXPECT_EQ(xyCaptions(m, {0, 1}).y, std::vector<std::string>{"Ub"});
    const XYCaptions three = xyCaptions(m, {1, 0, 5});
    EXPECT_EQ(three.x, "Ub");
    EXPECT_EQ(three.y, (std::vector<std::string>{"Ua", "跳闸"}));
    EXPECT_TRUE(xyCaptions(m, {0}).y.empty());
}

TEST(XYPlot, PointMap) {
    struct Case {
        double zx, ox, zy, oy;
        double xCode, yCode;
        int32_t magX, magY;
        XYPoint at;
        bool oscilloscope = false;  // offsets in 0.002 V units of a trace
    };
    const Case cases[] = {
        {1, 0, 1, 0, 2048, 2048, 1, 1, {200, 150}},     // the zero code is the centre
        {1, 0.5, 1, -0.5, 2048, 2048, 1, 1, {160, 120}},  // shifted by the offsets
        {1, 0, 1, 0, 4095, 4095, 1, 1, {400, 0}},       // +5 V at zoom 1: the border
        {1, 0, 1, 0, 0, 0, 1, 1, {0, 300}},             // beyond the span: held on the border
        {2, 0, 1, 0, 2560, 2560, 1, 2, {300, 75}},      // zoom and magnification
        {1, 0, 1, 0, 2560, 1536, 1, 1, {250, 188}},
        // Trace offsets: W × o / trunc(5000 / zoom) left, H × o / … down.
        {10, 100, 10, 100, 2048, 2048, 1, 1, {120, 210}, true},
        {10, -7, 10, 7, 2048, 2048, 1, 1, {205, 154}, true},  // 5.6 and 4.2 truncate
        {2000, 1, 2000, -1, 2048, 2048, 1, 1, {0, 0}, true},  // one unit is half the plot
        {3000, 1, 1, 0, 2048, 2048, 1, 1, {0, 150}, true},    // 5000 / 3000 truncates to 1
    };
    for (const Case& c : cases) {
        XYMap map = plainMap();
        map.x = {c.zx, c.ox, c.oscilloscope};
        map.y = {c.zy, c.oy, c.oscilloscope};
        map.magX = c.magX;
        map.magY = c.magY;
        const XYPoint p = xyPoint(map, c.xCode, c.yCode);
        EXPECT_EQ(p, c.at) << c.xCode << "," << c.yCode << " -> " << p.x << "," << p.y;
    }
    // A full-scale code equal to the zero code does not divide by zero.
    XYMap flat = plainMap();
    flat.fullScaleCode = flat.zeroCode;
    const XYPoint p = xyPoint(flat, 2049, 2047);
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 400);

    config::ChannelModel m = model();
    struct Mag {
        float amp;
        int32_t mag;
    };
    for (const Mag& c : {Mag{1.0f, 1}, Mag{0.4f, 1}, Mag{0.0f, 1}, Mag{0.6f, 1}, Mag{2.5f, 3}, Mag{7.2f, 7},
                         Mag{NAN, 1}}) {
        m.analog[1].ChnPreAmp = c.amp;
        EXPECT_EQ(xyMagnification(m, 1), c.mag) << c.amp;
    }
    EXPECT_EQ(xyMagnification(m, 5), 1);  // a binary channel
}

TEST(XYPlot, CodesCurvesAndCursor) {
    const config::ChannelModel m = model();
    // Frames of 3 analog words and one switch word.
    const std::vector<uint16_t> frame = {100, 200, 300, 0x0004};
    EXPECT_EQ(xyCode(m, 2048, 4095, frame, 1), 200.0);
    EXPECT_EQ(xyCode(m, 2048, 4095, frame, 5), 4095.0);  // switch 2 set
    EXPECT_EQ(xyCode(m, 2048, 4095, frame, 4), 2048.0);  // switch 1 clear
    EXPECT_FALSE(xyCode(m, 2048, 4095, std::span(frame).first(3), 5));  // never past the frame
    EXPECT_FALSE(xyCode(m, 2048, 4095, frame, -1));

    // A circle in channels 0/1 over the shown frames.
    std::vector<uint16_t> words;
    const int frames = 64;
    for (int k = 0; k < frames; ++k) {
        const double ph = 2 * M_PI * k / frames;
        words.insert(words.end(), {static_cast<uint16_t>(2048 + 1000 * std::cos(ph)),
                                   static_cast<uint16_t>(2048 + 1000 * std::sin(ph)), 2048, 0});
    }
    ViewModel view;
    ViewBuffer b;
    b.words = words;
    b.stride = 4;
    b.frames = frames;
    b.blocks = 1;
    b.samplesPerBlock = frames;
    view.setBuffer(b);
    view.state().xStart = 0;
    view.state().displayWidth = frames;
    XYMap map = plainMap();
    map.g = {0, 400, 3, 400};
    const auto curves = xyCurves(map, m, view, {0, 1, 5});
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(curves[0].size(), static_cast<std::size_t>(frames));
    for (const XYPoint& p : curves[0]) {
        const double r = std::hypot(p.x - 200.0, p.y - 200.0);
        EXPECT_NEAR(r, 200.0 * 1000 / 2047, 1.5);
    }
    EXPECT_TRUE(xyCurves(map, m, view, {0}).empty());

    // The cursor is held on the plot; its readout is in engineering units.
    const XYGeometry g{50, 400, 3, 300};
    const XYCursor centre = xyCursorAt(g, 250, 153);
    EXPECT_DOUBLE_EQ(centre.u, 0.0);
    EXPECT_DOUBLE_EQ(centre.v, 0.0);
    const XYCursor far = xyCursorAt(g, 5000, -5000);
    EXPECT_DOUBLE_EQ(far.u, 0.5);
    EXPECT_DOUBLE_EQ(far.v, -0.5);
    const XYAxis unit{1.0, 0.0};
    EXPECT_EQ(xyCursorTexts(m, 0, 1, unit, unit, far), (std::array<std::string, 2>{"X: 51.000kV", "Y: 5.000kV"}));
    EXPECT_EQ(xyCursorTexts(m, 0, 1, unit, unit, {0.1, 0.2}), (std::array<std::string, 2>{"X: 11.000kV", "Y: -2.000kV"}));
}

TEST(XYPlot, SourceOfTheViewAndOfTheOscilloscope) {
    // The view's channels in drawing order, curves coloured as the view colours them.
    ViewState vs;
    vs.yZoom = 5;
    vs.yOffset = -2;
    DisplayedChannels shown;
    shown.channels = {3, 0, 7};
    shown.colours = {0, 1, 2};
    XYSource src = xyViewSource(vs, shown);
    EXPECT_EQ(src.channels, shown.channels);
    EXPECT_EQ(src.colours, (std::vector<int32_t>{1, 2}));
    EXPECT_DOUBLE_EQ(src.y.centre(), -0.8);  // 2 × o / q
    EXPECT_FALSE(src.x.oscilloscope);
    shown.colours.clear();  // without colour indices: the display positions
    EXPECT_EQ(xyViewSource(vs, shown).colours, (std::vector<int32_t>{1, 2}));

    // An oscilloscope run: trace 2 over trace 1, each with its own zoom and offset.
    config::OscilSettings s;
    s.trace[0] = {.chn = 4, .yOffset = 250, .yZoom = 20};
    s.trace[1] = {.chn = 1, .yOffset = -500, .yZoom = 2};
    src = xyOscilSource(s);
    EXPECT_EQ(src.channels, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(src.colours, std::vector<int32_t>{1});
    EXPECT_DOUBLE_EQ(src.x.centre(), 0.5);  // 0.002 × o
    EXPECT_DOUBLE_EQ(src.x.step(), 0.1);
    EXPECT_DOUBLE_EQ(src.y.centre(), -1.0);
    EXPECT_TRUE(src.y.oscilloscope);

    // Trace index → colour scheme entry, over the trace colours in use.
    config::ChannelModel m = model();
    m.colors.ColorNum = 16;
    for (auto [index, entry] : {std::pair{0, 4}, std::pair{1, 5}, std::pair{11, 15}, std::pair{12, 4}, std::pair{-3, 4}})
        EXPECT_EQ(xyColourEntry(m, index), entry) << index;
    m.colors.ColorNum = 72;
    EXPECT_EQ(xyColourEntry(m, 70), 6);
}

TEST(HandOver, RangeBetweenMarks) {
    struct Case {
        int32_t s, width, p, q, frames;
        XRange r;
    };
    const Case cases[] = {
        {1000, 200, 10, 50, 100000, {1009, 41}},
        {1000, 200, 50, 10, 100000, {1009, 41}},
        {1000, 200, 30, 30, 100000, {1029, 171}},
        {1000, 200, 20, 22, 100000, {1019, 10}},   // never narrower than 10
        {990, 200, 10, 50, 1020, {979, 41}},       // never past the data
        {0, 200, 1, 200, 5, {0, 5}},               // data shorter than 10 frames
    };
    for (const Case& c : cases) EXPECT_EQ(handOverRange(c.s, c.width, c.p, c.q, c.frames), c.r) << c.s << " " << c.p;
}
