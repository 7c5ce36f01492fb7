#include "config/channel_model.h"

#include <cmath>

#include "base/numbers.h"

namespace movanta::config {

namespace {

constexpr uint32_t kDefaultColors[2][16] = {
    {0x008000, 0x00FFFF, 0x0000FF, 0x00FFFF, 0xFFFFFF, 0x00FF00, 0x0000FF, 0x008000, 0x00FFFF,
     0xFF0000, 0xFFFF00, 0xFF00FF, 0x008080, 0x800000, 0x000080, 0x800080},
    {0x800080, 0x0000FF, 0x0000FF, 0x008000, 0xFF0000, 0x000000, 0x0000FF, 0x008000, 0x808000,
     0x00FF00, 0xFFFF00, 0xFF00FF, 0x008080, 0x800000, 0x000080, 0x800080},
};

struct KindText {
    const char* text;
    const char* description;  // nullptr: "(0~N)" + text
};
constexpr KindText kKinds[10] = {
    {"交流", "交流"},       {"直流", "直流"},          {"计数", nullptr},
    {"原始量", nullptr},    {"K型热偶", "K型热电偶"},  {"补偿K型", "补偿K型热电偶"},
    {"J型热偶", "J型热电偶"}, {"补偿J型", "补偿J型热电偶"}, {"Pt热电阻", "Pt热电阻"},
    {"周期", nullptr},
};

constexpr const char* kAnalogCompress[6] = {"中点值", "有效值", "平均值",
                                            "最大值", "最小值", "外轮廓"};
constexpr const char* kSwitchStart[6] = {"不启动", "高电平", "低电平",
                                         "上升沿", "下降沿", "变位"};
constexpr const char* kSwitchCompress[6] = {"中点值", "低电平", "高电平",
                                            "上升沿", "下降沿", "外轮廓"};

template <std::size_t N>
int indexOf(const char* const (&table)[N], const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == table[i]) return static_cast<int>(i);
    return 0;
}

}  // namespace

uint32_t defaultColor(int row, int entry) {
    row = row == 0 ? 0 : 1;
    if (entry < 0) entry = 0;
    if (entry >= 16) entry = 4 + (entry - 4) % 12;
    return kDefaultColors[row][entry];
}

void ChannelModel::setDefaults(float zeroCode) {
    *this = ChannelModel{};
    const int32_t axialZero = base::truncToInt(zeroCode);
    for (int i = 0; i < kMaxAnalog; ++i) {
        auto& c = analog[i];
        c.ChnName = "Chn" + std::to_string(i);
        c.ChnGroupNo = i / 4;
        c.ChnAxialZero = axialZero;
        channelOrder[i] = i;
    }
    for (int k = 0; k < kMaxSwitch; ++k) sw[k].SWName = "SW" + std::to_string(k);
    for (int n = 0; n < kMaxLines; ++n) lines[n].AName = "Group" + std::to_string(n);
    for (int row = 0; row < 2; ++row)
        for (int e = 0; e < kColorSlots; ++e) colors.rows[row][e] = defaultColor(row, e);
    for (int i = 0; i < kMaxAnalog; ++i) vpage.list[i] = i;
    for (int k = 0; k < kMaxSwitch; ++k) vpage.list[kMaxAnalog + k] = k;
    vpages.fill(vpage);
    rebuildLineStart();
}

void ChannelModel::applyOneChannelPerLine() {
    Total_Line = Analog_Num;
    for (auto& line : lines) line.APhaseNum = 1;
    for (int i = 0; i < kMaxAnalog; ++i) analog[i].ChnGroupNo = i;
    rebuildLineStart();
}

void ChannelModel::rebuildLineStart() {
    lineStart[0] = 0;
    for (int n = 0; n < kMaxLines; ++n) {
        const int phases = n < Total_Line ? std::max(0, lines[n].APhaseNum) : 0;
        lineStart[n + 1] = std::min(lineStart[n] + phases, 1 << 24);
    }
}

int ChannelModel::ambientProbeChannel() const {
    if (!(EnvTemp <= -100.0f)) return -1;
    const double p = -static_cast<double>(EnvTemp) - 100.0;
    if (p >= kMaxAnalog) return -1;
    const int ch = static_cast<int>(p);
    return ch < Analog_Num ? ch : -1;
}

std::string ChannelModel::ambientProbeHint() const {
    const int ch = ambientProbeChannel();
    return std::string("<=-100时用室温探头:") + (ch < 0 ? std::string("?") : analog[ch].ChnName);
}

double volts(double code, double zeroCode, double fullScaleCode) {
    const double span = fullScaleCode - zeroCode;
    if (span == 0.0) return 0.0;  // a degenerate card setting must not divide by zero
    return (code - zeroCode) / span * 5.0;
}

double engineeringValue(const AnalogChannel& ch, double code, double zeroCode,
                        double fullScaleCode) {
    return ch.ChnCoeA + ch.ChnCoeB * volts(code, zeroCode, fullScaleCode);
}

const char* channelKindText(int kind) {
    return kind >= 0 && kind < 10 ? kKinds[kind].text : kKinds[0].text;
}

std::string channelKindDescription(int kind, double fullScaleCode, double preAmp) {
    if (kind < 0 || kind >= 10) kind = 0;
    if (kKinds[kind].description) return kKinds[kind].description;
    const int32_t n = preAmp == 0.0 ? 0 : base::truncToInt(fullScaleCode / preAmp);
    return "(0~" + std::to_string(n) + ")" + kKinds[kind].text;
}

int channelKindFromText(const std::string& text) {
    for (int i = 0; i < 10; ++i)
        if (text == kKinds[i].text) return i;
    return 0;
}

int nextChannelKind(int kind) {
    switch (kind) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 5;
        case 5: return 8;
        default: return 0;
    }
}

const char* analogCompressText(int type) {
    return type >= 0 && type < 6 ? kAnalogCompress[type] : kAnalogCompress[0];
}
int analogCompressFromText(const std::string& text) { return indexOf(kAnalogCompress, text); }

const char* switchStartText(int flag) {
    return flag >= 0 && flag < 6 ? kSwitchStart[flag] : kSwitchStart[0];
}
int switchStartFromText(const std::string& text) { return indexOf(kSwitchStart, text); }

const char* switchCompressText(int type) {
    if (type > 5) return kSwitchCompress[5];
    return type >= 0 ? kSwitchCompress[type] : kSwitchCompress[0];
}
int switchCompressFromText(const std::string& text) { return indexOf(kSwitchCompress, text); }

std::string channelPropertyLabel(int channel, const AnalogChannel& ch, double fullScaleCode) {
    return "通道" + std::to_string(channel) + ": " +
           channelKindDescription(ch.ChnIDDC, fullScaleCode, ch.ChnPreAmp) +
           "通道; 压缩记录方式：区间" + analogCompressText(ch.ChnACompressType);
}

}  // namespace movanta::config
