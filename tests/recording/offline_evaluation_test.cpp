// The offline evaluation of the trigger algorithms at one frame: the report
// of every type on synthetic frames, checked against plain floating-point
// references of the quantities; the frames each type needs; the channel
// check against hostile algorithm records; and the 12-point variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "config/settings.h"
#include "recording/offline_evaluation.h"

namespace movanta::recording {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZero = 2048.0, kFull = 4095.0;
constexpr double kVoltsPerCode = 5.0 / (kFull - kZero);

using Signal = std::function<double(int channel, int64_t n)>;

/// Frames of `analog` channels named "Chn0" … in volts "V", at `fs` frames
/// a second and 50 Hz, with codes round(2048 + signal) and one algorithm.
struct Data {
    // stride equals the analog channel count, so each frame holds only the analog words and no
    // switch word; frame n, channel c sits at n × stride + c, the layout code() reads back.
    Data(int analog, int64_t frameCount, double rate, const Signal& signal) : stride(analog), frames(frameCount), fs(rate) {
        cfg.channels.Analog_Num = analog;
        cfg.channels.ACFrq = 50.0f;
        cfg.card.VZero = static_cast<float>(kZero);
        cfg.card.VMax = static_cast<float>(kFull);
        for (int c = 0; c < analog; ++c) {
            cfg.channels.analog[c].ChnName = "Chn" + std::to_string(c);
            cfg.channels.analog[c].ChnUnits = "V";
            cfg.channels.analog[c].ChnCoeA = 0.0f;
            cfg.channels.analog[c].ChnCoeB = 1.0f;
        }
        words.resize(static_cast<std::size_t>(frames * stride));
        // A signal value s is stored as the code round(2048 + s), clamped to 0 … 65535 so it
        // cannot wrap. A 400-code sine, for example, spans codes 1648 … 2448.
        for (int64_t n = 0; n < frames; ++n)
            for (int c = 0; c < analog; ++c)
                words[static_cast<std::size_t>(n * stride + c)] =
                    static_cast<uint16_t>(std::clamp(std::lround(kZero + signal(c, n)), 0L, 65535L));
        // Only slot 0 is listed. That is why at() with m = 1 finds no algorithm in
        // AlgorithmNumberOutsideTheList.
        cfg.triggers.Algorithm_Num = 1;
    }
    // Rewrites slot 0 in place; Channel and SetPoint entries past the new counts keep whatever an
    // earlier call left there. It returns the slot so a test can then overwrite UsedChn with a
    // count that disagrees with the channels it wrote.
    config::TriggerAlgorithm& algorithm(int type, std::vector<int32_t> channels, std::vector<float> setPoints) {
        config::TriggerAlgorithm& a = cfg.triggers.algorithms[0];
        a.Type = type;
        a.UsedChn = static_cast<int32_t>(channels.size());
        for (std::size_t k = 0; k < channels.size(); ++k) a.Channel[k] = channels[k];
        a.SetPointNum = static_cast<int32_t>(setPoints.size());
        for (std::size_t k = 0; k < setPoints.size(); ++k) a.SetPoint[k] = setPoints[k];
        return a;
    }
    // The frame view is built from the current words, stride, frames and fs at each call. Tests
    // that change cfg or fs after construction therefore see the change at the next evaluation.
    AlgorithmEvaluation at(int64_t f, HarmonicMethod method = HarmonicMethod::Exact, int32_t m = 0) const {
        return EvaluateAlgorithmAt(cfg, {words, stride, frames, fs}, method, m, f);
    }
    // Returns the raw code; callers subtract kZero themselves when they want the signal.
    double code(int c, int64_t n) const { return words[static_cast<std::size_t>(n * stride + c)]; }

