// One row of the channel calibration: the averaged values of a snapshot by
// kind, and the coefficients from the lower and upper signals and targets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recording/channel_calibration.h"
#include "recording/temperature_tables.h"

namespace movanta::recording {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(ChannelCalibration, CoefficientsOfARow) {
    struct Case {
        const char* what;
        CalibrationRow row;
        bool skipped, failed;
        double A, B;
    };
    const double k300 = TempToK(300.0), k20 = TempToK(20.0), k0 = TempToK(0.0);
    const Case cases[] = {
        {"DC: 1 V is 0, 4 V is 300", {1, "1.0000", "0", "4.0000", "300"}, false, false, -100.0, 100.0},
        {"AC: 2 V RMS is 100, offset 0.1 V", {0, "2.0000", "100", "", "", 0.1}, false, false, -5.0, 50.0},
        {"AC without a measured voltage", {0, "0.0000", "100", "", "", 0.3}, false, false, -0.3, 1.0},
        {"equal voltages", {1, "2.5000", "0", "2.5000", "300"}, false, true, 0.0, 1.0},
        {"no lower target", {1, "1.0", "", "4.0", "300"}, true, false, 0.0, 1.0},
        {"no upper target", {1, "1.0", "0", "4.0", " "}, true, false, 0.0, 1.0},
        {"type 9 counts as DC", {9, "1", "10", "2", "30"}, false, false, -10.0, 20.0},
        {"compensated K: targets as K voltages",
         {5, "0", "0", "1", "300"}, false, false, k0, k300 - k0},
        {"K with the ambient taken off", {4, "0", "0", "1", "300", 0.0, 20.0}, false, false, k0 - k20, k300 - k0},
        {"Pt: targets as resistances", {8, "0", "0", "1", "100"}, false, false, TempToPt(0.0), TempToPt(100.0) - TempToPt(0.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Coefficients r = computeCoefficients(c.row);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.failed, c.failed);
        if (c.skipped || c.failed) continue;
        EXPECT_NEAR(r.A, c.A, 1e-9 * std::max(1.0, std::abs(c.A)));
        EXPECT_NEAR(r.B, c.B, 1e-9 * std::max(1.0, std::abs(c.B)));
    }
    // The exact case is exact: the grid and the settings read 100 and −100.
    const Coefficients dc = computeCoefficients({1, "1.0000", "0", "4.0000", "300"});
    EXPECT_EQ(coefficientText(dc.B), "100");
    EXPECT_EQ(coefficientText(dc.A), "-100");
}

TEST(ChannelCalibration, UnreadableCellsAreReplaced) {
    const Coefficients r = computeCoefficients({1, "abc", "x", "", "4,5"});
    EXPECT_EQ(r.lowVolts, std::optional<std::string>("0.0"));
    EXPECT_EQ(r.lowTarget, std::optional<std::string>("0.0"));
    EXPECT_EQ(r.highVolts, std::optional<std::string>("5.0"));
    EXPECT_EQ(r.highTarget, std::optional<std::string>("5.0"));
    EXPECT_DOUBLE_EQ(r.B, 1.0);  // (0 − 5) / (0 − 5)
    EXPECT_DOUBLE_EQ(r.A, 0.0);
}

TEST(ChannelCalibration, SmallCoefficientsKeepTheirDigits) {
    EXPECT_EQ(coefficientText(1.23456789e-7), "1.23456789E-07");
    EXPECT_EQ(coefficientText(0.000012345), "1.2345E-05");
    EXPECT_EQ(coefficientText(1.0), "1");
    EXPECT_EQ(coefficientText(-0.5), "-0.5");
    EXPECT_EQ(captureText(0.99998), "1.0000");
}

/// Frames of two words: channel 0 a sine of `cycles` cycles per `n` frames
/// plus `dc` codes, channel 1 a constant.
std::vector<uint16_t> frames(int n, double amplitude, double dc, int total) {
    std::vector<uint16_t> w;
    for (int k = 0; k < total; ++k) {
        w.push_back(static_cast<uint16_t>(std::lround(2048 + dc + amplitude * std::sin(2 * kPi * k / n + 0.3))));
        w.push_back(3000);
    }
    return w;
}

TEST(ChannelCalibration, CapturedValuesByKind) {
    const std::vector<uint16_t> w = frames(200, 1000, 100, 500);
    CaptureInput in;
    in.words = w;
    in.stride = 2;
    in.points = 200;
    in.kind = 0;  // AC: RMS of the one-cycle component, and the mean voltage
    const CaptureValue ac = captureValue(in);
    EXPECT_NEAR(ac.value, 1000 / std::sqrt(2.0) / 2047 * 5, 2e-3);
    EXPECT_NEAR(ac.dcOffset, 100.0 / 2047 * 5, 1e-3);
    EXPECT_EQ(ac.points, 200);
    in.channel = 1;
    in.kind = 1;
    EXPECT_NEAR(captureValue(in).value, (3000 - 2048) / 2047.0 * 5, 1e-12);
    in.kind = 3;
    EXPECT_DOUBLE_EQ(captureValue(in).value, 3000);
    in.kind = 2;
    in.channelFrq = 1000;
    in.ampGain = 4;
    EXPECT_DOUBLE_EQ(captureValue(in).value, 3000 * 1000.0 / 4);
    in.ampGain = 0;
    EXPECT_DOUBLE_EQ(captureValue(in).value, 3000);

    // More points than captured: what was captured, never beyond it.
    in.kind = 3;
    in.points = 100000;
    EXPECT_EQ(captureValue(in).points, 500);
    // Nothing captured, a channel outside the frame: nothing to show.
    in.words = {};
    EXPECT_EQ(captureValue(in).points, 0);
    in.words = w;
    in.channel = 2;
    EXPECT_EQ(captureValue(in).points, 0);
}

TEST(ChannelCalibration, KindTextsAndPoints) {
    EXPECT_EQ(calibrationKindText(0), "直流");
    EXPECT_EQ(calibrationKindText(4), "补偿K型");
    EXPECT_EQ(calibrationKindText(2), "计数");
    EXPECT_EQ(calibrationPoints(10000, 50), 200);
    EXPECT_EQ(calibrationPoints(300, 50), 10);
    EXPECT_EQ(calibrationPoints(1000, 0), 10);
}

}  // namespace
}  // namespace movanta::recording
