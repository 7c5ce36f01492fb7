// Channel synchronisation: the input box's default, the interpolation on
// ramps and random data against an exact model, and what it never touches.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/synchronise.h"
#include "analysis_reference.h"

namespace movanta::analysis {
namespace {

TEST(SynchroniseTest, DefaultDelayIsTheFramePeriodSharedAmongTheWords) {
    EXPECT_EQ(defaultDelayText(10000.0, 16), "6.25");
    EXPECT_EQ(defaultDelayText(3000.0, 4), "83.33");
    EXPECT_DOUBLE_EQ(typedDelay("abc", "6.25"), 6.25);
    EXPECT_DOUBLE_EQ(typedDelay("", "6.25"), 6.25);
    EXPECT_DOUBLE_EQ(typedDelay(" 12.5 ", "6.25"), 12.5);
}

/// Frames of `stride` words: analog channel k holds `value(j, k)`, the
/// words after the analog ones hold switch bits.
std::vector<uint16_t> frames(int count, int stride, int analog, auto value) {
    std::vector<uint16_t> w(static_cast<std::size_t>(count) * stride);
    for (int j = 0; j < count; ++j)
        for (int k = 0; k < stride; ++k)
            w[j * stride + k] =
                k < analog ? static_cast<uint16_t>(value(j, k)) : static_cast<uint16_t>(0xA5F0 ^ j);
    return w;
}

TEST(SynchroniseTest, ZeroDelayWithAWholeMicrosecondPeriodChangesNothing) {
    std::mt19937 rng(3);
    auto w = frames(500, 6, 5, [&](int, int) { return rng() % 4096; });
    const auto before = w;
    synchroniseChannels(w, 6, 500, {5, 10000.0, 0.0, 4095});
    EXPECT_EQ(w, before);
}

TEST(SynchroniseTest, ARampMovesByTheDelayToTheTruncatedTime) {
    // 10 kHz: T = 100 µs. Channel k of a ramp of slope 40 per frame is
    // re-sampled at t = trunc(T − k·d) after the previous frame.
    struct Case {
        double delay;
        int k;
        int expectedMiddle;  // new value of frame 10 (old value 400 + 1000)
    };
    for (const Case c : {Case{25.0, 1, 1390}, Case{25.0, 2, 1380}, Case{12.5, 1, 1394},
                         Case{33.3, 1, 1386}, Case{33.3, 3, 1360}}) {
        auto w = frames(20, 4, 4, [](int j, int) { return 1000 + 40 * j; });
        synchroniseChannels(w, 4, 20, {4, 10000.0, c.delay, 4095});
        SCOPED_TRACE(::testing::Message() << "delay " << c.delay << " channel " << c.k);
        EXPECT_EQ(w[10 * 4 + c.k], c.expectedMiddle);
        EXPECT_EQ(w[10 * 4 + 0], 1400) << "channel 0 is the reference";
        // The first frame looks back by τ, the last one forward from 2T.
        const double tau = c.k * c.delay;
        EXPECT_EQ(w[0 * 4 + c.k], static_cast<int>(1000 - 40 * tau / 100.0));
        EXPECT_EQ(w[19 * 4 + c.k],
                  static_cast<int>(1000 + 40 * 17 + 40 * std::trunc(200 - tau) / 100.0));
    }
}

TEST(SynchroniseTest, NewValuesAreHeldWithinTheCodeRangeAndSwitchWordsStay) {
    // 1 kHz, 400 µs per channel. Channel 1 (0, F, F, F): frame 0 looks back
    // 0.4 T on a rising curve, below 0. Channel 2 (F, 0, F, F): frame 0
    // looks back 0.8 T on a falling one, and the last frame 1.2 T forward
    // from (0, F, F): both far above full scale.
    auto w = frames(4, 4, 3, [](int j, int k) {
        if (k == 1) return j == 0 ? 0 : 4095;
        if (k == 2) return j == 1 ? 0 : 4095;
        return 2000;
    });
    const auto before = w;
    synchroniseChannels(w, 4, 4, {3, 1000.0, 400.0, 4095});
    EXPECT_EQ(w[0 * 4 + 1], 0);
    EXPECT_EQ(w[0 * 4 + 2], 4095);
    EXPECT_EQ(w[3 * 4 + 2], 4095);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(w[j * 4 + 3], before[j * 4 + 3]) << "switch word of frame " << j;
        EXPECT_EQ(w[j * 4 + 0], before[j * 4 + 0]);
    }
}

TEST(SynchroniseTest, FewerThanThreeFramesStayAsTheyAre) {
    auto w = frames(2, 3, 3, [](int j, int k) { return 100 * j + k; });
    const auto before = w;
    synchroniseChannels(w, 3, 2, {3, 10000.0, 5.0, 4095});
    EXPECT_EQ(w, before);
}

TEST(SynchroniseTest, RandomRecordsMatchTheExactModel) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int analog = 1 + static_cast<int>(rng() % 16);
        const int stride = analog + static_cast<int>(rng() % 3);
        const int count = 3 + static_cast<int>(rng() % 200);
        const int64_t T = std::array<int64_t, 4>{100, 50, 250, 1000}[rng() % 4];
        const int64_t d = static_cast<int64_t>(rng() % 40);  // k × d may pass T and 2T
        const int full = rng() % 2 ? 4095 : 65535;
        auto w = frames(count, stride, analog, [&](int, int) { return rng() % (full + 1); });
        auto expected = w;
        testing::referenceSynchronise(expected, stride, count, analog, T, d, full);
        synchroniseChannels(w, stride, count,
                            {analog, 1e6 / static_cast<double>(T), static_cast<double>(d), full});
        ASSERT_EQ(w, expected) << "round " << round << " T " << T << " d " << d;
    }
}

}  // namespace
}  // namespace movanta::analysis