    /// Plain references: the RMS phasor (codes) of harmonic h of a series
    /// over the P frames ending at f, by the textbook sums in doubles.
    std::pair<double, double> phasor(const std::function<double(int64_t)>& x, int64_t f, int P, int h = 1) const {
        // Precondition: f − P + 1 ≥ 0, and also enough room for any earlier frames the caller's
        // series reads, since code() does no bounds check.
        double re = 0, im = 0;
        // The angle is taken from the absolute frame n, not from the start of the window. A steady
        // sine therefore gives the same phasor at every f.
        for (int64_t n = f - P + 1; n <= f; ++n) {
            re += x(n) * std::cos(2 * kPi * h * n / P);
            im -= x(n) * std::sin(2 * kPi * h * n / P);
        }
        // The √2 / P scale gives RMS. For A·sin(2πn/P) the cosine sum is 0 and the sine sum is
        // −A·P/2, so the magnitude is A/√2. A = 400 gives 282.84 codes × 5/2047 ≈ 0.69087 V, the
        // value the first test expects.
        return {re * std::sqrt(2.0) / P, im * std::sqrt(2.0) / P};
    }
    double rmsVolts(int c, int64_t f, int P, int h = 1) const {
        const auto [re, im] = phasor([&](int64_t n) { return code(c, n) - kZero; }, f, P, h);
        return std::hypot(re, im) * kVoltsPerCode;
    }

    config::Configuration cfg;
    std::vector<uint16_t> words;
    int32_t stride;
    int64_t frames;
    double fs;
};

// Gives the report's number form, e.g. 0.69087 becomes "6.9087E-1" as the first test expects, so
// expected lines match character for character.
std::string E(double v) {
    return base::formatExponent(v, 5, 1);
}
/// "\n\r" + name + label + value + unit.
std::string value(const std::string& name, const std::string& label, const std::string& v, const std::string& unit = "V") {
    return "\n\r" + name + label + v + unit;
}
/// "\n\r  定值 = " + set point + ", " + verdict.
std::string setPoint(const std::string& sp, const std::string& verdict, const std::string& head = "  定值 = ") {
    // Type 15's lock-out line passes its own head in place of the default.
    return "\n\r" + head + sp + ", " + verdict;
}

constexpr double kRate = 12000.0;  // P = 240 at 50 Hz
constexpr int P = 240;

// The phase is measured from frame 0; harmonic h completes h cycles in every P frames.
double sine(int64_t n, double amplitude, double phaseDeg = 0, int harmonic = 1) {
    return amplitude * std::sin(2 * kPi * harmonic * n / P + phaseDeg * kPi / 180);
}

// Frame 239 = P − 1 is the first frame that closes a full cycle of frames 0 … 239. At 238 only 239
// frames exist, and 600 equals the frame count, so it lies past the last frame.
TEST(OfflineEvaluation, SineRmsAtTheFirstFullCycleAndNotBefore) {
    Data d(1, 600, kRate, [](int, int64_t n) { return sine(n, 400); });
    d.algorithm(5, {0}, {0.5f});
    const AlgorithmEvaluation e = d.at(239);
    EXPECT_EQ(e.report, "算法类型: 交流信号过大\n\rChn0 有效值 = 6.9087E-1V\n\r  定值 = 5.0000E-1, 满足条件(>)");
    EXPECT_TRUE(e.fires);
    const AlgorithmEvaluation early = d.at(238);
    EXPECT_EQ(early.report, "算法类型: 交流信号过大\n\r不能计算");
    EXPECT_FALSE(early.fires);
    EXPECT_EQ(d.at(600).report, "算法类型: 交流信号过大\n\r不能计算");  // beyond the frames
}

/// One type on one set of frames: the report after the type name and the verdict.
struct TypeCase {
    const char* what;
    int type;
    std::vector<int32_t> channels;
    std::vector<float> setPoints;
    int64_t frame;
    // Builds the expected text after the type name from the same rounded codes the evaluator
    // reads, so the references carry the same rounding.
    std::function<std::string(const Data&)> lines;
    bool fires;
};

/// Three phases of 400, 300 and 200 codes, 120° apart (channels 0 … 2),
/// a third harmonic on 3 and 4, a DC ramp on 5, currents on 6 … 8 lagging
/// their voltages by 30°, and a flat channel 9.
double bench(int c, int64_t n) {
    switch (c) {
        case 0: return sine(n, 400);
        case 1: return sine(n, 300, -120);
        case 2: return sine(n, 200, 120);
        case 3: return sine(n, 500) + sine(n, 60, 0, 3);
        case 4: return sine(n, 40, 10, 3);
        // A ramp repeating every 7 frames: frame 6 holds 600 codes and frame 7 holds 0.
        case 5: return 100.0 * (n % 7);
        case 6: return sine(n, 300, -30);
        case 7: return sine(n, 300, -150);
        case 8: return sine(n, 300, 90);
        default: return 0.0;
    }
}

class ReportOfEachType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ReportOfEachType, ReadsAsTheQuantitiesAre) {
    const TypeCase& c = GetParam();
    // 4P + 1 = 961 frames, so 4P = 960 is the last frame any case may use. Each case gets a fresh
    // Data, so no algorithm slot carries over between cases.
    Data d(10, 4 * P + 1, kRate, bench);
    d.algorithm(c.type, c.channels, c.setPoints);
    const AlgorithmEvaluation e = d.at(c.frame);
    const std::string name = config::algorithmType(c.type).name;
    EXPECT_EQ(e.report, "算法类型: " + name + c.lines(d)) << c.what;
    EXPECT_EQ(e.fires, c.fires) << c.what;
}

