/*
 * Checks the LZSS packer and decoder against several independent yardsticks. The golden tests
 * compare the packer's output with bit patterns worked out by hand or written with StreamBuilder.
 * Decoder tests compare lzssUnpack with modelDecode, a direct reading of the token format. Other
 * tests check that neither side writes past the buffer it is given and that truncated or over-long
 * streams fail. ReferencePacker must produce the same stream as LzssPacker byte for byte. The last
 * tests round-trip random, structured and sensor-like blocks, some of them first passed through
 * predictiveEncode.
 */
#include "net/lzss.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "net/predictive_coding.h"

namespace movanta::net {
namespace {

// Size of the block sineBlock builds: a 2-byte sequence number plus 600 × 112 two-byte words, that
// is (67200 + 1) × 2 = 134402 bytes.
constexpr std::size_t kLargestBlock = (112u * 600u + 1u) * 2u;

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// Packs into a buffer of lzssMaxPackedSize bytes, so failure counts as a test error rather than an
// expected outcome. On failure it returns an empty vector.
std::vector<uint8_t> packAll(LzssPacker& packer, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(lzssMaxPackedSize(in.size()));
    const auto len = packer.pack(in, out);
    EXPECT_TRUE(len.has_value());
    out.resize(len.value_or(0));
    return out;
}

// Decodes into at most `capacity` bytes. A failed decode returns the two bytes DE AD, not an empty
// vector, because an empty vector would match the expected result for empty input.
std::vector<uint8_t> unpackAll(const std::vector<uint8_t>& stream, std::size_t capacity) {
    std::vector<uint8_t> out(capacity);
    const auto len = lzssUnpack(stream, out);
    if (!len) return {0xDE, 0xAD};
    out.resize(*len);
    return out;
}

// Writes tokens by hand, to build streams the packer would never produce.
class StreamBuilder {
public:
    // Appends the low `n` bits of `v`, most significant first, filling each byte from its top bit.
    // A fresh zero byte is added when a byte boundary is crossed, so the unused tail of the last
    // byte stays zero, which is the padding the packer writes.
    void bits(uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((v >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    // A literal is a 1 flag bit followed by the byte.
    void literal(uint8_t b) { bits(1, 1), bits(b, 8); }
    // A match is a 0 flag bit, a 12-bit window position and the length minus 3 in 8 bits, so
    // lengths run from 3 to 258.
    void match(unsigned pos, unsigned len) { bits(0, 1), bits(pos, 12), bits(len - 3, 8); }
    // The end marker is a match flag with position 0: 13 zero bits. Position 0 therefore never
    // appears in a real match.
    void end() { bits(0, 13); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t count_ = 0;
};

// A literal model of the decoder: a 4096-byte window of zeros, writing from
// position 1, used to check the real decoder on arbitrary streams.
std::vector<uint8_t> modelDecode(const std::vector<uint8_t>& in, bool& ok) {
    // Bytes never written read back as zero. Each output byte is stored at `cur`, which wraps at
    // 4096.
    std::array<uint8_t, 4096> window{};
    std::vector<uint8_t> out;
    std::size_t bit = 0;
    // Reads `n` bits MSB first. It returns false as soon as the input runs out, so a stream cut
    // inside any token ends decoding with `ok` still false.
    auto get = [&](unsigned n, uint32_t& v) {
        v = 0;
        for (unsigned i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= in.size()) return false;
            v = (v << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return true;
    };
    // Writing starts at position 1, the same start position the packers use.
    unsigned cur = 1;
    ok = false;
    for (;;) {
        uint32_t flag, v, len;
        if (!get(1, flag)) return out;
        if (flag) {
            if (!get(8, v)) return out;
            out.push_back(static_cast<uint8_t>(v));
            window[cur] = static_cast<uint8_t>(v);
            cur = (cur + 1) % 4096;
            continue;
        }
        if (!get(12, v)) return out;
        // Only a complete end marker sets `ok`. Running out of bits before one appears counts as a
        // failed stream.
        if (v == 0) {
            ok = true;
            return out;
        }
        if (!get(8, len)) return out;
        for (uint32_t i = 0; i < len + 3; ++i) {
            // The source and write positions both advance one byte at a time. A copy that overlaps
            // its own output therefore repeats bytes, which is how a match from the position just
            // behind `cur` turns into a run.
            const uint8_t b = window[(v + i) % 4096];
            out.push_back(b);
            window[cur] = b;
            cur = (cur + 1) % 4096;
        }
    }
}

// The packer as first written: a plain binary search tree with separate
// link arrays and byte-wise key comparison. Kept as the yardstick for the
// tuned packer, whose streams must match it byte for byte (the tie rule and
// the way nodes are replaced decide which of several equal matches is sent).
class ReferencePacker {
public:
    // Each call resets all state, so one instance can pack several inputs independently.
    std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
        // The window carries kMaxMatch − 1 extra bytes that mirror positions 0..256. A comparison
        // of up to 258 bytes starting near 4095 then reads on without wrapping its index.
        window_.assign(kWindow + kMaxMatch - 1, 0);
        // Index kWindow (4096) is the root slot: `larger_[kWindow]` holds the tree's root. kNil is
        // 0, so position 0 can never be a tree node.
        parent_.assign(kWindow + 1, kNil);
        smaller_.assign(kWindow + 1, kNil);
        larger_.assign(kWindow + 1, kNil);
        out_.clear();
        count_ = 0;

        // Up to 258 bytes of look-ahead are loaded starting at position 1. `ahead` counts the
        // bytes not yet encoded.
        std::size_t next = 0;
        unsigned cur = 1;
        std::size_t ahead = 0;
        for (; ahead < kMaxMatch && next < in.size(); ++ahead) store((cur + ahead) & kMask, in[next++]);
        std::size_t matchLen = 0;
        unsigned matchPos = 0;
        // The first position becomes the root on its own. Because matchLen starts at 0, the first
        // byte always goes out as a literal.
        if (ahead > 0) {
            larger_[kWindow] = static_cast<uint16_t>(cur);
            parent_[cur] = static_cast<uint16_t>(kWindow);
        }
        while (ahead > 0) {
            // Near the end of the input a match can run into stale window bytes past the
            // look-ahead, so it is cut to the bytes that remain. The 258 + 258 + 3 split in the
            // 520-byte golden test comes from this cut.
            if (matchLen > ahead) matchLen = ahead;
            std::size_t advance;
            if (matchLen < 3) {
                // A 9-bit value with bit 8 set is the literal flag 1 followed by the byte. Matches
                // shorter than 3 bytes are sent as literals.
                put(0x100u | window_[cur], 9);
                advance = 1;
            } else {
                put(0, 1);
                put(matchPos, 12);
                put(static_cast<uint32_t>(matchLen - 3), 8);
                advance = matchLen;
            }
            // For every byte consumed, the slot 258 ahead of `cur` is about to be overwritten. Its
            // old string is first removed from the tree, so the tree never holds a position whose
            // bytes have changed.
            for (std::size_t i = 0; i < advance; ++i) {
                // Once the input is exhausted no new byte enters, and the look-ahead shrinks by
                // one instead.
                const unsigned leaving = (cur + kMaxMatch) & kMask;
                deleteNode(leaving);
                if (next < in.size())
                    store(leaving, in[next++]);
                else
                    --ahead;
                cur = (cur + 1) & kMask;
                // Inserts the new current position and returns its longest match. After a match
                // token, only the match found at the last position is kept for the next token.
                if (ahead > 0) matchLen = addNode(cur, matchPos);
            }
        }
        // Writes the end marker, then zero-pads to a whole byte. Empty input thus gives 13 + 3
        // bits, the two zero bytes of GoldenEmptyInput.
        put(0, 13);
        if (count_ % 8 != 0) put(0, 8 - count_ % 8);
        return out_;
    }

private:
    static constexpr unsigned kWindow = 4096, kMask = 4095, kNil = 0;
    static constexpr std::size_t kMaxMatch = 258;

    // Positions below 257 are written twice, once in the window and once in its mirror tail, so
    // the two copies always agree.
    void store(unsigned pos, uint8_t b) {
        window_[pos] = b;
        if (pos < kMaxMatch - 1) window_[kWindow + pos] = b;
    }
    void put(uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (count_ % 8 == 0) out_.push_back(0);
            if ((v >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    // A walk of the binary tree ordered by the 258 bytes at each position. It returns the longest
    // match seen along the path and, when `node` is not kNil, inserts `node` at the leaf where the
    // walk ends.
    std::size_t addNode(unsigned node, unsigned& matchPos) {
        // When `cur` wraps to 0, position 0 is looked up but never inserted. No match can then
        // point at 0, which the decoder would read as the end marker.
        const bool insert = node != kNil;
        unsigned test = larger_[kWindow];
        std::size_t matchLen = 0;
        if (test == kNil) {
            if (insert) {
                larger_[kWindow] = static_cast<uint16_t>(node);
                parent_[node] = static_cast<uint16_t>(kWindow);
                smaller_[node] = larger_[node] = kNil;
            }
            return 0;
        }
        for (;;) {
            std::size_t i = 0;
            while (i < kMaxMatch && window_[node + i] == window_[test + i]) ++i;
            // `delta` is the sign of the first differing byte. A full 258-byte match counts as 0
            // and so goes the larger way.
            const int delta = i < kMaxMatch ? int{window_[node + i]} - int{window_[test + i]} : 0;
            // Uses >=, so among equally long matches the one met last on the path (the deeper
            // node) wins. This tie rule decides which position is sent.
            if (i >= matchLen) {
                matchLen = i;
                matchPos = test;
                // On a full-length match the new position takes the old node's place, inheriting
                // its parent and children. The tree never holds two positions with identical
                // 258-byte strings.
                if (i >= kMaxMatch) {
                    if (insert) replaceNode(test, node);
                    return matchLen;
                }
            }
            // Equal or greater strings descend to the larger side, smaller ones to the smaller
            // side.
            uint16_t& child = delta >= 0 ? larger_[test] : smaller_[test];
            if (child == kNil) {
                if (insert) {
                    child = static_cast<uint16_t>(node);
                    parent_[node] = static_cast<uint16_t>(test);
                    smaller_[node] = larger_[node] = kNil;
                }
                return matchLen;
            }
            test = child;
        }
    }
    // Unlinks `oldNode` by putting `newNode`, which may be kNil, in its place under its parent.
    void contractNode(unsigned oldNode, unsigned newNode) {
        const unsigned up = parent_[oldNode];
        if (newNode != kNil) parent_[newNode] = static_cast<uint16_t>(up);
        if (larger_[up] == oldNode)
            larger_[up] = static_cast<uint16_t>(newNode);
        else
            smaller_[up] = static_cast<uint16_t>(newNode);
        parent_[oldNode] = kNil;
    }
    // Puts `newNode` exactly where `oldNode` was: same parent link and both children. The
    // children's parent links are repointed, and `oldNode` is left marked as out of the tree.
    void replaceNode(unsigned oldNode, unsigned newNode) {
        const unsigned up = parent_[oldNode];
        if (smaller_[up] == oldNode)
            smaller_[up] = static_cast<uint16_t>(newNode);
        else
            larger_[up] = static_cast<uint16_t>(newNode);
        parent_[newNode] = static_cast<uint16_t>(up);
        smaller_[newNode] = smaller_[oldNode];
        larger_[newNode] = larger_[oldNode];
        if (smaller_[newNode] != kNil) parent_[smaller_[newNode]] = static_cast<uint16_t>(newNode);
        if (larger_[newNode] != kNil) parent_[larger_[newNode]] = static_cast<uint16_t>(newNode);
        parent_[oldNode] = kNil;
    }
    // A node whose parent is kNil is not in the tree, for example position 0 or a slot not yet
    // filled, so deleting it does nothing.
    void deleteNode(unsigned node) {
        if (parent_[node] == kNil) return;
        if (larger_[node] == kNil) {
            contractNode(node, smaller_[node]);
        } else if (smaller_[node] == kNil) {
            contractNode(node, larger_[node]);
        } else {
            // With two children, the in-order predecessor (rightmost node of the left subtree) is
            // detached first and then moved into the deleted node's place. This order is needed
            // when the predecessor is the node's own left child: contracting it first updates
            // `smaller_[node]` before replaceNode copies it.
            unsigned pred = smaller_[node];
            while (larger_[pred] != kNil) pred = larger_[pred];
            contractNode(pred, smaller_[pred]);
            replaceNode(node, pred);
        }
    }

    std::vector<uint8_t> window_;
    std::vector<uint16_t> parent_, smaller_, larger_;
    std::vector<uint8_t> out_;
    std::size_t count_ = 0;
};

// Bit patterns worked out by hand from the token layout.
TEST(Lzss, GoldenEmptyInput) {
    LzssPacker packer;
    // Only the 13-bit end marker, padded to 16 bits.
    EXPECT_EQ(packAll(packer, {}), (std::vector<uint8_t>{0x00, 0x00}));
    // A capacity of zero is enough for a stream that holds only the end marker.
    EXPECT_TRUE(unpackAll({0x00, 0x00}, 0).empty());
}

TEST(Lzss, GoldenSingleByte) {
    // 1 01111000, end 0 000000000000, padding: 10111100 00000000 00000000.
    LzssPacker packer;
    EXPECT_EQ(packAll(packer, bytesOf("x")), (std::vector<uint8_t>{0xBC, 0x00, 0x00}));
    EXPECT_EQ(unpackAll({0xBC, 0x00, 0x00}, 1), bytesOf("x"));
}

TEST(Lzss, GoldenRun) {
    // 'a' as a literal, then the other four as a match of position 1 (the
    // copy overlaps itself), then the end marker:
    // 1 01100001 | 0 000000000001 00000001 | 0 000000000000
    LzssPacker packer;
    const std::vector<uint8_t> expected = {0xB0, 0x80, 0x04, 0x04, 0x00, 0x00};
    EXPECT_EQ(packAll(packer, bytesOf("aaaaa")), expected);
    EXPECT_EQ(unpackAll(expected, 5), bytesOf("aaaaa"));
}

TEST(Lzss, GoldenRepeat) {
    // Three literals, then "abcabc" from position 1 (length field 3), end:
    // 1 01100001 | 1 01100010 | 1 01100011 | 0 000000000001 00000011 | 0 0…
    LzssPacker packer;
    const std::vector<uint8_t> expected = {0xB0, 0xD8, 0xAC, 0x60, 0x01, 0x03, 0x00, 0x00};
    EXPECT_EQ(packAll(packer, bytesOf("abcabcabc")), expected);
    EXPECT_EQ(unpackAll(expected, 9), bytesOf("abcabcabc"));
}

TEST(Lzss, GoldenTwoByteMatchIsSentAsLiterals) {
    // "abab": the second "ab" is only two bytes, below break-even.
    LzssPacker packer;
    StreamBuilder s;
    for (char c : std::string("abab")) s.literal(static_cast<uint8_t>(c));
    s.end();
    EXPECT_EQ(packAll(packer, bytesOf("abab")), s.bytes());
}

TEST(Lzss, GoldenLongestMatchRunsTo258Bytes) {
    // 1 + 258 + 258 + 3 equal bytes. Each new position matches the full 258
    // bytes of the one before and takes its place in the tree, so the tree
    // only ever holds the newest position: a literal, a match from 1, one
    // from 259, and the 3 left over (cut at the end of the input) from 517.
    LzssPacker packer;
    const std::vector<uint8_t> in(520, 0x41);
    StreamBuilder s;
    s.literal(0x41);
    s.match(1, 258);
    s.match(259, 258);
    s.match(517, 3);
    s.end();
    EXPECT_EQ(packAll(packer, in), s.bytes());
    EXPECT_EQ(unpackAll(s.bytes(), in.size()), in);
}

TEST(Lzss, DecoderReadsUnwrittenWindowAsZeros) {
    StreamBuilder s;
    s.match(100, 3);
    s.literal(7);
    s.match(4095, 4);  // 4095, 0 (both unwritten), then 1 and 2 (written)
    s.end();
    EXPECT_EQ(s.bytes(), (std::vector<uint8_t>{0x03, 0x20, 0x04, 0x1D, 0xFF, 0xE0, 0x20, 0x00}));
    // The first match copies three unwritten zeros into positions 1 to 3, and the literal 7 goes
    // to 4. The second match then reads positions 4095 and 0 (never written) and 1 and 2 (zeros
    // from the first match), giving 0, 0, 0, 7 and then four zeros.
    EXPECT_EQ(unpackAll(s.bytes(), 100), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 0}));
}

TEST(Lzss, DecoderHandlesAMatchAtTheCurrentPosition) {
    // After 4100 literals, position 4101 mod 4096 = 5 is where the next byte
    // goes; a match there reads the bytes written 4096 places earlier.
    StreamBuilder s;
    std::vector<uint8_t> expect;
    for (int i = 0; i < 4100; ++i) {
        s.literal(static_cast<uint8_t>(i * 7));
        expect.push_back(static_cast<uint8_t>(i * 7));
    }
    s.match(5, 10);
    // Each of the ten copied bytes equals the byte 4096 places back in the output, which is what
    // the window slot still held.
    for (int i = 0; i < 10; ++i) expect.push_back(expect[expect.size() - 4096]);
    s.end();
    bool ok = false;
    EXPECT_EQ(modelDecode(s.bytes(), ok), expect);
    EXPECT_TRUE(ok);
    EXPECT_EQ(unpackAll(s.bytes(), expect.size()), expect);
}

TEST(Lzss, DecoderIgnoresBytesAfterTheEndMarker) {
    // The first three bytes are the golden "x" stream. The trailing 0xFF and 0x12 must neither be
    // decoded nor cause an error.
    std::vector<uint8_t> stream = {0xBC, 0x00, 0x00, 0xFF, 0x12};
    EXPECT_EQ(unpackAll(stream, 1), bytesOf("x"));
}

TEST(Lzss, DecoderFailsOnOverflowAndTruncation) {
    LzssPacker packer;
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        // Inputs drawn from only four byte values, so their streams contain many matches.
        std::vector<uint8_t> in(1 + rng() % 3000);
        for (auto& b : in) b = static_cast<uint8_t>(rng() % 4);
        const auto packed = packAll(packer, in);
        // One byte short of room.
        std::vector<uint8_t> guard(in.size() + 16, 0xEE);
        // A capacity one byte short of the decoded size must fail. The guard bytes after it must
        // remain 0xEE, which shows that nothing was written past the span.
        EXPECT_FALSE(lzssUnpack(packed, std::span(guard).first(in.size() - 1)));
        for (std::size_t i = in.size() - 1; i < guard.size(); ++i) ASSERT_EQ(guard[i], 0xEE);
        // Every proper prefix lacks (part of) the end marker.
        for (std::size_t cut = 0; cut < packed.size(); ++cut) {
            std::vector<uint8_t> prefix(packed.begin(), packed.begin() + static_cast<long>(cut));
            std::vector<uint8_t> out(in.size());
            ASSERT_FALSE(lzssUnpack(prefix, out)) << "cut " << cut;
        }
    }
}

TEST(Lzss, DecoderAgreesWithTheModelOnRandomBytes) {
    std::mt19937 rng(12345);
    std::vector<uint8_t> out(5000);
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> in(rng() % 600);
        // Skew towards zero bits now and then so that end markers turn up.
        const unsigned mask = round % 2 ? 0xFF : static_cast<unsigned>(rng() & 0xFF);
        for (auto& b : in) b = static_cast<uint8_t>(rng() & mask);
        bool ok = false;
        const auto model = modelDecode(in, ok);
        std::fill(out.begin(), out.end(), 0xEE);
        // Roughly one round in four uses a capacity below 64. The others use 4000, which a stream
        // of up to 600 bytes can still exceed through long matches.
        const std::size_t cap = rng() % 4 == 0 ? rng() % 64 : 4000;
        const auto len = lzssUnpack(in, std::span(out).first(cap));
        for (std::size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
        // The decoder must succeed exactly when the model reached an end marker and its output
        // fits. Any other case must fail.
        if (ok && model.size() <= cap) {
            ASSERT_TRUE(len);
            ASSERT_EQ(*len, model.size());
            ASSERT_TRUE(std::equal(model.begin(), model.end(), out.begin()));
        } else {
            ASSERT_FALSE(len) << "round " << round;
        }
    }
}

TEST(Lzss, DecoderAgreesWithTheModelOnRandomValidStreams) {
    std::mt19937 rng(777);
    for (int round = 0; round < 300; ++round) {
        StreamBuilder s;
        const int tokens = static_cast<int>(rng() % 2000);
        for (int t = 0; t < tokens; ++t) {
            // Positions 1..4095 and lengths 3..258 cover every legal match and never form an end
            // marker, so the model must always finish with ok set.
            if (rng() % 2)
                s.literal(static_cast<uint8_t>(rng()));
            else
                s.match(1 + rng() % 4095, 3 + rng() % 256);
        }
        s.end();
        bool ok = false;
        const auto model = modelDecode(s.bytes(), ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(unpackAll(s.bytes(), model.size()), model);
    }
}

TEST(Lzss, PackerNeverWritesPastItsOutput) {
    LzssPacker packer;
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> in(rng() % 2000);
        // Every third round uses only two byte values, which packs well, while the others use
        // near-random bytes.
        for (auto& b : in) b = static_cast<uint8_t>(rng() % (round % 3 == 0 ? 2 : 256));
        const auto full = packAll(packer, in);
        ASSERT_FALSE(full.empty());
        // The packed stream is never empty, since even empty input gives two bytes. Any room
        // smaller than its full size must make pack fail without writing past the span.
        const std::size_t room = rng() % full.size();
        std::vector<uint8_t> out(room + 32, 0xEE);
        EXPECT_FALSE(packer.pack(in, std::span(out).first(room)));
        for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
        // Exactly enough room is enough.
        std::vector<uint8_t> exact(full.size());
        const auto len = packer.pack(in, exact);
        ASSERT_TRUE(len);
        EXPECT_EQ(exact, full);
    }
}

TEST(Lzss, NoiseDoesNotPay) {
    LzssPacker packer;
    std::mt19937 rng(99);
    // Random bytes hardly ever match three bytes in a row. Nearly every byte then costs 9 bits, so
    // the packed size reaches or exceeds the input.
    std::vector<uint8_t> block(kLargestBlock);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    // Into a buffer of the block's size the packer gives up: L >= S.
    std::vector<uint8_t> out(block.size());
    EXPECT_FALSE(packer.pack(block, out));
    const auto packed = packAll(packer, block);
    EXPECT_GE(packed.size(), block.size());
    EXPECT_LE(packed.size(), lzssMaxPackedSize(block.size()));
    EXPECT_EQ(unpackAll(packed, block.size()), block);
}

// Builds a block whose layout and size are described at kLargestBlock, with the sequence number
// stored low byte first.
std::vector<uint8_t> sineBlock(std::mt19937& rng, uint16_t seq, int noise) {
    std::vector<uint8_t> b;
    b.push_back(static_cast<uint8_t>(seq));
    b.push_back(static_cast<uint8_t>(seq >> 8));
    for (int s = 0; s < 600; ++s)
        for (int k = 0; k < 112; ++k) {
            // Channels 0 to 99 carry 2048 + 1800·sin(2π·s/240 + k), a period of 240 scans with a
            // phase of k radians, plus up to `noise` − 1 of random noise. Channels 100 to 111 are
            // zero, except that channel 105 becomes 0x0010 after scan 300.
            const uint16_t w =
                k < 100 ? static_cast<uint16_t>(
                              2048 + std::lround(1800 * std::sin(2 * M_PI * s / 240 + k)) +
                              (noise ? static_cast<int>(rng() % noise) : 0))
                        : static_cast<uint16_t>(s > 300 && k == 105 ? 0x0010 : 0);
            b.push_back(static_cast<uint8_t>(w));
            b.push_back(static_cast<uint8_t>(w >> 8));
        }
    return b;
}

TEST(Lzss, AllEqualBlockWithPredictiveCodingPacksSmall) {
    const BlockShape shape{112, 600, 100};
    std::vector<uint8_t> block(shape.bytes());
    // Every word from byte 2 on is 0x0800 stored low byte first. Bytes 0 and 1 stay zero.
    for (std::size_t i = 2; i < block.size(); i += 2) block[i] = 0x00, block[i + 1] = 0x08;
    std::vector<uint8_t> coded(block.size()), packed(block.size()), back(block.size()),
        raw(block.size());
    ASSERT_TRUE(predictiveEncode(shape, block, coded));
    LzssPacker packer;
    const auto len = packer.pack(coded, packed);
    ASSERT_TRUE(len);
    // The packed size must be under 2% of the block, for example below 2688 bytes for a
    // 134400-byte block.
    EXPECT_LT(*len * 50, block.size());
    const auto n = lzssUnpack(std::span(packed).first(*len), back);
    ASSERT_EQ(n, block.size());
    ASSERT_TRUE(predictiveDecode(shape, back, raw));
    EXPECT_EQ(raw, block);
}

TEST(Lzss, SineBlocksRoundTripWithAndWithoutPredictiveCoding) {
    const BlockShape shape{112, 600, 100};
    LzssPacker packer;
    std::mt19937 rng(3);
    // The noise level doubles as the sequence number. Both the raw block and its predictive coding
    // must round-trip at every level.
    for (int noise : {0, 4, 64}) {
        const auto block = sineBlock(rng, static_cast<uint16_t>(noise), noise);
        std::vector<uint8_t> coded(block.size()), raw(block.size());
        ASSERT_TRUE(predictiveEncode(shape, block, coded));
        for (const std::vector<uint8_t>* bytes :
             {&block, static_cast<const std::vector<uint8_t>*>(&coded)}) {
            const auto packed = packAll(packer, *bytes);
            ASSERT_EQ(unpackAll(packed, bytes->size()), *bytes);
        }
        if (noise == 0) {
            std::vector<uint8_t> out(block.size());
            EXPECT_TRUE(packer.pack(coded, out));  // pays off
        }
    }
}

// Builds test data of one of seven kinds. Kinds 5 and 6 fall through to the ramp, whose bytes step
// every 6 or 7 positions.
std::vector<uint8_t> structured(std::mt19937& rng, std::size_t size, int kind) {
    std::vector<uint8_t> v(size);
    switch (kind) {
        case 0:  // noise
            for (auto& b : v) b = static_cast<uint8_t>(rng());
            break;
        case 1:  // small alphabet
            for (auto& b : v) b = static_cast<uint8_t>(rng() % 3);
            break;
        case 2: {  // runs of random lengths, some longer than a match
            std::size_t i = 0;
            while (i < size) {
                const std::size_t run = 1 + rng() % (rng() % 4 == 0 ? 1000 : 20);
                const auto b = static_cast<uint8_t>(rng() % 4);
                for (std::size_t j = 0; j < run && i < size; ++j) v[i++] = b;
            }
            break;
        }
        case 3: {  // a random pattern repeated, periods around the window size
            const std::size_t period = 1 + (rng() % 2 ? rng() % 64 : 3800 + rng() % 400);
            std::vector<uint8_t> p(period);
            for (auto& b : p) b = static_cast<uint8_t>(rng());
            for (std::size_t i = 0; i < size; ++i) v[i] = p[i % period];
            break;
        }
        case 4: {  // repeats with mutations
            for (std::size_t i = 0; i < size; ++i) {
                // After the first 50 bytes, about seven in eight bytes copy a byte from 1 to 50
                // places back, giving short repeats broken by fresh random bytes.
                if (i >= 50 && rng() % 8 != 0)
                    v[i] = v[i - 1 - rng() % 50];
                else
                    v[i] = static_cast<uint8_t>(rng());
            }
            break;
        }
        default:  // ramp
            for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i / (1 + kind));
            break;
    }
    return v;
}

// The tuned tree walk must pick the same match as the plain one every time,
// including which of several equally long matches is sent; small alphabets
// and periodic data produce many such ties.
TEST(Lzss, PackerStreamsEqualTheReferenceTree) {
    std::mt19937 rng(4096);
    auto words = [](std::size_t n, auto f) {
        std::vector<uint8_t> v;
        for (std::size_t i = 0; i < n; ++i) {
            const auto w = static_cast<uint16_t>(f(i));
            v.push_back(static_cast<uint8_t>(w));
            v.push_back(static_cast<uint8_t>(w >> 8));
        }
        return v;
    };
    auto periodic = [&](std::size_t period, std::size_t size) {
        std::vector<uint8_t> p(period), v(size);
        for (auto& b : p) b = static_cast<uint8_t>(rng());
        for (std::size_t i = 0; i < size; ++i) v[i] = p[i % period];
        return v;
    };
    auto drawn = [&](std::size_t size, std::vector<uint8_t> alphabet) {
        std::vector<uint8_t> v(size);
        for (auto& b : v) b = alphabet[rng() % alphabet.size()];
        return v;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x80}},
        {"two bytes", {0xFF, 0xFF}},
        {"three equal bytes", {0, 0, 0}},
        {"three bytes", {0xFF, 0x00, 0xFF}},
        {"all zero", std::vector<uint8_t>(3 * 4096 + 17, 0x00)},
        {"all 0xFF", std::vector<uint8_t>(9000, 0xFF)},
        {"equal, one past a full match", std::vector<uint8_t>(260, 0x41)},
        {"16-bit ramp", words(40000, [](std::size_t i) { return i; })},
        {"16-bit ramp, step 7", words(40000, [](std::size_t i) { return 7 * i; })},
        {"16-bit sine", words(30000,
                              [](std::size_t i) {
                                  return 2048 + std::lround(1500 * std::sin(0.01 * i));
                              })},
        {"two-letter alphabet", drawn(30000, {0, 1})},
        {"bytes around the sign bit", drawn(30000, {0x00, 0x7F, 0x80, 0xFF})},
        {"long repeats of a short pattern", periodic(300, 50000)},
        {"period 3", periodic(3, 10000)},
    };
    cases.push_back({"noise", std::vector<uint8_t>(20000)});
    for (auto& b : cases.back().bytes) b = static_cast<uint8_t>(rng());
    cases.push_back({"8-bit ramp", std::vector<uint8_t>(20000)});
    for (std::size_t i = 0; i < cases.back().bytes.size(); ++i)
        cases.back().bytes[i] = static_cast<uint8_t>(i);
    // Periods at and next to the window size, and to the window less the
    // look-ahead, where the oldest copy leaves the tree just as it would match.
    for (std::size_t period : {3837, 3838, 3839, 4095, 4096, 4097, 4353, 4354, 4355})
        cases.push_back({"period " + std::to_string(period), periodic(period, 3 * period + 1000)});
    // Sizes around the longest match (258), the window (4096) and their sum (4354).
    for (std::size_t size : {257, 258, 259, 4095, 4096, 4097, 4354})
        cases.push_back({"noise of " + std::to_string(size), drawn(size, {0, 1, 2, 3, 200})});
    const BlockShape shape{112, 600, 100};
    for (int noise : {0, 4}) {
        auto block = sineBlock(rng, 7, noise);
        std::vector<uint8_t> coded(block.size());
        ASSERT_TRUE(predictiveEncode(shape, block, coded));
        cases.push_back({"sine block, noise " + std::to_string(noise), std::move(block)});
        cases.push_back({"coded sine block, noise " + std::to_string(noise), std::move(coded)});
    }
    // Every tenth round allows up to 30000 bytes, the rest up to 3000.
    for (int round = 0; round < 300; ++round)
        cases.push_back({"structured round " + std::to_string(round),
                         structured(rng, rng() % (round % 10 == 0 ? 30000 : 3000),
                                    static_cast<int>(rng() % 7))});

    LzssPacker packer;
    ReferencePacker reference;
    // The reference stream must also decode back to the input. That ties both packers to
    // lzssUnpack, not only to each other.
    for (const auto& c : cases) {
        const auto expected = reference.pack(c.bytes);
        ASSERT_EQ(packAll(packer, c.bytes), expected) << c.name << ", " << c.bytes.size() << " bytes";
        ASSERT_EQ(unpackAll(expected, c.bytes.size()), c.bytes) << c.name;
    }
}

TEST(Lzss, RoundTripsSeededRandomAndStructuredData) {
    LzssPacker packer;
    std::mt19937 rng(20261212);
    for (int round = 0; round < 3000; ++round) {
        std::size_t size;
        const unsigned r = rng() % 100;
        // The first four rounds use sizes 0 to 3. After that about 85% stay under 1500 bytes, 14%
        // under 8000, and the rest run up to, or exactly reach, kLargestBlock.
        if (round < 4)
            size = static_cast<std::size_t>(round);
        else if (r < 85)
            size = rng() % 1500;
        else if (r < 99)
            size = rng() % 8000;
        else if (rng() % 10 < 7)
            size = rng() % (kLargestBlock + 1);
        else
            size = kLargestBlock;
        const auto in = structured(rng, size, static_cast<int>(rng() % 7));
        const auto packed = packAll(packer, in);
        ASSERT_LE(packed.size(), lzssMaxPackedSize(in.size()));
        ASSERT_EQ(unpackAll(packed, in.size()), in) << "round " << round << " size " << size;
    }
}

TEST(Lzss, PackingIsRepeatable) {
    LzssPacker a, b;
    std::mt19937 rng(1);
    const auto first = structured(rng, 10000, 4);
    const auto second = structured(rng, 10000, 2);
    // Packing another input in between, or using a fresh packer, must not change the result. No
    // state from one pack call may reach the next.
    const auto p1 = packAll(a, first);
    (void)packAll(a, second);
    EXPECT_EQ(packAll(a, first), p1);
    EXPECT_EQ(packAll(b, first), p1);
}

}  // namespace
}  // namespace movanta::net
