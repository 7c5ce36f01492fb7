#include "display/band_layout.h"

#include <algorithm>
#include <cmath>

namespace movanta::display {

namespace {

struct Builder {
    const config::ChannelModel& m;
    const ChannelTables& t;

    Band analogAt(int32_t position) const {
        Band b;
        b.kind = BandKind::Analog;
        const int32_t pos = std::clamp(position, 0, std::max(0, t.analog - 1));
        const int32_t ch = t.channelOrder.empty() ? 0 : t.channelOrder[pos];
        b.traces.push_back({ch, pos});
        b.weight = m.analog[ch].ChnYWeight;
        b.name = m.analog[ch].ChnName;
        return b;
    }
    Band analogChannel(int32_t ch) const {
        Band b;
        b.kind = BandKind::Analog;
        b.traces.push_back({ch, ch});
        b.weight = m.analog[ch].ChnYWeight;
        b.name = m.analog[ch].ChnName;
        return b;
    }
    Band binary(int32_t sw) const {
        Band b;
        b.kind = BandKind::Binary;
        const int32_t k = std::clamp(sw, 0, std::max(0, t.binary - 1));
        b.traces.push_back({k, t.analog + k});
        b.weight = m.sw[k].SWYWeight;
        b.name = m.sw[k].SWName;
        return b;
    }
    Band line(int32_t n) const {
        Band b;
        b.kind = BandKind::Line;
        n = std::clamp(n, 0, t.lines - 1);
        b.line = n;
        for (int32_t p = t.lineStart[n]; p < t.lineStart[n + 1]; ++p)
            b.traces.push_back({t.channelOrder[p], p});
        b.weight = b.traces.empty() ? 1 : m.analog[b.traces.front().channel].ChnYWeight;
        b.name = m.lines[n].AName;
        return b;
    }
    /// Band at scroll position p in the channel, group and all modes.
    Band at(int32_t p, bool binaryView, bool multiple) const {
        if (binaryView) return binary(p);
        if (multiple) return line(p);
        return analogAt(p);
    }
};

}  // namespace

std::vector<Band> selectBands(const ViewModel& vm) {
    std::vector<Band> bands;
    const auto* m = vm.channelModel();
    const auto& t = vm.tables();
    const auto& s = vm.state();
    if (!m || t.analog <= 0 || t.channelOrder.empty()) return bands;
    if (s.binaryView && t.binary <= 0) return bands;
    const Builder bld{*m, t};
    const bool multiple = s.phase == PhaseMode::Multiple;
    const int32_t maxP = vm.channelScrollMax();
    int32_t T = std::clamp(s.beginTrace, 0, maxP);
    int32_t B = 1;
    switch (s.scope) {
        case ScopeMode::Channel:
            B = 1;
            break;
        case ScopeMode::Line: {
            if (multiple) {
                bands.push_back(bld.line(s.currentLine));
                return bands;
            }
            if (s.binaryView) {
                B = 1;
                break;
            }
            const int32_t line = t.lineOf(T);
            T = t.lineStart[line];
            B = std::max(1, t.lineStart[line + 1] - t.lineStart[line]);
            break;
        }
        case ScopeMode::Group4:
            B = std::min(4, maxP + 1);
            break;
        case ScopeMode::Group8:
            B = std::min(8, maxP + 1);
            break;
        case ScopeMode::Group16:
            B = std::min(16, maxP + 1);
            break;
        case ScopeMode::All:
            T = 0;
            B = maxP + 1;
            break;
        case ScopeMode::AnalogBinary: {
            const int32_t analogPart = multiple ? t.lines : t.analog;
            for (int32_t h = 0; h < analogPart; ++h) bands.push_back(bld.at(h, false, multiple));
            for (int32_t k = 0; k < t.binary; ++k) bands.push_back(bld.binary(k));
            return bands;
        }
        case ScopeMode::Page: {
            const int32_t pi = std::clamp(s.page, 0, static_cast<int32_t>(t.pages.size()) - 1);
            const Page& pg = t.pages[pi];
            for (std::size_t e = 0; e < pg.entries.size(); ++e) {
                const int32_t v = pg.entries[e];
                Band b = v < t.analog ? bld.analogChannel(std::clamp(v, 0, t.analog - 1))
                                      : bld.binary(v - t.analog);
                b.pageEntry = static_cast<int32_t>(e);
                bands.push_back(std::move(b));
            }
            return bands;
        }
    }
    if (T + B - 1 > maxP) {
        T = std::max(0, maxP - B + 1);
        B = maxP - T + 1;
    }
    for (int32_t h = 0; h < B; ++h) bands.push_back(bld.at(T + h, s.binaryView, multiple));
    return bands;
}

void layoutBands(std::vector<Band>& bands, int32_t plotHeight, bool allOnOneAxis,
                 const Page* page) {
    int64_t total = 0;
    for (auto& b : bands) total += std::max(0, b.weight);
    const bool uniform = total <= 0;
    if (uniform) total = static_cast<int64_t>(bands.size());
    int64_t start = 0;
    for (auto& b : bands) {
        const int64_t w = uniform ? 1 : std::max(0, b.weight);
        if (allOnOneAxis) {
            b.yc = plotHeight / 2.0;
            b.height = plotHeight;
        } else {
            b.yc = (w / 2.0 + static_cast<double>(start)) * plotHeight / static_cast<double>(total);
            b.height = static_cast<int32_t>(w * plotHeight / total);
        }
        if (page && b.pageEntry >= 0 && b.pageEntry < static_cast<int32_t>(page->shifts.size()))
            b.yc += plotHeight * page->shifts[b.pageEntry];
        start += w;
    }
}

int32_t nominalCentre(int32_t e, int32_t n, int32_t a, int32_t H) {
    const int64_t den = static_cast<int64_t>(n) + a;
    if (den <= 0) return 0;
    if (e < a) return static_cast<int32_t>(static_cast<int64_t>(H) * (2 * e + 1) / den);
    return static_cast<int32_t>(std::trunc((e - a + 0.5 + 2.0 * a) * H / static_cast<double>(den)));
}

double dragShift(int32_t e, int32_t n, int32_t a, int32_t H, int32_t mouseFromTop) {
    if (H <= 0) return 0.0;
    return static_cast<double>(std::min(H, mouseFromTop) - nominalCentre(e, n, a, H)) / H;
}

int32_t entryUnderMouse(const std::vector<Band>& bands, int32_t mouseFromTop, int32_t textHeight) {
    if (bands.size() < 2) return -1;
    for (const auto& b : bands)
        if (b.pageEntry >= 0 && std::fabs(b.yc - mouseFromTop) <= textHeight / 2.0)
            return b.pageEntry;
    return -1;
}

DisplayedChannels displayedChannels(const std::vector<Band>& bands, int32_t analogCount) {
    DisplayedChannels d;
    for (const auto& b : bands)
        for (const auto& tr : b.traces) {
            d.colours.push_back(tr.colorIndex);
            if (b.kind == BandKind::Binary) {
                d.channels.push_back(analogCount + tr.channel);
                ++d.binary;
            } else {
                d.channels.push_back(tr.channel);
                ++d.analog;
            }
        }
    return d;
}

}  // namespace movanta::display
