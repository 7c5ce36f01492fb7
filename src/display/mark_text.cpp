#include "display/mark_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/cycle_measures.h"
#include "base/numbers.h"
#include "base/ole_date.h"
#include "display/scales.h"
#include "recording/channel_value.h"

namespace movanta::display {

namespace {

std::string number(int64_t v) {
    return std::to_string(v);
}

/// "yy-m-d hh:nn:ss".
std::string absoluteTimeText(double days) {
    const auto f = base::fromOleDate(days);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%d-%d %02d:%02d:%02d", f.year % 100, f.month, f.day,
                  f.hour, f.minute, f.second);
    return buf;
}

/// Everything the trace lines of one mark text share.
struct TraceContext {
    const config::Configuration& cfg;
    const config::ChannelModel& model;
    const MarkInputs& in;
    const MarkState& marks;
    int mark = 1;
    int32_t type = 0;
    analysis::FrameView frames{};
    analysis::Scaling scaling{};
    recording::ConversionParams conversion{};
    analysis::SpeedSettings speed{};
    double ambient = 0.0;
    int64_t q = 0;                          // the mark's frame in time order
    int64_t rangeFirst = 0, rangeLast = 0;  // the frames between the marks (types 20, 21)
};

std::string withUnit(double v, int32_t decimals, const std::string& unit) {
    return base::formatFixed(v, std::clamp(decimals, 0, 7)) + unit;
}

/// The value of analog channel ch for a code, by its kind, with its decimals and unit.
std::string convertedText(const TraceContext& c, const config::AnalogChannel& ch, double code) {
    return withUnit(recording::ChannelValue(ch, code, c.conversion, c.ambient), ch.ChnDigiPoint,
                    ch.ChnUnits);
}

double codeSpan(const TraceContext& c) {
    const double span = c.scaling.fullScaleCode - c.scaling.zeroCode;
    return span == 0.0 ? 1.0 : span;
}

/// Rate of change over the n frames before the mark, per second.
double slope(const TraceContext& c, const config::AnalogChannel& ch, int32_t word, int64_t n) {
    const double rise = static_cast<double>(c.frames.word(c.q, word)) -
                        static_cast<double>(c.frames.word(c.q - n, word));
    return rise / codeSpan(c) * 5.0 * ch.ChnCoeB * c.scaling.sampleRate / static_cast<double>(n);
}

/// Cycles of the frequency types 4, 5 and 6.
int32_t cyclesOf(int32_t type) {
    return type == static_cast<int32_t>(MarkType::Frequency4)   ? 4
           : type == static_cast<int32_t>(MarkType::Frequency2) ? 2
                                                                : 1;
}

/// The value of analog channel `channel` read from word `word` of the
/// frames (the channel's own word but for the oscilloscope's traces).
std::string analogValue(const TraceContext& c, int32_t channel, int32_t word) {
    const config::AnalogChannel& ch = c.model.analog[channel];
    if (word < 0 || word >= c.frames.stride()) return kUnknownValue;
    const analysis::AnalogTrace trace{word, ch.ChnCoeA, ch.ChnCoeB, ch.ChnUnits};
    const uint16_t code = c.frames.word(c.q, word);
    const config::MarkSettings& s = c.marks.settings;
    switch (static_cast<MarkType>(c.type)) {
        case MarkType::Instant:
            return convertedText(c, ch, code);
        case MarkType::Average:
            return analysis::cycleAverage(c.frames, c.scaling, trace, c.q).text;
        case MarkType::Rms:
            return analysis::cycleRms(c.frames, c.scaling, trace, c.q).text;
        case MarkType::Phase:
            return analysis::phaseAngle(c.frames, c.scaling, trace, c.q).text;
        case MarkType::Frequency1:
        case MarkType::Frequency2:
        case MarkType::Frequency4:
            return analysis::frequency(c.frames, c.scaling, trace, c.q, cyclesOf(c.type)).text;
        case MarkType::HexAD:
            return "0x" + base::formatHex(code, 4);
        case MarkType::Harmonic:
            return analysis::harmonic(c.frames, c.scaling, trace, c.q,
                                      std::max(0, c.marks.harmonic(c.mark)))
                .text;
        case MarkType::AnalogSpeed:
            if (ch.ChnIDDC != static_cast<int32_t>(config::ChannelKind::Count))
                return analysis::analogSpeed(c.frames, c.scaling, trace, c.q, c.speed).text;
            // With a gain setting the counter channel's own conversion is the rate.
            if (c.conversion.ampGain != 0) return convertedText(c, ch, code);
            return analysis::counterSpeed(c.frames, c.scaling, trace, c.q, c.speed).text;
        case MarkType::Ratio:
        case MarkType::Period: {
            const int64_t n =
                std::max(2, c.type == static_cast<int32_t>(MarkType::Ratio) ? s.MarkRatioN2
                                                                            : s.MarkPeriodN2);
            if (c.q < n) return kUnknownValue;
            const std::string unit =
                c.type == static_cast<int32_t>(MarkType::Ratio) ? ch.ChnUnits + "/s" : "s";
            return base::formatExponent(slope(c, ch, word, n), 3) + unit;
        }
        case MarkType::RelativeRatio: {
            const int64_t n = std::max(2, s.MarkRatioRN2);
            if (c.q < n) return kUnknownValue;
            // Relative to the engineering value n frames back.
            const double from =
                ch.ChnCoeA + ch.ChnCoeB * (c.frames.word(c.q - n, word) - c.scaling.zeroCode) /
                                 codeSpan(c) * 5.0;
            if (std::abs(from) <= 1e-7) return "?? ";
            return base::formatExponent(slope(c, ch, word, n) / from * 100.0, 3) + " %/s";
        }
        case MarkType::Increment: {
            const int64_t back = static_cast<int64_t>(std::max(0, c.marks.increment(c.mark))) *
                                 c.scaling.pointsPerCycle;
            if (c.q < back) return kCannotCompute;
            const uint16_t diff = static_cast<uint16_t>(code - c.frames.word(c.q - back, word));
            return convertedText(c, ch, diff);
        }
        case MarkType::RangeSum:
        case MarkType::RangeAverage: {
            int64_t sum = 0;
            for (int64_t i = c.rangeFirst; i <= c.rangeLast; ++i) sum += c.frames.word(i, word);
            const int64_t L = c.rangeLast - c.rangeFirst + 1;
            const double v =
                recording::ChannelValue(ch, static_cast<double>(sum) / L, c.conversion, c.ambient);
            return withUnit(c.type == static_cast<int32_t>(MarkType::RangeSum) ? v * L : v,
                            ch.ChnDigiPoint, ch.ChnUnits);
        }
        default:
            return kUnknownValue;
    }
}

std::string binaryValue(const TraceContext& c, int32_t b) {
    const int32_t word = c.model.switchWord(b);
    if (word >= c.frames.stride()) return kUnknownValue;
    const analysis::BinaryTrace trace{word, config::ChannelModel::switchBit(b)};
    const uint16_t mask = static_cast<uint16_t>(1u << trace.bit);
    const uint16_t bits = c.frames.word(c.q, word) & mask;
    switch (static_cast<MarkType>(c.type)) {
        case MarkType::Frequency1:
        case MarkType::Frequency2:
        case MarkType::Frequency4:
            return analysis::binaryFrequency(c.frames, c.scaling, trace, c.q, cyclesOf(c.type))
                .text;
        case MarkType::AnalogSpeed:
            return analysis::binarySpeed(c.frames, c.scaling, trace, c.q, c.speed).text;
        case MarkType::HexAD:
            return base::formatHex(bits, 0);
        default:
            return bits ? "高电平" : "低电平";
    }
}

/// The algorithm readouts: the list of algorithms triggering at the mark
/// (type 13) or the report of one algorithm (type 14).
std::string algorithmText(const TraceContext& c) {
    std::string text = kLineBreak;
    if (!c.in.verdicts) return text + kUnknownValue;
    const int64_t frame = c.frames.bufferFrame(c.q);
    const config::TriggerSettings& t = c.cfg.triggers;
    if (c.type == static_cast<int32_t>(MarkType::AlgorithmList)) {
        text += "触发算法列表：";
        const int32_t count = std::clamp(t.Algorithm_Num, 0, config::kMaxAlgorithms);
        for (int32_t m = 0; m < count; ++m)
            if (c.in.verdicts(m, frame).fires)
                text += kLineBreak + (" " + number(m)) +
                        "号: " + config::algorithmType(t.algorithms[m].Type).name;
        return text;
    }
    const AlgorithmVerdict v = c.in.verdicts(c.marks.algorithm(c.mark), frame);
    text += v.report;
    text += kLineBreak;
    text += kLineBreak;
    text += v.fires ? "结论: 此算法被触发！" : "结论: 此算法未触发！";
    return text;
}

/// The time of the first major tick of the time scale, as the picture
/// `plotWidth` pixels wide draws it.
double firstMajorTickSeconds(const ViewModel& vm, int32_t plotWidth) {
    const ViewBuffer& buf = vm.buffer();
    const ViewState& s = vm.state();
    XScaleInput xs;
    xs.W = std::max(1, plotWidth);
    xs.displayWidth = std::max(1, s.displayWidth);
    xs.xStart = std::clamp(s.xStart, 0, std::max(0, buf.frames - xs.displayWidth));
    xs.triggerFrame = buf.triggerFrame();
    xs.tailStart = buf.tailStartFrame();
    xs.compressionRatio = buf.compressionRatio;
    xs.sampleRate = buf.sampleRate;
    xs.divisions = s.xDivisions;
    xs.timeAligned = true;
    xs.triggerTime = buf.triggerTime;
    return computeXScale(xs).firstMajorSeconds;
}

}  // namespace

