#include "display/view_spectrum_source.h"

#include <algorithm>
#include <array>

namespace movanta::display {

namespace {
// Frames read ahead when a few channels are read across many frames: a wide
// frame puts each frame's words on a cache line of their own, and asking
// for the line a few frames early halves the time of a whole screen's read.
constexpr int kAhead = 8;
constexpr std::size_t kGroup = 8;

/// Reads view frames from `from` on, n of them, for several channels: up to
/// eight channels at a time, each frame's words fetched once, in runs that
/// do not wrap round the ring. `prepare(group)` gives the conversion of a
/// group's words, called as convert(index in the group, word).
template <typename T, typename Prepare>
void readGroups(const ViewBuffer& b, int64_t from, std::span<const int> channels, int n,
                T* const* out, Prepare prepare) {
    for (std::size_t g = 0; g < channels.size(); g += kGroup) {
        const std::size_t m = std::min(kGroup, channels.size() - g);
        std::array<std::size_t, kGroup> column{};
        for (std::size_t c = 0; c < m; ++c) column[c] = static_cast<std::size_t>(channels[g + c]);
        const auto convert = prepare(channels.subspan(g, m));
        T* const* rows = out + g;
        int i = 0;
        while (i < n) {
            const int64_t f = b.bufferFrame(from + i);
            const int run = static_cast<int>(std::min<int64_t>(n - i, b.frames - f));
            const uint16_t* w = b.words.data() + static_cast<std::size_t>(f) * b.stride;
            for (int k = 0; k < run; ++k, w += b.stride) {
                if (k + kAhead < run) __builtin_prefetch(w + kAhead * b.stride + column[0]);
                for (std::size_t c = 0; c < m; ++c) rows[c][i + k] = convert(c, w[column[c]]);
            }
            i += run;
        }
    }
}
}  // namespace

ViewSpectrumSource::ViewSpectrumSource(const ViewModel& vm, const config::Configuration& cfg)
    : m_vm(vm), m_cfg(cfg) {
    if (!vm.valid()) return;
    const auto& s = vm.state();
    const int32_t frames = vm.buffer().frames;
    m_first = std::clamp<int64_t>(s.xStart, 0, std::max(0, frames - 1));
    m_count = std::max<int64_t>(0, std::min<int64_t>(s.displayWidth, frames - m_first));
    m_span = static_cast<double>(cfg.card.VMax) - cfg.card.VZero;
    if (m_span == 0.0) m_span = 1.0;
}

void ViewSpectrumSource::codes(int ch, int64_t first, int n, uint16_t* out) const {
    const auto& b = m_vm.buffer();
    int i = 0;
    while (i < n) {
        const int64_t f = b.bufferFrame(m_first + first + i);
        const int run = static_cast<int>(std::min<int64_t>(n - i, b.frames - f));
        const uint16_t* w = b.words.data() + static_cast<std::size_t>(f) * b.stride + ch;
        for (int k = 0; k < run; ++k) out[i + k] = w[static_cast<std::size_t>(k) * b.stride];
        i += run;
    }
}

void ViewSpectrumSource::values(int ch, int64_t first, int n, double* out) const {
    const auto& a = m_cfg.channels.analog[static_cast<std::size_t>(ch)];
    const auto& b = m_vm.buffer();
    const double scale = a.ChnCoeB * 5.0 / m_span, zero = m_cfg.card.VZero, offset = a.ChnCoeA;
    // In runs that do not wrap round the ring: one index computation a run.
    int i = 0;
    while (i < n) {
        const int64_t f = b.bufferFrame(m_first + first + i);
        const int run = static_cast<int>(std::min<int64_t>(n - i, b.frames - f));
        const uint16_t* w = b.words.data() + static_cast<std::size_t>(f) * b.stride + ch;
        for (int k = 0; k < run; ++k) out[i + k] = offset + scale * (w[static_cast<std::size_t>(k) * b.stride] - zero);
        i += run;
    }
}

void ViewSpectrumSource::valuesOf(std::span<const int> channels, int64_t first, int n,
                                  double* const* out) const {
    const double zero = m_cfg.card.VZero;
    // The scales of a group on the stack: the same values as channel by
    // channel.
    readGroups(m_vm.buffer(), m_first + first, channels, n, out, [&](std::span<const int> group) {
        std::array<double, kGroup> scale{}, offset{};
        for (std::size_t c = 0; c < group.size(); ++c) {
            const auto& a = m_cfg.channels.analog[static_cast<std::size_t>(group[c])];
            scale[c] = a.ChnCoeB * 5.0 / m_span;
            offset[c] = a.ChnCoeA;
        }
        return [scale, offset, zero](std::size_t c, uint16_t w) { return offset[c] + scale[c] * (w - zero); };
    });
}

void ViewSpectrumSource::codesOf(std::span<const int> channels, int64_t first, int n,
                                 uint16_t* const* out) const {
    readGroups(m_vm.buffer(), m_first + first, channels, n, out, [](std::span<const int>) {
        return [](std::size_t, uint16_t w) { return w; };
    });
}

bool ViewSpectrumSource::linear(int ch, double& offset, double& scale, double& zero) const {
    const auto& a = m_cfg.channels.analog[static_cast<std::size_t>(ch)];
    offset = a.ChnCoeA;
    scale = a.ChnCoeB * 5.0 / m_span;
    zero = m_cfg.card.VZero;
    return true;
}

}  // namespace movanta::display
