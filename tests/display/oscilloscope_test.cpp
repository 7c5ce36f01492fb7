// The oscilloscope's arithmetic: panel steps, the stored settings at run
// start, the trace mapping, the lock search and the notice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/oscilloscope.h"

using namespace movanta;
using namespace movanta::display;

namespace {

TEST(OscilPanel, ZoomIndexTableAndLabels) {
    const int zooms[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000};
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(oscilZoomOfIndex(i), zooms[i - 1]);
        EXPECT_EQ(oscilIndexOfZoom(zooms[i - 1]), i);
    }
    EXPECT_EQ(oscilIndexOfZoom(3), 11);
    EXPECT_EQ(oscilZoomLabel(1), "2.000");
    EXPECT_EQ(oscilZoomLabel(2000), "0.001");
    EXPECT_EQ(oscilOffsetDivision(1), 1000);
    EXPECT_EQ(oscilOffsetDivision(2000), 1);
    EXPECT_EQ(oscilOffsetHint(-150), "Y偏移=-0.300V");
}

TEST(OscilPanel, OffsetStepsAreWholeDivisions) {
    struct Case {
        int offset, zoom, k;
        bool up;
        int result;
    } cases[] = {
        {150, 1, 1, true, 0},       // −850 / 1000 truncates toward zero
        {-150, 1, 1, true, -1000},
        {-2000, 1, 8, true, -2500},  // at least −2500
        {150, 1, 1, false, 1000},
        {2000, 1, 2, false, 2500},   // at most 2500
        {7, 2000, 4, true, 3},       // one unit per division at zoom 2000
        {130, 10, 2, false, 300},
    };
    for (const auto& c : cases) {
        const int r = c.up ? oscilOffsetUp(c.offset, c.zoom, c.k) : oscilOffsetDown(c.offset, c.zoom, c.k);
        EXPECT_EQ(r, c.result) << c.offset << (c.up ? " up " : " down ") << c.k << " at zoom " << c.zoom;
    }
}

TEST(OscilPanel, ChannelsTracesAndLock) {
    EXPECT_EQ(oscilTypedChannel("x", 8), 0);
    EXPECT_EQ(oscilTypedChannel("-1", 8), 0);
    EXPECT_EQ(oscilTypedChannel("8", 8), 0);
    EXPECT_EQ(oscilTypedChannel("7", 8), 7);
    EXPECT_EQ(oscilStepChannel(7, 1, 8), 0);
    EXPECT_EQ(oscilStepChannel(0, -1, 8), 7);

    config::OscilSettings s;
    s.FixChn = 1;
    oscilSetTraceUse(s, 0, false, 4);  // trace 1 leaves: the lock goes to trace 2
    EXPECT_EQ(s.trace[0].use, 0);
    EXPECT_EQ(s.FixChn, 2);
    oscilSetTraceUse(s, 1, false, 4);  // the last trace in use stays
    EXPECT_EQ(s.trace[1].use, 1);
    oscilToggleLockTrace(s);  // trace 1 is out of use: the lock stays on 2
    EXPECT_EQ(s.FixChn, 2);
    oscilSetTraceUse(s, 0, true, 4);
    oscilToggleLockTrace(s);
    EXPECT_EQ(s.FixChn, 1);
    // One analog channel: trace 2 cannot be switched on.
    config::OscilSettings one;
    one.trace[1].use = 0;
    oscilSetTraceUse(one, 1, true, 1);
    EXPECT_EQ(one.trace[1].use, 0);

    // The lock level: typed volts clamp to the card's codes.
    EXPECT_EQ(oscilLevelFromVolts("6", 0, 2048, 4095), 4095);  // not a wrap near 0
    EXPECT_EQ(oscilLevelFromVolts("-9", 0, 2048, 4095), 0);
    EXPECT_EQ(oscilLevelFromVolts("1", 0, 2048, 4095), 2457);
    EXPECT_EQ(oscilLevelFromVolts("abc", 77, 2048, 4095), 77);
    EXPECT_EQ(oscilLevelFromScroll(0, 2048, 4095), 4095);
    EXPECT_EQ(oscilLevelFromScroll(4095, 2048, 4095), 0);
    EXPECT_EQ(oscilScrollOfLevel(2457, 4095), 1638);
    EXPECT_EQ(oscilLevelText(2457, 2048, 4095), "0.9990");
}