std::string relativeTimeText(double t) {
    std::string out;
    if (t < 0) {
        out = "-";
        t = -t;
    }
    // n / sample rate is a whole number of nanoseconds at any usual rate;
    // taking it so keeps rounding dust out of the units ("1h0m0s").
    if (t < 9e6) t = std::round(t * 1e9) / 1e9;
    bool written = false;
    for (const auto& [seconds, name] : {std::pair{86400.0, "d"}, std::pair{3600.0, "h"},
                                        std::pair{60.0, "m"}, std::pair{1.0, "s"}}) {
        if (!written && t < seconds) continue;
        const double count = std::trunc(t / seconds);
        out += base::formatFixed(count, 0) + name;
        t -= count * seconds;
        written = true;
    }
    if (!written || t != 0.0) out += base::formatGeneral(t * 1000.0, 7) + "ms";
    return out;
}

std::string markHeader(int32_t type, const MarkState& m, int mark) {
    struct Fixed {
        MarkType type;
        const char* header;
    };
    static constexpr Fixed kFixed[] = {
        {MarkType::Instant, "瞬时值:"},
        {MarkType::Average, "平均值:"},
        {MarkType::Rms, "有效值:"},
        {MarkType::Phase, "相位角度:"},
        {MarkType::Frequency1, "一周波频率:"},
        {MarkType::Frequency2, "二周波频率:"},
        {MarkType::Frequency4, "四周波频率:"},
        {MarkType::HexAD, "十六进制AD值:"},
        {MarkType::AlgorithmList, "算法触发情况:"},
        {MarkType::AnalogSpeed, "模拟量转速:"},
        {MarkType::RangeSum, "标线间累加值:"},
        {MarkType::RangeAverage, "标线间平均值:"},
    };
    for (const Fixed& f : kFixed)
        if (static_cast<int32_t>(f.type) == type) return f.header;
    const config::MarkSettings& s = m.settings;
    switch (static_cast<MarkType>(type)) {
        case MarkType::Harmonic:
            return number(m.harmonic(mark)) + "次谐波量:";
        case MarkType::AlgorithmValue:
            return number(m.algorithm(mark)) + " 号算法计算值:";
        case MarkType::Ratio:
            return "前" + number(s.MarkRatioN2) + "点变化率：";
        case MarkType::RelativeRatio:
            return "前" + number(s.MarkRatioRN2) + "点相对变化率：";
        case MarkType::Period:
            return "前" + number(s.MarkPeriodN2) + "点周期：";
        case MarkType::Increment:
            return number(m.increment(mark)) + "周波增量:";
        default:
            return "未知类型:";
    }
}

