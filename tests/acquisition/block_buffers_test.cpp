// The run's buffers: sizes, fills and the history exchange around a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

#include "acquisition/block_buffers.h"

using namespace movanta::acquisition;

namespace {

// std::all_of is true on an empty span, so the checks on a zero-length prefix or tail below pass
// without inspecting anything.
bool all(std::span<const uint16_t> s, uint16_t v) {
    return std::all_of(s.begin(), s.end(), [v](uint16_t w) { return w == v; });
}

}  // namespace

// Expected word counts for one geometry: the block buffer, the ring, and the link size that both
// the station and console buffers share.
struct SizeCase {
    BufferGeometry g;
    std::size_t block, ring, link;
};

TEST(BlockBuffers, SizesAndFills) {
    // The expected sizes trace as block = numChn × (Fd + H) + 3, ring = numChn × numSamp × M + 1
    // and link = numChn × (numSamp + H) + 3. For the third case: 112 × 1224 + 3, 112 × 600 × 1 + 1
    // and 112 × 624 + 3.
    const SizeCase cases[] = {
        // numChn, numSamp, Fd, H, M, zero
        {{17, 300, 300, 0, 200, 2048}, 17 * 300 + 3, 17 * 300 * 200 + 1, 17 * 300 + 3},
        {{17, 300, 300, 24, 200, 2048}, 17 * 324 + 3, 17 * 300 * 200 + 1, 17 * 324 + 3},
        {{112, 600, 1200, 24, 1, 32768}, 112 * 1224 + 3, 112 * 600 + 1, 112 * 624 + 3},
        {{4, 10, 40, 3, 2, 128}, 4 * 43 + 3, 4 * 10 * 2 + 1, 4 * 13 + 3},
    };
    for (const auto& c : cases) {
        BlockBuffers b;
        ASSERT_TRUE(b.prepare(c.g));
        EXPECT_EQ(b.blockBuffer().size(), c.block);
        EXPECT_EQ(b.ring().size(), c.ring);
        EXPECT_EQ(b.stationBuffer().size(), c.link);
        EXPECT_EQ(b.consoleBuffer().size(), c.link);
        EXPECT_TRUE(all(b.ring(), c.g.zeroCode));
        // The history prefix is numChn × H words, and the header sits right after it. With 17
        // channels and H 24 that is 408.
        const std::size_t prefix = static_cast<std::size_t>(c.g.numChn) * c.g.history;
        EXPECT_EQ(b.headerIndex(), prefix);
        auto block = b.blockBuffer();
        if (c.g.history > 0) {
            // Words 0 through prefix hold the zero code, the header slot included. Every frame
            // word after it starts at 0.
            EXPECT_TRUE(all(block.first(prefix + 1), c.g.zeroCode));
            EXPECT_TRUE(all(block.subspan(prefix + 1), 0));
        } else {
            EXPECT_TRUE(all(block, 0));  // no prefix: not even word 0 takes the zero code
        }
        EXPECT_TRUE(all(b.stationBuffer(), 0));
        EXPECT_TRUE(all(b.consoleBuffer(), 0));
        // The block proper is one header word plus numChn × numSamp frame words, independent of Fd
        // and H.
        EXPECT_EQ(b.blockWords().size(), 1 + static_cast<std::size_t>(c.g.numChn) * c.g.numSamp);
        EXPECT_EQ(b.blockStart(), block.data() + prefix);
    }
}

// A second prepare refills everything with the new zero code rather than keeping old contents.
// Here the prefix is 3 × 2 = 6, so words 0..6 read 100 and the rest read 0.
TEST(BlockBuffers, PrepareAgainRefills) {
    BlockBuffers b;
    ASSERT_TRUE(b.prepare({3, 4, 4, 2, 2, 2048}));
    std::fill(b.ring().begin(), b.ring().end(), 7);
    std::fill(b.blockBuffer().begin(), b.blockBuffer().end(), 7);
    ASSERT_TRUE(b.prepare({3, 4, 4, 2, 2, 100}));
    EXPECT_TRUE(all(b.ring(), 100));
    EXPECT_TRUE(all(b.blockBuffer().first(7), 100));
    EXPECT_TRUE(all(b.blockBuffer().subspan(7), 0));
}