// That is 375 codes ≈ 0.916 V: above 0.5, so type 3 fires and type 4 does not; type 9 at set point
// 2.0 is not met.
const double kDc = (100.0 * (4 + 5 + 6 + 0) / 4) * kVoltsPerCode;  // codes 400, 500, 600, 0 at frames 4 … 7

INSTANTIATE_TEST_SUITE_P(
    Types, ReportOfEachType,
    ::testing::Values(
        TypeCase{"peak above", 1, {5}, {0.5f}, 6,
                 [](const Data&) { return value("Chn5", " 瞬时值 = ", E(600 * kVoltsPerCode)) + setPoint(E(0.5), "满足条件(>)"); },
                 true},
        TypeCase{"trough not below", 2, {5}, {0.5f}, 6,
                 [](const Data&) { return value("Chn5", " 瞬时值 = ", E(600 * kVoltsPerCode)) + setPoint(E(0.5), "不满足条件"); },
                 false},
        TypeCase{"DC needs three frames back", 3, {5}, {0.5f}, 2, [](const Data&) { return std::string("\n\r不能计算"); }, false},
        TypeCase{"DC of the last four frames", 3, {5}, {0.5f}, 7,
                 [](const Data&) { return value("Chn5", " 直流值 = ", E(kDc)) + setPoint(E(0.5), "满足条件(>)"); }, true},
        TypeCase{"DC below", 4, {5}, {0.5f}, 7,
                 [](const Data&) { return value("Chn5", " 直流值 = ", E(kDc)) + setPoint(E(0.5), "不满足条件"); }, false},
        TypeCase{"type 9 reads as type 3", 9, {5}, {2.0f}, 7,
                 [](const Data&) { return value("Chn5", " 直流值 = ", E(kDc)) + setPoint(E(2.0), "不满足条件"); }, false},
        TypeCase{"AC below", 6, {1}, {0.6f}, 300,
                 [](const Data& d) {
                     // Channel 1 has amplitude 300, i.e. 212.1 codes RMS ≈ 0.518 V, which is below
                     // 0.6, so the case fires.
                     return value("Chn1", " 有效值 = ", E(d.rmsVolts(1, 300, P))) + setPoint(E(0.6f), "满足条件(<)");
                 },
                 true},
        TypeCase{"three currents, one above", 8, {0, 1, 2}, {0.6f}, 400,
                 [](const Data& d) {
                     // The RMS values are 0.691, 0.518 and 0.345 V. Only channel 0 exceeds 0.6,
                     // and that one is enough for the case to fire.
                     return value("Chn0", " 有效值 = ", E(d.rmsVolts(0, 400, P))) +
                            value("Chn1", " 有效值 = ", E(d.rmsVolts(1, 400, P))) +
                            value("Chn2", " 有效值 = ", E(d.rmsVolts(2, 400, P))) + setPoint(E(0.6f), "满足条件(>)");
                 },
                 true},
        TypeCase{"stator earth fault by the harmonic ratio", 13, {3, 4}, {2.0f, 0.05f, 1.2f}, 500,
                 [](const Data& d) {
                     // Channel 3's fundamental of 500 gives ≈ 0.864 V, which is not above 2.0. Its
                     // third harmonic of 60 gives ≈ 0.104 V and channel 4's third harmonic of 40
                     // gives ≈ 0.069 V, a ratio of 1.5 that is above 1.2. The case fires although
                     // its first line fails.
                     const double t3s = d.rmsVolts(3, 500, P, 3), t3n = d.rmsVolts(4, 500, P, 3);
                     return value("Chn3", " 零序基波 = ", E(d.rmsVolts(3, 500, P))) + setPoint(E(2.0), "不满足条件") +
                            value("Chn3", " 机端三次谐波 = ", E(t3s)) + setPoint(E(0.05f), "满足条件(>)") +
                            "\n\r机端与中点三次谐波比 = " + E(t3s / t3n) + setPoint(E(1.2f), "满足条件(>)");
                 },
                 true},
        TypeCase{"no neutral third harmonic: no ratio", 13, {3, 9}, {2.0f, 0.05f, 1.2f}, 500,
                 [](const Data& d) {
                     // Channel 9 is flat, so the ratio has no divisor; its line shows no value and
                     // fails, and the case does not fire.
                     return value("Chn3", " 零序基波 = ", E(d.rmsVolts(3, 500, P))) + setPoint(E(2.0), "不满足条件") +
                            value("Chn3", " 机端三次谐波 = ", E(d.rmsVolts(3, 500, P, 3))) +
                            setPoint(E(0.05f), "满足条件(>)") + "\n\r机端与中点三次谐波比 = 不能计算" +
                            setPoint(E(1.2f), "不满足条件");
                 },
                 false},
        TypeCase{"reverse power", 14, {0, 9, 9, 6}, {0.0f}, 700,
                 [](const Data& d) {
                     // u = Ua − 0 and i = 0 − Ia with Ia lagging by 30°: power flows back.
                     const auto u = d.phasor([&](int64_t n) { return d.code(0, n) - d.code(9, n); }, 700, P);
                     // Mirrors channels {0, 9, 9, 6}: u = ch0 − ch9 and i = ch9 − ch6, the listed
                     // pairs taken as differences.
                     const auto i = d.phasor([&](int64_t n) { return d.code(9, n) - d.code(6, n); }, 700, P);
                     // p is Re(u · conj i) in V². The expectation works out to −400·300/2·cos 30°
                     // ≈ −51962 codes² × (5/2047)² ≈ −0.310 W, which is below 0, so the case
                     // fires.
                     const double p = (u.first * i.first + u.second * i.second) * kVoltsPerCode * kVoltsPerCode;
                     EXPECT_NEAR(p, -400 * 300 / 2.0 * std::cos(kPi / 6) * kVoltsPerCode * kVoltsPerCode, 1e-3);
                     return value("Chn0", " (AB相)有功功率 = ", E(p), "W") + setPoint(E(0.0), "满足条件(<)");
                 },
                 true},
        TypeCase{"low frequency locked out by low voltage", 15, {2}, {50.5f, 0.5f}, 4 * P,
                 [](const Data& d) {
                     // The frequency of 50.00 Hz is below 50.50, but channel 2 carries only ≈
                     // 0.345 V, which fails the 0.5 lock-out line, so the case does not fire.
                     return value("Chn2", " 频率 = ", "50.00", "Hz") + setPoint("50.50", "满足条件(<)") +
                            value("Chn2", " 有效值 = ", E(d.rmsVolts(2, 4 * P, P))) +
                            setPoint(E(0.5), "不满足条件", "  闭锁定值 = ");
                 },
                 false},
        TypeCase{"frequency of a flat channel", 15, {9}, {50.5f, 0.5f}, 4 * P,
                 [](const Data&) { return std::string("\n\r不能计算频率"); }, false},
        TypeCase{"over-excitation", 16, {0}, {0.01f}, 4 * P,
                 [](const Data& d) {
                     // 0.69087 / 50 ≈ 1.38E-2, which is above 0.01.
                     return value("Chn0", " 标么值 = ", E(d.rmsVolts(0, 4 * P, P) / 50.0), "") +
                            setPoint(E(0.01f), "满足条件(>)");
                 },
                 true},
        TypeCase{"reactive power and field voltage", 17, {0, 1, 2, 5, 6, 7, 8}, {0.5f, 0.5f, 0.0f}, 7 * 35,
                 [](const Data& d) {
                     // 245 is a multiple of 7, so frames 242 … 245 of the ramp hold 400, 500, 600
                     // and 0 codes, the same codes kDc averages.
                     const int64_t f = 7 * 35;
                     double q = 0;
                     for (int k = 0; k < 3; ++k) {
                         const auto u = d.phasor([&](int64_t n) { return d.code(k, n) - kZero; }, f, P);
                         const auto i = d.phasor([&](int64_t n) { return d.code(6 + k, n) - kZero; }, f, P);
                         // Each term is Im(u · conj i). With every current lagging its voltage by
                         // 30° each term is positive: (400 + 300 + 200)·300/2·sin 30° = 67500
                         // codes² ≈ 0.403, so the first verdict is not met.
                         q += (u.second * i.first - u.first * i.second) * kVoltsPerCode * kVoltsPerCode;
                     }
                     return value("Chn2", " (三相)无功功率 = ", E(q), "W") + setPoint(E(0.0), q < 0 ? "满足条件(<)" : "不满足条件") +
                            value("Chn5", " 励磁电压 = ", E(kDc)) + setPoint(E(0.5), "不满足条件");
                 },
                 false},
        TypeCase{"zero-sequence current below, voltage above", 19, {2, 0}, {0.5f, 0.5f}, 300,
                 [](const Data& d) {
                     // 0.345 V is below 0.5 and 0.691 V is above 0.5; both lines are met and the
                     // case fires.
                     return value("Chn2", " 零序电流 = ", E(d.rmsVolts(2, 300, P))) + setPoint(E(0.5), "满足条件(<)") +
                            value("Chn0", " 零序电压 = ", E(d.rmsVolts(0, 300, P))) + setPoint(E(0.5), "满足条件(>)");
                 },
                 true},
        TypeCase{"gap over-current or over-voltage", 20, {2, 1}, {0.5f, 0.6f}, 300,
                 [](const Data& d) {
                     // 0.345 V is not above 0.5 and 0.518 V is not above 0.6; neither line is met,
                     // so the case does not fire.
                     return value("Chn2", " 零序电流 = ", E(d.rmsVolts(2, 300, P))) + setPoint(E(0.5), "不满足条件") +
                            value("Chn1", " 零序电压 = ", E(d.rmsVolts(1, 300, P))) + setPoint(E(0.6f), "不满足条件");
                 },
                 false},
        TypeCase{"frequency rate needs 64 cycles", 21, {0, 1, 2}, {0.5f, 0.1f}, 4 * P,
                 [](const Data&) { return std::string("\n\r不能计算"); }, false},
        TypeCase{"negative-sequence increment needs two cycles", 22, {0, 1, 2, 6, 7, 8}, {0.1f, 0.1f, 0.0f}, 2 * P,
                 [](const Data&) { return std::string("\n\r不能计算"); }, false},
        TypeCase{"no further line for the empty type", 0, {}, {}, 10, [](const Data&) { return std::string(); }, false}));

