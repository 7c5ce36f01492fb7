#include "net/lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Packer design notes (choices the stream format leaves open):
//  * The window starts as 4096 zero bytes for every block. Keys of positions
//    near the end of the input therefore run into zeros (or into older bytes
//    once the window has wrapped); the decoder needs none of these bytes,
//    since matches never extend past the end of the input.
//  * Positions are kept in a binary search tree ordered by the 258 window
//    bytes starting at each position (bytes compared as unsigned values,
//    addresses modulo 4096). Keys are always compared over the full 258
//    bytes, whatever the window holds past the end of the input; the match
//    length found is only then cut to the bytes that remain.
//  * Index 0 means "no node": position 0 is never entered into the tree, so
//    it can never be sent as a match position (a match position of 0 would
//    read as the end marker). While the coder stands at position 0 it still
//    searches the tree for a match, but leaves the tree as it is.
//  * The window holds the 258 look-ahead bytes too: before a new byte is
//    stored at (current + 258), the position there is removed from the tree.
//    It is removed even when the input has run out and nothing is stored.
//  * A removed node that has two children is replaced by the largest node of
//    its smaller subtree (its in-order predecessor).
//  * Among candidates with equal match length met while walking down the
//    tree, the last one met wins; a match of the full 258 bytes stops the
//    walk and the new position takes over the old one's place in the tree.

namespace movanta::net {
namespace {

constexpr unsigned kMask = kLzssWindowSize - 1;
constexpr unsigned kNone = 0;
constexpr unsigned kRoot = kLzssWindowSize;  // anchor node: its `larger_` is the tree's root
constexpr unsigned kPosBits = 12;
constexpr unsigned kLenBits = 8;
// The window is followed by a copy of its first 257 bytes, so that a key
// (258 bytes from any position) can be read without wrapping.
constexpr std::size_t kMirror = kLzssMaxMatch - 1;

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Length of the common prefix of the keys at `a` and `b`, at most 258.
inline std::size_t commonPrefix(const uint8_t* a, const uint8_t* b) {
    std::size_t i = 0;
    for (; i + 8 <= kLzssMaxMatch; i += 8) {
        const uint64_t x = load64(a + i) ^ load64(b + i);
        if (x != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(x)) / 8;
            else
                return i + static_cast<std::size_t>(std::countl_zero(x)) / 8;
        }
    }
    while (i < kLzssMaxMatch && a[i] == b[i]) ++i;
    return i;
}

// Collects bits most-significant first and stores whole bytes; stops at the
// end of the buffer and remembers that it ran out.
class BitWriter {
public:
    explicit BitWriter(std::span<uint8_t> out) : out_(out) {}

    void put(uint32_t value, unsigned bits) {
        acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            emit(static_cast<uint8_t>(acc_ >> count_));
        }
    }
    void flush() {
        if (count_ > 0) emit(static_cast<uint8_t>(acc_ << (8 - count_)));
        count_ = 0;
    }
    bool full() const { return overflow_; }
    std::size_t size() const { return pos_; }

private:
    void emit(uint8_t b) {
        if (pos_ < out_.size())
            out_[pos_++] = b;
        else
            overflow_ = true;
    }

    std::span<uint8_t> out_;
    std::size_t pos_ = 0;
    uint64_t acc_ = 0;
    unsigned count_ = 0;
    bool overflow_ = false;
};

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> in) : in_(in) {}

    // Reads `bits` (at most 24) bits; false when the input has run out.
    bool get(unsigned bits, uint32_t& value) {
        while (count_ < bits) {
            if (pos_ >= in_.size()) return false;
            acc_ = (acc_ << 8) | in_[pos_++];
            count_ += 8;
        }
        count_ -= bits;
        value = static_cast<uint32_t>(acc_ >> count_) & ((1u << bits) - 1);
        return true;
    }

private:
    std::span<const uint8_t> in_;
    std::size_t pos_ = 0;
    uint64_t acc_ = 0;
    unsigned count_ = 0;
};

}  // namespace

LzssPacker::LzssPacker()
    : window_(kLzssWindowSize + kMirror),
      parent_(kLzssWindowSize + 1),
      smaller_(kLzssWindowSize + 1),
      larger_(kLzssWindowSize + 1) {}

std::optional<std::size_t> LzssPacker::pack(std::span<const uint8_t> in, std::span<uint8_t> out) {
    std::fill(window_.begin(), window_.end(), uint8_t{0});
    std::fill(parent_.begin(), parent_.end(), uint16_t{kNone});
    std::fill(smaller_.begin(), smaller_.end(), uint16_t{kNone});
    std::fill(larger_.begin(), larger_.end(), uint16_t{kNone});

    BitWriter bits(out);
    std::size_t next = 0;  // next input byte to enter the look-ahead
    unsigned cur = 1;
    std::size_t ahead = 0;
    auto store = [this](unsigned pos, uint8_t b) {
        window_[pos] = b;
        if (pos < kMirror) window_[kLzssWindowSize + pos] = b;
    };
    for (; ahead < kLzssMaxMatch && next < in.size(); ++ahead)
        store(static_cast<unsigned>((cur + ahead) & kMask), in[next++]);

    std::size_t matchLen = 0;
    unsigned matchPos = 0;
    if (ahead > 0) {
        // The first position has nothing to match; it starts the tree.
        larger_[kRoot] = static_cast<uint16_t>(cur);
        parent_[cur] = static_cast<uint16_t>(kRoot);
    }
    while (ahead > 0) {
        if (matchLen > ahead) matchLen = ahead;
        std::size_t advance;
        if (matchLen < kLzssMinMatch) {
            bits.put(0x100u | window_[cur], 9);
            advance = 1;
        } else {
            bits.put(0, 1);
            bits.put(matchPos, kPosBits);
            bits.put(static_cast<uint32_t>(matchLen - kLzssMinMatch), kLenBits);
            advance = matchLen;
        }
        if (bits.full()) return std::nullopt;
        for (std::size_t i = 0; i < advance; ++i) {
            const unsigned leaving = (cur + kLzssMaxMatch) & kMask;
            deleteNode(leaving);
            if (next < in.size())
                store(leaving, in[next++]);
            else
                --ahead;
            cur = (cur + 1) & kMask;
            if (ahead > 0) matchLen = addNode(cur, matchPos);
        }
    }
    bits.put(0, 1);
    bits.put(0, kPosBits);
    bits.flush();
    if (bits.full()) return std::nullopt;
    return bits.size();
}

