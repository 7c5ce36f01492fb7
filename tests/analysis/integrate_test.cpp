// Integration and differentiation: the divisor rule, the defaults, the
// grid's texts, the derived words against the formulas, and the analysis
// data set with its configuration.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/integrate.h"
#include "analysis_reference.h"
#include "config/config_record.h"

namespace movanta::analysis {
namespace {

constexpr int32_t Z = 2048, F = 4095;

/// A source of `frames` frames of `stride` words with channel k = value(j, k).
struct Source {
    std::vector<uint16_t> words;
    IntegrateSource src;
    Source(int frames, int stride, auto value) : words(static_cast<std::size_t>(frames) * stride) {
        for (int j = 0; j < frames; ++j)
            for (int k = 0; k < stride; ++k)
                words[j * stride + k] = static_cast<uint16_t>(value(j, k));
        src = {words, stride, 0, frames};
    }
    std::vector<int64_t> channel(int k) const {
        std::vector<int64_t> x;
        for (int j = 0; j < src.frames; ++j) x.push_back(src.at(j, k));
        return x;
    }
};

/// The output channel t of derived words of T channels.
std::vector<uint16_t> output(const std::vector<uint16_t>& w, int T, int t) {
    std::vector<uint16_t> y;
    for (std::size_t j = t; j < w.size(); j += T) y.push_back(w[j]);
    return y;
}

TEST(IntegrateTest, DivisorMakesTheValuesFitAroundTheZeroCode) {
    struct Case {
        int64_t vmin, vmax;
        int32_t zero, full;
        int64_t divisor;
    };
    for (const Case c :
         {Case{0, 0, 2048, 4095, 1}, Case{0, 2046, 2048, 4095, 1}, Case{0, 2047, 2048, 4095, 2},
          Case{-1, 0, 2048, 4095, 2}, Case{-2049, 0, 2048, 4095, 3},
          Case{-100000, 5000, 2048, 4095, 50}, Case{-500, 9000, 0, 4095, 3},
          Case{-5, -1, 0, 65535, 1}, Case{0, 10, 7, 7, 11}}) {
        EXPECT_EQ(divisorFor(c.vmin, c.vmax, c.zero, c.full), c.divisor)
            << c.vmin << ".." << c.vmax << " Z " << c.zero << " F " << c.full;
    }
}

TEST(IntegrateTest, AFlatChannelStaysAtTheZeroCodeWithDivisorOne) {
    Source s(300, 2, [](int, int) { return Z; });
    config::ChannelModel m;
    m.setDefaults(Z);
    m.Analog_Num = 2;
    std::vector<ChannelDerivation> defs = defaultDerivations(m, s.src, Z, F);
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].integral.divisor, 1);
    EXPECT_EQ(defs[0].difference.divisor, 1);
    defs[0].copy.present = false;
    defs[1].copy.present = false;
    defs[0].integral.present = defs[0].difference.present = true;
    defs[0].integral.removeMean = false;
    std::vector<uint16_t> w;
    ASSERT_TRUE(computeDerivations(s.src, defs, Z, F, w));
    ASSERT_EQ(w.size(), 600u);
    for (uint16_t v : w) ASSERT_EQ(v, Z);
}

TEST(IntegrateTest, DifferenceLagsByKAndIntegralRisesToFullScale) {
    Source s(3000, 1, [](int j, int) { return j < 10 ? (j * j) % 97 + Z : Z + 1; });
    std::vector<ChannelDerivation> defs(1);
    defs[0].difference = {true, 3, 1, "d", "V", 0.0f, 1.0f};
    defs[0].integral = {true, 1, false, "i", "V", 0.0f, 1.0f};
    std::vector<uint16_t> w;
    ASSERT_TRUE(computeDerivations(s.src, defs, Z, F, w));
    const std::vector<uint16_t> integral = output(w, 2, 0), difference = output(w, 2, 1);
    EXPECT_EQ(difference[0], Z);
    EXPECT_EQ(difference[1], Z);
    EXPECT_EQ(difference[2], Z);
    EXPECT_EQ(difference[3], (9 % 97 + Z) - Z + Z);
    EXPECT_EQ(difference, testing::referenceDifference(s.channel(0), Z, F, 1, 3));
    // From frame 10 on every sample adds 1 until the sum reaches full scale.
    EXPECT_EQ(integral[11] - integral[10], 1);
    EXPECT_EQ(integral.back(), F);
    EXPECT_EQ(integral, testing::referenceIntegral(s.channel(0), Z, F, 1, false));
}