TEST(OfflineEvaluation, NegativeSequenceOfAPositiveAndANegativeSet) {
    // Ua, Ub, Uc in positive sequence on 0 … 2 and in negative sequence on 3 … 5.
    Data d(6, 3 * P, kRate, [](int c, int64_t n) { return sine(n, 600, c < 3 ? -120.0 * c : 120.0 * (c - 3)); });
    d.algorithm(10, {0, 1, 2}, {0.1f});
    // f = 240 + 40 = 280. The reference series reads back P/6 = 40 frames behind its window, and
    // the evaluator first reports a value at this frame.
    const int64_t f = P + P / 6;
    EXPECT_EQ(d.at(f - 1).report, "算法类型: 负序过电流\n\r不能计算");
    const AlgorithmEvaluation balanced = d.at(f);
    EXPECT_FALSE(balanced.fires) << balanced.report;
    d.algorithm(10, {3, 4, 5}, {0.1f});
    const AlgorithmEvaluation reversed = d.at(f);
    // Three times the phase amplitude, divided by three: the phase RMS.
    const auto ns = d.phasor(
        [&](int64_t n) { return d.code(3, n) - d.code(4, n) + d.code(4, n - P / 6) - d.code(5, n - P / 6); }, f, P);
    // 600 codes gives 424.26 codes RMS ≈ 1.036 V, well above 0.1, while the positive-sequence set
    // on 0 … 2 does not fire.
    const double i2 = std::hypot(ns.first, ns.second) / 3 * kVoltsPerCode;
    EXPECT_NEAR(i2, 600 / std::sqrt(2.0) * kVoltsPerCode, 1e-3);
    EXPECT_EQ(reversed.report, "算法类型: 负序过电流" + value("Chn3", " 负序电流 = ", E(i2)) + setPoint(E(0.1f), "满足条件(>)"));
    EXPECT_TRUE(reversed.fires);
}

