#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "config/channel_model.h"
#include "config/trigger_algorithm.h"
#include "recording/trigger_engine.h"

namespace movanta::recording {
namespace {

using config::TriggerAlgorithm;

constexpr double kZero = 2048.0;
constexpr double kFullScale = 4048.0;  // with ChnCoeB 400 one engineering unit is one code

/// A recorder run fed block by block from a signal function, the way the
/// block loop does it: the window keeps the last H frames of the previous
/// block and starts filled with the zero code.
struct Rig {
    config::ChannelModel cm;
    config::TriggerSettings ts;
    TriggerEngine eng;
    TriggerPreparationResult res;
    TriggerRecord rec;
    double rate = 600.0;
    int numSamp = 60;
    int maxBlock = 200;
    int H = 0;
    long long frame0 = 0;  // absolute frame of the next block's frame 0
    std::vector<uint16_t> window;
    std::function<int(int word, long long frame)> signal;

    Rig(int analog, int sw) {
        cm.setDefaults(static_cast<float>(kZero));
        cm.Analog_Num = analog;
        cm.SW_Num = sw;
        for (auto& a : cm.analog) {
            a.ChnCoeA = 0.0f;
            a.ChnCoeB = 400.0f;
        }
        ts.Algorithm_Num = 0;
        ts.IDStartBin = sw > 0 ? 1 : 0;
        ts.IDStartAnalog = 1;
        ts.IDPreventSameAlgorithm = 0;
        ts.ConfirmTriggerNum = 4;
        signal = [this](int word, long long) { return word < cm.Analog_Num ? static_cast<int>(kZero) : 0; };
    }
    int numChn() const { return cm.numChn(); }

    TriggerAlgorithm& add(int type, std::vector<int> ch, std::vector<float> sp) {
        TriggerAlgorithm& a = ts.algorithms[static_cast<std::size_t>(ts.Algorithm_Num++)];
        a = TriggerAlgorithm{};
        a.Type = type;
        a.UsedChn = static_cast<int32_t>(ch.size());
        for (std::size_t j = 0; j < ch.size(); ++j) a.Channel[j] = ch[j];
        a.SetPointNum = static_cast<int32_t>(sp.size());
        for (std::size_t j = 0; j < sp.size(); ++j) a.SetPoint[j] = sp[j];
        a.PreRecordTime = 120;
        a.RecordTime = 5200;
        a.CompressRecordTime = 7;
        return a;
    }

    const TriggerPreparationResult& prepare() {
        TriggerInput in;
        in.channels = &cm;
        in.triggers = &ts;
        in.sampleRate = rate;
        in.zeroCode = kZero;
        in.fullScaleCode = kFullScale;
        in.numSamp = numSamp;
        in.numChn = numChn();
        in.maxBlock = maxBlock;
        res = eng.prepare(in);
        H = res.historyFrames;
        window.assign(static_cast<std::size_t>((H + numSamp) * numChn()), static_cast<uint16_t>(kZero));
        frame0 = 0;
        rec = {};
        return res;
    }

    /// One block; while idle a fired trigger clears the confirmation counts
    /// and the continuity grows, as fault recording does.
    void block(bool idle = true) {
        const int nc = numChn();
        std::memmove(window.data(), window.data() + static_cast<std::ptrdiff_t>(numSamp) * nc,
                     static_cast<std::size_t>(H * nc) * sizeof(uint16_t));
        for (int s = 0; s < numSamp; ++s)
            for (int w = 0; w < nc; ++w)
                window[static_cast<std::size_t>((H + s) * nc + w)] = static_cast<uint16_t>(signal(w, frame0 + s));
        const bool wasRecording = rec.recording != 0;
        eng.evaluateBlock(window, idle, false, rec);
        if (idle) {
            if (rec.recording && !wasRecording) eng.clearConfirmation();
            eng.addContinuity(numSamp);
        }
        frame0 += numSamp;
    }

