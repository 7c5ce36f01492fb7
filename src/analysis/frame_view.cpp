#include "analysis/frame_view.h"

#include <algorithm>

namespace movanta::analysis {

namespace {

int64_t floorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

FrameView::FrameView(std::span<const uint16_t> words, int32_t stride, int32_t frames,
                     int64_t oldest, int64_t tailStart)
    : m_words(words), m_stride(std::max(0, stride)) {
    const int64_t held = m_stride > 0 ? static_cast<int64_t>(words.size()) / m_stride : 0;
    m_frames = static_cast<int32_t>(std::clamp<int64_t>(frames, 0, held));
    m_oldest = m_frames > 0 ? floorMod(oldest, m_frames) : 0;
    m_tailStart = (tailStart > 0 && tailStart < m_frames) ? tailStart : m_frames;
}

int64_t FrameView::bufferFrame(int64_t q) const {
    return m_frames > 0 ? floorMod(q + m_oldest, m_frames) : 0;
}

int64_t FrameView::timeFrame(int64_t b) const {
    return m_frames > 0 ? floorMod(b - m_oldest, m_frames) : 0;
}

FrameView::Run FrameView::runOf(int64_t q) const {
    if (q >= m_tailStart) return {m_tailStart, m_frames};
    return {0, m_tailStart};
}

}  // namespace movanta::analysis