// prepare must report failure and leave both buffers empty rather than allocate a size that
// wrapped. The second case is left out under AddressSanitizer.
TEST(BlockBuffers, ImpossibleSizesFailInsteadOfWrapping) {
    const BufferGeometry cases[] = {
        {112, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0},  // the ring's word count overflows
#if !defined(__SANITIZE_ADDRESS__)
        {112, 600, 600, 0, INT_MAX, 0},  // fits a size_t, not the address space
#endif
    };
    for (const auto& g : cases) {
        BlockBuffers b;
        EXPECT_FALSE(b.prepare(g));
        EXPECT_TRUE(b.blockBuffer().empty());
        EXPECT_TRUE(b.ring().empty());
    }
}

// Fd 0 is below numSamp 100, yet the block is still sized from the 100 frames: 5 × 100 + 3.
TEST(BlockBuffers, CardFramesNeverBelowTheBlock) {
    BlockBuffers b;
    ASSERT_TRUE(b.prepare({5, 100, 0, 0, 1, 0}));
    EXPECT_EQ(b.blockBuffer().size(), 5u * 100 + 3);
}

namespace {

/// Writes block number n: header n, word c of frame s = n × 1000 + s × 10 + c.
void fillBlock(BlockBuffers& b, uint16_t n) {
    // Values are small enough to stay distinct in 16 bits for the shapes used here; for example,
    // block 4, frame 299, channel 16 gives 7006.
    const auto& g = b.geometry();
    b.header() = n;
    for (int s = 0; s < g.numSamp; ++s)
        for (int c = 0; c < g.numChn; ++c) b.frames()[s * g.numChn + c] = static_cast<uint16_t>(n * 1000 + s * 10 + c);
}

}  // namespace

struct HistoryCase {
    int numChn, numSamp, history;
};

// A reference run is built alongside: history starts as prefix words of zero code, and each
// block's frames are appended after it. For {2, 3, 7} the prefix is 14 words but a block has only
// 6, so history spans several blocks.
TEST(HistoryExchange, PrefixIsThePreviousBlocksLastFrames) {
    for (const auto [w, f, h] : {HistoryCase{3, 5, 2}, HistoryCase{17, 300, 24}, HistoryCase{2, 4, 4},
                                 HistoryCase{2, 3, 7} /* more history than one block */}) {
        BlockBuffers b;
        const uint16_t zero = 2048;
        ASSERT_TRUE(b.prepare({w, f, f, h, 2, zero}));
        const std::size_t prefix = static_cast<std::size_t>(w) * h;
        // The run of history and block frames from word 1, as trigger evaluation sees it.
        std::vector<uint16_t> history(prefix, zero);
        for (uint16_t n = 1; n <= 4; ++n) {
            fillBlock(b, n);
            // This copy covers the header and frames, which the exchange must restore exactly.
            const std::vector<uint16_t> blockBefore(b.blockWords().begin(), b.blockWords().end());

            b.exchangeHistoryIn();
            auto buf = b.blockBuffer();
            EXPECT_EQ(buf[0], n) << "header parked in word 0";
            // After exchangeHistoryIn, words 1..prefix hold the previous history and are followed
            // directly by this block's frames.
            std::vector<uint16_t> run(buf.begin() + 1, buf.begin() + 1 + prefix + static_cast<std::size_t>(w) * f);
            std::vector<uint16_t> expected = history;
            // Skipping blockBefore's first word drops the header, leaving only frame words to
            // follow the history.
            expected.insert(expected.end(), blockBefore.begin() + 1, blockBefore.end());
            ASSERT_EQ(run, expected) << w << "x" << f << " H " << h << " block " << n;

            b.exchangeHistoryOut();
            EXPECT_EQ(b.header(), n);
            EXPECT_TRUE(std::equal(blockBefore.begin(), blockBefore.end(), b.blockWords().begin()))
                << "the block itself never moves";
            // The next history is the last prefix words of this run, so it can still hold older
            // blocks' frames or zero code when H exceeds numSamp.
            history.assign(expected.end() - static_cast<std::ptrdiff_t>(prefix), expected.end());
        }
    }
}

// With H 0 the prefix is empty, so both exchanges must leave every word of the buffer where it
// was.
TEST(HistoryExchange, WithoutHistoryNothingMoves) {
    BlockBuffers b;
    ASSERT_TRUE(b.prepare({3, 4, 4, 0, 2, 2048}));
    fillBlock(b, 9);
    const std::vector<uint16_t> before(b.blockBuffer().begin(), b.blockBuffer().end());
    b.exchangeHistoryIn();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b.blockBuffer().begin()));
    b.exchangeHistoryOut();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b.blockBuffer().begin()));
}