    /// Blocks until one fires (at most `limit`); the absolute frame of the trigger or −1.
    long long runUntilFire(int limit) {
        for (int i = 0; i < limit; ++i) {
            const long long start = frame0;
            block();
            if (rec.recording) return start + rec.offset;
        }
        return -1;
    }
};

int sine(double amplitude, long long frame, int P, double phase = 0.0) {
    return static_cast<int>(std::lround(kZero + amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(frame) / P + phase)));
}

bool hasLine(const TriggerPreparationResult& r, const std::string& line) {
    for (const auto& l : r.log)
        if (l == line) return true;
    return false;
}

// ---------------------------------------------------------------- preparation

TEST(TriggerPreparation, BlockSizeChecksOfTheFourierTypes) {
    struct Case {
        double rate;
        int numSamp;
        std::vector<int> types;
        bool refused;
        std::string warning;
        int H;
    };
    const Case cases[] = {
        {10000.0, 300, {5}, true, "\r\n 警告：录波启动要求每周波采样点为12的整数倍!", 0},
        {12000.0, 300, {11}, true, "\r\n 警告：交流量启动时每块采样数应为120的整数倍!", 0},
        {12000.0, 360, {11}, true, "\r\n 警告：交流量启动时每块采样数应为120的整数倍!", 0},  // below 2P
        {12000.0, 360, {3, 4, 9}, false, "", 360},
        {12000.0, 480, {11}, false, "", 360},
    };
    for (const Case& c : cases) {
        Rig rig(4, 0);
        rig.rate = c.rate;
        rig.numSamp = c.numSamp;
        for (int t : c.types) rig.add(t, {0, 1, 2}, {10.0f});
        const auto& r = rig.prepare();
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.numSamp);
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(r.historyFrames, c.H);
        if (c.refused) {
            EXPECT_EQ(r.notice, "启动失败，由于采样块数与启动算法冲突。");
            ASSERT_FALSE(r.log.empty());
            EXPECT_EQ(r.log.back(), c.warning);
            EXPECT_FALSE(r.triggeringEnabled);
        } else {
            EXPECT_EQ(r.log, (std::vector<std::string>{"\r\n 注：已启用记录启动算法！"}));
            EXPECT_TRUE(r.analogReady);
        }
    }
}

TEST(TriggerPreparation, ChannelOutOfRangeStopsAnalogPreparation) {
    Rig rig(16, 0);
    rig.add(5, {3}, {10.0f});
    rig.add(11, {0, 99, 2}, {10.0f});
    const auto& r = rig.prepare();
    EXPECT_EQ(r.log, (std::vector<std::string>{"\r\n 错误: 启动算法1,第2通道: 99 非法!",
                                                "\r\n 注：未启用记录启动算法！"}));
    EXPECT_FALSE(r.analogReady);
    EXPECT_FALSE(r.refused);
    EXPECT_FALSE(r.triggeringEnabled);
    EXPECT_EQ(rig.eng.itemCount(), 0);
}

TEST(TriggerPreparation, ChannelsOfTheTypeAreCheckedEvenWithASmallUsedChn) {
    Rig rig(4, 0);
    TriggerAlgorithm& a = rig.add(11, {0, 1, 2}, {10.0f});
    a.UsedChn = 1;
    a.Channel[2] = 5000;
    const auto& r = rig.prepare();
    EXPECT_TRUE(hasLine(r, "\r\n 错误: 启动算法0,第3通道: 5000 非法!"));
    EXPECT_FALSE(r.analogReady);
}

TEST(TriggerPreparation, SharedItemsAreRegisteredOnce) {
    Rig rig(4, 0);
    rig.rate = 600.0;
    rig.add(11, {0, 1, 2}, {10.0f});
    rig.add(11, {0, 1, 2}, {20.0f});
    rig.add(5, {1}, {20.0f});
    rig.add(13, {0, 3}, {1.0f, 1.0f, 1.0f});
    rig.prepare();
    EXPECT_TRUE(rig.res.analogReady);
    // F(0) F(1) F(2), then type 13's H3(0) and H3(3).
    ASSERT_EQ(rig.eng.itemCount(), 5);
    EXPECT_EQ(rig.eng.item(3).kind, 3);
    EXPECT_EQ(rig.eng.item(4).source, 3);
}

