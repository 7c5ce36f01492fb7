// On-line conditioning of card blocks: a first-order low-pass on the analog
// words and decimation, both in place and in exact integer arithmetic.
#pragma once

#include <array>
#include <cstdint>

namespace movanta::acquisition {

class OnlineFilter {
public:
    /// The next block starts the filter afresh from its first frame.
    void reset() { m_reset = true; }

    /// y := (y × a + 500) div 1000 + (1000 − a) × x; code := (y + 500) div 1000,
    /// for analog words 0 … analog − 1 of `frames` frames of `numChn` words.
    void apply(uint16_t* frames, int frameCount, int numChn, int analog, int coefficient);

private:
    std::array<int64_t, 112> m_y{};
    bool m_reset = true;
};

/// Decimates `frameCount` = outFrames × r frames in place to outFrames: analog
/// words keep the last of each r frames (keepLast) or their truncated mean,
/// switch words always the last.
void resampleBlock(uint16_t* frames, int outFrames, int r, int numChn, int analog, bool keepLast);

}  // namespace movanta::acquisition
