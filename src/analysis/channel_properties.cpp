#include "analysis/channel_properties.h"

#include <algorithm>
#include <limits>

#include "base/gbk.h"
#include "base/numbers.h"

namespace movanta::analysis {

const std::array<const char*, kAnalogPropRows> kAnalogPropTitles = {
    "通道号",   "名称",     "单位",   "类型",      "系数A",    "系数B",
    "显示放大", "小数位数", "所属页", "坐标0的值", "高度份额",
};
const std::array<const char*, kBinaryPropRows> kBinaryPropTitles = {"通道号", "名称", "所属页",
                                                                    "高度份额"};

namespace {

std::string numberText(float v) {
    return base::formatGeneral(v, 7);
}

float typedFloat(const std::string& text, float shown, double def) {
    if (text == numberText(shown)) return shown;
    const double v = base::parseDouble(text).value_or(def);
    const double lim = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -lim, lim));
}

int32_t typedInt(const std::string& text, int32_t def) {
    return base::parseInt(text).value_or(def);
}

int32_t pageOf(const std::string& text, int32_t pages) {
    return std::clamp(typedInt(text, 0), 0, std::max(pages - 1, 0));
}

}  // namespace

PropChannels propChannels(const std::vector<int32_t>& entries, int32_t analogCount,
                          const config::ChannelModel& m) {
    PropChannels out;
    const int32_t na = std::clamp<int32_t>(analogCount, 0, static_cast<int32_t>(entries.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i) {
        if (i < na) {
            if (m.Analog_Num > 0) out.analog.push_back(std::clamp(entries[i], 0, m.Analog_Num - 1));
        } else if (m.SW_Num > 0) {
            out.binary.push_back(std::clamp(entries[i] - m.Analog_Num, 0, m.SW_Num - 1));
        }
    }
    return out;
}

AnalogPropColumn analogPropColumn(const config::AnalogChannel& c, int32_t channel) {
    AnalogPropColumn col;
    col[kPropNumber] = std::to_string(channel);
    col[kPropName] = c.ChnName;
    col[kPropUnits] = c.ChnUnits;
    col[kPropKind] = config::channelKindText(c.ChnIDDC);
    col[kPropCoeA] = numberText(c.ChnCoeA);
    col[kPropCoeB] = numberText(c.ChnCoeB);
    col[kPropPreAmp] = numberText(c.ChnPreAmp);
    col[kPropDigits] = std::to_string(c.ChnDigiPoint);
    col[kPropPage] = std::to_string(c.ChnPageNo);
    col[kPropAxialZero] = std::to_string(c.ChnAxialZero);
    col[kPropYWeight] = std::to_string(c.ChnYWeight);
    return col;
}

BinaryPropColumn binaryPropColumn(const config::SwitchChannel& c, int32_t channel) {
    return {std::to_string(channel), c.SWName, std::to_string(c.SWPageNo),
            std::to_string(c.SWYWeight)};
}

std::optional<std::string> analogPropDoubleClick(int row, const std::string& text,
                                                 double zeroCode) {
    switch (row) {
        case kPropKind:
            return config::channelKindText(
                config::nextChannelKind(config::channelKindFromText(text)));
        case kPropAxialZero:
            return std::to_string(base::truncToInt(zeroCode));
        case kPropYWeight:
            return std::string("100");
        default:
            return std::nullopt;
    }
}

void confirmCurChnProp(config::Configuration& cfg, const PropChannels& channels,
                       const std::vector<AnalogPropColumn>& analog,
                       const std::vector<BinaryPropColumn>& binary) {
    config::ChannelModel& m = cfg.channels;
    const int32_t axialZero = base::truncToInt(cfg.card.VZero);
    for (std::size_t j = 0; j < channels.analog.size() && j < analog.size(); ++j) {
        const int32_t n = channels.analog[j];
        if (n < 0 || n >= config::kMaxAnalog) continue;
        const AnalogPropColumn& col = analog[j];
        config::AnalogChannel& c = m.analog[static_cast<std::size_t>(n)];
        c.ChnName = base::cutToGbkBytes(col[kPropName], config::kNameBytes);
        c.ChnUnits = base::cutToGbkBytes(col[kPropUnits], config::kNameBytes);
        c.ChnIDDC = config::channelKindFromText(col[kPropKind]);
        c.ChnCoeA = typedFloat(col[kPropCoeA], c.ChnCoeA, 0.0);
        // The gain divides wherever a value goes back to a code: 0 takes the default.
        c.ChnCoeB = typedFloat(col[kPropCoeB], c.ChnCoeB, 1.0);
        if (c.ChnCoeB == 0.0f) c.ChnCoeB = 1.0f;
        const float preAmp = typedFloat(col[kPropPreAmp], c.ChnPreAmp, 1.0);
        c.ChnPreAmp = preAmp > 0.0f ? preAmp : 1.0f;
        c.ChnDigiPoint = std::clamp(typedInt(col[kPropDigits], 0), 0, 20);
        c.ChnPageNo = pageOf(col[kPropPage], m.TotalPages);
        const auto zero = base::parseInt(col[kPropAxialZero]);
        c.ChnAxialZero = zero && *zero >= 0 && *zero <= 65535 ? *zero : axialZero;
        c.ChnYWeight = std::clamp(typedInt(col[kPropYWeight], 100), 5, 2000);
    }
    for (std::size_t j = 0; j < channels.binary.size() && j < binary.size(); ++j) {
        const int32_t n = channels.binary[j];
        if (n < 0 || n >= config::kMaxSwitch) continue;
        const BinaryPropColumn& col = binary[j];
        config::SwitchChannel& c = m.sw[static_cast<std::size_t>(n)];
        c.SWName = base::cutToGbkBytes(col[kBinPropName], config::kNameBytes);
        c.SWPageNo = pageOf(col[kBinPropPage], m.TotalPages);
        c.SWYWeight = std::clamp(typedInt(col[kBinPropYWeight], 50), 5, 2000);
    }
}

}  // namespace movanta::analysis
