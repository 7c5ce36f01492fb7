#include "base/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace movanta::base {
namespace {

TEST(Bytes, WriterAndReaderAgreeOnALittleEndianLayout) {
    std::array<uint8_t, 32> buf{};
    ByteWriter w(buf);
    w.u8(0x01);
    w.u16(0x0302);
    w.i16(-2);
    w.u32(0x07060504);
    w.i32(-3);
    w.f32(1.5f);
    w.f64(-2.25);
    const std::array<uint8_t, 3> tail = {0xAA, 0xBB, 0xCC};
    w.bytes(tail);
    w.zeros(2);
    ASSERT_FALSE(w.overflow());
    EXPECT_EQ(w.pos(), 30u);
    // Spot-check the byte order of the multi-byte fields.
    EXPECT_EQ(buf[1], 0x02);
    EXPECT_EQ(buf[2], 0x03);
    EXPECT_EQ(buf[5], 0x04);
    EXPECT_EQ(buf[8], 0x07);

    ByteReader r(buf);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x0302);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u32(), 0x07060504u);
    EXPECT_EQ(r.i32(), -3);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -2.25);
    const auto t = r.bytes(3);
    EXPECT_EQ(std::vector<uint8_t>(t.begin(), t.end()),
              std::vector<uint8_t>(tail.begin(), tail.end()));
    EXPECT_EQ(r.remaining(), 4u);  // the two zeros and the unused rest
    EXPECT_TRUE(r.ok());
}

TEST(Bytes, ReaderFailsPastTheEndAndStaysFailed) {
    const std::array<uint8_t, 3> buf = {1, 2, 3};
    ByteReader r(buf);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 2u);
    EXPECT_EQ(r.u8(), 0u);  // a failed reader reads nothing more, not even what fits
    EXPECT_FALSE(r.ok());

    ByteReader big(buf);
    EXPECT_TRUE(big.bytes(SIZE_MAX).empty());  // a huge length must not wrap around
    EXPECT_FALSE(big.ok());

    ByteReader seeker(buf);
    seeker.seek(3);
    EXPECT_TRUE(seeker.ok());
    seeker.seek(4);
    EXPECT_FALSE(seeker.ok());
}

TEST(Bytes, WriterOverflowWritesNothing) {
    std::array<uint8_t, 6> buf{};
    ByteWriter w(buf);
    w.u32(0xFFFFFFFF);
    w.u32(0x12345678);  // does not fit
    EXPECT_TRUE(w.overflow());
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[5], 0);
    w.u8(1);  // overflow is sticky
    EXPECT_EQ(buf[4], 0);

    std::array<uint8_t, 4> small{};
    ByteWriter s(small);
    s.zeros(SIZE_MAX);
    EXPECT_TRUE(s.overflow());
    ByteWriter seeker(small);
    seeker.seek(5);
    EXPECT_TRUE(seeker.overflow());
}

}  // namespace
}  // namespace movanta::base
