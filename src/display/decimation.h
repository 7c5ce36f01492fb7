// Reduction of many frames to pixel columns: for every occupied column of a
// screen, the first, last, lowest and highest word of each selected word of
// the frame (or the AND and OR of the word, for packed binary channels), and
// the sum of the words for the screen mean. Plain C++; one pass over the
// frames, reading each frame's words in memory order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace movanta::display {

/// Which screen frames to read: view frame j (0 .. count − 1) of the screen
/// is buffer frame (firstFrame + j) mod frames; its column is
/// columns × j / displayWidth (64-bit, integer division).
struct FrameWindow {
    std::span<const uint16_t> words;
    int32_t stride = 0;        // words per frame
    int64_t frames = 0;        // frames in the buffer
    int64_t firstFrame = 0;    // buffer frame of screen frame 0
    int32_t count = 0;         // frames to read (≤ displayWidth)
    int32_t displayWidth = 1;  // frames across the plot
    int32_t columns = 1;       // pixel columns of the plot (W)
};

enum class Reduce { MinMax, AndOr };

/// The result for `words` word indices and `bins` occupied columns; the
/// values of bin b and word k are at [b × words + k].
struct Decimation {
    int32_t words = 0;
    std::vector<int32_t> column;  // column of each bin (0 .. columns − 1), ascending
    std::vector<int32_t> count;   // frames in each bin
    std::vector<uint16_t> first, last, lo, hi;
    std::vector<uint64_t> sum;  // per word: sum over every frame read

    std::size_t bins() const { return column.size(); }
};

/// Reduces the words at `wordIndex` (each < stride) of the window's frames.
/// Invalid windows (stride ≤ 0, frames ≤ 0, a buffer shorter than frames ×
/// stride, an index outside the frame) give no bins.
void decimate(const FrameWindow& w, std::span<const int32_t> wordIndex, Reduce mode,
              Decimation& out);

/// The plain per-frame reference of `decimate`, for tests.
Decimation decimateReference(const FrameWindow& w, std::span<const int32_t> wordIndex, Reduce mode);

}  // namespace movanta::display