TEST(IntegrateTest, LongSumsOfFullScaleCodesNeedSixtyFourBits) {
    // 70 000 samples 32767 above the zero code: the sum passes 2³¹ near the end.
    constexpr int32_t z = 32768, f = 65535;
    Source s(70000, 1, [](int, int) { return f; });
    config::ChannelModel m;
    m.setDefaults(z);
    m.Analog_Num = 1;
    std::vector<ChannelDerivation> defs = defaultDerivations(m, s.src, z, f);
    // v(j) = S − S div (j + 1): the largest is 32767 × 70000 − 32767.
    EXPECT_EQ(defs[0].integral.divisor, (int64_t{32767} * 70000 - 32767) / (f - z) + 1);
    defs[0].copy.present = false;
    defs[0].integral.present = true;
    defs[0].integral.removeMean = false;
    std::vector<uint16_t> w;
    ASSERT_TRUE(computeDerivations(s.src, defs, z, f, w));
    EXPECT_EQ(w, testing::referenceIntegral(s.channel(0), z, f, defs[0].integral.divisor, false));
    EXPECT_EQ(w.back(), (int64_t{32767} * 70000) / defs[0].integral.divisor + z);
}

TEST(IntegrateTest, AZeroCodeOfZeroDividesByNothing) {
    Source s(100, 1, [](int j, int) { return j % 7; });
    config::ChannelModel m;
    m.setDefaults(0);
    m.Analog_Num = 1;
    const std::vector<ChannelDerivation> defs = defaultDerivations(m, s.src, 0, 255);
    EXPECT_GE(defs[0].integral.divisor, 1);
    EXPECT_GE(defs[0].difference.divisor, 1);
}

TEST(IntegrateTest, RandomDerivationsMatchTheFormulas) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const int stride = 1 + static_cast<int>(rng() % 4);
        Source s(1 + static_cast<int>(rng() % 2000), stride,
                 [&](int, int) { return rng() % 4096; });
        std::vector<ChannelDerivation> defs(stride);
        for (ChannelDerivation& d : defs) {
            d.copy.present = rng() % 2;
            d.integral = {rng() % 2 == 0,
                          1 + static_cast<int64_t>(rng() % 3000),
                          rng() % 2 == 0,
                          "",
                          "",
                          0,
                          1};
            d.difference = {rng() % 2 == 0,
                            1 + static_cast<int32_t>(rng() % 20),
                            1 + static_cast<int64_t>(rng() % 3),
                            "",
                            "",
                            0,
                            1};
        }
        const int T = countParts(defs);
        std::vector<uint16_t> w;
        ASSERT_TRUE(computeDerivations(s.src, defs, Z, F, w));
        ASSERT_EQ(static_cast<int>(w.size()), T * s.src.frames);
        int t = 0;
        for (int k = 0; k < stride; ++k) {
            const ChannelDerivation& d = defs[k];
            const std::vector<int64_t> x = s.channel(k);
            if (d.copy.present) {
                std::vector<uint16_t> copy(x.begin(), x.end());
                ASSERT_EQ(output(w, T, t++), copy);
            }
            if (d.integral.present) {
                ASSERT_EQ(output(w, T, t++), testing::referenceIntegral(x, Z, F, d.integral.divisor,
                                                                        d.integral.removeMean));
            }
            if (d.difference.present) {
                ASSERT_EQ(output(w, T, t++), testing::referenceDifference(
                                                 x, Z, F, d.difference.divisor, d.difference.lag));
            }
        }
    }
}

TEST(IntegrateTest, DefaultsFollowTheChannel) {
    Source s(400, 3, [](int j, int k) { return k == 0 ? Z + (j % 2 ? 1500 : -1500) : Z + 3; });
    config::ChannelModel m;
    m.setDefaults(Z);
    m.Analog_Num = 3;
    m.analog[0].ChnName = "发电机定子电流";  // 14 GBK bytes, 18 with a prefix
    m.analog[0].ChnUnits = "A";
    m.analog[0].ChnCoeA = 1.5f;
    m.analog[0].ChnCoeB = 2.0f;
    m.analog[1].ChnIDDC = 2;
    m.analog[2].ChnIDDC = 3;
    const std::vector<ChannelDerivation> defs = defaultDerivations(m, s.src, Z, F);
    const ChannelDerivation& d = defs[0];
    EXPECT_TRUE(d.copy.present);
    EXPECT_EQ(d.copy.name, "发电机定子电流");
    EXPECT_FLOAT_EQ(d.copy.zeroA, 1.5f);
    EXPECT_FALSE(d.integral.present);
    EXPECT_TRUE(d.integral.removeMean);
    EXPECT_EQ(d.integral.name, "积分发电机定子");
    EXPECT_EQ(d.difference.name, "差分发电机定子");
    EXPECT_EQ(d.difference.lag, 1);
    // Differences of ±3000: −3000 needs 3 to stay above 0 below Z = 2048.
    EXPECT_EQ(d.difference.divisor, 3);
    EXPECT_FLOAT_EQ(d.difference.coeB, 6.0f);
    EXPECT_FLOAT_EQ(d.integral.zeroA, 0.0f);
    // Count and raw channels are not copied and divide by 1.
    for (int k : {1, 2}) {
        EXPECT_FALSE(defs[k].copy.present);
        EXPECT_EQ(defs[k].integral.divisor, 1);
        EXPECT_EQ(defs[k].difference.divisor, 1);
    }
}