namespace {

/// The context of mark `mark`'s trace lines at view frame q (a valid view,
/// marks and configuration).
TraceContext traceContext(const MarkInputs& in, int mark, int64_t q) {
    const ViewModel& vm = *in.view;
    const ViewBuffer& buf = vm.buffer();
    const ViewState& s = vm.state();
    const config::Configuration& cfg = *in.config;
    const int64_t tail = buf.tailStartFrame();

    TraceContext c{cfg, cfg.channels, in, *in.marks};
    c.mark = mark == 2 ? 2 : 1;
    c.type = in.marks->type(c.mark);
    // A compressed frame stands for many samples: only its own value and
    // the cycle average mean anything there.
    if (q >= tail && c.type > 1) c.type = 0;
    c.q = q;
    c.frames = analysis::FrameView(buf.words, buf.stride, buf.frames, buf.bufferFrame(0), tail);
    c.scaling.zeroCode = cfg.card.VZero;
    c.scaling.fullScaleCode = cfg.card.VMax;
    c.scaling.sampleRate = buf.sampleRate;
    c.scaling.pointsPerCycle = config::pointsPerCycle(buf.sampleRate, cfg.channels.ACFrq);
    c.conversion = recording::conversionParams(cfg.card, buf.sampleRate);
    const config::MarkSettings& ms = in.marks->settings;
    c.speed.periods = in.marks->speedPeriods(c.mark);
    c.speed.samples = in.marks->speedSamples(c.mark);
    c.speed.threshold = ms.MarkAnalSpeedThresholdV;
    c.speed.scale = ms.MarkAnalSpeedScale;
    c.speed.unit = ms.MarkSpeedUnit;
    const std::size_t at = static_cast<std::size_t>(c.frames.bufferFrame(q)) * buf.stride;
    c.ambient = recording::ambientTemperature(
        cfg.channels, c.conversion,
        buf.words.subspan(at, std::min<std::size_t>(buf.stride, buf.words.size() - at)));
    if (c.type == static_cast<int32_t>(MarkType::RangeSum) ||
        c.type == static_cast<int32_t>(MarkType::RangeAverage)) {
        const int32_t width = std::max(1, s.displayWidth);
        const int64_t a1 = s.xStart + std::clamp(s.mark1, 1, width) - 1;
        const int64_t a2 = s.xStart + std::clamp(s.mark2, 1, width) - 1;
        c.rangeFirst = std::clamp<int64_t>(std::min(a1, a2), 0, buf.frames - 1);
        c.rangeLast = std::clamp<int64_t>(std::max(a1, a2), 0, buf.frames - 1);
    }
    return c;
}

bool usable(const MarkInputs& in) {
    return in.view && in.view->valid() && in.marks && in.config;
}

int64_t frameOf(const MarkInputs& in, int64_t q) {
    return std::clamp<int64_t>(q, 0, in.view->buffer().frames - 1);
}

}  // namespace

