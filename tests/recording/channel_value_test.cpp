#include "recording/channel_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "recording/temperature_tables.h"

namespace movanta::recording {
namespace {

// The reference functions the tables were generated from.
double kReferenceMv(double t) {
    static const double neg[] = {0.0,
                                 0.394501280250E-01,
                                 0.236223735980E-04,
                                 -0.328589067840E-06,
                                 -0.499048287770E-08,
                                 -0.675090591730E-10,
                                 -0.574103274280E-12,
                                 -0.310888728940E-14,
                                 -0.104516093650E-16,
                                 -0.198892668780E-19,
                                 -0.163226974860E-22};
    static const double pos[] = {-0.176004136860E-01, 0.389212049750E-01,  0.185587700320E-04,
                                 -0.994575928740E-07, 0.318409457190E-09,  -0.560728448890E-12,
                                 0.560750590590E-15,  -0.320207200030E-18, 0.971511471520E-22,
                                 -0.121047212750E-25};
    double e = 0.0, p = 1.0;
    if (t < 0) {
        for (double c : neg) e += c * p, p *= t;
        return e;
    }
    for (double c : pos) e += c * p, p *= t;
    return e + 0.118597600000 * std::exp(-0.118343200000E-03 * (t - 126.9686) * (t - 126.9686));
}

double ptReferenceOhm(double t) {
    const double A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12;
    double r = 1.0 + A * t + B * t * t;
    if (t < 0) r += C * (t - 100.0) * t * t * t;
    return 100.0 * r;
}

TEST(TemperatureTables, EntriesFollowTheReferenceFunctionsAndKeepTheKnownRows) {
    const auto& k = kTypeTable();
    const auto& pt = ptTable();
    for (std::size_t i = 1; i < k.size(); ++i) EXPECT_LT(k[i - 1], k[i]) << i;
    for (std::size_t i = 1; i < pt.size(); ++i) EXPECT_LT(pt[i - 1], pt[i]) << i;

    struct Row {
        int celsius;
        double value;
    };
    const std::vector<Row> kRows = {{-50, -1.86},  {-40, -1.50},  {-10, -0.39}, {0, 0.0},
                                    {10, 0.4},     {100, 4.1},    {250, 10.15}, {500, 20.65},
                                    {1000, 41.27}, {1370, 54.807}};
    const std::vector<Row> ptRows = {{-110, 56.2}, {-100, 60.25}, {0, 100.0},
                                     {1, 100.39},  {100, 138.51}, {249, 193.71}};
    std::set<int> kept;
    for (const Row& r : kRows) {
        EXPECT_EQ(k[(r.celsius + 50) / 10], r.value) << r.celsius;
        kept.insert(r.celsius);
    }
    for (int i = 0; i < kKTableSize; ++i) {
        const int t = -50 + 10 * i;
        if (!kept.count(t)) EXPECT_NEAR(k[i], kReferenceMv(t), 0.005 + 1e-9) << t << " °C";
    }
    kept.clear();
    for (const Row& r : ptRows) {
        EXPECT_EQ(pt[r.celsius + 110], r.value) << r.celsius;
        kept.insert(r.celsius);
    }
    for (int i = 0; i < kPtTableSize; ++i) {
        const int t = -110 + i;
        if (!kept.count(t)) EXPECT_NEAR(pt[i], ptReferenceOhm(t), 0.005 + 1e-9) << t << " °C";
    }
}

TEST(TemperatureTables, InversionAndForwardConversion) {
    struct Case {
        const char* what;
        double got, expected;
    };
    const std::vector<Case> cases = {
        {"K 4.1 mV", KToTemp(0.0041), 100.0},
        {"K midway 0 .. 10 °C", KToTemp(0.0002), 5.0},
        {"K below the table", KToTemp(-0.01), -50.0},
        {"K above the table", KToTemp(0.1), 1370.0},
        {"K last entry", KToTemp(0.054807), 1370.0},
        {"TempToK(20)", TempToK(20.0) * 1000.0, 0.8},
        {"TempToK(-45)", TempToK(-45.0) * 1000.0, -1.68},
        {"TempToK(1370) from the last segment", TempToK(1370.0) * 1000.0, 54.807},
        {"TempToK clamps", TempToK(5000.0) * 1000.0, 54.807},
        {"TempToK clamps below", TempToK(-273.0) * 1000.0, -1.86},
        {"Pt 138.51 Ω", PtToTemp(138.51), 100.0},
        {"Pt 300 Ω clamps", PtToTemp(300.0), 249.0},
        {"Pt 10 Ω clamps", PtToTemp(10.0), -110.0},
        {"Pt midway 0 .. 1 °C", PtToTemp(100.195), 0.5},
        {"TempToPt(249)", TempToPt(249.0), 193.71},
        {"TempToPt(0.5)", TempToPt(0.5), 100.195},
        {"TempToPt clamps", TempToPt(1000.0), 193.71},
        {"NaN voltage", KToTemp(std::nan("")), -50.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-9) << c.what;
    // Forward then back is the identity inside the tables.
    for (double t = -50.0; t <= 1370.0; t += 7.3) EXPECT_NEAR(KToTemp(TempToK(t)), t, 1e-9) << t;
    for (double t = -110.0; t <= 249.0; t += 0.7) EXPECT_NEAR(PtToTemp(TempToPt(t)), t, 1e-9) << t;
}

TEST(ChannelValue, ByKind) {
    ConversionParams p;
    p.zeroCode = 2048.0;
    p.fullScaleCode = 4096.0;  // 2048 codes = 5 V
    p.sampleRate = 1000.0;
    p.ampGain = 2;
    const double perVolt = 2048.0 / 5.0;
    auto codeOf = [&](double volts) { return 2048.0 + volts * perVolt; };
    struct Case {
        const char* what;
        int kind;
        float coeA, coeB;
        double code, ambient;
        int ampGain;
        double expected;
    };
    const std::vector<Case> cases = {
        {"DC", 1, 1.0f, 2.0f, codeOf(1.0), 20, 2, 3.0},
        {"AC", 0, 0.0f, 1.0f, codeOf(-2.5), 20, 2, -2.5},
        {"count, gain 2", 2, 1.0f, 3.0f, 10.0, 20, 2, 10.0 * 1000.0 / 2 * 3.0 + 1.0},
        {"count, gain 0 is raw", 2, 1.0f, 3.0f, 10.0, 20, 0, 31.0},
        {"raw", 3, 1.0f, 3.0f, 10.0, 20, 2, 31.0},
        {"K compensated, 4.1 mV", 5, 0.0f, 1.0f, codeOf(0.0041), 20, 2, 100.0},
        {"K with Ta 20 °C, 3.3 mV", 4, 0.0f, 1.0f, codeOf(0.0033), 20, 2, 100.0},
        {"J compensated, 1 mV", 7, 0.0f, 1.0f, codeOf(0.001), 25, 2, 30.0},
        {"J with Ta 25 °C, 1 mV", 6, 0.0f, 1.0f, codeOf(0.001), 25, 2, 55.0},
        {"Pt 300 Ω", 8, 300.0f, 0.0f, 0.0, 20, 2, 249.0},
        {"period", 9, 0.5f, 2.0f, 250.0, 20, 2, 0.5 + 2.0 * 250.0 / 1000.0},
        {"unknown kind", 10, 1.0f, 1.0f, 3000.0, 20, 2, 0.0},
        {"negative kind", -1, 1.0f, 1.0f, 3000.0, 20, 2, 0.0},
    };
    for (const auto& c : cases) {
        config::AnalogChannel ch;
        ch.ChnIDDC = c.kind;
        ch.ChnCoeA = c.coeA;
        ch.ChnCoeB = c.coeB;
        ConversionParams q = p;
        q.ampGain = c.ampGain;
        EXPECT_NEAR(ChannelValue(ch, c.code, q, c.ambient), c.expected, 1e-6) << c.what;
    }
    // The float coefficient 138.51 is a hair off; the reading still rounds to 100 °C.
    config::AnalogChannel pt;
    pt.ChnIDDC = 8;
    pt.ChnCoeA = 138.51f;
    pt.ChnCoeB = 0.0f;
    EXPECT_NEAR(ChannelValue(pt, 0.0, p, 20.0), 100.0, 1e-4);
    // A card whose codes coincide converts without dividing by zero.
    ConversionParams flat = p;
    flat.fullScaleCode = flat.zeroCode;
    EXPECT_TRUE(std::isfinite(ChannelValue(config::AnalogChannel{}, 3000.0, flat, 20.0)));
}

TEST(ChannelValue, AmbientTemperatureFromTheProbeChannel) {
    config::ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 3;
    ConversionParams p;
    p.zeroCode = 2048.0;
    p.fullScaleCode = 4096.0;
    const std::vector<uint16_t> frame = {2048, 3072, 2048};  // channel 1 at 2.5 V

    m.EnvTemp = 25.0f;
    EXPECT_DOUBLE_EQ(ambientTemperature(m, p, frame), 25.0);

    // −101 names channel 1; a DC probe of 10 °C per volt reads 25 °C.
    m.EnvTemp = -101.0f;
    m.analog[1].ChnIDDC = 1;
    m.analog[1].ChnCoeB = 10.0f;
    EXPECT_DOUBLE_EQ(ambientTemperature(m, p, frame), 25.0);

    // A J-type probe reading 0 V shows its own ambient temperature, which is
    // the stored value: the probe never asks for itself.
    m.analog[1].ChnIDDC = 6;
    m.analog[1].ChnCoeB = 0.0f;
    EXPECT_DOUBLE_EQ(ambientTemperature(m, p, frame), -101.0);

    // A frame without the probe's word, and a probe beyond the channels.
    m.analog[1].ChnIDDC = 1;
    m.analog[1].ChnCoeB = 10.0f;
    EXPECT_DOUBLE_EQ(ambientTemperature(m, p, std::span(frame).first(1)), -101.0);
    m.EnvTemp = -105.0f;
    EXPECT_DOUBLE_EQ(ambientTemperature(m, p, frame), -105.0);
}

}  // namespace
}  // namespace movanta::recording
