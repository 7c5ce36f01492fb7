#include "display/mark_menus.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace movanta::display {

namespace {

struct ItemDef {
    int32_t type;
    const char* name;  // object name without the mark's digit
    const char* caption;
    bool mark2Only;
    bool visible;
};

constexpr ItemDef kItems[] = {
    {0, "menuMarkInst", "瞬时值", false, true},
    {1, "menuMarkAvg", "周波平均值", false, true},
    {2, "menuMarkEffective", "交流有效值", false, true},
    {3, "menuMarkPhase", "相位角度", false, true},
    {4, "menuMark1PerFrq", "一周波频率", false, true},
    {5, "menuMark2PerFrq", "二周波频率", false, true},
    {6, "menuMark4PerFrq", "四周波频率", false, true},
    {7, "menuMarkHexAD", "十六进制AD值", false, true},
    {12, "menuMarkHarmonicsN", nullptr, false, true},
    {13, "menuMarkAlgorithmList", "算法触发情况", false, true},
    {14, "menuMarkAlgorithmValue", nullptr, false, true},
    {15, "menuMarkRatio", nullptr, true, false},
    {16, "menuMarkRatioR", nullptr, true, false},
    {17, "menuMarkPeriod", nullptr, true, false},
    {18, "menuMarkIncN", nullptr, false, false},
    {19, "menuMarkAnalSpeed", "模拟量转速", false, true},
    {20, "menuMarkRangeSum", "标线间累加值", false, true},
    {21, "menuMarkRangeAvg", "标线间平均值", false, true},
};

const ItemDef* itemOf(int mark, int32_t type) {
    for (const ItemDef& d : kItems)
        if (d.type == type && (mark == 2 || !d.mark2Only)) return &d;
    return nullptr;
}

std::string withN(const char* head, const char* letter, int32_t n) {
    return std::string(head) + "(" + letter + "=" + std::to_string(n) + ")";
}

int32_t& harmonicRef(MarkState& m, int mark) {
    return mark == 2 ? m.settings.MarkHarmonics2 : m.settings.MarkHarmonics1;
}
int32_t& incrementRef(MarkState& m, int mark) {
    return mark == 2 ? m.settings.MarkInc2 : m.settings.MarkInc1;
}
int32_t& algorithmRef(MarkState& m, int mark) {
    return mark == 2 ? m.settings.MarkAlgorithm2 : m.settings.MarkAlgorithm1;
}

/// The parameter an input box edits, with its lower limit.
int32_t* promptedValue(MarkState& m, int mark, int32_t type, int32_t* lowest) {
    switch (static_cast<MarkType>(type)) {
        case MarkType::Harmonic:
            *lowest = 0;
            return &harmonicRef(m, mark);
        case MarkType::Increment:
            *lowest = 0;
            return &incrementRef(m, mark);
        case MarkType::Ratio:
            *lowest = 2;
            return &m.settings.MarkRatioN2;
        case MarkType::RelativeRatio:
            *lowest = 2;
            return &m.settings.MarkRatioRN2;
        case MarkType::Period:
            *lowest = 2;
            return &m.settings.MarkPeriodN2;
        default:
            return nullptr;
    }
}

}  // namespace

std::string markTypeCaption(const MarkState& m, int mark, int32_t type) {
    const ItemDef* d = itemOf(mark, type);
    if (!d) return {};
    const config::MarkSettings& s = m.settings;
    switch (static_cast<MarkType>(type)) {
        case MarkType::Harmonic:
            return withN("n次谐波量", "n", m.harmonic(mark));
        case MarkType::AlgorithmValue:
            return withN("算法m计算值", "m", m.algorithm(mark));
        case MarkType::Ratio:
            return withN("前n点变化率", "n", s.MarkRatioN2);
        case MarkType::RelativeRatio:
            return withN("相对变化率", "n", s.MarkRatioRN2);
        case MarkType::Period:
            return withN("前n点周期", "n", s.MarkPeriodN2);
        case MarkType::Increment:
            return withN("n周波增量", "n", m.increment(mark));
        default:
            return d->caption;
    }
}

std::vector<MarkTypeItem> markTypeItems(const MarkState& m, int mark) {
    mark = mark == 2 ? 2 : 1;
    std::vector<MarkTypeItem> items;
    for (const ItemDef& d : kItems) {
        if (d.mark2Only && mark != 2) continue;
        items.push_back(
            {d.type, d.name + std::to_string(mark), markTypeCaption(m, mark, d.type), d.visible});
    }
    return items;
}