TEST(OfflineEvaluation, NegativeSequenceNeedsTwelvePointsACycle) {
    // 1 kHz at 50 Hz: P = 20, not a multiple of 12.
    Data d(3, 400, 1000.0, [](int c, int64_t n) { return 500 * std::sin(2 * kPi * n / 20 + 2 * kPi * c / 3); });
    d.algorithm(10, {0, 1, 2}, {0.1f});
    for (int64_t f : {0, 23, 24, 100, 399}) EXPECT_EQ(d.at(f).report, "算法类型: 负序过电流\n\r不能计算") << f;
    // P = 20 here, which is not a multiple of 12, so no frame is computable. For type 22 at P = 24
    // the first computable frame is 2·24 + 24/6 = 52.
    EXPECT_EQ(firstComputableFrame(10, 20, HarmonicMethod::Exact), -1);
    EXPECT_EQ(firstComputableFrame(22, 24, HarmonicMethod::Exact), 52);
}

TEST(OfflineEvaluation, NegativeSequenceIncrementAfterAFault) {
    // A negative-sequence voltage and current appear at frame 2P + 100.
    const int64_t fault = 2 * P + 100;
    Data d(6, 4 * P, kRate, [fault](int c, int64_t n) {
        const double phase = -120.0 * (c % 3);
        const double healthy = sine(n, c < 3 ? 600 : 300, phase - (c < 3 ? 0 : 30));
        return n < fault ? healthy : healthy + sine(n, c < 3 ? 200 : 100, -phase - (c < 3 ? 0 : 30));
    });
    d.algorithm(22, {0, 1, 2, 3, 4, 5}, {0.1f, 0.1f, 0.0f});
    // before = 579 is the last frame without the fault; after = 820 lies one cycle past it.
    const int64_t before = fault - 1, after = fault + P;
    EXPECT_FALSE(d.at(before).fires) << d.at(before).report;
    const AlgorithmEvaluation e = d.at(after);
    auto increment = [&](int first) {
        return d.phasor(
            [&](int64_t n) {
                auto ns = [&](int64_t t) {
                    return d.code(first, t) - d.code(first + 1, t) + d.code(first + 1, t - P / 6) -
                           d.code(first + 2, t - P / 6);
                };
                // The healthy part repeats every P frames, so subtracting the value one cycle
                // earlier cancels it and leaves the change.
                return ns(n) - ns(n - P);
            },
            after, P);
    };
    const auto du = increment(0), di = increment(3);
    const double dU = std::hypot(du.first, du.second) / 3 * kVoltsPerCode;
    const double dI = std::hypot(di.first, di.second) / 3 * kVoltsPerCode;
    // Each increment magnitude is three times the phase value, so their product is divided by 3 ×
    // 3 = 9.
    const double dir = (du.first * di.first + du.second * di.second) * kVoltsPerCode * kVoltsPerCode / 9;
    EXPECT_EQ(e.report, "算法类型: 负序增量方向" + value("Chn0", " 负序电压增量 = ", E(dU)) + setPoint(E(0.1f), "满足条件(>)") +
                            value("Chn3", " 负序电流增量 = ", E(dI)) + setPoint(E(0.1f), "满足条件(>)") +
                            value("Chn0", " 负序增量方向 = ", E(dir), "W") + setPoint(E(0.0), "满足条件(>)"));
    EXPECT_TRUE(e.fires);
}