std::size_t LzssPacker::addNode(unsigned node, unsigned& matchPos) {
    const bool insert = node != kNone;
    unsigned test = larger_[kRoot];
    std::size_t matchLen = 0;
    if (test == kNone) {
        if (insert) {
            larger_[kRoot] = static_cast<uint16_t>(node);
            parent_[node] = static_cast<uint16_t>(kRoot);
            smaller_[node] = larger_[node] = kNone;
        }
        return 0;
    }
    const uint8_t* w = window_.data();
    for (;;) {
        const std::size_t i = commonPrefix(w + node, w + test);
        const int delta = i < kLzssMaxMatch ? int{w[node + i]} - int{w[test + i]} : 0;
        if (i >= matchLen) {
            matchLen = i;
            matchPos = test;
            if (i >= kLzssMaxMatch) {
                if (insert) replaceNode(test, node);
                return matchLen;
            }
        }
        uint16_t& child = delta >= 0 ? larger_[test] : smaller_[test];
        if (child == kNone) {
            if (insert) {
                child = static_cast<uint16_t>(node);
                parent_[node] = static_cast<uint16_t>(test);
                smaller_[node] = larger_[node] = kNone;
            }
            return matchLen;
        }
        test = child;
    }
}

// Puts `newNode` (a child of `oldNode`, or none) in `oldNode`'s place.
void LzssPacker::contractNode(unsigned oldNode, unsigned newNode) {
    const unsigned up = parent_[oldNode];
    if (newNode != kNone) parent_[newNode] = static_cast<uint16_t>(up);
    if (larger_[up] == oldNode)
        larger_[up] = static_cast<uint16_t>(newNode);
    else
        smaller_[up] = static_cast<uint16_t>(newNode);
    parent_[oldNode] = kNone;
}

// Puts `newNode` (not in the tree) in `oldNode`'s place, taking over its children.
void LzssPacker::replaceNode(unsigned oldNode, unsigned newNode) {
    const unsigned up = parent_[oldNode];
    if (smaller_[up] == oldNode)
        smaller_[up] = static_cast<uint16_t>(newNode);
    else
        larger_[up] = static_cast<uint16_t>(newNode);
    parent_[newNode] = static_cast<uint16_t>(up);
    smaller_[newNode] = smaller_[oldNode];
    larger_[newNode] = larger_[oldNode];
    if (smaller_[newNode] != kNone) parent_[smaller_[newNode]] = static_cast<uint16_t>(newNode);
    if (larger_[newNode] != kNone) parent_[larger_[newNode]] = static_cast<uint16_t>(newNode);
    parent_[oldNode] = kNone;
}

void LzssPacker::deleteNode(unsigned node) {
    if (parent_[node] == kNone) return;  // not in the tree
    if (larger_[node] == kNone) {
        contractNode(node, smaller_[node]);
    } else if (smaller_[node] == kNone) {
        contractNode(node, larger_[node]);
    } else {
        unsigned pred = smaller_[node];
        while (larger_[pred] != kNone) pred = larger_[pred];
        contractNode(pred, smaller_[pred]);
        replaceNode(node, pred);
    }
}

std::optional<std::size_t> lzssUnpack(std::span<const uint8_t> in, std::span<uint8_t> out) {
    BitReader bits(in);
    uint8_t* dst = out.data();
    const std::size_t cap = out.size();
    std::size_t n = 0;  // bytes decoded; the current window position is (n + 1) mod 4096
    for (;;) {
        uint32_t flag = 0;
        if (!bits.get(1, flag)) return std::nullopt;
        if (flag != 0) {
            uint32_t literal = 0;
            if (!bits.get(8, literal) || n >= cap) return std::nullopt;
            dst[n++] = static_cast<uint8_t>(literal);
            continue;
        }
        uint32_t pos = 0, len = 0;
        if (!bits.get(kPosBits, pos)) return std::nullopt;
        if (pos == 0) return n;
        if (!bits.get(kLenBits, len)) return std::nullopt;
        len += kLzssMinMatch;
        if (len > cap - n) return std::nullopt;
        // The window always holds the last 4096 bytes decoded, so window
        // position p is `back` bytes behind the current one.
        std::size_t back = ((n + 1) - pos) & kMask;
        if (back == 0) back = kLzssWindowSize;
        std::size_t i = 0;
        for (; i < len && n < back; ++i, ++n) dst[n] = 0;  // never written: the initial zeros
        for (; i < len; ++i, ++n) dst[n] = dst[n - back];
    }
}

}  // namespace movanta::net