TEST(TriggerPreparation, OnlyPeakAlgorithmsKeepTriggeringEnabled) {
    Rig rig(4, 0);
    rig.add(1, {0}, {100.0f});
    rig.add(2, {1}, {-100.0f});
    const auto& r = rig.prepare();
    EXPECT_EQ(r.log, (std::vector<std::string>{"\r\n 提示:有峰值或谷值启动算法!", "\r\n 注:无有效的启动算法需处理!",
                                                "\r\n 注：已启用记录启动算法！"}));
    EXPECT_TRUE(r.triggeringEnabled);
    EXPECT_TRUE(r.peakTroughPresent);
    EXPECT_FALSE(r.analogReady);
    EXPECT_EQ(r.historyFrames, 0);
    // L = trunc(Z + SP0·span/(CoeB·5)) in the low 16 bits of slot 4.
    int32_t bits0 = 0, bits1 = 0;
    std::memcpy(&bits0, &rig.ts.algorithms[0].SetPoint[4], 4);
    std::memcpy(&bits1, &rig.ts.algorithms[1].SetPoint[4], 4);
    EXPECT_EQ(bits0 & 0xFFFF, 2148);
    EXPECT_EQ(bits1 & 0xFFFF, 1948);
}

TEST(TriggerPreparation, WorkingThresholdsInTheSetPointSlots) {
    Rig rig(8, 0);
    rig.rate = 600.0;
    rig.add(11, {0, 1, 2}, {10.0f});                 // SQ = 2·10² per phase
    rig.add(16, {3}, {2.0f});                        // double 2·(8·rate·A)²
    rig.add(21, {0, 1, 2}, {0.5f, 3.0f});            // float SP0/(8·rate²)
    rig.add(5, {4}, {1.0e30f});                      // saturates
    rig.add(3, {5}, {-100.0f});                      // RAW
    rig.prepare();
    ASSERT_TRUE(rig.res.analogReady);
    auto slotInt = [&](int k, int slot) {
        int32_t v;
        std::memcpy(&v, &rig.ts.algorithms[static_cast<std::size_t>(k)].SetPoint[static_cast<std::size_t>(slot)], 4);
        return v;
    };
    EXPECT_EQ(slotInt(0, 4), 200);
    EXPECT_EQ(slotInt(0, 6), 200);
    EXPECT_EQ(slotInt(0, 8), 200);
    double td;
    std::memcpy(&td, &rig.ts.algorithms[1].SetPoint[4], 8);
    EXPECT_DOUBLE_EQ(td, 2.0 * std::pow(8.0 * 600.0 * 2.0, 2));
    EXPECT_FLOAT_EQ(rig.ts.algorithms[2].SetPoint[4], static_cast<float>(0.5 / (8.0 * 600.0 * 600.0)));
    EXPECT_EQ(slotInt(2, 6), 18);
    EXPECT_EQ(slotInt(3, 4), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(slotInt(4, 4), 1948);
    EXPECT_EQ(rig.res.historyNeed, 18);  // 3P/2 of types 16 and 21
}

TEST(TriggerPreparation, BadSettingsAreRefusedForTheAlgorithm) {
    struct Case {
        const char* what;
        int type;
        std::vector<int> ch;
        std::vector<float> sp;
        int zeroCoeChannel;
        std::string line;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"frequency 0", 15, {0}, {0.0f, 10.0f}, -1, "\r\n 错误: 启动算法1,整定值非法!"},
        {"NaN set point", 5, {0}, {nan}, -1, "\r\n 错误: 启动算法1,整定值非法!"},
        {"infinite second set point", 19, {0, 1}, {1.0f, -inf}, -1, "\r\n 错误: 启动算法1,整定值非法!"},
        {"ChnCoeB 0 of a phase", 11, {0, 1, 2}, {10.0f}, 2, "\r\n 错误: 启动算法1,通道2系数B为0!"},
        {"ChnCoeB 0 of the peak channel", 1, {3}, {10.0f}, 3, "\r\n 错误: 启动算法1,通道3系数B为0!"},
        {"ChnCoeB 0 of the divisor", 13, {0, 1}, {1.0f, 1.0f, 1.0f}, 1, "\r\n 错误: 启动算法1,通道1系数B为0!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(4, 0);
        rig.add(5, {0}, {10.0f});
        rig.add(c.type, c.ch, c.sp);
        if (c.zeroCoeChannel >= 0) rig.cm.analog[static_cast<std::size_t>(c.zeroCoeChannel)].ChnCoeB = 0.0f;
        const auto& r = rig.prepare();
        EXPECT_EQ(r.log, (std::vector<std::string>{c.line, "\r\n 注：未启用记录启动算法！"}));
        EXPECT_FALSE(r.analogReady);
        EXPECT_FALSE(r.peakTroughPresent);
        EXPECT_FALSE(r.refused);
    }
}

TEST(TriggerPreparation, MonitorRunAndSmallRingDisableTriggering) {
    Rig rig(4, 0);
    rig.add(5, {0}, {10.0f});
    rig.maxBlock = 1;
    const auto& r = rig.prepare();
    EXPECT_FALSE(r.triggeringEnabled);
    EXPECT_EQ(r.historyFrames, 0);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.compressRatio, 12);  // CompressRatio 1 becomes P
}