TEST(OfflineEvaluation, FrequencyRateOfASweep) {
    // 64 cycles and more of a sweep from 48 Hz at 1 Hz/s, 1200 frames a second (P = 24).
    constexpr double fs = 1200.0;
    // 1936 frames, about 1.61 s. The instantaneous frequency is 48 + t Hz, and the 2πc/3 offsets
    // give three phases.
    const int64_t frames = 64 * 24 + 400;
    Data d(3, frames, fs, [](int c, int64_t n) {
        const double t = n / fs;
        return 800 * std::sin(2 * kPi * (48 * t + 0.5 * t * t) - 2 * kPi * c / 3);
    });
    d.algorithm(21, {0, 1, 2}, {0.5f, 0.5f});
    // Frame 1535 = 64·24 − 1 is still short of the 64 cycles the rate needs.
    EXPECT_EQ(d.at(64 * 24 - 1).report, "算法类型: 机组振荡\n\r不能计算");
    const AlgorithmEvaluation e = d.at(frames - 1);
    ASSERT_EQ(e.report.rfind("算法类型: 机组振荡\n\rChn0 频率变化率 = ", 0), 0u) << e.report;
    // Eight-cycle frequencies 56 cycles apart, about 1.17 s at 1 Hz/s, times 5/6.
    const std::size_t at = e.report.find("= ") + 2;
    const double rate = std::stod(e.report.substr(at));
    EXPECT_NEAR(rate, 1.17 * 5 / 6, 0.15) << e.report;
    EXPECT_NE(e.report.find("Hz/s\n\r  定值 = 5.0000E-1, 满足条件(>)"), std::string::npos) << e.report;
    EXPECT_NE(e.report.find("\n\r  闭锁电流定值 = 5.0000E-1, 满足条件(>=)"), std::string::npos) << e.report;
    EXPECT_TRUE(e.fires);
    // Flat channels give the rate-specific text instead of a value.
    Data flat(3, frames, fs, [](int, int64_t) { return 0.0; });
    flat.algorithm(21, {0, 1, 2}, {0.5f, 0.5f});
    EXPECT_EQ(flat.at(frames - 1).report, "算法类型: 机组振荡\n\r不能计算频率变化率");
}

