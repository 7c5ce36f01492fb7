// What the spectrum window shows of a result: its stored settings, the part
// on screen under the magnifications, the divisions, the readout, the number
// page's text and the recomputation budget.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../config/test_support.h"
#include "analysis/spectrum_view.h"

using namespace movanta;
using namespace movanta::analysis;

namespace {

TEST(RawFftSettings, MissingValuesTakeDefaultsAndAllEighteenGoBack) {
    movanta::testing::TempDir dir;
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    base::SettingsKey key = store.key("RawFFT");
    EXPECT_EQ(readRawFft(key), RawFftSettings{});
    key.writeText("FFTLength", "not a number");  // another kind: the default
    EXPECT_EQ(readRawFft(key).FFTLength, 1024);

    RawFftSettings s;
    s.idTopmost = 1;
    s.FFTLength = 4096;
    s.FFTWindowType = 3;
    s.FFTResultType = 9;
    s.MultiAxial = 1;
    s.DataOverlap = 1;
    s.LogAxial = 1;
    s.RealtimeSpectrum = 1;
    s.XGridOn = 0;
    s.YGridOn = 0;
    s.InstValueOn = 0;
    s.InstTransparentOn = 0;
    s.WhiteBG = 0;
    s.XZoomRawFFT = 7;
    s.YZoomRawFFT = 9;
    s.XPointRawFFT = 333;
    s.idXPointRawFFT = 1;
    s.BandN = 6;
    writeRawFft(key, s);
    ASSERT_TRUE(store.save());
    base::SettingsStore again(dir.path(), "\\SOFTWARE\\Movanta");
    ASSERT_TRUE(again.load());
    EXPECT_EQ(readRawFft(again.key("RawFFT")), s);
}

TEST(RawFftSettings, StoredValuesOutsideTheirLimitsAreBroughtIn) {
    struct Case {
        const char* name;
        int32_t stored;
        int32_t RawFftSettings::*member;
        int32_t read;
    } cases[] = {
        {"FFTLength", 100, &RawFftSettings::FFTLength, 128},
        {"FFTLength", 3000, &RawFftSettings::FFTLength, 2048},
        {"FFTLength", 70000, &RawFftSettings::FFTLength, 32768},
        {"FFTWindowType", 6, &RawFftSettings::FFTWindowType, 5},
        {"FFTResultType", -1, &RawFftSettings::FFTResultType, 0},
        {"FFTResultType", 11, &RawFftSettings::FFTResultType, 10},
        {"XZoomRawFFT", 0, &RawFftSettings::XZoomRawFFT, 1},
        {"XZoomRawFFT", 5000, &RawFftSettings::XZoomRawFFT, 1000},
        {"YZoomRawFFT", 101, &RawFftSettings::YZoomRawFFT, 100},
        {"XPointRawFFT", 5, &RawFftSettings::XPointRawFFT, 20},
        {"BandN", 0, &RawFftSettings::BandN, 1},
        {"BandN", 11, &RawFftSettings::BandN, 10},
        {"LogAxial", 7, &RawFftSettings::LogAxial, 1},
    };
    for (const auto& c : cases) {
        movanta::testing::TempDir dir;
        base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
        base::SettingsKey key = store.key("RawFFT");
        key.writeInt(c.name, c.stored);
        EXPECT_EQ(readRawFft(key).*c.member, c.read) << c.name << " " << c.stored;
    }
}

TEST(SpectrumView, ShownPointsFollowZoomPointCountAndScroll) {
    struct Case {
        int points, xZoom, xPoint, byCount, position;
        int first, count;
    } cases[] = {
        {513, 1, 100, 0, 0, 0, 513},     // everything
        {513, 4, 100, 0, 0, 0, 128},     // a quarter
        {513, 4, 100, 0, 1000, 385, 128},  // scrolled past the end: the last quarter
        {513, 1000, 100, 0, 7, 7, 2},    // never fewer than two points
        {513, 1, 100, 1, 50, 50, 100},   // a point count
        {513, 1, 5000, 1, 50, 0, 513},   // more points than there are
        {10, 1, 20, 1, 0, 0, 10},
        {0, 1, 100, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RawFftSettings s;
        s.XZoomRawFFT = c.xZoom;
        s.XPointRawFFT = c.xPoint;
        s.idXPointRawFFT = c.byCount;
        const XWindow w = shownPoints(c.points, s, c.position);
        EXPECT_EQ(w.first, c.first) << c.points << " " << c.xZoom << " " << c.position;
        EXPECT_EQ(w.count, c.count) << c.points << " " << c.xZoom << " " << c.position;
    }
}

struct Fixture {
    std::vector<double> a{0.0, 4.0, 1.0, 2.0}, b{1.0, 1.0, 100.0, 1.0};
    SpectrumResult r;
    Fixture() {
        r.type = FftResultType::Power;
        r.valid = true;
        r.points = 4;
        r.xStep = 2.5;
        r.curves.push_back({"U1:功率谱", a});
        r.curves.push_back({"U2:功率谱", b});
    }
};

TEST(SpectrumView, YRangeOverShownPointsWithZoomAndDb) {
    Fixture f;
    const XWindow all{0, 4}, firstTwo{0, 2};
    struct Case {
        XWindow x;
        int curve;
        bool common, log;
        int zoom;
        double lo, hi;
    } cases[] = {
        {all, 0, false, false, 1, 0.0, 4.0},
        {all, 0, true, false, 1, 0.0, 100.0},
        {firstTwo, 1, false, false, 1, 0.5, 1.5},  // flat: a unit band
        {all, 0, true, false, 4, 0.0, 25.0},       // linear zoom keeps the bottom
        {all, 1, false, true, 2, 10.0, 20.0},      // dB zoom keeps the top: 0 … 20 dB halved
        {all, 0, false, true, 1, -150.0, 10.0 * std::log10(4.0)},  // zero floors at 1e-15
    };
    for (const auto& c : cases) {
        const YRange y = shownRange(f.r, c.x, c.curve, c.common, c.log, c.zoom);
        EXPECT_NEAR(y.lo, c.lo, 1e-9) << c.curve << c.common << c.log << c.zoom;
        EXPECT_NEAR(y.hi, c.hi, 1e-9) << c.curve << c.common << c.log << c.zoom;
    }
}

TEST(SpectrumView, DivisionsAreRoundSteps) {
    EXPECT_EQ(divisions(0.0, 5000.0, 5), (std::vector<double>{0, 1000, 2000, 3000, 4000, 5000}));
    const auto d = divisions(-0.3, 0.75, 6);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_NEAR(d[0], -0.2, 1e-12);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_NEAR(d[4], 0.6, 1e-12);
    EXPECT_TRUE(divisions(1.0, 1.0, 5).empty());
    EXPECT_EQ(divisionText(0.6000000001, 0.2), "0.6");
    EXPECT_EQ(divisionText(2000, 1000), "2000");
    EXPECT_EQ(divisionText(48.828125, 0.5), "48.8");
}

TEST(SpectrumView, ReadoutAndNumberPage) {
    Fixture f;
    EXPECT_EQ(readoutLines(f.r, 2, false),
              (std::vector<std::string>{"f=5.000Hz", "U1:功率谱: 1", "U2:功率谱: 100"}));
    EXPECT_EQ(readoutLines(f.r, 2, true)[2], "U2:功率谱: 20");
    EXPECT_TRUE(readoutLines(f.r, 4, false).empty());
    EXPECT_EQ(pointAt(f.r, 4.9), 2);
    EXPECT_EQ(pointAt(f.r, -3.0), 0);
    EXPECT_EQ(pointAt(f.r, 1e9), 3);
    EXPECT_EQ(peakPoint(f.r), 1);  // bin 0 left out
    EXPECT_EQ(numberTable(f.r, false),
              "频率(Hz)\tU1:功率谱\tU2:功率谱\r\n"
              "0\t0\t1\r\n"
              "2.5\t4\t1\r\n"
              "5\t1\t100\r\n"
              "7.5\t2\t1\r\n");
    f.r.type = FftResultType::FftAutoCorrelation;
    EXPECT_EQ(xAxisCaption(f.r), "延时(s)");
    EXPECT_EQ(readoutLines(f.r, 1, false)[0], "τ=2.5s");
    f.r.valid = false;
    EXPECT_EQ(numberTable(f.r, false), "");
}

TEST(SpectrumView, RecomputationTakesAtMostATenthOfTheTime) {
    RecomputeBudget b;
    EXPECT_TRUE(b.due(0.0));
    b.spent(1.0, 1.02);  // 20 ms of work
    EXPECT_FALSE(b.due(1.1));
    EXPECT_TRUE(b.due(1.201));
    b.spent(1.2, 1.2005);
    EXPECT_TRUE(b.due(1.21));
    // A step of a spread recomputation: 6 % of the block period, bounded.
    struct Case {
        double period, slice;
    } cases[] = {{0.05, 0.003}, {1.0, 0.006}, {0.001, 0.0005}, {0.0, 0.0005}, {-1.0, 0.0005}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(recomputeSliceSeconds(c.period), c.slice) << c.period;
    EXPECT_FALSE(recomputedDuringRun(FftResultType::DirectAutoCorrelation));
    EXPECT_FALSE(recomputedDuringRun(FftResultType::DirectCrossCorrelation));
    EXPECT_TRUE(recomputedDuringRun(FftResultType::FftCrossCorrelation));
}

}  // namespace
