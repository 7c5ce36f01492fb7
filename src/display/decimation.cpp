#include "display/decimation.h"

#include <algorithm>

namespace movanta::display {

namespace {

bool windowSound(const FrameWindow& w, std::span<const int32_t> idx) {
    if (w.stride <= 0 || w.frames <= 0 || w.count <= 0 || w.displayWidth <= 0 || w.columns <= 0)
        return false;
    if (static_cast<int64_t>(w.words.size()) / w.stride < w.frames) return false;
    if (w.count > w.displayWidth) return false;
    for (const int32_t k : idx)
        if (k < 0 || k >= w.stride) return false;
    return true;
}

// Frames per accumulation chunk, so that 32-bit sums of 16-bit words cannot overflow.
constexpr int64_t kSumChunk = 65536;

/// Reduces `n` consecutive buffer frames starting at `frame` into the bin
/// values (already seeded with the bin's first frame).
template <Reduce M, bool Contiguous>
void reduceRun(const uint16_t* words, int32_t stride, int64_t frame, int64_t n, const int32_t* idx,
               int32_t nw, uint16_t* lo, uint16_t* hi, uint32_t* sum) {
    const int32_t base = Contiguous ? idx[0] : 0;
    const uint16_t* p = words + frame * stride;
    for (int64_t f = 0; f < n; ++f, p += stride) {
        if constexpr (Contiguous) {
            const uint16_t* q = p + base;
            for (int32_t k = 0; k < nw; ++k) {
                const uint16_t v = q[k];
                if constexpr (M == Reduce::MinMax) {
                    lo[k] = v < lo[k] ? v : lo[k];
                    hi[k] = v > hi[k] ? v : hi[k];
                } else {
                    lo[k] &= v;
                    hi[k] |= v;
                }
                sum[k] += v;
            }
        } else {
            for (int32_t k = 0; k < nw; ++k) {
                const uint16_t v = p[idx[k]];
                if constexpr (M == Reduce::MinMax) {
                    lo[k] = std::min(lo[k], v);
                    hi[k] = std::max(hi[k], v);
                } else {
                    lo[k] &= v;
                    hi[k] |= v;
                }
                sum[k] += v;
            }
        }
    }
}

template <Reduce M, bool Contiguous>
void run(const FrameWindow& w, std::span<const int32_t> idxSpan, Decimation& out) {
    const int32_t nw = static_cast<int32_t>(idxSpan.size());
    const int32_t* idx = idxSpan.data();
    const uint16_t* words = w.words.data();
    std::vector<uint32_t> sum32(nw, 0);
    int64_t frame = ((w.firstFrame % w.frames) + w.frames) % w.frames;
    int64_t j = 0;
    const int64_t dw = w.displayWidth, cols = w.columns;
    while (j < w.count) {
        const int64_t c = cols * j / dw;
        const int64_t jEnd = std::min<int64_t>(w.count, ((c + 1) * dw + cols - 1) / cols);
        const std::size_t b = out.column.size();
        out.column.push_back(static_cast<int32_t>(c));
        out.count.push_back(static_cast<int32_t>(jEnd - j));
        const std::size_t at = b * nw;
        out.first.resize(at + nw);
        out.last.resize(at + nw);
        out.lo.resize(at + nw);
        out.hi.resize(at + nw);
        const uint16_t* f0 = words + frame * w.stride;
        for (int32_t k = 0; k < nw; ++k)
            out.first[at + k] = out.lo[at + k] = out.hi[at + k] = f0[idx[k]];
        int64_t left = jEnd - j;
        int64_t lastFrame = frame;
        while (left > 0) {
            const int64_t n = std::min({left, w.frames - frame, kSumChunk});
            reduceRun<M, Contiguous>(words, w.stride, frame, n, idx, nw, &out.lo[at], &out.hi[at],
                                     sum32.data());
            for (int32_t k = 0; k < nw; ++k) {
                out.sum[k] += sum32[k];
                sum32[k] = 0;
            }
            lastFrame = frame + n - 1;
            frame += n;
            if (frame >= w.frames) frame -= w.frames;
            left -= n;
        }
        const uint16_t* fl = words + lastFrame * w.stride;
        for (int32_t k = 0; k < nw; ++k) out.last[at + k] = fl[idx[k]];
        j = jEnd;
    }
}

bool contiguous(std::span<const int32_t> idx) {
    for (std::size_t k = 1; k < idx.size(); ++k)
        if (idx[k] != idx[0] + static_cast<int32_t>(k)) return false;
    return true;
}

}  // namespace

void decimate(const FrameWindow& w, std::span<const int32_t> wordIndex, Reduce mode,
              Decimation& out) {
    out.words = static_cast<int32_t>(wordIndex.size());
    out.column.clear();
    out.count.clear();
    out.first.clear();
    out.last.clear();
    out.lo.clear();
    out.hi.clear();
    out.sum.assign(wordIndex.size(), 0);
    if (wordIndex.empty() || !windowSound(w, wordIndex)) return;
    const std::size_t binsEstimate = static_cast<std::size_t>(std::min(w.count, w.columns));
    out.column.reserve(binsEstimate);
    out.count.reserve(binsEstimate);
    out.first.reserve(binsEstimate * wordIndex.size());
    out.last.reserve(binsEstimate * wordIndex.size());
    out.lo.reserve(binsEstimate * wordIndex.size());
    out.hi.reserve(binsEstimate * wordIndex.size());
    const bool c = contiguous(wordIndex);
    if (mode == Reduce::MinMax) {
        if (c)
            run<Reduce::MinMax, true>(w, wordIndex, out);
        else
            run<Reduce::MinMax, false>(w, wordIndex, out);
    } else {
        if (c)
            run<Reduce::AndOr, true>(w, wordIndex, out);
        else
            run<Reduce::AndOr, false>(w, wordIndex, out);
    }
}

Decimation decimateReference(const FrameWindow& w, std::span<const int32_t> wordIndex,
                             Reduce mode) {
    Decimation out;
    out.words = static_cast<int32_t>(wordIndex.size());
    out.sum.assign(wordIndex.size(), 0);
    if (wordIndex.empty() || !windowSound(w, wordIndex)) return out;
    const std::size_t nw = wordIndex.size();
    for (int64_t j = 0; j < w.count; ++j) {
        const int32_t col =
            static_cast<int32_t>(static_cast<int64_t>(w.columns) * j / w.displayWidth);
        const int64_t f = (((w.firstFrame + j) % w.frames) + w.frames) % w.frames;
        const bool fresh = out.column.empty() || out.column.back() != col;
        if (fresh) {
            out.column.push_back(col);
            out.count.push_back(0);
        }
        ++out.count.back();
        const std::size_t at = (out.column.size() - 1) * nw;
        for (std::size_t k = 0; k < nw; ++k) {
            const uint16_t v = w.words[static_cast<std::size_t>(f * w.stride + wordIndex[k])];
            out.sum[k] += v;
            if (fresh) {
                out.first.push_back(v);
                out.last.push_back(v);
                out.lo.push_back(v);
                out.hi.push_back(v);
                continue;
            }
            out.last[at + k] = v;
            if (mode == Reduce::MinMax) {
                out.lo[at + k] = std::min(out.lo[at + k], v);
                out.hi[at + k] = std::max(out.hi[at + k], v);
            } else {
                out.lo[at + k] &= v;
                out.hi[at + k] |= v;
            }
        }
    }
    return out;
}

}  // namespace movanta::display