MarkPrompt markTypePrompt(const MarkState& m, int mark, int32_t type, bool startup) {
    MarkPrompt p;
    if (startup) return p;
    const config::MarkSettings& s = m.settings;
    auto box = [&](const char* title, const char* prompt, int32_t value) {
        p.kind = MarkPromptKind::InputBox;
        p.title = title;
        p.prompt = prompt;
        p.value = std::to_string(value);
    };
    switch (static_cast<MarkType>(type)) {
        case MarkType::Harmonic:
            box("瞬时显示n次谐波量", "请输入谐波次数n(n>=0):    ", m.harmonic(mark));
            break;
        case MarkType::Ratio:
            box("计算变化率用前n个采样点", "请输入计算变化率用点数n(>=2):   ", s.MarkRatioN2);
            break;
        case MarkType::RelativeRatio:
            box("计算相对变化率用前n个采样点",
                "请输入计算相对变化率用点数n(>=2):   ", s.MarkRatioRN2);
            break;
        case MarkType::Period:
            box("计算周期用前n个采样点", "请输入周期用点数n(>=2):   ", s.MarkPeriodN2);
            break;
        case MarkType::Increment:
            box("瞬时显示n周波增量",
                mark == 2 ? "请输入周波数n(n>0):   " : "请输入周波n(n>0):   ", m.increment(mark));
            break;
        case MarkType::AlgorithmValue:
            p.kind = MarkPromptKind::AlgorithmDialog;
            p.value = std::to_string(m.algorithm(mark));
            break;
        case MarkType::AnalogSpeed:
            p.kind = MarkPromptKind::SpeedDialog;
            break;
        default:
            break;
    }
    return p;
}

std::string applyMarkPromptText(MarkState& m, int mark, int32_t type, const std::string& text) {
    int32_t lowest = 0;
    if (int32_t* value = promptedValue(m, mark, type, &lowest))
        if (const auto typed = base::parseInt(text)) *value = std::max(*typed, lowest);
    return markTypeCaption(m, mark, type);
}

std::string applyMarkAlgorithm(MarkState& m, int mark, int32_t algorithm, int32_t algorithmCount) {
    algorithmRef(m, mark) = std::clamp(algorithm, 0, std::max(0, algorithmCount - 1));
    return markTypeCaption(m, mark, static_cast<int32_t>(MarkType::AlgorithmValue));
}

void setMarkType(MarkState& m, int mark, int32_t type) {
    m.typeRef(mark) = type;
}

int32_t restoredMarkType(int mark, int32_t stored) {
    switch (stored) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 12:
        case 13:
        case 14:
        case 18:
        case 20:
        case 21:
            return stored;
        case 15:
        case 16:
        case 17:
            return mark == 2 ? stored : 0;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- speed dialog

SpeedDialogFields speedDialogFields(const MarkState& m, int mark) {
    SpeedDialogFields f;
    f.numS = std::to_string(m.speedSamples(mark));
    f.numP = std::to_string(m.speedPeriods(mark));
    f.threshold = std::to_string(m.settings.MarkAnalSpeedThresholdV);
    f.scale = base::formatFixed(m.settings.MarkAnalSpeedScale, 2);
    f.units = m.settings.MarkSpeedUnit;
    return f;
}

std::string speedVoltText(const std::string& threshold, double zeroCode, double fullScaleCode) {
    const auto typed = base::parseInt(threshold);
    double code = typed ? static_cast<double>(*typed) : zeroCode;
    code = std::clamp(code, 0.0, std::max(0.0, fullScaleCode));
    double span = fullScaleCode - zeroCode;
    if (span == 0.0) span = 1.0;
    return "等价电压" + base::formatFixed((code - zeroCode) / span * 5.0, 1) + "V";
}

void applySpeedDialog(MarkState& m, int mark, const SpeedDialogFields& f, double zeroCode,
                      double fullScaleCode) {
    config::MarkSettings& s = m.settings;
    auto count = [](const std::string& text) { return std::max(1, base::intOr(text, 1)); };
    (mark == 2 ? s.MarkAnalSpeedNumS2 : s.MarkAnalSpeedNumS1) = count(f.numS);
    (mark == 2 ? s.MarkAnalSpeedNumP2 : s.MarkAnalSpeedNumP1) = count(f.numP);
    const int32_t low = base::truncToInt(zeroCode);
    const int32_t high = std::max(low, base::truncToInt(fullScaleCode));
    s.MarkAnalSpeedThresholdV = std::clamp(base::intOr(f.threshold, low), low, high);
    s.MarkAnalSpeedScale = static_cast<float>(base::doubleOr(f.scale, 1.0));
    s.MarkSpeedUnit = f.units;
}

}  // namespace movanta::display
