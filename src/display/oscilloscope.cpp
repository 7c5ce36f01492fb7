/*
 * Holds the arithmetic behind the dual-trace oscilloscope: panel steps and captions, the
 * lock-level conversions, the search for a lock start frame, and the mapping of sample words to
 * plot rows. A channel number reaches a buffer word through oscilSource. Its name and coefficients
 * come from the channel that the channel order lists at that number (oscilDescribed).
 * oscilTraceMap gathers a trace's zoom, offset, reference and gain once, so its y() can place
 * every sample. The label, notice and table helpers read the same settings, so they agree with
 * what the drawing shows.
 */
#include "display/oscilloscope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/numbers.h"
#include "display/mark_text.h"

namespace movanta::display {

namespace {

// Any trace index is clamped to 0 or 1, so callers cannot read past the two traces.
const config::OscilTrace& traceOf(const config::OscilSettings& s, int t) {
    return s.trace[std::clamp(t, 0, 1)];
}

// Returns 1 when zero code and full scale are equal, so every division by the span stays finite.
double spanOf(double zeroCode, double fullScale) {
    const double span = fullScale - zeroCode;
    return span == 0.0 ? 1.0 : span;
}

}  // namespace

// ---------------------------------------------------------------- panel

int32_t oscilZoomOfIndex(int32_t index) {
    // The index is clamped to 1…11 and then shifted to the table's 0-based position, so 0 reads
    // the first zoom and 20 the last.
    return config::kOscilZooms[static_cast<std::size_t>(std::clamp(index, 1, 11) - 1)];
}

int32_t oscilIndexOfZoom(int32_t zoom) {
    const auto it = std::find(config::kOscilZooms.begin(), config::kOscilZooms.end(), zoom);
    // The position is 1-based, matching oscilZoomOfIndex.
    return it == config::kOscilZooms.end() ? 11 : static_cast<int32_t>(it - config::kOscilZooms.begin()) + 1;
}

// Zoom 5 gives 2 / 5 = "0.400"; a zoom below 1 is treated as 1.
std::string oscilZoomLabel(int32_t zoom) { return base::formatFixed(2.0 / std::max(1, zoom), 3); }

// Zoom 5 gives 200 units per division; zoom 2000 would give 0 and is raised to 1.
int32_t oscilOffsetDivision(int32_t zoom) { return std::max(1, 1000 / std::max(1, zoom)); }

int32_t oscilOffsetUp(int32_t offset, int32_t zoom, int32_t k) {
    const int32_t d = oscilOffsetDivision(zoom);
    // The offset moves by k divisions, and integer division then truncates toward zero to a whole
    // number of divisions. Zoom 5 (d = 200), offset 450, k = 1: (450 − 200) / 200 = 1, which gives
    // 200, floored at −limit.
    return std::max(-config::kOscilOffsetLimit, d * ((offset - k * d) / d));
}

int32_t oscilOffsetDown(int32_t offset, int32_t zoom, int32_t k) {
    const int32_t d = oscilOffsetDivision(zoom);
    // Same step the other way: offset 450, k = 1 gives (650 / 200) × 200 = 600, capped at +limit.
    return std::min(config::kOscilOffsetLimit, d * ((offset + k * d) / d));
}

std::string oscilOffsetHint(int32_t offset) {
    // One offset unit is 0.002 V, so 500 reads "Y偏移=1.000V".
    return "Y偏移=" + base::formatFixed(0.002 * offset, 3) + "V";
}

std::string oscilChannelHint(const config::ChannelModel& m, int32_t n) {
    const int32_t analog = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    if (n < analog) return "AD通道:" + oscilDescribed(m, n).ChnName;
    return "SW通道:" + m.sw[std::clamp(n - analog, 0, config::kMaxSwitch - 1)].SWName;
}

int32_t oscilTypedChannel(std::string_view text, int32_t count) {
    // Rejected input gives channel 0 rather than an error.
    const auto v = base::parseInt(text);
    if (!v || *v < 0 || *v >= count) return 0;
    return *v;
}

int32_t oscilStepChannel(int32_t n, int32_t delta, int32_t count) {
    if (count <= 0) return 0;
    // The sum is taken in 64 bits, and the sign of C++ % is fixed up afterwards. With n = 0, delta
    // = −1 and count = 4, the remainder −1 becomes 3.
    const int64_t r = (static_cast<int64_t>(n) + delta) % count;
    return static_cast<int32_t>(r < 0 ? r + count : r);
}

const char* oscilCouplingCaption(int32_t acdc) {
    // Only 1 and 2 have their own captions; every other value gets the caption of 0.
    return acdc == 1 ? "直" : acdc == 2 ? "地" : "交";
}
const char* oscilPolarityCaption(int32_t neg) { return neg ? "负" : "正"; }
const char* oscilLockModeCaption(int32_t mode) {
    switch (mode) {
    case 0: return "无";
    case 1: return "上顶点";
    case 2: return "下顶点";
    case 3: return "高于电平";
    default: return "低于电平";
    }
}
// Any value other than 0 or 1 goes to 0.
int32_t oscilNextCoupling(int32_t acdc) { return acdc == 0 ? 1 : acdc == 1 ? 2 : 0; }

void oscilSetTraceUse(config::OscilSettings& s, int t, bool on, int32_t analog) {
    t = std::clamp(t, 0, 1);
    // Trace 2 cannot be switched on with fewer than two analog channels.
    if (t == 1 && analog < 2) on = false;
    s.trace[t].use = on ? 1 : 0;
    const int other = 1 - t;
    // At least one trace stays in use.
    if (!s.trace[0].use && !s.trace[1].use) {
        // When both traces are off, one is forced back on: trace 1 with fewer than two analog
        // channels, otherwise the trace just switched. The return skips the lock handoff because
        // the trace is in use again.
        s.trace[analog < 2 ? 0 : t].use = 1;
        return;
    }
    // FixChn counts traces from 1.
    if (!on && s.FixChn == t + 1) s.FixChn = other + 1;
}

void oscilToggleLockTrace(config::OscilSettings& s) {
    const bool use1 = s.trace[0].use != 0, use2 = s.trace[1].use != 0;
    if (s.FixChn == 2) {
        if (use1 || !use2) s.FixChn = 1;
    } else if (use2 || !use1) {
        s.FixChn = 2;
    }
}

uint16_t oscilLevelFromScroll(int32_t position, double zeroCode, double fullScale) {
    // The bar's top (position 0) is full scale. A level outside 0…F falls back to the zero code,
    // passed through clampLockLevel.
    const int32_t level = base::truncToInt(fullScale - position);
    if (level > fullScale || level < 0) return config::clampLockLevel(zeroCode, fullScale);
    return static_cast<uint16_t>(level);
}

int32_t oscilScrollOfLevel(uint16_t level, double fullScale) {
    return std::max(0, base::truncToInt(fullScale - level));
}

uint16_t oscilLevelFromVolts(std::string_view text, uint16_t current, double zeroCode,
                             double fullScale) {
    // Z0 2048, F 4095 and 1 V give trunc(2048 + 0.2 × 2047) = 2457.
    const auto v = base::parseDouble(text);
    if (!v || !std::isfinite(*v)) return current;
    return config::clampLockLevel(
        std::trunc(zeroCode + *v * 0.2 * (fullScale - zeroCode)), fullScale);
}

std::string oscilLevelText(uint16_t level, double zeroCode, double fullScale) {
    // The inverse of oscilLevelFromVolts: level 2457 gives 409 / 2047 × 5 = "0.9990".
    return base::formatFixed((level - zeroCode) / spanOf(zeroCode, fullScale) * 5.0, 4);
}

// ---------------------------------------------------------------- lock search

int32_t oscilLockChannel(const config::OscilSettings& s) {
    // Trace 2 locks only when it is in use and FixChn is 2; otherwise trace 1's channel is
    // returned.
    return s.trace[1].use && s.FixChn == 2 ? s.trace[1].chn : s.trace[0].chn;
}

int32_t oscilLockSearch(const ViewBuffer& buf, int32_t word, bool binary, int32_t mode,
                        uint16_t level, int32_t displayWidth) {
    if (binary || mode == 0 || !buf.valid() || displayWidth >= buf.frames) return 0;
    if (word < 0 || word >= buf.stride) return 0;
    // Reads word `word` of view frame i through buf.bufferFrame, each stored frame being `stride`
    // words.
    auto x = [&](int64_t i) -> int32_t {
        return buf.words[static_cast<std::size_t>(buf.bufferFrame(i)) * buf.stride + word];
    };
    const int32_t L = level;
    // c + 2 must be a frame of the buffer whatever the display width.
    for (int64_t c = 2; c < buf.frames - displayWidth && c + 2 < buf.frames; ++c) {
        const int32_t a = x(c - 2), b = x(c - 1), v = x(c), d = x(c + 1), e = x(c + 2);
        bool hit;
        switch (mode) {
        case 1:
            // A crest is either a strict rise into v with no rise after it, or no higher point
            // before v and a strict fall after it. For example, 1, 2, 3, 3, 2 matches the first
            // form.
            hit = (a < b && b < v && d <= v && e <= v) || (a <= v && b <= v && v > d && d > e);
            break;
        case 2:
            hit = (a > b && b > v && d >= v && e >= v) || (a >= v && b >= v && v < d && d < e);
            break;
        case 3:
            // A rise through the level: a < b < v with L between b and v inclusive, so L = v still
            // counts.
            hit = a < b && b < v && b <= L && L <= v;
            break;
        default:
            hit = a > b && b > v && b >= L && L >= v;
            break;
        }
        if (hit) return static_cast<int32_t>(c);
    }
    return 0;
}

// ---------------------------------------------------------------- mapping

OscilSource oscilSource(const config::ChannelModel& m, int32_t n) {
    // Negative analog numbers read word 0. The switch index is clamped, and ChannelModel gives its
    // word and bit.
    const int32_t analog = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    OscilSource s;
    if (n < analog) {
        s.word = std::max(0, n);
        return s;
    }
    const int32_t b = std::clamp(n - analog, 0, config::kMaxSwitch - 1);
    s.binary = true;
    s.word = m.switchWord(b);
    s.bit = config::ChannelModel::switchBit(b);
    return s;
}

int32_t oscilDescribedIndex(const config::ChannelModel& m, int32_t n) {
    // Clamping the count to at least 1 keeps the result a valid analog index even with no analog
    // channels.
    const int32_t analog = std::clamp(m.Analog_Num, 1, config::kMaxAnalog);
    const int32_t c = m.channelOrder[std::clamp(n, 0, config::kMaxAnalog - 1)];
    return std::clamp(c, 0, analog - 1);
}

const config::AnalogChannel& oscilDescribed(const config::ChannelModel& m, int32_t n) {
    return m.analog[oscilDescribedIndex(m, n)];
}

int32_t OscilTraceMap::y(uint16_t word) const {
    if (ground) return groundY();
    if (binary) {
        // A binary sample sits (V / 5) × zoom rows above or below the offset centre, using integer
        // division. With V = 500 and zoom 1, a set bit lands 100 rows above; these rows are not
        // clamped.
        const int32_t level = (V / 5) * zoom * (((word >> bit) & 1) ? 1 : -1);
        return base::truncToInt(yc + offPx - level);
    }
    const double diff = inverted ? reference - word : word - reference;
    // Rows scale with trunc(V / 2) × zoom × gain per span. V = 500, gain 1, zoom 1, reference 2048
    // and word 4095 give dy = 250, so the row is 250 − 250 = 0, which is clamped to 1.
    const double dy = gain * (static_cast<double>(zoom) * std::trunc(V / 2.0)) * diff /
                      spanOf(zeroCode, fullScale);
    return std::clamp(base::truncToInt(yc + offPx - dy), 1, std::max(1, V - 1));
}

int32_t OscilTraceMap::groundY() const {
    return std::clamp(base::truncToInt(yc + offPx), 1, std::max(1, V - 1));
}

double oscilWordMean(const ViewBuffer& buf, int32_t word) {
    if (!buf.valid() || word < 0 || word >= buf.stride) return 0.0;
    double sum = 0.0;
    // Reads storage frames directly, without bufferFrame, over the whole buffer.
    for (int64_t f = 0; f < buf.frames; ++f)
        sum += buf.words[static_cast<std::size_t>(f) * buf.stride + word];
    return sum / buf.frames;
}

OscilTraceMap oscilTraceMap(const config::Configuration& cfg, const config::OscilSettings& s, int t,
                            const ViewBuffer& buf, int32_t V) {
    const config::OscilTrace& tr = traceOf(s, t);
    const OscilSource src = oscilSource(cfg.channels, tr.chn);
    OscilTraceMap m;
    m.V = std::max(1, V);
    m.yc = std::trunc(m.V / 2.0);
    m.zoom = std::max(1, tr.yZoom);
    // V = 500, zoom 1 and offset 500 give 500 × 500 / 5000 = 50 rows of offset; 5000 / zoom is an
    // integer division.
    m.offPx = base::truncToInt(static_cast<double>(m.V) * tr.yOffset / std::max(1, 5000 / m.zoom));
    m.zeroCode = cfg.card.VZero;
    m.fullScale = cfg.card.VMax;
    m.inverted = tr.neg != 0;
    m.ground = tr.acdc == 2;
    m.binary = src.binary;
    m.bit = src.bit;
    // Binary traces need no gain or reference, and y() never reads them for binary traces.
    if (src.binary) return m;
    const config::AnalogChannel& ch = oscilDescribed(cfg.channels, tr.chn);
    m.gain = ch.ChnPreAmp;
    const double z0 = m.zeroCode, f = m.fullScale;
    // AC coupling (0) centres the trace on the buffer's mean of its word. For ChnIDDC 2 or 3 the
    // reference follows the formula below, and otherwise it is the zero code.
    if (tr.acdc == 0) {
        m.reference = oscilWordMean(buf, src.word);
    } else if (ch.ChnIDDC == 2 || ch.ChnIDDC == 3) {
        // A gain of 0 is treated as 1 so that z0 / g stays finite.
        const double g = m.gain == 0.0 ? 1.0 : m.gain;
        m.reference = 5.0 * (z0 / g - z0) / spanOf(z0, f) + z0 / g;
    } else {
        m.reference = z0;
    }
    return m;
}

int32_t oscilSumY(const config::Configuration& cfg, const config::OscilSettings& s, uint16_t r1,
                  uint16_t r2, int32_t V, bool difference) {
    auto k = [&](int t) -> double {
        const config::OscilTrace& tr = s.trace[t];
        // Each trace's weight is 0 when grounded and ±zoom by polarity.
        if (tr.acdc == 2) return 0.0;
        return tr.neg ? -tr.yZoom : tr.yZoom;
    };
    const double z0 = cfg.card.VZero, span = spanOf(z0, cfg.card.VMax);
    const double g1 = oscilDescribed(cfg.channels, s.trace[0].chn).ChnPreAmp;
    const double g2 = oscilDescribed(cfg.channels, s.trace[1].chn).ChnPreAmp;
    const double k2 = difference ? -k(1) : k(1);
    const double sum = (r1 - z0) / span * k(0) * g1 + (r2 - z0) / span * k2 * g2;
    V = std::max(1, V);
    // r1 = 4095, r2 = 2048, Z0 = 2048, span 2047, weight 1 and gain 1 give sum 1, row trunc(V/2) −
    // trunc(V/2) = 0, which is clamped to 1.
    return std::clamp(base::truncToInt(std::trunc(V / 2.0) - sum * std::trunc(V / 2.0)), 1,
                      std::max(1, V - 1));
}

std::vector<OscilYLabel> oscilYLabels(const config::Configuration& cfg,
                                      const config::OscilSettings& s, int32_t V) {
    const double yc = std::trunc(V / 2.0);
    const double fifth = std::trunc(V / 5.0);
    // The rows are the centre, ±V/5 and ±0.4 V, in the same order as the texts and ks below.
    const double rows[5] = {yc, yc - fifth, yc - 0.4 * V, yc + fifth, yc + 0.4 * V};
    const int32_t analog = cfg.channels.Analog_Num;
    std::vector<OscilYLabel> out;
    if (s.trace[0].use && s.trace[1].use && analog > 1) {
        const char* texts[5] = {" 0 U", "+2 U", "+4 U", "-2 U", "-4 U"};
        for (int i = 0; i < 5; ++i) out.push_back({rows[i], texts[i]});
        return out;
    }
    // The single labelled trace is trace 1 when it is in use or there is at most one analog
    // channel.
    const int t = analog <= 1 || s.trace[0].use ? 0 : 1;
    const config::OscilTrace& tr = s.trace[t];
    if (oscilSource(cfg.channels, tr.chn).binary) {
        // These match the binary rows y() gives at zoom 1.
        out.push_back({yc - fifth, "1"});
        out.push_back({yc + fifth, "0"});
        return out;
    }
    const config::AnalogChannel& ch = oscilDescribed(cfg.channels, tr.chn);
    const double o = 0.002 * tr.yOffset;
    const int ks[5] = {0, 1, 2, -1, -2};
    for (int i = 0; i < 5; ++i) {
        // With offset 0, zoom 1, CoeB 1 and CoeA 0, the labels read 0, 2, 4, −2 and −4 in the
        // channel's unit.
        const double v = (o + ks[i] * 2.0 / std::max(1, tr.yZoom)) * ch.ChnCoeB + ch.ChnCoeA;
        out.push_back({rows[i], base::formatFixed(v, 3) + ch.ChnUnits});
    }
    return out;
}

// ---------------------------------------------------------------- marks

std::string oscilNotice(const config::OscilSettings& s, const OscilNoticeInput& in) {
    std::string text;
    if (s.MeasTime) {
        int32_t n = std::abs(in.mark1 - in.mark2);
        // Equal marks count as one point, so △f never divides by zero. With marks at 10 and 60 at
        // 1000 Hz, n = 50 and △f = 20.00 Hz.
        if (n == 0) n = 1;
        text += "时差△T=" + relativeTimeText(n / in.sampleRate) + " (" + std::to_string(n) +
                "点);" + "△f=" + base::formatFixed(in.sampleRate / n, 2) + "Hz";
    }
    if (s.MeasVolt) {
        const double delta = std::abs(in.mark1V - in.mark2V);
        // P is the plot height in rows. A gap of 40 rows with P = 400 and zoom 1 reads 40 × 10 /
        // 400 = 1.000 V.
        const double P = std::max(1, in.paintHeight - in.U - 2);
        const int32_t z1 = std::max(1, s.trace[0].yZoom), z2 = std::max(1, s.trace[1].yZoom);
        // Two readouts are given only when both traces show with different zooms; otherwise the
        // zoom of the trace in use is used, trace 1 first.
        if (s.trace[0].use && s.trace[1].use && in.analog > 1 && z1 != z2) {
            text += " AD电压差=" + base::formatFixed(delta * 10 / (z1 * P), 3) + "," +
                    base::formatFixed(delta * 10 / (z2 * P), 3) + "V";
        } else {
            const int32_t z = s.trace[0].use ? z1 : z2;
            text += " AD电压差=" + base::formatFixed(delta * 10 / (z * P), 4) + "V";
        }
    }
    return text;
}

std::vector<int32_t> oscilTableTraces(const config::OscilSettings& s, int32_t analog) {
    std::vector<int32_t> out;
    if (s.trace[0].use || analog <= 1) out.push_back(s.trace[0].chn);
    if (s.trace[1].use && analog > 1) out.push_back(s.trace[1].chn);
    return out;
}

std::vector<int32_t> oscilDisplayedChannels(const config::OscilSettings& s, int32_t analog) {
    std::vector<int32_t> out = oscilTableTraces(s, analog);
    // Sorting and removing duplicates lists a channel shared by both traces once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace movanta::display
