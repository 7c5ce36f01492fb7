// The on-line filter and the resampling against slow, literal versions of
// their formulas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "acquisition/online_filter.h"

using namespace movanta::acquisition;

namespace {

using Frames = std::vector<uint16_t>;

/// The filter exactly as written: signed 64-bit, truncating division.
struct ReferenceFilter {
    // Per-channel state scaled by 1000, with room for the largest frame of 112 words.
    std::array<int64_t, 112> y{};
    bool reset = true;

    // After a reset, the state starts at the first frame × 1000, so that frame passes unchanged.
    // Each step is y = (y·a + 500)/1000 + (1000 − a)·x, and the output is (y + 500)/1000. With a
    // 950, y 1,000,000 and x 2000: 950,000 + 100,000 = 1,050,000, which outputs 1050.
    void apply(Frames& f, int frames, int numChn, int analog, int a) {
        if (reset) {
            for (int c = 0; c < analog; ++c) y[c] = int64_t{f[c]} * 1000;
            reset = false;
        }
        for (int s = 0; s < frames; ++s) {
            for (int c = 0; c < analog; ++c) {
                const int64_t x = f[s * numChn + c];
                y[c] = (y[c] * a + 500) / 1000 + (1000 - a) * x;
                f[s * numChn + c] = static_cast<uint16_t>((y[c] + 500) / 1000);
            }
        }
    }
};

// Output frame j comes from input frames j·r .. j·r + r − 1. Switch words, and all words when
// keepLast is set, copy the last of them; analog words take the truncated mean. Words past
// outFrames × numChn keep their input values.
Frames referenceResample(const Frames& in, int outFrames, int r, int numChn, int analog, bool keepLast) {
    Frames out(in);
    for (int j = 0; j < outFrames; ++j) {
        for (int c = 0; c < numChn; ++c) {
            const int last = (j * r + r - 1) * numChn + c;
            if (c >= analog || keepLast) {
                out[j * numChn + c] = in[last];
                continue;
            }
            int64_t sum = 0;
            for (int k = 0; k < r; ++k) sum += in[(j * r + k) * numChn + c];
            out[j * numChn + c] = static_cast<uint16_t>(sum / r);
        }
    }
    return out;
}

/// Random codes that wander (so the filter has something to follow) and
/// sometimes jump across the whole range.
Frames randomFrames(std::mt19937& rng, int frames, int numChn) {
    Frames f(static_cast<std::size_t>(frames) * numChn);
    std::uniform_int_distribution<int> code(0, 65535), small(-300, 300), jump(0, 50);
    int level = code(rng);
    for (auto& w : f) {
        level = jump(rng) == 0 ? code(rng) : std::clamp(level + small(rng), 0, 65535);
        w = static_cast<uint16_t>(level);
    }
    return f;
}

}  // namespace

struct FilterCase {
    int numChn, analog, frames, coefficient;
};

class FilterAgainstReference : public ::testing::TestWithParam<FilterCase> {};

