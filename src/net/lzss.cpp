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
//
// Speed: every input byte costs one walk from the root to a leaf (some 15
// to 20 steps on link data), so the walk is what has to be cheap:
//  * Keys are compared eight bytes at a time, read from the window as
//    big-endian words: the first differing byte decides the order and the
//    leading zeros of the XOR give the common prefix.
//  * A key in the subtree below a node lies between the nearest ancestor
//    found smaller than the new key and the nearest found larger, so it
//    shares at least the shorter of their two common prefixes with the new
//    key; comparisons start there instead of at the first byte. On smooth
//    or repetitive data most of a long match is thus never read again.
//  * The two children of a node sit side by side, so the walk picks one by
//    indexing with the comparison's outcome.

namespace movanta::net {
namespace {

constexpr unsigned kMask = kLzssWindowSize - 1;
constexpr unsigned kNone = 0;
constexpr unsigned kRoot = kLzssWindowSize;  // anchor node: its larger child is the tree's root
constexpr unsigned kSmaller = 0;
constexpr unsigned kLarger = 1;
constexpr unsigned kPosBits = 12;
constexpr unsigned kLenBits = 8;
// The window is followed by a copy of its first bytes, so that a key (258
// bytes from any position) can be read without wrapping, including the
// 8-byte word that starts at its last byte.
constexpr std::size_t kMirror = kLzssMaxMatch - 1 + 8;

// Eight bytes as a number that orders like the bytes compared one by one
// as unsigned values.
inline uint64_t loadKey(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline void storeBig32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Collects bits most-significant first and stores them four bytes at a
// time; stops at the end of the buffer and remembers that it ran out.
class BitWriter {
public:
    explicit BitWriter(std::span<uint8_t> out) : out_(out) {}

    // `value` must fit into `bits` (at most 32) bits.
    void put(uint32_t value, unsigned bits) {
        acc_ = (acc_ << bits) | value;
        count_ += bits;
        if (count_ >= 32) {
            count_ -= 32;
            const auto word = static_cast<uint32_t>(acc_ >> count_);
            if (out_.size() - pos_ >= 4) {
                storeBig32(out_.data() + pos_, word);
                pos_ += 4;
            } else {
                for (int shift = 24; shift >= 0; shift -= 8) emit(static_cast<uint8_t>(word >> shift));
            }
        }
    }
    void flush() {
        while (count_ >= 8) {
            count_ -= 8;
            emit(static_cast<uint8_t>(acc_ >> count_));
        }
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

}  // namespace

LzssPacker::LzssPacker()
    : window_(kLzssWindowSize + kMirror),
      children_(2 * (kLzssWindowSize + 1)),
      parent_(kLzssWindowSize + 1) {}

// Puts `newNode` (a child of `oldNode`, or none) in `oldNode`'s place.
inline void LzssPacker::contractNode(unsigned oldNode, unsigned newNode) {
    uint16_t* const kids = children_.data();
    const unsigned up = parent_[oldNode];
    if (newNode != kNone) parent_[newNode] = static_cast<uint16_t>(up);
    const unsigned side = kids[2 * up + kLarger] == oldNode ? kLarger : kSmaller;
    kids[2 * up + side] = static_cast<uint16_t>(newNode);
    parent_[oldNode] = kNone;
}

// Puts `newNode` (not in the tree) in `oldNode`'s place, taking over its children.
inline void LzssPacker::replaceNode(unsigned oldNode, unsigned newNode) {
    uint16_t* const kids = children_.data();
    const unsigned up = parent_[oldNode];
    const unsigned side = kids[2 * up + kSmaller] == oldNode ? kSmaller : kLarger;
    kids[2 * up + side] = static_cast<uint16_t>(newNode);
    parent_[newNode] = static_cast<uint16_t>(up);
    const unsigned smaller = kids[2 * oldNode + kSmaller];
    const unsigned larger = kids[2 * oldNode + kLarger];
    kids[2 * newNode + kSmaller] = static_cast<uint16_t>(smaller);
    kids[2 * newNode + kLarger] = static_cast<uint16_t>(larger);
    if (smaller != kNone) parent_[smaller] = static_cast<uint16_t>(newNode);
    if (larger != kNone) parent_[larger] = static_cast<uint16_t>(newNode);
    parent_[oldNode] = kNone;
}

inline void LzssPacker::deleteNode(unsigned node) {
    if (parent_[node] == kNone) return;  // not in the tree
    const uint16_t* const kids = children_.data();
    const unsigned smaller = kids[2 * node + kSmaller];
    const unsigned larger = kids[2 * node + kLarger];
    if (larger == kNone) {
        contractNode(node, smaller);
    } else if (smaller == kNone) {
        contractNode(node, larger);
    } else {
        unsigned pred = smaller;
        while (kids[2 * pred + kLarger] != kNone) pred = kids[2 * pred + kLarger];
        contractNode(pred, kids[2 * pred + kSmaller]);
        replaceNode(node, pred);
    }
}

std::optional<std::size_t> LzssPacker::pack(std::span<const uint8_t> in, std::span<uint8_t> out) {
    std::fill(window_.begin(), window_.end(), uint8_t{0});
    std::fill(children_.begin(), children_.end(), uint16_t{kNone});
    std::fill(parent_.begin(), parent_.end(), uint16_t{kNone});

    BitWriter bits(out);
    std::size_t next = 0;  // next input byte to enter the look-ahead
    unsigned cur = 1;
    std::size_t ahead = 0;
    uint8_t* const w = window_.data();
    auto store = [w](unsigned pos, uint8_t b) {
        w[pos] = b;
        if (pos < kMirror) w[kLzssWindowSize + pos] = b;
    };
    for (; ahead < kLzssMaxMatch && next < in.size(); ++ahead)
        store(static_cast<unsigned>((cur + ahead) & kMask), in[next++]);

    std::size_t matchLen = 0;
    unsigned matchPos = 0;
    if (ahead > 0) {
        // The first position has nothing to match; it starts the tree.
        children_[2 * kRoot + kLarger] = static_cast<uint16_t>(cur);
        parent_[cur] = static_cast<uint16_t>(kRoot);
    }
    while (ahead > 0) {
        if (matchLen > ahead) matchLen = ahead;
        std::size_t advance;
        if (matchLen < kLzssMinMatch) {
            bits.put(0x100u | w[cur], 9);
            advance = 1;
        } else {
            bits.put((matchPos << kLenBits) | static_cast<uint32_t>(matchLen - kLzssMinMatch),
                     1 + kPosBits + kLenBits);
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
    bits.put(0, 1 + kPosBits);
    bits.flush();
    if (bits.full()) return std::nullopt;
    return bits.size();
}

std::size_t LzssPacker::addNode(unsigned node, unsigned& matchPos) {
    const bool insert = node != kNone;
    uint16_t* const kids = children_.data();
    unsigned test = kids[2 * kRoot + kLarger];
    if (test == kNone) {
        if (insert) {
            kids[2 * kRoot + kLarger] = static_cast<uint16_t>(node);
            parent_[node] = static_cast<uint16_t>(kRoot);
            kids[2 * node + kSmaller] = kids[2 * node + kLarger] = kNone;
        }
        return 0;
    }
    const uint8_t* const w = window_.data();
    const uint8_t* const key = w + node;
    // Every key below a node lies between the nearest ancestor found smaller
    // than the new key and the nearest found larger, so it shares at least
    // the shorter of their common prefixes with the new key (`bound`).
    std::size_t prefixBelow = 0;
    std::size_t prefixAbove = 0;
    std::size_t bound = 0;
    // The comparison with `test` starts at `from`; `mine` and `theirs` hold
    // the eight bytes there. Both children's words are read before the
    // comparison decides which one is next, at an offset taken from a bound
    // one step older (still a bound): that leaves a single dependent read
    // between one node and the next instead of two.
    std::size_t from = 0;
    uint64_t mine = loadKey(key);
    uint64_t theirs = loadKey(w + test);
    std::size_t nextFrom = 0;
    uint64_t nextMine = mine;
    std::size_t best = 0;
    unsigned bestPos = 0;
    for (;;) {
        const unsigned smallerChild = kids[2 * test + kSmaller];
        const unsigned largerChild = kids[2 * test + kLarger];
        const uint64_t smallerKey = loadKey(w + smallerChild + nextFrom);
        const uint64_t largerKey = loadKey(w + largerChild + nextFrom);

        uint64_t a = mine;
        uint64_t b = theirs;
        std::size_t i = from;
        if (a == b) [[unlikely]] {
            const uint8_t* const other = w + test;
            do {
                i += 8;
                if (i >= kLzssMaxMatch) break;
                a = loadKey(key + i);
                b = loadKey(other + i);
            } while (a == b);
        }
        if (a != b) i += static_cast<std::size_t>(std::countl_zero(a ^ b)) / 8;
        if (i >= kLzssMaxMatch) [[unlikely]] {
            // The keys are equal: the new position takes the old one's place.
            matchPos = test;
            if (insert) replaceNode(test, node);
            return kLzssMaxMatch;
        }
        // The way down depends on the data and is hard to predict, so the
        // bookkeeping below is written to compile to conditional moves.
        const bool larger = a > b;
        const bool better = i >= best;
        best = better ? i : best;
        bestPos = better ? test : bestPos;
        prefixBelow = larger ? i : prefixBelow;
        prefixAbove = larger ? prefixAbove : i;
        const unsigned child = larger ? largerChild : smallerChild;
        if (child == kNone) {
            if (insert) {
                kids[2 * test + (larger ? kLarger : kSmaller)] = static_cast<uint16_t>(node);
                parent_[node] = static_cast<uint16_t>(test);
                kids[2 * node + kSmaller] = kids[2 * node + kLarger] = kNone;
            }
            matchPos = bestPos;
            return best;
        }
        test = child;
        theirs = larger ? largerKey : smallerKey;
        from = nextFrom;
        mine = nextMine;
        nextFrom = bound;
        nextMine = loadKey(key + nextFrom);
        bound = std::min(prefixBelow, prefixAbove);
    }
}

std::optional<std::size_t> lzssUnpack(std::span<const uint8_t> in, std::span<uint8_t> out) {
    constexpr unsigned kTokenBits = 1 + kPosBits + kLenBits;
    const uint8_t* const src = in.data();
    const std::size_t size = in.size();
    std::size_t pos = 0;  // next input byte not yet (wholly) in `acc`
    // Unread bits, most-significant first; below them `acc` holds either
    // zeros or the true bits that follow, so a later refill may OR the same
    // bytes in again.
    uint64_t acc = 0;
    unsigned count = 0;
    uint8_t* const dst = out.data();
    const std::size_t cap = out.size();
    std::size_t n = 0;  // bytes decoded; the current window position is (n + 1) mod 4096
    for (;;) {
        if (count < kTokenBits) {
            if (size - pos >= 8) {
                acc |= loadKey(src + pos) >> count;
                pos += (63 - count) / 8;
                count |= 56;
            } else {
                for (; count <= 56 && pos < size; count += 8)
                    acc |= uint64_t{src[pos++]} << (56 - count);
            }
        }
        if (count == 0) return std::nullopt;
        if (acc >> 63) {
            if (count < 9 || n >= cap) return std::nullopt;
            dst[n++] = static_cast<uint8_t>(acc >> 55);
            acc <<= 9;
            count -= 9;
            continue;
        }
        if (count < 1 + kPosBits) return std::nullopt;
        const auto matchPos = static_cast<std::size_t>(acc >> (63 - kPosBits)) & kMask;
        if (matchPos == 0) return n;
        if (count < kTokenBits) return std::nullopt;
        const std::size_t len =
            (static_cast<std::size_t>(acc >> (64 - kTokenBits)) & 0xFF) + kLzssMinMatch;
        acc <<= kTokenBits;
        count -= kTokenBits;
        if (len > cap - n) return std::nullopt;
        // The window always holds the last 4096 bytes decoded, so window
        // position p is `back` bytes behind the current one.
        std::size_t back = ((n + 1) - matchPos) & kMask;
        if (back == 0) back = kLzssWindowSize;
        uint8_t* const d = dst + n;
        if (back >= 8 && back <= n && cap - n - len >= 8) {
            // Whole words: each reads only bytes already written, and the
            // overshoot past the match stays inside `out` and is overwritten
            // by what follows.
            for (std::size_t i = 0; i < len; i += 8) std::memcpy(d + i, d + i - back, 8);
            n += len;
            continue;
        }
        std::size_t i = 0;
        for (; i < len && n + i < back; ++i) d[i] = 0;  // never written: the initial zeros
        // Index from the start of `out`: i − back would wrap below zero.
        for (; i < len; ++i) d[i] = dst[n + i - back];
        n += len;
    }
}

}  // namespace movanta::net