TEST(IntegrateTest, GridRowsReadBackWithTheirRules) {
    std::vector<ChannelDerivation> defs(2);
    defs[0].copy = {true, "Ua", "kV", 0.1f, 0.3f};
    defs[0].integral = {false, 4, true, "积分Ua", "kV", 0.0f, 1.2f};
    defs[0].difference = {false, 1, 2, "差分Ua", "kV", 0.0f, 0.6f};
    std::vector<IntegrateRow> rows = integrateRows(defs);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(integrateHeader()[4], "差分阶");
    EXPECT_EQ(rows[0][0], "0");
    EXPECT_EQ(rows[0][1], "原通道");
    EXPECT_EQ(rows[0][2], "是");
    EXPECT_EQ(rows[0][3], "1");
    EXPECT_EQ(rows[0][4], "去均值");
    EXPECT_EQ(rows[0][5], "0.1");
    EXPECT_EQ(rows[1][1], "积分");
    EXPECT_EQ(rows[1][3], "4");
    EXPECT_EQ(rows[1][4], "是");
    EXPECT_EQ(rows[2][4], "1");
    EXPECT_EQ(rows[4][0], "1");
    EXPECT_EQ(rows[3], IntegrateRow{});

    // Double clicks flip yes/no cells only.
    EXPECT_EQ(integrateCellDoubleClick(1, 2, "是"), "否");
    EXPECT_EQ(integrateCellDoubleClick(2, 4, "是"), "否");
    EXPECT_EQ(integrateCellDoubleClick(3, 2, "否"), "是");
    EXPECT_FALSE(integrateCellDoubleClick(3, 4, "1"));
    EXPECT_FALSE(integrateCellDoubleClick(1, 4, "去均值"));
    EXPECT_FALSE(integrateCellDoubleClick(4, 2, ""));

    rows[0][6] = "x";                     // B unreadable → 1
    rows[0][7] = "一二三四五六七八九十";  // cut to 15 bytes
    rows[1][2] = "是";
    rows[1][3] = "0";  // D below 1 → 1
    rows[1][5] = "?";  // A unreadable → 0
    rows[2][2] = "是";
    rows[2][3] = "abc";
    rows[2][4] = "-4";  // K below 1 → 1
    const std::vector<ChannelDerivation> back = readIntegrateRows(rows, defs);
    EXPECT_FLOAT_EQ(back[0].copy.zeroA, 0.1f) << "a zero still showing its text keeps its value";
    EXPECT_FLOAT_EQ(back[0].copy.coeB, 1.0f);
    EXPECT_EQ(back[0].copy.name, "一二三四五六七");
    EXPECT_TRUE(back[0].integral.present);
    EXPECT_EQ(back[0].integral.divisor, 1);
    EXPECT_FLOAT_EQ(back[0].integral.zeroA, 0.0f);
    EXPECT_EQ(back[0].difference.divisor, 1);
    EXPECT_EQ(back[0].difference.lag, 1);
    EXPECT_EQ(countParts(back), 3);
}

TEST(IntegrateTest, PartCountsOutsideOneToAHundredAreRefused) {
    EXPECT_EQ(partCountNotice(0), "警告:未选中有效通道");
    EXPECT_EQ(partCountNotice(101), "警告:总通道数超过限值 100");
    EXPECT_FALSE(partCountNotice(1));
    EXPECT_FALSE(partCountNotice(100));
}

