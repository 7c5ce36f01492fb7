// Read access to the frames of a view buffer in the order of time. The live
// block ring keeps its oldest frame anywhere in the buffer; a record may end
// with a compressed tail whose frames each stand for several samples. A
// measurement reads a run of frames around one frame and must neither join
// the newest frame to the oldest nor mix plain frames with compressed ones:
// `FrameView` numbers the frames from the oldest (0) to the newest and says
// which run of them a measurement at a frame may use. Plain C++.
#pragma once

#include <cstdint>
#include <span>

namespace movanta::analysis {

class FrameView {
public:
    FrameView() = default;
    /// `frames` frames of `stride` words in `words` (more frames than the
    /// words hold are not used); buffer frame `oldest` is frame 0 in time
    /// order (0 for a record, the ring's next block to write × samples per
    /// block for the live ring); a compressed tail begins at time-order frame
    /// `tailStart` (`frames`, or any value outside 1 … frames − 1, without one).
    FrameView(std::span<const uint16_t> words, int32_t stride, int32_t frames, int64_t oldest,
              int64_t tailStart);

    bool valid() const { return m_frames > 0 && m_stride > 0; }
    int32_t frames() const { return m_frames; }
    int32_t stride() const { return m_stride; }
    /// Where the compressed tail begins (time order); `frames()` without one.
    int64_t tailStart() const { return m_tailStart; }

    /// Word `w` (0 … stride − 1) of time-order frame `q` (0 … frames − 1).
    uint16_t word(int64_t q, int32_t w) const {
        int64_t b = q + m_oldest;
        if (b >= m_frames) b -= m_frames;
        return m_words[static_cast<std::size_t>(b * m_stride + w)];
    }
    /// The buffer frame of time-order frame q.
    int64_t bufferFrame(int64_t q) const;
    /// The time-order frame of buffer frame b (any b; reduced into the buffer).
    int64_t timeFrame(int64_t b) const;

    /// The frames [begin, end) a measurement at time-order frame q may read:
    /// those before the compressed tail, or those of the tail.
    struct Run {
        int64_t begin = 0, end = 0;
        int64_t size() const { return end - begin; }
    };
    Run runOf(int64_t q) const;

private:
    std::span<const uint16_t> m_words;
    int32_t m_stride = 0;
    int32_t m_frames = 0;
    int64_t m_oldest = 0;
    int64_t m_tailStart = 0;
};

}  // namespace movanta::analysis
