#include "analysis/integrate.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>

#include "base/gbk.h"
#include "base/numbers.h"
#include "config/config_record.h"

namespace movanta::analysis {

namespace {

constexpr const char* kYes = "是";
constexpr const char* kNo = "否";

const char* yesNo(bool v) {
    return v ? kYes : kNo;
}

/// Count and raw kinds hold counts, not voltages: their derived channels
/// keep the codes as they are.
bool countLike(int32_t kind) {
    return kind == 2 || kind == 3;
}

std::string numberText(float v) {
    return base::formatGeneral(v, 7);
}

std::string cut(const std::string& s) {
    return base::cutToGbkBytes(s, kDerivedTextBytes);
}

/// A whole number of up to 64 bits with surrounding blanks; nothing else.
std::optional<int64_t> parseWhole(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    if (*first == '+') ++first;
    int64_t v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc{} || r.ptr != last) return std::nullopt;
    return v;
}

/// A positive whole number as typed: unreadable or below 1 gives 1.
int64_t atLeastOne(const std::string& text) {
    return std::max<int64_t>(parseWhole(text).value_or(1), 1);
}

/// A float still showing the text it was shown with keeps its exact value.
float typedFloat(const std::string& text, float shown, float def) {
    if (text == numberText(shown)) return shown;
    const double v = base::parseDouble(text).value_or(def);
    const double lim = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -lim, lim));
}

float scaledCoefficient(int64_t divisor, float coeB) {
    const double v = static_cast<double>(divisor) * coeB;
    const double lim = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -lim, lim));
}

uint16_t fit(int64_t y, int32_t F) {
    return static_cast<uint16_t>(std::clamp<int64_t>(y, 0, F));
}

}  // namespace

IntegrateSource screenSource(std::span<const uint16_t> words, int32_t stride, int32_t recordFrames,
                             int32_t framesPerBlock, int32_t xStart, int32_t width) {
    IntegrateSource s;
    s.words = words;
    s.stride = stride;
    if (stride <= 0 || framesPerBlock <= 0 || recordFrames <= 0) return s;
    const int64_t held =
        std::min<int64_t>(recordFrames, static_cast<int64_t>(words.size()) / stride);
    const int64_t x = std::clamp<int64_t>(xStart, 0, std::max<int64_t>(held - 1, 0));
    const int64_t lastFrame = std::clamp<int64_t>(x + std::max(width, 1) - 1, x, held - 1);
    const int64_t firstBlock = x / framesPerBlock;
    const int64_t lastBlock = lastFrame / framesPerBlock;
    s.firstFrame = static_cast<int32_t>(firstBlock * framesPerBlock);
    // Whole blocks only: a block cut short by the end of the words is left out.
    const int64_t end =
        std::min((lastBlock + 1) * framesPerBlock, held / framesPerBlock * framesPerBlock);
    s.frames = static_cast<int32_t>(std::max<int64_t>(end - s.firstFrame, 0));
    return s;
}

int64_t divisorFor(int64_t vmin, int64_t vmax, int32_t Z, int32_t F) {
    const int64_t above = std::max<int64_t>(static_cast<int64_t>(F) - Z, 1);
    int64_t d = vmax / above + 1;
    if (Z > 0) d = std::max(d, (static_cast<int64_t>(Z) - vmin - 1) / Z + 1);
    return std::max<int64_t>(d, 1);
}

