#include "acquisition/online_filter.h"

#include <algorithm>
#include <cstring>

namespace movanta::acquisition {

namespace {

constexpr int kMaxWords = 112;
constexpr int kLanes = 8;

// Runs fn(c) for c = 0 … n − 1, in groups of kLanes of fixed length first.
template <typename Fn>
inline void forChannels(int n, Fn&& fn) {
    const int full = n - n % kLanes;
    for (int c = 0; c < full; c += kLanes) {
        for (int l = 0; l < kLanes; ++l) fn(c + l);
    }
    for (int c = full; c < n; ++c) fn(c);
}

// One frame of one channel; see OnlineFilter::apply for why 32 bits suffice.
inline void filterStep(uint32_t& y, uint16_t& code, uint32_t a, uint32_t b) {
    const uint32_t x = code;
    const uint32_t u = y / 1000;
    const uint32_t v = y - u * 1000;
    const uint32_t next = u * a + (v * a + 500) / 1000 + b * x;
    y = next;
    code = static_cast<uint16_t>((next + 500) / 1000);
}

}  // namespace

// The filter is defined on signed 64-bit thousandths of a code:
//   y := (y × a + 500) div 1000 + (1000 − a) × x,   code := (y + 500) div 1000.
// With codes 0 … 65535 and 0 ≤ a ≤ 1000, y never leaves 0 … 65535000 (it is a
// weighted mean of 1000 × codes, rounded down), so every quantity is
// non-negative and truncation equals flooring. Splitting y = 1000u + v gives
//   (y × a + 500) div 1000 = u × a + (v × a + 500) div 1000
// with every term below 2^27: the whole step runs in 32-bit lanes, which the
// compiler turns into vector code, and still yields the 64-bit result bit for
// bit.
void OnlineFilter::apply(uint16_t* frames, int frameCount, int numChn, int analog, int coefficient) {
    if (frames == nullptr || frameCount <= 0 || numChn <= 0) return;
    const int n = std::clamp(std::min(analog, numChn), 0, kMaxWords);
    if (n == 0) return;
    // The settings allow 1 … 999; anything else would let y run away.
    const uint32_t a = static_cast<uint32_t>(std::clamp(coefficient, 1, 999));
    const uint32_t b = 1000 - a;
    const std::size_t stride = static_cast<std::size_t>(numChn);

    if (m_reset) {
        for (int c = 0; c < n; ++c) m_y[static_cast<std::size_t>(c)] = int64_t{frames[c]} * 1000;
        m_reset = false;
    }

    alignas(32) uint32_t y[kMaxWords];
    for (int c = 0; c < n; ++c) {
        // The state only ever comes from this routine, so it lies in range;
        // clamping keeps the 32-bit form safe should it not.
        y[c] = static_cast<uint32_t>(std::clamp<int64_t>(m_y[static_cast<std::size_t>(c)], 0, 65535000));
    }

    // Channels in groups of a fixed width, so that each group becomes straight
    // vector code even where the compiler only vectorises loops of known length.
    uint16_t* f = frames;
    for (int s = 0; s < frameCount; ++s, f += stride) {
        forChannels(n, [&](int c) { filterStep(y[c], f[c], a, b); });
    }

    for (int c = 0; c < n; ++c) m_y[static_cast<std::size_t>(c)] = y[c];
}

namespace {

// Sum of r frames of the analog words, then the truncated mean. All codes
// are non-negative, so truncation is flooring and a power-of-two divisor is
// a shift.
template <bool Shift>
void meanFrames(uint16_t* frames, int outFrames, int r, std::size_t stride, int analog, unsigned shift) {
    alignas(32) uint32_t acc[kMaxWords];
    const uint32_t divisor = static_cast<uint32_t>(r);
    for (int j = 0; j < outFrames; ++j) {
        const uint16_t* in = frames + static_cast<std::size_t>(j) * static_cast<std::size_t>(r) * stride;
        forChannels(analog, [&](int c) { acc[c] = in[c]; });
        for (int k = 1; k < r; ++k) {
            const uint16_t* row = in + static_cast<std::size_t>(k) * stride;
            forChannels(analog, [&](int c) { acc[c] += row[c]; });
        }
        // Frame j lies at or before the first input frame j × r, and every
        // input word has been read into acc by now.
        uint16_t* out = frames + static_cast<std::size_t>(j) * stride;
        if constexpr (Shift) {
            forChannels(analog, [&](int c) { out[c] = static_cast<uint16_t>(acc[c] >> shift); });
        } else {
            forChannels(analog, [&](int c) { out[c] = static_cast<uint16_t>(acc[c] / divisor); });
        }
    }
}

}  // namespace

void resampleBlock(uint16_t* frames, int outFrames, int r, int numChn, int analog, bool keepLast) {
    if (frames == nullptr || outFrames <= 0 || numChn <= 0 || r <= 1) return;
    const std::size_t stride = static_cast<std::size_t>(numChn);
    const int a = std::clamp(analog, 0, std::min(numChn, kMaxWords));

    // Switch words (and, in last-frame mode, every word) take the last of the
    // r frames. The source frame j × r + r − 1 is never frame j itself (r > 1),
    // and it lies after every frame written so far.
    const int copyFrom = keepLast ? 0 : a;
    const std::size_t copyWords = stride - static_cast<std::size_t>(copyFrom);
    if (!keepLast && a > 0) {
        if ((r & (r - 1)) == 0) {
            unsigned shift = 0;
            while ((1 << shift) < r) ++shift;
            meanFrames<true>(frames, outFrames, r, stride, a, shift);
        } else {
            meanFrames<false>(frames, outFrames, r, stride, a, 0);
        }
    }
    if (copyWords > 0) {
        for (int j = 0; j < outFrames; ++j) {
            const uint16_t* last = frames + (static_cast<std::size_t>(j) * r + r - 1) * stride + copyFrom;
            std::memcpy(frames + static_cast<std::size_t>(j) * stride + copyFrom, last,
                        copyWords * sizeof(uint16_t));
        }
    }
}

}  // namespace movanta::acquisition
