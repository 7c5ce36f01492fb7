/*
 * Implements the reversible column transform declared alongside: compile-time Gray tables map byte
 * values both ways, BlockShape validates the dimensions and sizes the block, and predictiveEncode
 * and predictiveDecode walk each column frame by frame. Frame 0 of a column is written raw and
 * each later frame as its change from the previous word: analog columns store the wrapping 16-bit
 * difference with each byte Gray-coded, other columns store the XOR. Decoding rebuilds the words
 * in the same frame order, so every frame depends on the one decoded just before it.
 */
#include "net/predictive_coding.h"

#include <array>

#include "base/bytes.h"

namespace movanta::net {
namespace {

struct GrayTables {
    std::array<uint8_t, 256> code{};
    std::array<uint8_t, 256> decode{};
};

// Both directions are filled in one pass; because x ^ (x >> 1) is a bijection on 0…255, every
// decode entry is written exactly once.
constexpr GrayTables makeGrayTables() {
    GrayTables t;
    for (unsigned x = 0; x < 256; ++x) {
        const auto g = static_cast<uint8_t>(x ^ (x >> 1));
        t.code[x] = g;
        t.decode[g] = static_cast<uint8_t>(x);
    }
    return t;
}

// Built at compile time, so there is nothing to set up at start-up.
constexpr GrayTables kGray = makeGrayTables();
// Worked check: 0x80 ^ (0x80 >> 1) = 0x80 ^ 0x40 = 0xC0, and decode maps 0xC0 back to 0x80.
static_assert(kGray.code[0x80] == 0xC0 && kGray.decode[0xC0] == 0x80);

// The decoder writes words back low byte first, so reads here must be little-endian for the round
// trip to restore the block.
inline uint16_t word(const uint8_t* p) { return base::getU16le(p); }

}  // namespace

std::size_t BlockShape::bytes() const {
    if (!valid()) return 0;
    // One sequence word plus words × frames sample words, two bytes each: words 3 and frames 4
    // give (12 + 1) × 2 = 26 bytes; the product is formed in size_t, not int.
    return (static_cast<std::size_t>(words) * static_cast<std::size_t>(frames) + 1) * 2;
}

bool BlockShape::valid() const {
    // The limits keep the size well inside the range of every index used.
    return words >= 0 && frames >= 0 && analog >= 0 && analog <= words && words <= 0xFFFF &&
           frames <= 0xFFFF;
}

uint8_t grayCode(uint8_t x) {
    return kGray.code[x];
}
uint8_t grayDecode(uint8_t g) {
    return kGray.decode[g];
}

bool predictiveEncode(const BlockShape& shape, std::span<const uint8_t> block,
                      std::span<uint8_t> out) {
    if (!shape.valid()) return false;
    const std::size_t size = shape.bytes();
    if (block.size() != size || out.size() < size) return false;
    const std::size_t w = static_cast<std::size_t>(shape.words);
    const std::size_t n = static_cast<std::size_t>(shape.frames);
    const std::size_t a = static_cast<std::size_t>(shape.analog);
    out[0] = block[0];
    out[1] = block[1];
    // With no frames the block is only the sequence word, which is already copied.
    if (n == 0) return true;
    const uint8_t* in = block.data() + 2;
    const std::size_t stride = 2 * w;  // bytes per frame
    for (std::size_t k = 0; k < w; ++k) {
        // Each column's planes lie back to back, low bytes at 2 + 2kn and high bytes n bytes
        // later; with n = 4, column 1's low plane starts at byte 10 and its high plane at byte 14.
        uint8_t* lo = out.data() + 2 + k * 2 * n;
        uint8_t* hi = lo + n;
        const uint8_t* col = in + 2 * k;
        uint16_t prev = word(col);
        lo[0] = static_cast<uint8_t>(prev);
        hi[0] = static_cast<uint8_t>(prev >> 8);
        if (k < a) {
            for (std::size_t s = 1; s < n; ++s) {
                const uint16_t v = word(col + s * stride);
                // Wrapping difference: 0x0001 following 0xFFFF gives 0x0002, and a step of −1
                // gives 0xFFFF, both of whose bytes Gray-code to 0x80.
                const auto d = static_cast<uint16_t>(v - prev);
                lo[s] = kGray.code[d & 0xFF];
                hi[s] = kGray.code[d >> 8];
                prev = v;
            }
        } else {
            for (std::size_t s = 1; s < n; ++s) {
                const uint16_t v = word(col + s * stride);
                // Only the flipped bits are kept, so an unchanged switch word codes as two zero
                // bytes.
                const auto x = static_cast<uint16_t>(v ^ prev);
                lo[s] = static_cast<uint8_t>(x);
                hi[s] = static_cast<uint8_t>(x >> 8);
                prev = v;
            }
        }
    }
    return true;
}

bool predictiveDecode(const BlockShape& shape, std::span<const uint8_t> coded,
                      std::span<uint8_t> out) {
    if (!shape.valid()) return false;
    const std::size_t size = shape.bytes();
    if (coded.size() != size || out.size() < size) return false;
    const std::size_t w = static_cast<std::size_t>(shape.words);
    const std::size_t n = static_cast<std::size_t>(shape.frames);
    const std::size_t a = static_cast<std::size_t>(shape.analog);
    out[0] = coded[0];
    out[1] = coded[1];
    if (n == 0) return true;
    uint8_t* dst = out.data() + 2;
    const std::size_t stride = 2 * w;
    for (std::size_t k = 0; k < w; ++k) {
        const uint8_t* lo = coded.data() + 2 + k * 2 * n;
        const uint8_t* hi = lo + n;
        uint8_t* col = dst + 2 * k;
        auto v = static_cast<uint16_t>(lo[0] | (hi[0] << 8));
        col[0] = static_cast<uint8_t>(v);
        col[1] = static_cast<uint8_t>(v >> 8);
        if (k < a) {
            for (std::size_t s = 1; s < n; ++s) {
                const auto d =
                    static_cast<uint16_t>(kGray.decode[lo[s]] | (kGray.decode[hi[s]] << 8));
                // Adding modulo 2^16 exactly undoes the encoder's wrapping subtraction, whatever
                // the step size.
                v = static_cast<uint16_t>(v + d);
                col[s * stride] = static_cast<uint8_t>(v);
                col[s * stride + 1] = static_cast<uint8_t>(v >> 8);
            }
        } else {
            for (std::size_t s = 1; s < n; ++s) {
                v = static_cast<uint16_t>(v ^ (lo[s] | (hi[s] << 8)));
                col[s * stride] = static_cast<uint8_t>(v);
                col[s * stride + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    return true;
}

}  // namespace movanta::net