TEST(IntegrateTest, TheScreenIsCoveredByWholeBlocks) {
    std::vector<uint16_t> w(2 * 1000);
    IntegrateSource s = screenSource(w, 2, 1000, 100, 250, 100);
    EXPECT_EQ(s.firstFrame, 200);
    EXPECT_EQ(s.frames, 200);
    s = screenSource(w, 2, 1000, 100, 0, 1000);
    EXPECT_EQ(s.firstFrame, 0);
    EXPECT_EQ(s.frames, 1000);
    s = screenSource(w, 2, 1000, 100, 990, 100);  // a screen past the end
    EXPECT_EQ(s.firstFrame, 900);
    EXPECT_EQ(s.frames, 100);
}

TEST(IntegrateTest, TheDataSetCarriesItsOwnConfiguration) {
    config::Configuration base;
    base.channels.setDefaults(Z);
    base.channels.Analog_Num = 3;
    base.channels.SW_Num = 20;
    base.channels.analog[1].ChnIDDC = 0;
    base.channels.analog[1].ChnDigiPoint = 2;
    std::vector<ChannelDerivation> defs(3);
    defs[0].integral = {true, 2, true, "积分Chn0", "V", 0.0f, 2.0f};
    defs[1].copy = {true, "Ib", "A", 0.5f, 3.0f};
    defs[1].difference = {true, 1, 1, "差分Ib", "A/s", 0.0f, 3.0f};
    const config::Configuration cfg = analysisConfiguration(base, defs);
    const config::ChannelModel& m = cfg.channels;
    EXPECT_EQ(m.Analog_Num, 3);
    EXPECT_EQ(m.SW_Num, 0);
    EXPECT_EQ(m.Total_Line, 3);
    EXPECT_EQ(m.TotalPages, 2);
    EXPECT_EQ(cfg.cardName, "DIComboChn");
    EXPECT_EQ(cfg.card.NumChn, 3);
    EXPECT_EQ(cfg.card.SimulateAD, 1);
    EXPECT_EQ(m.analog[0].ChnName, "积分Chn0");
    EXPECT_EQ(m.analog[0].ChnPageNo, 0);
    EXPECT_EQ(m.analog[1].ChnName, "Ib");
    EXPECT_FLOAT_EQ(m.analog[1].ChnCoeA, 0.5f);
    EXPECT_EQ(m.analog[1].ChnDigiPoint, 2) << "a copy keeps its source's display";
    EXPECT_EQ(m.analog[1].ChnPageNo, 1);
    EXPECT_EQ(m.analog[2].ChnUnits, "A/s");
    EXPECT_EQ(m.analog[2].ChnPageNo, 1);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(m.lines[t].AName, "Group" + std::to_string(t));
        EXPECT_EQ(m.lines[t].APhaseNum, 1);
        EXPECT_EQ(m.lines[t].members[0], t);
    }
    EXPECT_EQ(m.lineStart[3], 3);

    // As a record: the configuration travels packed and applies as it is.
    recording::HistoryRecord source;
    source.framesPerBlock = 100;
    source.blocks = 10;
    source.frameWords = 4;
    source.sampleRate = 1000.0f;
    source.triggerBlock = 3;
    source.triggerOffset = 20;
    source.triggerTime = 45000.0;
    IntegrateSource src;
    src.stride = 4;
    src.firstFrame = 200;
    src.frames = 300;
    recording::HistoryRecord r = analysisRecord(source, src, cfg, 1, std::vector<uint16_t>(900, Z));
    EXPECT_EQ(r.blocks, 3);
    EXPECT_EQ(r.frameWords, 3);
    EXPECT_EQ(r.triggerBlock, 1);
    EXPECT_EQ(r.triggerOffset, 20);
    EXPECT_DOUBLE_EQ(r.triggerTime, 45000.0);
    EXPECT_EQ(r.text, "分析数据:数值积分和差分后的数据");
    EXPECT_EQ(r.header.FrameWords, 3);
    EXPECT_EQ(r.header.TotalBlocks, 3);
    config::Configuration applied;
    ASSERT_TRUE(config::applyConfigRecord(r.configRecord, applied));
    EXPECT_EQ(applied.cardName, "DIComboChn");
    EXPECT_EQ(applied.channels.Analog_Num, 3);
    EXPECT_EQ(applied.channels.analog[2].ChnName, "差分Ib");
    EXPECT_EQ(applied.card.NumSamp, 100);

    // A trigger outside the blocks taken: time zero at the first frame.
    src.firstFrame = 500;
    r = analysisRecord(source, src, cfg, 1, std::vector<uint16_t>(900, Z));
    EXPECT_EQ(r.triggerBlock, 0);
    EXPECT_EQ(r.triggerOffset, 0);
    EXPECT_NEAR((r.triggerTime - 45000.0) * 86400.0, 0.18, 1e-6);
}

}  // namespace
}  // namespace movanta::analysis
