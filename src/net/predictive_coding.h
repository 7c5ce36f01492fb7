// Predictive coding of a block before it is packed for the data link: the
// sample words of each column are replaced by their frame-to-frame change
// (Gray-coded difference for analog columns, XOR for switch columns) and
// split into a plane of low bytes and a plane of high bytes, so that slowly
// changing signals turn into long runs the packer can exploit. The coding is
// reversible and keeps the block's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace movanta::net {

/// Shape of a block: one 16-bit sequence word, then `frames` frames of
/// `words` 16-bit words, the first `analog` of which are analog channels.
struct BlockShape {
    int words = 0;   // NumChn
    int frames = 0;  // NumSamp
    int analog = 0;  // Analog_Num
    /// Size of the block in bytes, 0 when the shape is invalid.
    std::size_t bytes() const;
    bool valid() const;
};

/// 8-bit binary-reflected Gray code and its inverse.
uint8_t grayCode(uint8_t x);
uint8_t grayDecode(uint8_t g);

/// Codes `block` (exactly shape.bytes() bytes) into the first shape.bytes()
/// bytes of `out`. Layout of the result: bytes 0-1 the sequence word as is;
/// then for each column k, 2 × frames bytes starting at 2 + k × 2 × frames:
/// a plane of the low bytes of frames 0 … frames−1, then a plane of the high
/// bytes. Frame 0 is stored as is; later frames hold the change from the
/// previous frame. Returns false (and writes nothing) when the shape is
/// invalid, `block` does not have the block's size or `out` is too small.
/// `block` and `out` must not overlap.
bool predictiveEncode(const BlockShape& shape, std::span<const uint8_t> block,
                      std::span<uint8_t> out);

/// The inverse of predictiveEncode, with the same checks.
bool predictiveDecode(const BlockShape& shape, std::span<const uint8_t> coded,
                      std::span<uint8_t> out);

}  // namespace movanta::net