TEST(TriggerPreparation, CombinedSeriesTableLimit) {
    // 21 type-22 algorithms on distinct channel orders need 84 series.
    Rig rig(100, 0);
    for (int k = 0; k < 21; ++k) rig.add(22, {k, k + 1, k + 2, k + 2, k + 1, k}, {1.0f, 1.0f, 1.0f});
    const auto& r = rig.prepare();
    EXPECT_TRUE(hasLine(r, "\r\n 提示:算法20: 组合通道数超过80"));
    EXPECT_FALSE(r.analogReady);
    EXPECT_FALSE(r.refused);
}

// ---------------------------------------------------------------- analog items

TEST(TriggerItems, FundamentalAndThirdHarmonicOfAPureSine) {
    for (double phase : {0.0, 0.3, 1.0, 2.5}) {
        SCOPED_TRACE(phase);
        Rig rig(2, 0);
        rig.rate = 30000.0;  // P = 600, δ = 50
        rig.numSamp = 1200;
        rig.add(13, {0, 1}, {1000.0f, 1000.0f, 1.0f});
        rig.signal = [&](int w, long long f) { return w == 0 ? sine(1000.0, f, 600, phase) : 2048; };
        rig.prepare();
        ASSERT_TRUE(rig.res.analogReady);
        rig.block();
        const TriggerItemState f = rig.eng.item(0), h3 = rig.eng.item(1), h3n = rig.eng.item(2);
        ASSERT_EQ(f.kind, 1);
        EXPECT_NEAR(static_cast<double>(f.m), 1.0e6, 2000.0);
        EXPECT_LE(h3.m, 2u);
        EXPECT_EQ(h3n.m, 0u);
    }
}

TEST(TriggerItems, NegativeSequenceOfBalancedAndSwappedPhases) {
    const double third = 2.0 * std::numbers::pi / 3.0;
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        Rig rig(3, 0);
        rig.rate = 30000.0;
        rig.numSamp = 1200;
        rig.add(10, {0, 1, 2}, {1.0f});
        rig.signal = [&](int w, long long f) {
            const double lag = w == 0 ? 0.0 : (w == 1) != swapped ? -third : third;
            return sine(1000.0, f, 600, lag);
        };
        rig.prepare();
        ASSERT_TRUE(rig.res.analogReady);
        rig.block();
        const TriggerItemState ns = rig.eng.item(0);
        ASSERT_EQ(ns.source, 3);  // series 0, numbered on from Analog_Num
        if (swapped) EXPECT_NEAR(std::sqrt(static_cast<double>(ns.m)), 3000.0, 15.0);
        else EXPECT_LT(std::sqrt(static_cast<double>(ns.m)), 10.0);
    }
}

