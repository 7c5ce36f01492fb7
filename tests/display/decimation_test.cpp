// Column reduction: the optimised pass against the plain per-frame reference
// on seeded random data, and the cases the drawing depends on.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/decimation.h"

using namespace movanta::display;

namespace {

struct Case {
    const char* name;
    int32_t stride, frames, firstFrame, count, displayWidth, columns;
    std::vector<int32_t> words;
    Reduce mode;
};

class DecimationMatchesReference : public ::testing::TestWithParam<Case> {};

TEST_P(DecimationMatchesReference, SameBinsAndValues) {
    const Case& c = GetParam();
    std::mt19937 rng(42);
    std::vector<uint16_t> buf(static_cast<std::size_t>(c.stride) * c.frames);
    for (auto& w : buf) w = static_cast<uint16_t>(rng());
    FrameWindow w{buf, c.stride, c.frames, c.firstFrame, c.count, c.displayWidth, c.columns};
    Decimation fast;
    decimate(w, c.words, c.mode, fast);
    const Decimation ref = decimateReference(w, c.words, c.mode);
    ASSERT_EQ(fast.column, ref.column);
    EXPECT_EQ(fast.count, ref.count);
    EXPECT_EQ(fast.first, ref.first);
    EXPECT_EQ(fast.last, ref.last);
    EXPECT_EQ(fast.lo, ref.lo);
    EXPECT_EQ(fast.hi, ref.hi);
    EXPECT_EQ(fast.sum, ref.sum);
    int64_t frames = 0;
    for (int32_t n : fast.count) frames += n;
    EXPECT_EQ(frames, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DecimationMatchesReference,
    ::testing::Values(
        Case{"many_per_column", 8, 5000, 0, 5000, 5000, 400, {0, 1, 2, 3}, Reduce::MinMax},
        Case{"wraps_ring_end", 5, 3000, 2500, 1000, 1000, 300, {0, 2, 4}, Reduce::MinMax},
        Case{"fewer_frames_than_columns", 4, 50, 10, 30, 30, 400, {1, 3}, Reduce::MinMax},
        Case{"short_of_display_width", 3, 7, 0, 7, 10, 100, {0}, Reduce::MinMax},
        Case{"scattered_words", 12, 4000, 100, 3900, 3900, 97, {11, 0, 5}, Reduce::MinMax},
        Case{"binary_and_or", 6, 4000, 3999, 2000, 2000, 150, {4, 5}, Reduce::AndOr},
        Case{
            "long_bins_past_sum_chunk", 2, 200000, 123, 200000, 200000, 2, {0, 1}, Reduce::MinMax}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decimation, SingleFrameSpikeShowsInItsColumn) {
    // 1000 frames on 400 columns: the spike at frame 503 sits in column 201.
    std::vector<uint16_t> buf(1000, 2048);
    buf[503] = 4000;
    FrameWindow w{buf, 1, 1000, 0, 1000, 1000, 400};
    Decimation d;
    const int32_t idx[] = {0};
    decimate(w, idx, Reduce::MinMax, d);
    ASSERT_EQ(d.bins(), 400u);
    EXPECT_EQ(d.column[201], 201);
    EXPECT_EQ(d.hi[201], 4000);
    EXPECT_EQ(d.lo[201], 2048);
    EXPECT_EQ(d.hi[200], 2048);
    EXPECT_EQ(d.hi[202], 2048);
}

TEST(Decimation, BinaryBitsFromAndOr) {
    // Bit 1 set in one frame of a column: OR has it, AND does not.
    std::vector<uint16_t> buf = {0x0001, 0x0003, 0x0001, 0x0001};
    FrameWindow w{buf, 1, 4, 0, 4, 4, 1};
    Decimation d;
    const int32_t idx[] = {0};
    decimate(w, idx, Reduce::AndOr, d);
    ASSERT_EQ(d.bins(), 1u);
    EXPECT_EQ(d.hi[0] & 2, 2);
    EXPECT_EQ(d.lo[0] & 2, 0);
    EXPECT_EQ(d.lo[0] & 1, 1);
}

struct Bad {
    const char* name;
    std::size_t words;
    int32_t stride, frames, count, displayWidth, columns, index;
};

class DecimationRefuses : public ::testing::TestWithParam<Bad> {};

TEST_P(DecimationRefuses, NoBinsAndNoRead) {
    const Bad& b = GetParam();
    std::vector<uint16_t> buf(b.words, 1);
    FrameWindow w{std::span<const uint16_t>(buf.data(), b.words),
                  b.stride,
                  b.frames,
                  0,
                  b.count,
                  b.displayWidth,
                  b.columns};
    Decimation d;
    const int32_t idx[] = {b.index};
    decimate(w, idx, Reduce::MinMax, d);
    EXPECT_EQ(d.bins(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, DecimationRefuses,
                         ::testing::Values(Bad{"buffer_shorter_than_frames", 10, 2, 100, 10, 10, 10,
                                               0},
                                           Bad{"index_beyond_frame", 100, 2, 50, 10, 10, 10, 2},
                                           Bad{"negative_index", 100, 2, 50, 10, 10, 10, -1},
                                           Bad{"zero_stride", 100, 0, 50, 10, 10, 10, 0},
                                           Bad{"count_beyond_width", 100, 1, 100, 20, 10, 10, 0},
                                           Bad{"no_columns", 100, 1, 100, 10, 10, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
