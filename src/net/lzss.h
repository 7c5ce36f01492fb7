// LZSS packing of blocks for the data link: one self-contained stream per
// block over a 4096-byte sliding window.
//
// Stream format: tokens written most-significant bit first into successive
// bytes, the last byte padded with zero bits. A token is a flag bit, then
//   flag 1: a literal byte (8 bits);
//   flag 0: the 12-bit window position of a match's first byte and 8 bits
//           holding (length − 3), so matches are 3 … 258 bytes long.
// A match token with position 0 ends the stream. The first byte of a stream
// goes to window position 1; each byte advances the position by one,
// modulo 4096.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace movanta::net {

inline constexpr std::size_t kLzssWindowSize = 4096;
inline constexpr std::size_t kLzssMinMatch = 3;    // break-even length 2, plus one
inline constexpr std::size_t kLzssMaxMatch = 258;  // 8-bit length field + 3

/// Largest stream the packer can produce for `inputBytes` bytes: every byte
/// a 9-bit literal plus the 13-bit end marker, rounded up to whole bytes.
constexpr std::size_t lzssMaxPackedSize(std::size_t inputBytes) {
    return (inputBytes * 9 + 13 + 7) / 8;
}

/// The packer with its window and search tree, sized once and reused for
/// every block; pack() allocates nothing.
class LzssPacker {
public:
    LzssPacker();

    /// Packs `in` into the front of `out` and returns the stream's length,
    /// or nothing when the stream does not fit into `out` (nothing is ever
    /// written past its end). Use an `out` of the raw block's size to find
    /// out cheaply whether packing pays: the packer gives up as soon as the
    /// stream outgrows `out`.
    std::optional<std::size_t> pack(std::span<const uint8_t> in, std::span<uint8_t> out);

private:
    std::size_t addNode(unsigned node, unsigned& matchPos);
    void deleteNode(unsigned node);
    void contractNode(unsigned oldNode, unsigned newNode);
    void replaceNode(unsigned oldNode, unsigned newNode);

    // kLzssWindowSize bytes, then a copy of the first ones so that any key
    // (and the 8-byte word read at its end) can be read without wrapping.
    std::vector<uint8_t> window_;
    // Per position (plus the root anchor at kLzssWindowSize): the smaller
    // and the larger child side by side, as the tree walk reads them.
    std::vector<uint16_t> children_;
    std::vector<uint16_t> parent_;
};

/// Unpacks an LZSS stream into the front of `out`. Returns the number of
/// bytes decoded, or nothing when the stream ends before its end marker or
/// would decode to more than out.size() bytes. Accepts every stream in the
/// format above, including matches that refer to window positions not yet
/// written (those read as zero bytes); bytes after the end marker are
/// ignored. Allocates nothing.
std::optional<std::size_t> lzssUnpack(std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace movanta::net