TEST(TriggerItems, MagnitudeWrapsLikeThirtyTwoBitArithmetic) {
    // The increment of a large negative sequence: a and b beyond 65535.
    Rig rig(6, 0);
    rig.rate = 600.0;
    rig.numSamp = 24;
    rig.add(22, {0, 1, 2, 3, 4, 5}, {1.0f, 1.0f, 1.0f});
    rig.signal = [&](int w, long long f) {
        if (f < 60) return 2048;
        // A period of 22 frames: 11 grid steps back the series has the
        // opposite sign, so the increment doubles it.
        const double lag = w % 3 == 0 ? 0.0 : (w % 3 == 1 ? 2.0944 : -2.0944);
        return std::clamp(sine(31000.0, f, 22, lag) + 31000, 0, 65535);
    };
    rig.prepare();
    ASSERT_TRUE(rig.res.analogReady);
    bool sawWrap = false;
    for (int b = 0; b < 12; ++b) {
        rig.block();
        const TriggerItemState it = rig.eng.item(0);
        const uint64_t exact = static_cast<uint64_t>(static_cast<int64_t>(it.a) * it.a) +
                               static_cast<uint64_t>(static_cast<int64_t>(it.b) * it.b);
        EXPECT_EQ(it.m, static_cast<uint32_t>(exact));
        if (exact > 0xFFFFFFFFull) sawWrap = true;
    }
    EXPECT_TRUE(sawWrap);
}

// ---------------------------------------------------------------- analog algorithms

TEST(TriggerAnalog, OverThresholdFiresAtTheFourthConsecutivePoint) {
    Rig rig(1, 0);
    rig.rate = 600.0;  // P = 12
    rig.numSamp = 60;
    rig.add(5, {0}, {100.0f});  // T0 = 2·100²
    rig.signal = [&](int, long long f) { return sine(500.0, f, 12); };
    rig.prepare();
    ASSERT_TRUE(rig.res.analogReady);
    EXPECT_EQ(rig.H, 18);
    rig.block();
    ASSERT_EQ(rig.rec.recording, 1);
    // Points 12, 18, 24, 30: the history need P allows s = 12 first.
    const TriggerRecord want{1, 2, 30, 0, 0, 5, 5200, 7, 120 + 3 * 12 * 1000 / (2 * 600)};
    EXPECT_EQ(rig.rec, want);
    const TriggerCounters c = rig.eng.counters();
    EXPECT_EQ(c.algorithmBlocking[0], 4);
    EXPECT_EQ(c.confirmation[0], 0);  // cleared after the trigger
}

TEST(TriggerAnalog, RepeatBlockingCountsReleasePointsAndReArms) {
    // DC over-threshold with levels per half cycle: point i (frame 6i) sees
    // frames 6i−5 … 6i at the level of point i.
    Rig rig(1, 0);
    rig.rate = 600.0;
    rig.numSamp = 24;
    rig.ts.IDPreventSameAlgorithm = 1;
    rig.add(3, {0}, {100.0f});  // T0 = 2148; release below 0.9·T0
    const int high = 2300, mid = 2000, low = 1000;
    //                      0    1     2     3     4     5    6    7    8    9    10   11   12   13
    const int levels[] = {low, high, high, high, high, low, low, low, mid, low, low, low, low, high,
                          high, high, high, high, high, high, high, high, high, high, high, high};
    rig.signal = [&](int, long long f) { return levels[(f + 5) / 6]; };
    rig.prepare();
    rig.block();  // points 0..3
    EXPECT_EQ(rig.rec.recording, 0);
    EXPECT_EQ(rig.eng.counters().confirmation[0], 3);
    rig.block();  // points 4..7: fires at point 4, then three release points
    ASSERT_EQ(rig.rec.recording, 1);
    EXPECT_EQ(rig.rec.offset, 0);
    EXPECT_EQ(rig.eng.counters().algorithmBlocking[0], 1);
    rig.rec = {};
    rig.rec.recording = 1;  // the record is in progress
    rig.block(false);       // point 8 re-arms, points 9..11 release
    EXPECT_EQ(rig.eng.counters().algorithmBlocking[0], 1);
    rig.block(false);  // point 12 releases, point 13 no longer blocked: nothing while recording
    EXPECT_EQ(rig.eng.counters().algorithmBlocking[0], 0);
    EXPECT_EQ(rig.eng.counters().confirmation[0], 0);
    rig.rec.recording = 0;
    rig.block();  // points 16..19: the count starts again at point 16
    EXPECT_EQ(rig.rec.recording, 1);
    EXPECT_EQ(rig.rec.offset, 18);
}

