#include "acquisition/block_buffers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace movanta::acquisition {

namespace {

std::size_t nonNegative(int v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }

/// x × y + add, or false when the word count does not fit a size_t: a wrapped
/// product would allocate a small buffer for a large block.
bool words(std::size_t x, std::size_t y, std::size_t add, std::size_t& out) {
    std::size_t p = 0;
    return !__builtin_mul_overflow(x, y, &p) && !__builtin_add_overflow(p, add, &out);
}

}  // namespace

std::optional<BufferWords> BlockBuffers::wordsFor(const BufferGeometry& g) {
    const std::size_t w = nonNegative(g.numChn);
    const std::size_t f = nonNegative(g.numSamp);
    const std::size_t h = nonNegative(g.history);
    // The card's frames must at least hold the block after resampling:
    // blockWords() always spans NumSamp frames.
    const std::size_t fd = std::max(nonNegative(g.cardFrames), f);
    // A ring of no slot would leave fault recording nowhere to copy a block.
    const std::size_t m = std::max<std::size_t>(nonNegative(g.ringBlocks), 1);
    BufferWords out;
    std::size_t ringFrames = 0;
    if (fd + h < fd || f + h < f || !words(w, fd + h, 3, out.block) || !words(f, m, 0, ringFrames) ||
        !words(w, ringFrames, 1, out.ring) || !words(w, f + h, 3, out.link))
        return std::nullopt;
    return out;
}

bool BlockBuffers::prepare(const BufferGeometry& g) {
    m_g = g;
    auto release = [this] {
        m_block = {};
        m_ring = {};
        m_station = {};
        m_console = {};
        return false;
    };
    const auto sizes = wordsFor(g);
    if (!sizes) return release();
    const std::size_t w = nonNegative(g.numChn);
    const std::size_t h = nonNegative(g.history);
    const std::size_t blockSize = sizes->block, ringSize = sizes->ring, linkSize = sizes->link;
    try {
        m_block.assign(blockSize, 0);
        m_ring.assign(ringSize, g.zeroCode);
        m_station.assign(linkSize, 0);
        m_console.assign(linkSize, 0);
    } catch (const std::bad_alloc&) {
        return release();
    } catch (const std::length_error&) {
        return release();
    }
    if (h > 0) {
        // Until a first block has gone through, the history reads as 0 V.
        std::fill_n(m_block.begin(), w * h + 1, g.zeroCode);
    }
    return true;
}

void BlockBuffers::exchangeHistoryIn() {
    if (m_block.empty()) return;
    // The header steps aside into word 0 and the prefix's last word comes back
    // in front of the block's frames.
    std::swap(m_block[0], m_block[headerIndex()]);
}

void BlockBuffers::exchangeHistoryOut() {
    if (m_block.empty()) return;
    const std::size_t w = nonNegative(m_g.numChn);
    const std::size_t h = nonNegative(m_g.history);
    const std::size_t f = nonNegative(m_g.numSamp);
    if (h > 0) {
        // History and block form one run of H + NumSamp frames from word 1;
        // the new prefix is that run's last H frames. With H > NumSamp the
        // ranges overlap (part of the old history stays history), hence memmove.
        std::memmove(m_block.data() + 1, m_block.data() + 1 + f * w, h * w * sizeof(uint16_t));
    }
    // Word 0 holds the header: park the new prefix's last word there and put
    // the header back in front of the block.
    std::swap(m_block[0], m_block[headerIndex()]);
}

}  // namespace movanta::acquisition
