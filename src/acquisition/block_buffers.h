// The buffers of a run: the block buffer with its history prefix, the block
// ring and the two network buffers. Sized and filled at every run start;
// nothing is allocated per block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace movanta::acquisition {

struct BufferGeometry {
    int numChn = 0;      // words per frame
    int numSamp = 0;     // frames per block after resampling
    int cardFrames = 0;  // Fd: frames the card delivers per block
    int history = 0;     // H: history frames in front of the block
    int ringBlocks = 0;  // M: MaxBlock in a recorder run, 1 in an oscilloscope run
    uint16_t zeroCode = 0;
};

/// Words of each buffer of a run.
struct BufferWords {
    std::size_t block = 0;  // history prefix, header word and the card's frames
    std::size_t ring = 0;
    std::size_t link = 0;   // each of the two network buffers
    std::size_t total() const { return block + ring + 2 * link; }
};

class BlockBuffers {
public:
    /// The sizes `prepare` allocates; nothing when they overflow.
    static std::optional<BufferWords> wordsFor(const BufferGeometry& g);

    /// (Re)allocates and fills every buffer; false when memory runs out
    /// (nothing usable is left then).
    bool prepare(const BufferGeometry& g);

    const BufferGeometry& geometry() const { return m_g; }

    /// Index of the header word in the block buffer: NumChn × H.
    std::size_t headerIndex() const { return static_cast<std::size_t>(m_g.numChn) * m_g.history; }
    uint16_t& header() { return m_block[headerIndex()]; }
    /// The block as the card writes it: header word then Fd frames.
    uint16_t* blockStart() { return m_block.data() + headerIndex(); }
    /// The frames of the current block (after the header word).
    uint16_t* frames() { return blockStart() + 1; }
    std::span<uint16_t> blockWords() {
        return {blockStart(), 1 + static_cast<std::size_t>(m_g.numChn) * m_g.numSamp};
    }
    std::span<uint16_t> blockBuffer() { return m_block; }

    /// Before evaluation: header word ↔ word 0, so that history and block frames
    /// form one run from word 1. After processing: the block's last H frames
    /// become the new prefix and the header goes back in place.
    void exchangeHistoryIn();
    void exchangeHistoryOut();

    std::span<uint16_t> ring() { return m_ring; }
    std::span<uint16_t> stationBuffer() { return m_station; }
    std::span<uint16_t> consoleBuffer() { return m_console; }

private:
    BufferGeometry m_g;
    std::vector<uint16_t> m_block;
    std::vector<uint16_t> m_ring;
    std::vector<uint16_t> m_station;
    std::vector<uint16_t> m_console;
};

}  // namespace movanta::acquisition
