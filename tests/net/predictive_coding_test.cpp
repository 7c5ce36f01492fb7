#include "net/predictive_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace movanta::net {
namespace {

std::vector<uint8_t> blockOf(uint16_t seq, const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> b;
    b.push_back(static_cast<uint8_t>(seq));
    b.push_back(static_cast<uint8_t>(seq >> 8));
    for (uint16_t w : samples) {
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

TEST(PredictiveCoding, GrayTableAndInverse) {
    EXPECT_EQ(grayCode(0x00), 0x00);
    EXPECT_EQ(grayCode(0x01), 0x01);
    EXPECT_EQ(grayCode(0x02), 0x03);
    EXPECT_EQ(grayCode(0x03), 0x02);
    EXPECT_EQ(grayCode(0xFF), 0x80);
    EXPECT_EQ(grayCode(0xFC), 0x82);
    for (unsigned x = 0; x < 256; ++x) {
        const auto g = grayCode(static_cast<uint8_t>(x));
        EXPECT_EQ(g, static_cast<uint8_t>(x ^ (x >> 1)));
        EXPECT_EQ(grayDecode(g), x);
    }
}

TEST(PredictiveCoding, BlockShapeSize) {
    EXPECT_EQ((BlockShape{112, 600, 100}.bytes()), (112u * 600u + 1u) * 2u);
    EXPECT_EQ((BlockShape{0, 0, 0}.bytes()), 2u);
    EXPECT_EQ((BlockShape{3, 2, 4}.bytes()), 0u);
    EXPECT_FALSE((BlockShape{3, 2, 4}.valid()));
    EXPECT_FALSE((BlockShape{3, -1, 0}.valid()));
}

// Two columns (one analog, one switch), three frames, worked out by hand:
// analog 0x0001, 0x0003, 0xFFFF: differences 0x0002 and 0xFFFC (wrapping),
// Gray codes lo 03/82, hi 00/80; switch 0x00F0, 0x00F1, 0x0F01: changes
// 0x0001 and 0x0FF0.
TEST(PredictiveCoding, GoldenSmallBlock) {
    const BlockShape shape{2, 3, 1};
    const auto block = blockOf(0x1234, {0x0001, 0x00F0, 0x0003, 0x00F1, 0xFFFF, 0x0F01});
    std::vector<uint8_t> coded(block.size());
    ASSERT_TRUE(predictiveEncode(shape, block, coded));
    const std::vector<uint8_t> expected = {0x34, 0x12,                           //
                                           0x01, 0x03, 0x82, 0x00, 0x00, 0x80,   // analog planes
                                           0xF0, 0x01, 0xF0, 0x00, 0x00, 0x0F};  // switch planes
    EXPECT_EQ(coded, expected);
    std::vector<uint8_t> back(block.size());
    ASSERT_TRUE(predictiveDecode(shape, coded, back));
    EXPECT_EQ(back, block);
}

TEST(PredictiveCoding, AllEqualBlockBecomesZeroPlanes) {
    const BlockShape shape{4, 5, 3};
    std::vector<uint16_t> samples(20, 0xABCD);
    const auto block = blockOf(7, samples);
    std::vector<uint8_t> coded(block.size());
    ASSERT_TRUE(predictiveEncode(shape, block, coded));
    for (int k = 0; k < 4; ++k) {
        const std::size_t lo = 2 + static_cast<std::size_t>(k) * 10, hi = lo + 5;
        EXPECT_EQ(coded[lo], 0xCD);
        EXPECT_EQ(coded[hi], 0xAB);
        for (std::size_t s = 1; s < 5; ++s) {
            EXPECT_EQ(coded[lo + s], 0);
            EXPECT_EQ(coded[hi + s], 0);
        }
    }
}

TEST(PredictiveCoding, RampGivesConstantDifferences) {
    // Analog ramp rising by 0x0101 per frame: every later byte is G(1) = 1.
    const BlockShape shape{1, 6, 1};
    std::vector<uint16_t> samples;
    for (int s = 0; s < 6; ++s) samples.push_back(static_cast<uint16_t>(0xFE00 + 0x0101 * s));
    const auto block = blockOf(0xFFFF, samples);
    std::vector<uint8_t> coded(block.size());
    ASSERT_TRUE(predictiveEncode(shape, block, coded));
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x00, 1, 1, 1, 1, 1, 0xFE, 1, 1, 1, 1, 1};
    EXPECT_EQ(coded, expected);
    // A falling ramp wraps: a difference of −1 is 0xFFFF, Gray 0x80 in both bytes.
    std::vector<uint16_t> down = {0x0001, 0x0000, 0xFFFF, 0xFFFE};
    const auto blockDown = blockOf(0, down);
    std::vector<uint8_t> codedDown(blockDown.size());
    ASSERT_TRUE(predictiveEncode(BlockShape{1, 4, 1}, blockDown, codedDown));
    const std::vector<uint8_t> expectedDown = {0,    0,    0x01, 0x80, 0x80,
                                               0x80, 0x00, 0x80, 0x80, 0x80};
    EXPECT_EQ(codedDown, expectedDown);
    std::vector<uint8_t> back(blockDown.size());
    ASSERT_TRUE(predictiveDecode(BlockShape{1, 4, 1}, codedDown, back));
    EXPECT_EQ(back, blockDown);
}

TEST(PredictiveCoding, RejectsWrongSizes) {
    const BlockShape shape{2, 3, 1};
    std::vector<uint8_t> block(shape.bytes(), 0x55);
    std::vector<uint8_t> small(shape.bytes() - 1, 0xEE);
    EXPECT_FALSE(predictiveEncode(shape, block, small));
    EXPECT_FALSE(predictiveDecode(shape, block, small));
    for (uint8_t b : small) EXPECT_EQ(b, 0xEE);
    std::vector<uint8_t> out(shape.bytes() + 4, 0xEE);
    EXPECT_FALSE(predictiveEncode(shape, small, out));
    EXPECT_FALSE(predictiveEncode(BlockShape{2, 3, 3}, block, out));
    // A larger output is fine; only the block's bytes are written.
    ASSERT_TRUE(predictiveEncode(shape, block, out));
    for (std::size_t i = shape.bytes(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
}

TEST(PredictiveCoding, EmptyShapesKeepTheSequenceWord) {
    for (const BlockShape shape : {BlockShape{0, 0, 0}, BlockShape{5, 0, 2}, BlockShape{0, 9, 0}}) {
        const std::vector<uint8_t> block = {0x12, 0x34};
        std::vector<uint8_t> coded(2), back(2);
        ASSERT_TRUE(predictiveEncode(shape, block, coded));
        EXPECT_EQ(coded, block);
        ASSERT_TRUE(predictiveDecode(shape, coded, back));
        EXPECT_EQ(back, block);
    }
}

TEST(PredictiveCoding, RoundTripsSeededRandomBlocks) {
    std::mt19937 rng(20261212);
    for (int round = 0; round < 2000; ++round) {
        const int words = static_cast<int>(rng() % 9);
        const int frames = static_cast<int>(rng() % 40);
        const int analog = words == 0 ? 0 : static_cast<int>(rng() % (words + 1));
        const BlockShape shape{words, frames, analog};
        std::vector<uint8_t> block(shape.bytes());
        const int kind = round % 3;
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Full-range noise, or extremes that make every difference wrap.
            block[i] = kind == 0   ? static_cast<uint8_t>(rng())
                       : kind == 1 ? static_cast<uint8_t>((rng() & 1) ? 0xFF : 0x00)
                                   : static_cast<uint8_t>(((i / 2) & 1) ? 0x80 : 0x7F);
        }
        std::vector<uint8_t> coded(block.size()), back(block.size());
        ASSERT_TRUE(predictiveEncode(shape, block, coded));
        ASSERT_TRUE(predictiveDecode(shape, coded, back));
        ASSERT_EQ(back, block) << "round " << round;
    }
}

TEST(PredictiveCoding, RoundTripsTheLargestBlock) {
    const BlockShape shape{112, 600, 100};
    std::mt19937 rng(7);
    std::vector<uint16_t> samples;
    for (int s = 0; s < 600; ++s)
        for (int k = 0; k < 112; ++k)
            samples.push_back(
                k < 100 ? static_cast<uint16_t>(2048 + std::lround(2000 * std::sin(0.05 * s + k)) +
                                                static_cast<int>(rng() % 5))
                        : static_cast<uint16_t>(rng() % 3 == 0 ? rng() : 0));
    const auto block = blockOf(65535, samples);
    std::vector<uint8_t> coded(block.size()), back(block.size());
    ASSERT_TRUE(predictiveEncode(shape, block, coded));
    ASSERT_TRUE(predictiveDecode(shape, coded, back));
    EXPECT_EQ(back, block);
}

}  // namespace
}  // namespace movanta::net