std::vector<ChannelDerivation> defaultDerivations(const config::ChannelModel& m,
                                                  const IntegrateSource& src, int32_t Z,
                                                  int32_t F) {
    std::vector<ChannelDerivation> defs;
    const int32_t analog = std::clamp(std::min(m.Analog_Num, src.stride), 0, config::kMaxAnalog);
    for (int32_t i = 0; i < analog; ++i) {
        const config::AnalogChannel& ch = m.analog[static_cast<std::size_t>(i)];
        ChannelDerivation d;
        d.copy.present = !countLike(ch.ChnIDDC);
        d.copy.name = cut(ch.ChnName);
        d.copy.unit = cut(ch.ChnUnits);
        d.copy.zeroA = ch.ChnCoeA;
        d.copy.coeB = ch.ChnCoeB;

        int64_t iMin = 0, iMax = 0, dMin = 0, dMax = 0;
        if (!countLike(ch.ChnIDDC) && src.frames > 0) {
            int64_t S = 0;
            iMin = std::numeric_limits<int64_t>::max();
            iMax = std::numeric_limits<int64_t>::min();
            for (int32_t j = 0; j < src.frames; ++j) {
                S += static_cast<int64_t>(src.at(j, i)) - Z;
                const int64_t v = S - S / (j + 1);
                iMin = std::min(iMin, v);
                iMax = std::max(iMax, v);
            }
            if (src.frames > 1) {
                dMin = std::numeric_limits<int64_t>::max();
                dMax = std::numeric_limits<int64_t>::min();
                for (int32_t j = 1; j < src.frames; ++j) {
                    const int64_t v = static_cast<int64_t>(src.at(j, i)) - src.at(j - 1, i);
                    dMin = std::min(dMin, v);
                    dMax = std::max(dMax, v);
                }
            }
        }
        d.integral.divisor = countLike(ch.ChnIDDC) ? 1 : divisorFor(iMin, iMax, Z, F);
        d.integral.name = cut("积分" + ch.ChnName);
        d.integral.unit = cut(ch.ChnUnits);
        d.integral.coeB = scaledCoefficient(d.integral.divisor, ch.ChnCoeB);
        d.difference.divisor = countLike(ch.ChnIDDC) ? 1 : divisorFor(dMin, dMax, Z, F);
        d.difference.name = cut("差分" + ch.ChnName);
        d.difference.unit = cut(ch.ChnUnits);
        d.difference.coeB = scaledCoefficient(d.difference.divisor, ch.ChnCoeB);
        defs.push_back(std::move(d));
    }
    return defs;
}

// ---------------------------------------------------------------- the grid

IntegrateRow integrateHeader() {
    return {"序号",    "类型",     "存在", "除以", "差分阶", "零点(A)",
            "系数(B)", "通道名称", "量纲", "",     ""};
}

std::vector<IntegrateRow> integrateRows(const std::vector<ChannelDerivation>& defs) {
    std::vector<IntegrateRow> rows;
    rows.reserve(defs.size() * 4);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const ChannelDerivation& d = defs[i];
        rows.push_back({std::to_string(i), "原通道", yesNo(d.copy.present), "1", "去均值",
                        numberText(d.copy.zeroA), numberText(d.copy.coeB), d.copy.name, d.copy.unit,
                        "", ""});
        rows.push_back({"", "积分", yesNo(d.integral.present), std::to_string(d.integral.divisor),
                        yesNo(d.integral.removeMean), numberText(d.integral.zeroA),
                        numberText(d.integral.coeB), d.integral.name, d.integral.unit, "", ""});
        rows.push_back({"", "差分", yesNo(d.difference.present),
                        std::to_string(d.difference.divisor), std::to_string(d.difference.lag),
                        numberText(d.difference.zeroA), numberText(d.difference.coeB),
                        d.difference.name, d.difference.unit, "", ""});
        rows.push_back({});
    }
    return rows;
}

std::optional<std::string> integrateCellDoubleClick(int row, int column, const std::string& text) {
    if (row < 1) return std::nullopt;
    const int part = (row - 1) % 4;  // 0 copy, 1 integral, 2 difference, 3 empty
    const bool flips = (column == 2 && part < 3) || (column == 4 && part == 1);
    if (!flips) return std::nullopt;
    return std::string(text == kYes ? kNo : kYes);
}

namespace {

/// What every part's row holds: present, zero, coefficient, name and unit.
template <typename Part>
void readPartRow(Part& part, const IntegrateRow& row, const Part& shown) {
    part.present = row[2] == kYes;
    part.zeroA = typedFloat(row[5], shown.zeroA, 0.0f);
    part.coeB = typedFloat(row[6], shown.coeB, 1.0f);
    part.name = cut(row[7]);
    part.unit = cut(row[8]);
}

}  // namespace

std::vector<ChannelDerivation> readIntegrateRows(const std::vector<IntegrateRow>& rows,
                                                 const std::vector<ChannelDerivation>& shown) {
    std::vector<ChannelDerivation> defs = shown;
    for (std::size_t i = 0; i < defs.size() && 4 * i + 2 < rows.size(); ++i) {
        ChannelDerivation& d = defs[i];
        readPartRow(d.copy, rows[4 * i], shown[i].copy);
        const IntegrateRow& g = rows[4 * i + 1];
        readPartRow(d.integral, g, shown[i].integral);
        d.integral.divisor = atLeastOne(g[3]);
        d.integral.removeMean = g[4] == kYes;
        const IntegrateRow& f = rows[4 * i + 2];
        readPartRow(d.difference, f, shown[i].difference);
        d.difference.divisor = atLeastOne(f[3]);
        d.difference.lag = static_cast<int32_t>(std::min<int64_t>(atLeastOne(f[4]), INT32_MAX));
    }
    return defs;
}