TEST(OscilSettings, NormalisedAtRunStart) {
    config::OscilSettings s;
    s.trace[0] = {.chn = 50, .use = 1, .acdc = 0, .yOffset = 3000, .yZoom = 3, .neg = 0};
    s.trace[1] = {.chn = 0, .use = 1, .acdc = 1, .yOffset = -2500, .yZoom = 2000, .neg = 1};
    s.FixVolt = 6000;
    s.Interval = 0;
    config::normaliseOscilAtRunStart(s, 4, 8, 2048, 4095);
    EXPECT_EQ(s.trace[0].chn, 0);
    EXPECT_EQ(s.trace[1].chn, 1);  // the same channel: trace 2 takes the next
    EXPECT_EQ(s.trace[0].yOffset, 0);
    EXPECT_EQ(s.trace[1].yOffset, -2500);
    EXPECT_EQ(s.trace[0].yZoom, 2000);
    EXPECT_EQ(s.FixVolt, 2048);
    EXPECT_EQ(s.Interval, 20);

    config::OscilSettings last;
    last.trace[0].chn = 11;
    last.trace[1].chn = 11;
    last.FixChn = 2;
    last.Interval = 1;
    config::normaliseOscilAtRunStart(last, 1, 11, 2048, 4095);
    EXPECT_EQ(last.trace[1].chn, 10);  // no next channel: the previous one
    EXPECT_EQ(last.trace[1].use, 0);   // one analog channel: trace 1 only
    EXPECT_EQ(last.FixChn, 1);
    EXPECT_EQ(last.Interval, config::kMinOscilInterval);
    EXPECT_EQ(config::typedOscilInterval("x"), 20);
    EXPECT_EQ(config::typedOscilInterval("-3"), 20);
    EXPECT_EQ(config::typedOscilInterval("250"), 250);
}

struct Scope {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    ViewBuffer buf;

    explicit Scope(std::vector<uint16_t> w, int stride = 2) : words(std::move(w)) {
        cfg.card.VZero = 2048;
        cfg.card.VMax = 4095;
        cfg.channels.setDefaults(2048);
        cfg.channels.Analog_Num = 1;
        cfg.channels.SW_Num = 16;
        cfg.channels.applyOneChannelPerLine();
        buf.words = words;
        buf.stride = stride;
        buf.frames = static_cast<int32_t>(words.size()) / stride;
        buf.samplesPerBlock = buf.frames;
        buf.blocks = 1;
        buf.sampleRate = 10000;
        buf = buf.sanitized();
    }
};

TEST(OscilMapping, DcAcGroundInvertedAndBinary) {
    // Words: channel 0, then the switch word (bit 0 high on even frames).
    Scope sc({4095, 1, 2048, 0, 1, 1, 3000, 0});
    config::OscilSettings s;
    s.trace[0] = {.chn = 0, .use = 1, .acdc = 1, .yOffset = 0, .yZoom = 1, .neg = 0};
    const int V = 201;  // yc = 100
    OscilTraceMap m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_EQ(m.y(4095), 1);    // full scale reaches the top, clamped to row 1
    EXPECT_EQ(m.y(2048), 100);  // the zero code lies on the middle row
    EXPECT_EQ(m.y(1), 200);     // Z0 − (F − Z0) reaches the bottom, clamped to V − 1
    s.trace[0].yOffset = 500;   // half a division down
    m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_EQ(m.y(2048), 120);
    s.trace[0].neg = 1;
    s.trace[0].yOffset = 0;
    s.trace[0].yZoom = 2;
    m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_EQ(m.y(2048 + 2047 / 4), 149);  // inverted, zoom 2: a quarter of F − Z0 is (just under) half the height down
    s.trace[0] = {.chn = 0, .use = 1, .acdc = 0, .yOffset = 0, .yZoom = 1, .neg = 0};
    m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_DOUBLE_EQ(m.reference, (4095 + 2048 + 1 + 3000) / 4.0);  // AC: the mean
    s.trace[0].acdc = 2;
    s.trace[0].yOffset = -5000;  // ground: one row, limited to the plot
    m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_EQ(m.y(4095), 1);
    // A binary trace: ±trunc(V / 5) × zoom around the middle, not limited.
    s.trace[0] = {.chn = 1, .use = 1, .acdc = 1, .yOffset = 0, .yZoom = 2, .neg = 0};
    m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_TRUE(m.binary);
    EXPECT_EQ(m.y(1), 100 - 80);
    EXPECT_EQ(m.y(0), 100 + 80);
    // Kinds 2 and 3 in DC take their own reference.
    sc.cfg.channels.analog[0].ChnIDDC = 2;
    sc.cfg.channels.analog[0].ChnPreAmp = 2;
    s.trace[0] = {.chn = 0, .use = 1, .acdc = 1, .yOffset = 0, .yZoom = 1, .neg = 0};
    m = oscilTraceMap(sc.cfg, s, 0, sc.buf, V);
    EXPECT_DOUBLE_EQ(m.reference, 5.0 * (1024.0 - 2048.0) / 2047.0 + 1024.0);
}