std::string markText(const MarkInputs& in, int mark, int64_t a) {
    if (!usable(in)) return {};
    const ViewModel& vm = *in.view;
    const ViewBuffer& buf = vm.buffer();
    const ViewState& s = vm.state();
    const config::Configuration& cfg = *in.config;
    const int64_t q = frameOf(in, a - 1);
    const int64_t tail = buf.tailStartFrame();
    TraceContext c = traceContext(in, mark, q);

    const double t =
        (sourceIndex(q, tail, buf.compressionRatio) - buf.triggerFrame()) / buf.sampleRate;
    std::string text = markHeader(c.type, *in.marks, c.mark);
    if (s.absoluteTime) {
        text += absoluteTimeText(buf.triggerTime + t / 86400.0);
    } else {
        text += relativeTimeText(t);
        if (s.timeAlignedX && buf.source == SourceKind::Live)
            text += std::string(kLineBreak) +
                    "(相对时间:" + relativeTimeText(t - firstMajorTickSeconds(vm, in.plotWidth)) +
                    ")";
    }
    if (c.type == static_cast<int32_t>(MarkType::AlgorithmList) ||
        c.type == static_cast<int32_t>(MarkType::AlgorithmValue))
        return text + algorithmText(c);

    if (!in.displayed) return text;
    const int32_t analog = std::clamp(cfg.channels.Analog_Num, 0, config::kMaxAnalog);
    const int32_t binary = std::clamp(cfg.channels.SW_Num, 0, config::kMaxSwitch);
    for (const int32_t ch : in.displayed->channels) {
        if (ch >= 0 && ch < analog) {
            text += kLineBreak + cfg.channels.analog[ch].ChnName + ": " + analogValue(c, ch, ch);
        } else if (ch >= analog && ch - analog < binary) {
            const int32_t b = ch - analog;
            text += kLineBreak + cfg.channels.sw[b].SWName + ": " + binaryValue(c, b);
        }
    }
    return text;
}