// ---------------------------------------------------------------- the data set

int32_t countParts(const std::vector<ChannelDerivation>& defs) {
    int32_t n = 0;
    for (const ChannelDerivation& d : defs) n += d.parts();
    return n;
}

std::optional<std::string> partCountNotice(int32_t parts) {
    if (parts <= 0) return std::string(kIntegrateNoChannel);
    if (parts > kMaxAnalysisChannels) return std::string(kIntegrateTooMany);
    return std::nullopt;
}

bool computeDerivations(const IntegrateSource& src, const std::vector<ChannelDerivation>& defs,
                        int32_t Z, int32_t F, std::vector<uint16_t>& out,
                        const ProgressFn& progress) {
    out.clear();
    const int32_t T = countParts(defs);
    const int64_t M = src.frames;
    if (T <= 0 || M <= 0 || src.stride <= 0) return true;
    if ((static_cast<int64_t>(src.firstFrame) + M) * src.stride >
        static_cast<int64_t>(src.words.size()))
        return false;
    try {
        out.resize(static_cast<std::size_t>(T) * static_cast<std::size_t>(M));
    } catch (const std::bad_alloc&) {
        out = {};
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(T);
    int32_t t = 0;
    auto channelDone = [&] {
        ++t;
        return !progress || progress(static_cast<int64_t>(t) * M, static_cast<int64_t>(T) * M);
    };
    for (std::size_t i = 0; i < defs.size() && static_cast<int32_t>(i) < src.stride; ++i) {
        const ChannelDerivation& d = defs[i];
        const int32_t ch = static_cast<int32_t>(i);
        if (d.copy.present) {
            for (int64_t j = 0; j < M; ++j)
                out[j * stride + t] = src.at(static_cast<int32_t>(j), ch);
            if (!channelDone()) return false;
        }
        if (d.integral.present) {
            const int64_t D = std::max<int64_t>(d.integral.divisor, 1);
            int64_t S = 0;  // 64 bits: a long record of full-scale codes passes 2³¹ quickly
            for (int64_t j = 0; j < M; ++j) {
                S += static_cast<int64_t>(src.at(static_cast<int32_t>(j), ch)) - Z;
                const int64_t v = d.integral.removeMean ? S - S / (j + 1) : S;
                out[j * stride + t] = fit(v / D + Z, F);
            }
            if (!channelDone()) return false;
        }
        if (d.difference.present) {
            const int64_t D = std::max<int64_t>(d.difference.divisor, 1);
            const int64_t K = std::max(d.difference.lag, 1);
            for (int64_t j = 0; j < M; ++j) {
                int64_t y = Z;
                if (j >= K)
                    y = (static_cast<int64_t>(src.at(static_cast<int32_t>(j), ch)) -
                         src.at(static_cast<int32_t>(j - K), ch)) /
                            D +
                        Z;
                out[j * stride + t] = fit(y, F);
            }
            if (!channelDone()) return false;
        }
    }
    return true;
}

config::Configuration analysisConfiguration(const config::Configuration& base,
                                            const std::vector<ChannelDerivation>& defs) {
    config::Configuration cfg = base;
    config::ChannelModel& m = cfg.channels;
    const config::ChannelModel& from = base.channels;
    const int32_t axialZero = base::truncToInt(base.card.VZero);
    int32_t t = 0, page = 0;
    auto add = [&](const config::AnalogChannel& model, const std::string& name,
                   const std::string& unit, float zeroA, float coeB) {
        if (t >= config::kMaxAnalog) return;
        config::AnalogChannel& ch = m.analog[static_cast<std::size_t>(t)];
        ch = model;
        ch.ChnName = name;
        ch.ChnUnits = unit;
        ch.ChnCoeA = zeroA;
        ch.ChnCoeB = coeB;
        ch.ChnPageNo = page;
        ch.ChnGroupNo = t;
        config::LineGroup& line = m.lines[static_cast<std::size_t>(t)];
        line.AName = "Group" + std::to_string(t);
        line.APhaseNum = 1;
        line.members = {};
        line.members[0] = static_cast<uint8_t>(t);
        ++t;
    };
    // Integrals and differences are new quantities: a plain DC channel each.
    config::AnalogChannel derived;
    derived.ChnAxialZero = axialZero;
    for (std::size_t i = 0; i < defs.size() && i < config::kMaxAnalog; ++i) {
        const ChannelDerivation& d = defs[i];
        if (d.parts() == 0) continue;
        if (d.copy.present)
            add(from.analog[i], d.copy.name, d.copy.unit, d.copy.zeroA, d.copy.coeB);
        if (d.integral.present)
            add(derived, d.integral.name, d.integral.unit, d.integral.zeroA, d.integral.coeB);
        if (d.difference.present)
            add(derived, d.difference.name, d.difference.unit, d.difference.zeroA,
                d.difference.coeB);
        ++page;
    }
    m.Analog_Num = t;
    m.SW_Num = 0;
    m.Total_Line = t;
    m.TotalPages = std::max(page, 1);
    for (int i = 0; i < config::kMaxAnalog; ++i) m.channelOrder[static_cast<std::size_t>(i)] = i;
    m.rebuildLineStart();
    cfg.cardName = kAnalysisCardName;
    cfg.card.NumChn = static_cast<int16_t>(t);
    cfg.card.BegChn = static_cast<int16_t>(t);
    cfg.card.SimulateAD = 1;
    return cfg;
}

recording::HistoryRecord analysisRecord(const recording::HistoryRecord& source,
                                        const IntegrateSource& src,
                                        const config::Configuration& analysisConfig, int variant,
                                        std::vector<uint16_t> words) {
    recording::HistoryRecord r;
    const int32_t T = analysisConfig.channels.Analog_Num;
    const int32_t b = std::max(source.framesPerBlock, 1);
    r.frameWords = T;
    r.framesPerBlock = b;
    r.blocks = src.frames / b;
    r.words = std::move(words);
    r.sampleRate = source.sampleRate;
    r.compressRatio = 1;
    r.text = kAnalysisDescription;

    // The trigger point stays where it was when it lies among the frames
    // taken; otherwise the set begins at time zero, its time moved along.
    const int64_t trigger =
        static_cast<int64_t>(source.triggerBlock) * source.framesPerBlock + source.triggerOffset;
    int64_t at = trigger - src.firstFrame;
    r.triggerTime = source.triggerTime;
    if (at < 0 || at >= src.frames) {
        if (source.sampleRate > 0.0f)
            r.triggerTime += static_cast<double>(-at) / source.sampleRate / 86400.0;
        at = 0;
    }
    r.triggerBlock = static_cast<int32_t>(at / b);
    r.triggerOffset = static_cast<int32_t>(at % b);
    // A compressed tail among the blocks taken stays marked as one.
    if (source.compressedTailStart >= 0) {
        const int64_t tail = static_cast<int64_t>(source.compressedTailStart) - src.firstFrame / b;
        if (tail < r.blocks) {
            r.compressedTailStart = static_cast<int32_t>(std::max<int64_t>(tail, 0));
            r.compressRatio = source.compressRatio;
            r.compressType = source.compressType;
            r.compressedBlocks = r.blocks - r.compressedTailStart;
        }
    }

    // The set's blocks are the source's: a file saved from it says so.
    config::Configuration packed = analysisConfig;
    packed.card.NumSamp = b;
    const config::ConfigRecord image = config::packConfigRecord(packed, variant);
    r.configRecord.assign(image.begin(), image.end());
    recording::RecordHeader& h = r.header;
    h = source.header;
    h.FrameWords = static_cast<int16_t>(T);
    h.Total_Line = T;
    h.Analog_Num = T;
    h.SW_Num = 0;
    h.NumSamp = b;
    h.SampleRate = source.sampleRate;
    h.TriggerTime = r.triggerTime;
    h.PreBlocks = r.triggerBlock;
    h.TriggerOffset = r.triggerOffset;
    h.TotalBlocks = r.blocks;
    h.DataBytes = static_cast<int32_t>(std::min<int64_t>(h.expectedDataBytes(), INT32_MAX));
    h.CompressRatio = r.compressRatio;
    h.CompressType = r.compressType;
    h.CompressedBlocks = r.compressedBlocks;
    h.TriggerKind = 0;
    h.TriggerChannel = 0;
    h.AlgorithmNo = 0;
    h.TriggerType = 0;
    return r;
}

}  // namespace movanta::analysis
