#include "base/gbk.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace movanta::base {
namespace {

TEST(Gbk, ChineseTextRoundTrips) {
    const std::string text = "网络录波器/示波器 A1";
    const std::string gbk = utf8ToGbk(text);
    // Eight Chinese characters take two bytes each, the rest one.
    EXPECT_EQ(gbk.size(), 8u * 2 + 4);
    EXPECT_EQ(gbk.substr(0, 2), "\xCD\xF8");  // 网
    EXPECT_EQ(gbkToUtf8(gbk), text);
}

TEST(Gbk, UnmappableAndInvalidUtf8BecomeQuestionMarks) {
    // An emoji has no GBK form: one '?' for the whole character.
    EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b"),
              "a?b");
    // Each stray or truncated byte is one '?', and conversion goes on after it.
    EXPECT_EQ(utf8ToGbk("a\xFF"
                        "b\xE7\xBD"),
              "a?b??");
    // An overlong '/' is not a character.
    EXPECT_EQ(utf8ToGbk("\xC0\xAF"), "??");
}

TEST(Gbk, InvalidGbkBecomesReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string gbk;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {"\x80"
         "A",
         fffd + "A"},           // not a lead byte
        {"\xFF", fffd},         // not a lead byte
        {"A\xCD", "A" + fffd},  // lead byte cut off at the end
        {"\xCD"
         "0",
         fffd + "0"},  // a follower that is no trail byte is kept
        {"\xCD"
         "A",
         "虯"},  // 'A' is a trail byte: this is one character
        {"\xCD\xF8\xCD", "网" + fffd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << testing::PrintToString(c.gbk);
}

TEST(Gbk, CutLengthNeverSplitsADoubleByteCharacter) {
    const std::string gbk = utf8ToGbk("A网B络");  // A, 2 bytes, B, 2 bytes
    ASSERT_EQ(gbk.size(), 6u);
    struct Case {
        std::size_t max;
        std::size_t expected;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 4}, {6, 6}, {100, 6}};
    for (const auto& c : cases) EXPECT_EQ(gbkCutLength(gbk, c.max), c.expected) << "max " << c.max;

    // Two-byte characters back to back: odd limits must step back.
    const std::string chinese = utf8ToGbk("网络录");
    for (std::size_t max = 0; max <= 7; ++max)
        EXPECT_EQ(gbkCutLength(chinese, max), std::min<std::size_t>(max / 2 * 2, 6)) << max;
}

TEST(Gbk, CutUtf8ByItsGbkLength) {
    EXPECT_EQ(cutToGbkBytes("A网B络", 3), "A网");
    EXPECT_EQ(cutToGbkBytes("A网B络", 2), "A");
    EXPECT_EQ(cutToGbkBytes("A网B络", 5), "A网B");
    EXPECT_EQ(cutToGbkBytes("A网B络", 6), "A网B络");
    // Unmappable characters count as their single '?'.
    EXPECT_EQ(cutToGbkBytes("\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", 2),
              "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
}

TEST(Gbk, FieldIsCutTerminatedAndZeroFilled) {
    std::array<uint8_t, 8> field;
    field.fill(0xAA);
    putGbkField(field, "AB网");
    const std::array<uint8_t, 8> expected = {'A', 'B', 0xCD, 0xF8, 0, 0, 0, 0};
    EXPECT_EQ(field, expected);
    EXPECT_EQ(getGbkField(field), "AB网");

    // Room for 4 bytes + NUL: the third Chinese character would be split.
    std::array<uint8_t, 6> small;
    small.fill(0xAA);
    putGbkField(small, "网络录");
    const std::array<uint8_t, 6> expectedSmall = {0xCD, 0xF8, 0xC2, 0xE7, 0, 0};
    EXPECT_EQ(small, expectedSmall);
    EXPECT_EQ(getGbkField(small), "网络");

    std::span<uint8_t> empty;
    putGbkField(empty, "x");  // nothing to write into, and no crash

    std::array<uint8_t, 1> one = {0xAA};
    putGbkField(one, "abc");
    EXPECT_EQ(one[0], 0);
}

TEST(Gbk, FieldWithoutTerminatorIsReadWhole) {
    const std::array<uint8_t, 4> field = {'a', 0xCD, 0xF8, 'b'};
    EXPECT_EQ(getGbkField(field), "a网b");
}

}  // namespace
}  // namespace movanta::base