TEST(OfflineEvaluation, FrequencyOfASineIsExact) {
    // A pure 50 Hz sine must show exactly 50.00 Hz whatever its starting phase, here 17°; that is
    // not below 49.00, so the line reads not met.
    Data d(1, 10 * P, kRate, [](int, int64_t n) { return sine(n, 300, 17); });
    d.algorithm(15, {0}, {49.0f, 0.1f});
    const std::string report = d.at(10 * P - 1).report;
    EXPECT_NE(report.find("\n\rChn0 频率 = 50.00Hz\n\r  定值 = 49.00, 不满足条件"), std::string::npos) << report;
}

// Every case here must report the illegal-channel text at every method and frame, including frame
// 1000 past the record. The channel check therefore comes before the frame-range check.
TEST(OfflineEvaluation, IllegalChannelsNeverFire) {
    Data d(4, 300, kRate, [](int, int64_t n) { return sine(n, 2000); });
    struct Case {
        int type;
        int32_t used;
        std::vector<int32_t> channels;
    } cases[] = {
        {5, 1, {-1}},
        {5, 1, {4}},  // Analog_Num
        {1, 1, {70000}},
        // A record that claims one channel for a type that reads seven.
        {17, 1, {0, 999, 1, 2, 3, 0, 1}},
        {22, 6, {0, 1, 2, 3, 4, -5}},
        {0, 3, {0, 1, 99}},  // no type, but channels named anyway
    };
    for (const Case& c : cases) {
        config::TriggerAlgorithm& a = d.algorithm(c.type, c.channels, {0.0f, 0.0f, 0.0f});
        // Overwrites the count that algorithm() derived from the channel list.
        a.UsedChn = c.used;
        for (HarmonicMethod method : {HarmonicMethod::Exact, HarmonicMethod::Fourier})
            for (int64_t f : {0, 299, 1000}) {
                const AlgorithmEvaluation e = d.at(f, method);
                EXPECT_EQ(e.report, std::string("算法类型: ") + config::algorithmType(c.type).name + "\n\r 错误： 使用通道非法！")
                    << c.type;
                EXPECT_FALSE(e.fires);
            }
    }
    // A frame narrower than the channel count claims: the words are what counts.
    Data narrow(2, 300, kRate, [](int, int64_t n) { return sine(n, 2000); });
    // Channel 5 is below the claimed 8, yet each frame holds only 2 words, so the channel is
    // rejected.
    narrow.cfg.channels.Analog_Num = 8;
    narrow.algorithm(1, {5}, {0.0f});
    EXPECT_EQ(narrow.at(10).report, "算法类型: 峰值超过\n\r 错误： 使用通道非法！");
}