// State must carry across the 12 blocks exactly. Resetting both filters at block 7 checks that the
// restart also matches.
TEST_P(FilterAgainstReference, StateCarriesOverBlocksAndResetRestarts) {
    const auto [numChn, analog, frames, a] = GetParam();
    std::mt19937 rng(1234u + static_cast<unsigned>(numChn * 1000 + analog * 10 + a));
    OnlineFilter fast;
    ReferenceFilter ref;
    for (int block = 0; block < 12; ++block) {
        if (block == 7) {  // a snapshot starts afresh
            fast.reset();
            ref.reset = true;
        }
        Frames data = randomFrames(rng, frames, numChn);
        Frames expected = data;
        fast.apply(data.data(), frames, numChn, analog, a);
        ref.apply(expected, frames, numChn, analog, a);
        ASSERT_EQ(data, expected) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FilterAgainstReference,
                         ::testing::Values(FilterCase{112, 100, 1200, 950},  // the largest frame
                                           FilterCase{17, 16, 300, 950},     // one switch word
                                           FilterCase{5, 5, 64, 1},          // no switch word
                                           FilterCase{11, 9, 33, 999},       // one lane group and a tail
                                           FilterCase{3, 2, 1, 500},         // single-frame blocks
                                           FilterCase{24, 23, 100, 137}));

// From a reset at level L, (1000L·950 + 500)/1000 is exactly 950L and 50L is added, so y stays
// 1000L and the output never drifts, even at 65535.
TEST(OnlineFilter, ConstantInputStaysExactlyOnIt) {
    for (const uint16_t level : {uint16_t{0}, uint16_t{1}, uint16_t{2048}, uint16_t{4095}, uint16_t{65535}}) {
        OnlineFilter f;
        for (int block = 0; block < 3; ++block) {
            Frames data(4 * 100, level);
            f.apply(data.data(), 100, 4, 4, 950);
            EXPECT_EQ(data, Frames(4 * 100, level)) << level;
        }
    }
}

// First frame: (1,000,000·950 + 500)/1000 + 50·1000 keeps y at 1,000,000. Second frame: 950,000 +
// 100,000 gives 1050, matching 2000 − 1000·0.95.
TEST(OnlineFilter, StepApproachesTheNewLevelByFactor095PerFrame) {
    // First frame 1000 (the reset level), then a step to 2000.
    Frames data(200, 2000);
    data[0] = 1000;
    OnlineFilter f;
    f.apply(data.data(), 200, 1, 1, 950);

    int64_t y = 1000 * 1000;
    for (int s = 0; s < 200; ++s) {
        const int64_t x = s == 0 ? 1000 : 2000;
        y = (y * 950 + 500) / 1000 + 50 * x;
        ASSERT_EQ(data[s], (y + 500) / 1000) << "frame " << s;
        // The distance to the new level shrinks by 0.95 per frame (to within
        // the rounding of the integer form).
        EXPECT_NEAR(data[s], 2000.0 - 1000.0 * std::pow(0.95, s), 1.0) << "frame " << s;
    }
    // By frame 199 the remaining distance, 1000 · 0.95^199, is well under half a code, so rounding
    // gives exactly 2000.
    EXPECT_EQ(data[199], 2000);
}

// Only the first 2 of 3 words are analog, so every third word must pass through untouched.
TEST(OnlineFilter, LeavesSwitchWordsAlone) {
    Frames data = {100, 200, 0xAAAA, 300, 400, 0x5555, 500, 600, 0x1234};
    OnlineFilter f;
    f.apply(data.data(), 3, 3, 2, 950);
    EXPECT_EQ(data[2], 0xAAAA);
    EXPECT_EQ(data[5], 0x5555);
    EXPECT_EQ(data[8], 0x1234);
    EXPECT_EQ(data[0], 100);  // the first frame of a reset equals its input
}

// After a reset, the 1000-level state is forgotten, and block b's first frame, 3000, becomes the
// new starting state.
TEST(OnlineFilter, ResetStartsFromTheNextBlocksFirstFrame) {
    OnlineFilter f;
    Frames a(10, 1000);
    f.apply(a.data(), 10, 1, 1, 950);
    Frames b(10, 3000);
    f.reset();
    f.apply(b.data(), 10, 1, 1, 950);
    EXPECT_EQ(b, Frames(10, 3000));
}

// Expected results for one output frame built from r input frames.
struct ResampleCase {
    const char* name;
    std::vector<uint16_t> in;  // r frames of 2 words: analog, switch
    bool keepLast;
    uint16_t analog, switchWord;
};

// (100+101+102+104)/4 = 407/4 truncates to 101, and (1+1+2)/3 truncates to 1. The sum 131070 over
// 2 gives 65535, so the sum must not wrap in 16 bits. Switch words always take the last frame's
// value.
TEST(Resample, DocumentedCases) {
    const ResampleCase cases[] = {
        {"mean of four", {100, 1, 101, 2, 102, 3, 104, 4}, false, 101, 4},
        {"last of four", {100, 1, 101, 2, 102, 3, 104, 4}, true, 104, 4},
        {"mean of three truncates", {1, 7, 1, 8, 2, 9}, false, 1, 9},
        {"mean of full codes does not wrap", {65535, 0, 65535, 0}, false, 65535, 0},
    };
    for (const auto& c : cases) {
        Frames data = c.in;
        const int r = static_cast<int>(c.in.size() / 2);
        resampleBlock(data.data(), 1, r, 2, 1, c.keepLast);
        EXPECT_EQ(data[0], c.analog) << c.name;
        EXPECT_EQ(data[1], c.switchWord) << c.name;
    }
}

TEST(Resample, MatchesReferenceOnRandomBlocks) {
    std::mt19937 rng(99);
    struct Shape {
        int numChn, analog, outFrames;
    };
    // With analog 0, every word is treated like a switch word and copies the last input frame.
    for (const Shape s : {Shape{112, 100, 600}, Shape{17, 16, 50}, Shape{9, 9, 7}, Shape{4, 0, 5}}) {
        for (const int r : {2, 3, 4, 5, 8, 16}) {
            for (const bool keepLast : {false, true}) {
                const Frames in = randomFrames(rng, s.outFrames * r, s.numChn);
                Frames data = in;
                resampleBlock(data.data(), s.outFrames, r, s.numChn, s.analog, keepLast);
                const Frames expected = referenceResample(in, s.outFrames, r, s.numChn, s.analog, keepLast);
                // Only the first outFrames × numChn words are compared, because the rest of the
                // buffer is not part of the result.
                const std::size_t used = static_cast<std::size_t>(s.outFrames) * s.numChn;
                ASSERT_TRUE(std::equal(data.begin(), data.begin() + used, expected.begin()))
                    << s.numChn << " words, r " << r << ", keepLast " << keepLast;
            }
        }
    }
}

// With r 1, each output frame is its own input, so the block is unchanged.
TEST(Resample, FactorOneLeavesTheBlock) {
    Frames data = {1, 2, 3, 4, 5, 6};
    resampleBlock(data.data(), 3, 1, 2, 1, false);
    EXPECT_EQ(data, (Frames{1, 2, 3, 4, 5, 6}));
}