TEST(TriggerAnalog, EvaluationStopsAtTheTriggerWithoutRepeatBlocking) {
    Rig rig(1, 0);
    rig.rate = 600.0;
    rig.numSamp = 60;
    rig.add(5, {0}, {100.0f});
    rig.add(0, {}, {});
    rig.add(1, {0}, {30000.0f});
    rig.add(6, {0}, {1.0e4f});  // under-threshold: holds at every point
    rig.signal = [&](int, long long f) { return sine(500.0, f, 12); };
    rig.prepare();
    rig.block();
    ASSERT_EQ(rig.rec.recording, 1);
    EXPECT_EQ(rig.rec.algorithm, 0);
    EXPECT_EQ(rig.rec.offset, 30);
    // The type-6 algorithm after the empty and the peak algorithm reached N
    // at the same point but could no longer fire; no point after 30 was evaluated.
    const TriggerCounters c = rig.eng.counters();
    EXPECT_EQ(c.algorithmBlocking[3], 0);
}

TEST(TriggerAnalog, StatorEarthFaultWithoutNeutralThirdHarmonicIsSkipped) {
    Rig rig(2, 0);
    rig.rate = 600.0;
    rig.numSamp = 60;
    rig.ts.IDPreventSameAlgorithm = 1;
    rig.add(13, {0, 1}, {1.0f, 0.0f, 0.1f});
    rig.signal = [&](int w, long long f) { return w == 0 ? sine(1500.0, f, 12) : 2048; };
    rig.prepare();
    for (int b = 0; b < 4; ++b) rig.block();
    EXPECT_EQ(rig.rec.recording, 0);
    EXPECT_EQ(rig.eng.counters().confirmation[0], 0);
    EXPECT_EQ(rig.eng.counters().algorithmBlocking[0], 0);
    // With a neutral third harmonic the same fundamental fires.
    Rig rig2(2, 0);
    rig2.rate = 600.0;
    rig2.numSamp = 60;
    rig2.add(13, {0, 1}, {1.0f, 0.0f, 0.1f});
    rig2.signal = [&](int w, long long f) { return w == 0 ? sine(1500.0, f, 12) : sine(100.0, f, 4); };
    rig2.prepare();
    rig2.block();
    EXPECT_EQ(rig2.rec.recording, 1);
}

TEST(TriggerAnalog, FrequencyRateIsCheckedEveryThirtyTwoCycles) {
    Rig rig(3, 0);
    rig.rate = 600.0;   // P = 12: checks at every 384th frame
    rig.numSamp = 96;
    rig.add(21, {0, 1, 2}, {-1.0f, 0.0f});  // any rate and any voltage hold
    rig.signal = [&](int w, long long f) { return sine(500.0, f, 12, w); };
    rig.prepare();
    ASSERT_TRUE(rig.res.analogReady);
    std::vector<int> counts;
    long long fired = -1;
    for (int b = 0; b < 20 && fired < 0; ++b) {
        const long long start = rig.frame0;
        rig.block();
        if (rig.rec.recording) fired = start + rig.rec.offset;
        counts.push_back(rig.eng.counters().confirmation[0]);
    }
    // Frame 0 lies before the history need; frames 384, 768, 1152 count, 1536 fires.
    EXPECT_EQ(fired, 1536);
    const std::vector<int> want = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0};
    EXPECT_EQ(counts, want);
}