TEST(OscilMapping, SumWithAGroundedTraceShowsTheOther) {
    Scope sc({2048, 0});
    sc.cfg.channels.Analog_Num = 2;
    config::OscilSettings s;
    s.trace[0] = {.chn = 0, .use = 1, .acdc = 2, .yOffset = 0, .yZoom = 1, .neg = 0};
    s.trace[1] = {.chn = 1, .use = 1, .acdc = 1, .yOffset = 0, .yZoom = 1, .neg = 0};
    const uint16_t r2 = 2048 + 2047 / 2;
    EXPECT_EQ(oscilSumY(sc.cfg, s, 4095, r2, 201, false), 50);
    EXPECT_EQ(oscilSumY(sc.cfg, s, 4095, r2, 201, true), 149);
}

TEST(OscilMapping, YLabels) {
    Scope sc({2048, 0});
    sc.cfg.channels.Analog_Num = 2;
    sc.cfg.channels.analog[0].ChnCoeA = 0;
    sc.cfg.channels.analog[0].ChnCoeB = 1;
    sc.cfg.channels.analog[0].ChnUnits = "V";
    config::OscilSettings s;
    s.trace[0] = {.chn = 0, .use = 1, .acdc = 1, .yOffset = 500, .yZoom = 1, .neg = 0};
    s.trace[1].use = 0;
    auto l = oscilYLabels(sc.cfg, s, 200);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0].text, "1.000V");  // the middle row after half a division down
    EXPECT_EQ(l[1].text, "3.000V");
    EXPECT_DOUBLE_EQ(l[1].y, 60);
    s.trace[1].use = 1;
    l = oscilYLabels(sc.cfg, s, 200);
    EXPECT_EQ(l[0].text, " 0 U");
    EXPECT_EQ(l[4].text, "-4 U");
}

/// A sine of `period` frames on channel 0, starting at phase `phase` (rad).
std::vector<uint16_t> sine(int frames, double period, double phase, double amplitude = 1000) {
    std::vector<uint16_t> w;
    for (int i = 0; i < frames; ++i) {
        w.push_back(static_cast<uint16_t>(2048 + std::lround(amplitude * std::sin(2 * M_PI * i / period + phase))));
        w.push_back(0);
    }
    return w;
}

TEST(OscilLock, FourModesFindTheirPointOnASine) {
    const double period = 200;  // 50 Hz at 10 kHz
    struct Case {
        int mode;
        uint16_t level;
        int expected;  // the first such point after frame 2
    } cases[] = {
        {1, 0, 50}, {2, 0, 150}, {3, 2048, 200}, {4, 2048, 100}, {0, 0, 0},
        {3, 3500, 0},  // the sine never reaches the level: free running
    };
    Scope sc(sine(1000, period, 0));
    for (const auto& c : cases) {
        const int x = oscilLockSearch(sc.buf, 0, false, c.mode, c.level, 300);
        EXPECT_NEAR(x, c.expected, 1) << "mode " << c.mode;
    }
    // A binary trace, or the whole buffer on screen, leaves the start at 0.
    EXPECT_EQ(oscilLockSearch(sc.buf, 0, true, 1, 0, 300), 0);
    EXPECT_EQ(oscilLockSearch(sc.buf, 0, false, 1, 0, 1000), 0);
}

TEST(OscilLock, ConsecutiveScreensStartAtTheSamePhase) {
    // Blocks of a 50 Hz sine taken at random moments: the screen starts at
    // the first crest each time, so the picture stands still.
    const double period = 200;
    for (const double phase : {0.0, 0.7, 1.9, 3.1, 4.4, 5.9}) {
        Scope sc(sine(1000, period, phase));
        const int x = oscilLockSearch(sc.buf, 0, false, 1, 0, 500);
        const double at = std::fmod(2 * M_PI * x / period + phase, 2 * M_PI);
        // Within one frame (a rounded crest is flat over a few frames).
        EXPECT_NEAR(at, M_PI / 2, 1.01 * 2 * M_PI / period) << "phase " << phase;
    }
}

TEST(OscilNotice, TimeAndVoltageMarks) {
    config::OscilSettings s;
    s.trace[0].yZoom = 2;
    s.trace[1].yZoom = 2;
    OscilNoticeInput in;
    in.mark1 = 10;
    in.mark2 = 30;
    in.mark1V = 10;
    in.mark2V = 60;
    in.paintHeight = 102;
    in.U = 0;
    in.sampleRate = 10000;
    in.analog = 2;
    EXPECT_EQ(oscilNotice(s, in), "时差△T=2ms (20点);△f=500.00Hz AD电压差=2.5000V");
    s.trace[1].yZoom = 5;
    EXPECT_EQ(oscilNotice(s, in), "时差△T=2ms (20点);△f=500.00Hz AD电压差=2.500,1.000V");
    s.MeasTime = 0;
    in.mark1 = in.mark2;
    s.trace[1].use = 0;
    EXPECT_EQ(oscilNotice(s, in), " AD电压差=2.5000V");
}

}  // namespace