TEST(OfflineEvaluation, AlgorithmNumberOutsideTheList) {
    Data d(1, 10, kRate, [](int, int64_t) { return 0.0; });
    d.algorithm(1, {0}, {0.0f});
    // With Algorithm_Num = 1 only m = 0 is valid: −1 lies below the list, and 1, 60 and 1000 lie
    // past its end.
    for (int32_t m : {-1, 1, 60, 1000}) {
        const AlgorithmEvaluation e = d.at(5, HarmonicMethod::Exact, m);
        EXPECT_EQ(e.report, "未选中有效算法!") << m;
        EXPECT_FALSE(e.fires);
    }
    // A type number beyond the catalogue reads as the empty type and never fires.
    d.algorithm(23, {0}, {0.0f});
    EXPECT_EQ(d.at(5).report, "算法类型: 空算法");
}

TEST(OfflineEvaluation, TwelvePointVariantFollowsTheRecordersFourier) {
    // The 7·sin(0.37 n) term is not a harmonic of 50 Hz, so the 12-point and full-cycle results
    // differ measurably.
    Data d(1, 600, kRate, [](int, int64_t n) { return sine(n, 400, 33) + 7 * std::sin(0.37 * n); });
    d.algorithm(5, {0}, {0.5f});
    for (int64_t f : {239, 300, 599}) {
        // The 12 samples 20 frames apart, newest first, in doubles.
        double re = 0, im = 0;
        // 20 frames = P/12, so sample k is taken k·30° back from f.
        for (int k = 0; k < 12; ++k) {
            re += (d.code(0, f - 20 * k) - kZero) * std::cos(kPi * k / 6) / 6;
            im += (d.code(0, f - 20 * k) - kZero) * std::sin(kPi * k / 6) / 6;
        }
        // Divides the 12-point amplitude by √2 to give RMS.
        const double expected = std::hypot(re, im) / std::sqrt(2.0) * kVoltsPerCode;
        const std::string report = d.at(f, HarmonicMethod::Fourier).report;
        const double shown = std::stod(report.substr(report.find("有效值 = ") + std::string("有效值 = ").size()));
        // Integer components and √3/2 as 1 − 1/8 − 1/128: within 0.2 %.
        EXPECT_NEAR(shown, expected, expected * 2e-3) << report;
        // Against the full-cycle reference the tolerance is wider, 3 %, because the two methods
        // see the disturbance differently.
        EXPECT_NEAR(shown, d.rmsVolts(0, f, P), expected * 3e-2);
    }
    // Fewer than twelve points a cycle leave no grid to sample.
    Data coarse(1, 600, 500.0, [](int, int64_t n) { return 400 * std::sin(2 * kPi * n / 10); });
    coarse.algorithm(5, {0}, {0.5f});
    EXPECT_EQ(coarse.at(300, HarmonicMethod::Fourier).report, "算法类型: 交流信号过大\n\r不能计算");
    // The exact method still reads 400 codes ≈ 0.691 V, which is above 0.5, so it fires.
    EXPECT_TRUE(coarse.at(300, HarmonicMethod::Exact).fires);
}

TEST(OfflineEvaluation, DegenerateSettingsGiveTextsNotFaults) {
    Data d(1, 100, kRate, [](int, int64_t n) { return sine(n, 400); });
    d.algorithm(5, {0}, {0.5f});
    // With VMax equal to VZero the code-to-volt span is zero; the evaluation must still return
    // some text.
    d.cfg.card.VMax = d.cfg.card.VZero;  // no span
    EXPECT_FALSE(d.at(99).report.empty());
    d.cfg.channels.ACFrq = 0.0f;  // P = 1
    d.algorithm(15, {0}, {50.0f, 0.0f});
    EXPECT_FALSE(d.at(99).report.empty());
    d.cfg.channels.ACFrq = 50.0f;
    // 1e12 / 50 gives P = 2e10 frames, far beyond the 100 frames held.
    d.fs = 1e12;  // a cycle longer than any record
    d.algorithm(5, {0}, {0.5f});
    EXPECT_EQ(d.at(99).report, "算法类型: 交流信号过大\n\r不能计算");
    // A record with no frames: even frame 0 has nothing to read.
    Data empty(1, 0, kRate, [](int, int64_t) { return 0.0; });
    empty.algorithm(1, {0}, {0.0f});
    EXPECT_EQ(empty.at(0).report, "算法类型: 峰值超过\n\r不能计算");
}

}  // namespace
}  // namespace movanta::recording