TEST(TriggerAnalog, FrequencyRateOfASteadySineIsZeroAfterSixtyFiveCrossings) {
    Rig rig(3, 0);
    rig.rate = 600.0;
    rig.numSamp = 96;
    rig.add(21, {0, 1, 2}, {0.5f, 0.0f});
    rig.add(15, {0}, {45.0f, 0.0f});
    rig.signal = [&](int w, long long f) { return sine(500.0, f, 12, 0.1 + w); };
    rig.prepare();
    for (int b = 0; b < 16; ++b) rig.block();
    // Items: R, F(0), F(1), F(2), Per.
    const TriggerItemState rate = rig.eng.item(0), per = rig.eng.item(4);
    EXPECT_EQ(rate.kind, 7);
    EXPECT_EQ(rate.rate, 0.0f);
    EXPECT_EQ(per.kind, 6);
    EXPECT_EQ(per.value, 96);  // 8 cycles of 12 samples
    EXPECT_EQ(rig.rec.recording, 0);
}

// ---------------------------------------------------------------- peak/trough

TEST(TriggerPeak, FiresAtTheFourthExceedingSampleAcrossBlocks) {
    struct Case {
        int type;
        int level;
        int firstFrame;
        long long fireFrame;
    };
    const Case cases[] = {
        {1, 2300, 58, 61},  // two samples in the first block, two in the next
        {1, 2300, 0, 3},
        {2, 1000, 59, 62},
        {1, 2149, 10, -1},  // equal to L + 1 exceeds; 2148 would not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstFrame);
        Rig rig(1, 0);
        rig.add(c.type, {0}, {c.type == 1 ? 100.0f : -100.0f});
        rig.signal = [&](int, long long f) { return f >= c.firstFrame ? c.level : 2048; };
        if (c.fireFrame < 0) rig.signal = [&](int, long long f) { return f >= c.firstFrame ? 2148 : 2048; };
        rig.prepare();
        const long long at = rig.runUntilFire(3);
        EXPECT_EQ(at, c.fireFrame);
        if (at >= 0) {
            EXPECT_EQ(rig.rec.kind, 2);
            EXPECT_EQ(rig.rec.preMs, 120);
            EXPECT_EQ(rig.rec.type, c.type);
        }
    }
}

// ---------------------------------------------------------------- switch channels

