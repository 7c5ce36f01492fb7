/*
 * Copies the on-screen section of the view ring into one contiguous buffer, and chooses the
 * processing channels from the oscilloscope's traces.
 */
#include "extproc/shown_section.h"

#include <algorithm>

namespace movanta::extproc {

std::vector<uint16_t> copySection(std::span<const uint16_t> ring, const RingSection& s) {
    if (s.blockFrames < 0 || s.ringFrames <= 0 || s.firstBlock < 0 || s.stride <= 0 ||
        s.start < 0 || s.points <= 0)
        return {};
    // Example: start 10, blockFrames 100, firstBlock 2, ringFrames 256, points 50 gives frames
    // 210…259. Frames 256…259 wrap to 0…3; a last frame at 512 or beyond is refused.
    const int64_t first = int64_t(s.start) + int64_t(s.blockFrames) * s.firstBlock;
    const int64_t last = first + s.points - 1;
    if (last >= 2 * int64_t(s.ringFrames)) return {};
    if (int64_t(ring.size()) < int64_t(s.ringFrames) * s.stride) return {};
    std::vector<uint16_t> out(size_t(s.points) * size_t(s.stride));
    for (int64_t i = 0; i < s.points; ++i) {
        int64_t u = first + i;
        if (u >= s.ringFrames) u -= s.ringFrames;
        std::copy_n(ring.begin() + u * s.stride, s.stride, out.begin() + i * s.stride);
    }
    return out;
}

ChannelPair followTraces(const Trace& t1, const Trace& t2, ChannelPair current) {
    if (t1.on)
        current.first = t1.channel;
    else if (t2.on)
        current.first = t2.channel;
    // The second channel changes only when both traces are on.
    if (t1.on && t2.on) current.second = t2.channel;
    return current;
}

}  // namespace movanta::extproc