std::string markAnalogValue(const MarkInputs& in, int mark, int64_t q, int32_t channel, int32_t word) {
    if (!usable(in)) return {};
    const int32_t analog = std::clamp(in.config->channels.Analog_Num, 0, config::kMaxAnalog);
    if (channel < 0 || channel >= analog) return kUnknownValue;
    return analogValue(traceContext(in, mark, frameOf(in, q)), channel, word);
}

std::string markCodeValue(const MarkInputs& in, int mark, int64_t q, int32_t channel, double code) {
    if (!usable(in)) return {};
    const int32_t analog = std::clamp(in.config->channels.Analog_Num, 0, config::kMaxAnalog);
    if (channel < 0 || channel >= analog) return kUnknownValue;
    return convertedText(traceContext(in, mark, frameOf(in, q)), in.config->channels.analog[channel], code);
}

std::string markBinaryValue(const MarkInputs& in, int mark, int64_t q, int32_t b) {
    if (!usable(in)) return {};
    if (b < 0 || b >= std::clamp(in.config->channels.SW_Num, 0, config::kMaxSwitch)) return kUnknownValue;
    return binaryValue(traceContext(in, mark, frameOf(in, q)), b);
}

std::string markAlgorithmText(const MarkInputs& in, int mark, int64_t q) {
    if (!usable(in)) return {};
    return algorithmText(traceContext(in, mark, frameOf(in, q)));
}

std::string markLabelText(const MarkInputs& in, int mark) {
    if (!in.view) return {};
    const ViewState& s = in.view->state();
    const int32_t position = std::clamp(markPosition(s, mark), 1, std::max(1, s.displayWidth));
    return markText(in, mark, static_cast<int64_t>(position) + s.xStart);
}

std::string markNotice(const MarkInputs& in, const OverlayGeometry& g) {
    if (!in.view || !in.view->valid() || !in.marks) return {};
    const ViewModel& vm = *in.view;
    const ViewBuffer& buf = vm.buffer();
    const ViewState& s = vm.state();
    const int32_t width = std::max(1, s.displayWidth);
    const int64_t tail = buf.tailStartFrame();
    auto source = [&](int32_t position) {
        return sourceIndex(static_cast<int64_t>(s.xStart) + std::clamp(position, 1, width) - 1,
                           tail, buf.compressionRatio);
    };
    int64_t n = static_cast<int64_t>(std::abs(source(s.mark1) - source(s.mark2)));
    if (n == 0) n = 1;
    std::string text = "两标线时差△T=" + relativeTimeText(n / buf.sampleRate) + " (" + number(n) +
                       "点);" + "△f=" + base::formatFixed(buf.sampleRate / n, 2) + "Hz";
    if (in.marks->horizontalLines && !s.binaryView && selectBands(vm).size() == 1) {
        const int32_t lowest = std::max(g.U, g.imageHeight - g.U - 1);
        const int32_t r1 = std::clamp(in.marks->row(1), g.U, lowest);
        const int32_t r2 = std::clamp(in.marks->row(2), g.U, lowest);
        const double height = std::max(1, g.imageHeight - g.U - 2);
        text += ", AD电压差=" +
                base::formatFixed(std::abs(r1 - r2) * 10.0 / (height * std::max(1, s.yZoom)), 4) +
                "V";
    }
    return text;
}

}  // namespace movanta::display