TEST(TriggerSwitch, LevelsAndEdgesFireAtTheFourthFrameOfTheNewLevel) {
    struct Case {
        int type;
        bool before, after;
        long long fireFrame;
    };
    const Case cases[] = {
        {1, false, true, 23}, {2, true, false, 23}, {3, false, true, 23},
        {4, true, false, 23}, {5, false, true, 23},
        // High from frame 0 after a history of zero codes (bit 5 clear): a
        // rising edge at frame 3, then the fall at 20 fires nothing more.
        {5, true, false, 3},
        {3, true, false, -1}, {4, false, true, -1},
        // Four frames before a change at the block boundary, edges need the
        // frames of the previous block beyond the four-frame history.
        {3, false, true, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Rig rig(4, 16);
        rig.cm.sw[5].SWStartID = c.type;
        rig.cm.sw[5].SWPreRecordTime = 100;
        const long long change = c.fireFrame == 61 ? 58 : 20;
        rig.signal = [&](int w, long long f) {
            if (w < 4) return 2048;
            return ((f >= change) ? c.after : c.before) ? (1 << 5) : 0;
        };
        rig.rate = 10000.0;
        rig.prepare();
        ASSERT_TRUE(rig.res.switchEnabled);
        EXPECT_EQ(rig.H, 4);
        const long long at = rig.runUntilFire(3);
        EXPECT_EQ(at, c.fireFrame);
        if (at < 0) continue;
        EXPECT_EQ(rig.rec.kind, 1);
        EXPECT_EQ(rig.rec.channel, 5);
        EXPECT_EQ(rig.rec.type, c.type);
        EXPECT_EQ(rig.rec.preMs, 100);  // + 0.3 ms rounded
        // Once the record is done the edge does not fire again.
        if (c.type >= 3) {
            rig.rec.recording = 0;
            EXPECT_EQ(rig.runUntilFire(3), -1);
        }
    }
}

TEST(TriggerSwitch, RunStartHistoryHoldsTheZeroCode) {
    // Bit 11 of the zero code 2048 is 1: an either-edge channel on bit 11
    // that is 0 from the first frame sees a falling edge at frame 3.
    Rig rig(4, 16);
    rig.cm.sw[11].SWStartID = 5;
    rig.prepare();
    EXPECT_EQ(rig.runUntilFire(1), 3);
}

TEST(TriggerSwitch, LevelFiresAgainUnlessRepeatBlockingHoldsIt) {
    for (int prevent : {0, 1}) {
        SCOPED_TRACE(prevent);
        Rig rig(4, 16);
        rig.ts.IDPreventSameAlgorithm = prevent;
        rig.cm.sw[0].SWStartID = 1;
        // High, then 3 frames low (not enough to release), high, then 4 low, high.
        rig.signal = [&](int w, long long f) {
            if (w < 4) return 2048;
            const bool high = f < 100 || (f >= 103 && f < 150) || f >= 154;
            return high ? 1 : 0;
        };
        rig.prepare();
        EXPECT_EQ(rig.runUntilFire(1), 3);
        rig.rec.recording = 0;
        if (prevent == 0) {
            // Fires again in the same scan position of the next block.
            EXPECT_EQ(rig.runUntilFire(1), 60);
            continue;
        }
        // The counter sits at N while high, 3 low frames do not release it,
        // 4 do; the next high level then fires after 4 frames.
        EXPECT_EQ(rig.runUntilFire(3), 157);
    }
}

TEST(TriggerSwitch, CountersMoveWhileARecordIsInProgress) {
    Rig rig(4, 16);
    rig.ts.IDPreventSameAlgorithm = 1;
    rig.cm.sw[2].SWStartID = 2;  // level low
    rig.signal = [&](int w, long long f) { return w < 4 ? 2048 : (f < 70 ? 0 : 0xFFFF); };
    rig.prepare();
    EXPECT_EQ(rig.runUntilFire(1), 3);
    EXPECT_EQ(rig.eng.counters().switchBlocking[2], 4);
    rig.block(false);  // frames 60..119: high from 70 on releases after 4 frames
    EXPECT_EQ(rig.eng.counters().switchBlocking[2], 0);
    EXPECT_EQ(rig.rec.offset, 3);  // no second trigger while recording
}

TEST(TriggerSwitch, NothingFiresWhileNotIdleEvenWithTheFlagClear) {
    // The record is being written: the flag is already clear, the recorder is not idle.
    Rig rig(4, 16);
    rig.ts.IDPreventSameAlgorithm = 1;
    rig.cm.sw[0].SWStartID = 1;
    rig.signal = [&](int w, long long) { return w < 4 ? 2048 : 1; };
    rig.prepare();
    rig.block(false);
    EXPECT_EQ(rig.rec.recording, 0);
    EXPECT_EQ(rig.eng.counters().switchBlocking[0], 0);
    // No continuity was counted: the next idle block needs three frames of its own.
    EXPECT_EQ(rig.runUntilFire(1), 63);
}

// ---------------------------------------------------------------- continuity

TEST(TriggerContinuity, OverflowFallsBackToOneHundredCycles) {
    Rig rig(1, 0);
    rig.rate = 600.0;
    rig.add(5, {0}, {10.0f});
    rig.prepare();
    rig.eng.addContinuity(0x7FFFF000 - 10);
    EXPECT_EQ(rig.eng.continuity(), 0x7FFFF000 - 10);
    rig.eng.addContinuity(60);
    EXPECT_EQ(rig.eng.continuity(), 1200);
    rig.eng.addContinuity(-5000);
    EXPECT_EQ(rig.eng.continuity(), 1200);
    rig.eng.resetContinuity();
    EXPECT_EQ(rig.eng.counters().continuity, 0);
}

TEST(TriggerEvaluation, ShortWindowIsIgnored) {
    Rig rig(1, 0);
    rig.rate = 600.0;
    rig.add(5, {0}, {1.0f});
    rig.prepare();
    std::vector<uint16_t> shortWindow(10, 4000);
    TriggerRecord r;
    rig.eng.evaluateBlock(shortWindow, true, false, r);
    EXPECT_EQ(r.recording, 0);
}

}  // namespace
}  // namespace movanta::recording
