#include "config/dialog_rules.h"

#include <algorithm>
#include <limits>

#include "base/gbk.h"
#include "base/numbers.h"

namespace movanta::config {

using base::parseDouble;
using base::parseInt;

namespace {

int32_t clampPage(int32_t page, int32_t totalPages) {
    return std::clamp(page, 0, std::max(0, totalPages - 1));
}

int32_t typedIntOr(const std::string& text, int32_t def) { return parseInt(text).value_or(def); }

/// A typed real for a 32-bit float field: unreadable text gives `def`, a
/// number beyond the float range is held at its largest value.
float typedFloat(const std::string& text, double def) {
    const double v = parseDouble(text).value_or(def);
    const double lim = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -lim, lim));
}

/// A float field still showing the text it was shown with keeps its value:
/// the dialogs show fewer digits than a float holds, and confirming a dialog
/// must not round what a calibration stored.
float typedFloatKeeping(const std::string& text, const std::string& shown, float current,
                        double def) {
    return text == shown ? current : typedFloat(text, def);
}

/// The gain and the magnification divide the codes of a channel: a zero
/// would make every later conversion divide by zero, so it takes the default.
float nonZeroOr(float v, float def) {
    return v == 0.0f ? def : v;
}

std::string fixed2(float v) {
    return base::formatFixed(v, 2);
}
std::string coeAText(float v) {
    return base::formatGeneral(v, 6);
}
std::string coeBText(float v) {
    return base::formatGeneral(v, 7);
}
std::string preAmpText(float v) {
    return base::formatFixed(v, 4);
}

}  // namespace

// ---------------------------------------------------------------- group dialog

GroupDialogInput groupDialogFields(const ChannelModel& m) {
    return GroupDialogInput{std::to_string(m.Analog_Num), std::to_string(m.SW_Num), fixed2(m.ACFrq),
                            fixed2(m.EnvTemp), std::to_string(m.TotalPages)};
}

std::optional<DialogMessage> confirmGroupDialog(Configuration& cfg, const GroupDialogInput& in,
                                                const CardCapacity& cap) {
    const ChannelModel& m = cfg.channels;
    // Everything is worked out on the side and checked first; the model takes
    // the result in one step at the end, so a refusal changes nothing.

    // 1. The line-wide values.
    const float acFrq =
        std::max(typedFloatKeeping(in.acFrq, fixed2(m.ACFrq), m.ACFrq, 50.0), 0.001f);
    const float envTemp = typedFloatKeeping(in.envTemp, fixed2(m.EnvTemp), m.EnvTemp, 20.0);
    const int32_t totalPages = groupDialogTotalPages(in.totalPages);

    // 2. The lines must account for every analog channel, and the model holds
    // at most 100 of them whatever the lines say.
    const DialogMessage lineError{"模拟通道线路配置错误!", kCaptionNotAllowed};
    const int32_t r = typedIntOr(in.analog, m.Analog_Num);
    if (r < 0 || r > kMaxAnalog) return lineError;
    const int32_t s = std::min(r, kMaxLines);
    int64_t phases = 0;
    for (int n = 0; n < s; ++n) phases += m.lines[n].APhaseNum;
    if (phases != r) return lineError;

    // 3. Each line collects exactly its own channels.
    std::array<int32_t, kMaxAnalog> groupNo{};
    for (int i = 0; i < r; ++i)
        groupNo[i] = std::clamp(m.analog[i].ChnGroupNo, 0, std::max(0, s - 1));
    std::array<std::array<uint8_t, kLineMembers>, kMaxLines> members{};
    for (int n = 0; n < s; ++n) {
        members[n] = m.lines[n].members;
        int count = 0;
        for (int i = 0; i < r; ++i) {
            if (groupNo[i] != n) continue;
            if (count < kLineMembers) members[n][count] = static_cast<uint8_t>(i);
            ++count;
        }
        if (count > m.lines[n].APhaseNum)
            return DialogMessage{"组" + std::to_string(n) + "通道太多!", "通道分组错误"};
        if (count < m.lines[n].APhaseNum)
            return DialogMessage{"组" + std::to_string(n) + "通道太少!", "通道分组错误"};
    }

    // 4. Switch channels within what the card can take.
    const int32_t swNum = groupDialogTypedCount(in.binary, m.SW_Num, kMaxSwitch);
    if (cap.bound && cap.maxSwitch < swNum)
        return DialogMessage{"采集卡不支持这么多开关量通道!", kCaptionNotAllowed};

    // 5. The whole frame within the card's scan words.
    const int32_t numChn = r + (swNum + 15) / 16;
    if (numChn > cap.maxFrameWords)
        return DialogMessage{"AD板总通道数超过了 " + std::to_string(cap.maxFrameWords),
                             kCaptionNotAllowed};

    // 6. All checks passed: apply.
    ChannelModel& w = cfg.channels;
    w.ACFrq = acFrq;
    w.EnvTemp = envTemp;
    w.TotalPages = totalPages;
    for (int i = 0; i < r; ++i) w.analog[i].ChnGroupNo = groupNo[i];
    for (int n = 0; n < s; ++n) w.lines[n].members = members[n];
    w.SW_Num = swNum;
    cfg.card.NumChn = static_cast<int16_t>(numChn);
    if (cap.hasSwitchInputs()) cfg.card.BegChn = static_cast<int16_t>(r);
    w.Total_Line = s;
    w.Analog_Num = r;
    w.rebuildLineStart();
    return std::nullopt;
}

std::optional<DialogMessage> groupDialogAfterClose(const Configuration& cfg) {
    if (cfg.card.NumChn < cfg.channels.Analog_Num)
        return DialogMessage{"模拟通道数大于AD板总通道数!", "模拟通道设置错误"};
    return std::nullopt;
}

int32_t groupDialogPointsPerCycle(const Configuration& cfg, const std::string& typedAcFrq) {
    const double acFrq = std::max(parseDouble(typedAcFrq).value_or(50.0), 0.001);
    return pointsPerCycle(cfg.card.ChnFrq, acFrq);
}

void takeGroupDialogEdits(Configuration& cfg, const Configuration& edited) {
    ChannelModel& m = cfg.channels;
    const ChannelModel& e = edited.channels;
    m.Analog_Num = e.Analog_Num;
    m.SW_Num = e.SW_Num;
    m.Total_Line = e.Total_Line;
    m.TotalPages = e.TotalPages;
    m.ACFrq = e.ACFrq;
    m.EnvTemp = e.EnvTemp;
    m.analog = e.analog;
    m.sw = e.sw;
    // The lines' measurement results belong to the running program, not to the dialog.
    for (int n = 0; n < kMaxLines; ++n) {
        m.lines[n].AName = e.lines[n].AName;
        m.lines[n].APhaseNum = e.lines[n].APhaseNum;
        m.lines[n].members = e.lines[n].members;
    }
    m.lineStart = e.lineStart;
    cfg.card.NumChn = edited.card.NumChn;
    cfg.card.BegChn = edited.card.BegChn;
}

int32_t groupDialogTypedCount(const std::string& text, int32_t current, int32_t max) {
    return std::clamp(typedIntOr(text, current), 0, max);
}

int32_t groupDialogTotalPages(const std::string& text) {
    return std::max(1, typedIntOr(text, 1));
}

std::string groupDialogProbeHint(const ChannelModel& m, const std::string& typedEnvTemp) {
    const double t = parseDouble(typedEnvTemp).value_or(20.0);
    std::string name = "?";
    if (t <= -100.0) {
        const double p = -t - 100.0;
        if (p < m.Analog_Num) name = m.analog[static_cast<std::size_t>(p)].ChnName;
    }
    return "<=-100时用室温探头:" + name;
}

// ---------------------------------------------------------------- channel dialogs

const std::array<const char*, kChannelRows> kChannelRowTitles = {
    "通道序号", "通道名称",     "所属页号", "单位",           "系数A",     "系数B",
    "通道类型", "显示放大倍数", "压缩方式", "显示小数点位数", "坐标0的值", "显示高度份额",
};

ChannelColumn channelColumnFor(const AnalogChannel& c, int index) {
    ChannelColumn col;
    col[kChnRowNumber] = std::to_string(index);
    col[kChnRowName] = c.ChnName;
    col[kChnRowPage] = std::to_string(c.ChnPageNo);
    col[kChnRowUnits] = c.ChnUnits;
    col[kChnRowCoeA] = coeAText(c.ChnCoeA);
    col[kChnRowCoeB] = coeBText(c.ChnCoeB);
    col[kChnRowKind] = channelKindText(c.ChnIDDC);
    col[kChnRowPreAmp] = preAmpText(c.ChnPreAmp);
    col[kChnRowCompress] = analogCompressText(c.ChnACompressType);
    col[kChnRowDigits] = std::to_string(c.ChnDigiPoint);
    col[kChnRowAxialZero] = std::to_string(c.ChnAxialZero);
    col[kChnRowYWeight] = std::to_string(c.ChnYWeight);
    return col;
}

std::string channelColumnLabel(int channel, const ChannelColumn& col, double fullScaleCode) {
    AnalogChannel c;
    c.ChnIDDC = channelKindFromText(col[kChnRowKind]);
    c.ChnPreAmp = nonZeroOr(typedFloat(col[kChnRowPreAmp], 1.0), 1.0f);
    c.ChnACompressType = analogCompressFromText(col[kChnRowCompress]);
    return channelPropertyLabel(channel, c, fullScaleCode);
}

std::optional<std::string> channelCellDoubleClick(int row, const std::string& text,
                                                  double zeroCode) {
    switch (row) {
        case kChnRowKind:
            return channelKindText(nextChannelKind(channelKindFromText(text)));
        case kChnRowCompress:
            return analogCompressText((analogCompressFromText(text) + 1) % 6);
        case kChnRowAxialZero:
            return std::to_string(base::truncToInt(zeroCode));
        case kChnRowYWeight:
            return std::string("100");
        default:
            return std::nullopt;
    }
}

void confirmChannelDialog(Configuration& cfg, const std::vector<ChannelColumn>& columns,
                          const std::vector<std::string>& lineNames) {
    ChannelModel& m = cfg.channels;
    const int32_t axialZero = base::truncToInt(cfg.card.VZero);
    const int count = std::min<int>(static_cast<int>(columns.size()), kMaxAnalog);
    for (int i = 0; i < count; ++i) {
        const ChannelColumn& col = columns[i];
        AnalogChannel& c = m.analog[i];
        c.ChnName = base::cutToGbkBytes(col[kChnRowName], kNameBytes);
        c.ChnPageNo = clampPage(typedIntOr(col[kChnRowPage], 0), m.TotalPages);
        c.ChnUnits = base::cutToGbkBytes(col[kChnRowUnits], kNameBytes);
        c.ChnCoeA = typedFloatKeeping(col[kChnRowCoeA], coeAText(c.ChnCoeA), c.ChnCoeA, 0.0);
        c.ChnCoeB = nonZeroOr(
            typedFloatKeeping(col[kChnRowCoeB], coeBText(c.ChnCoeB), c.ChnCoeB, 1.0), 1.0f);
        c.ChnIDDC = channelKindFromText(col[kChnRowKind]);
        c.ChnPreAmp = nonZeroOr(
            typedFloatKeeping(col[kChnRowPreAmp], preAmpText(c.ChnPreAmp), c.ChnPreAmp, 1.0), 1.0f);
        c.ChnACompressType = analogCompressFromText(col[kChnRowCompress]);
        c.ChnDigiPoint = std::clamp(typedIntOr(col[kChnRowDigits], 4), 0, 7);
        const auto zero = parseInt(col[kChnRowAxialZero]);
        c.ChnAxialZero = (zero && *zero >= 0 && *zero <= 65535) ? *zero : axialZero;
        c.ChnYWeight = std::clamp(typedIntOr(col[kChnRowYWeight], 100), 5, 2000);
        c.ChnGroupNo = i;
    }
    for (int n = 0; n < kMaxLines; ++n) {
        if (n < static_cast<int>(lineNames.size()))
            m.lines[n].AName = base::cutToGbkBytes(lineNames[n], kNameBytes);
        int phases = 0;
        for (int i = 0; i < count; ++i)
            if (m.analog[i].ChnGroupNo == n) ++phases;
        m.lines[n].APhaseNum = phases;
    }
    m.rebuildLineStart();
}

const std::array<const char*, kSwitchColumns> kSwitchColumnTitles = {
    "序号",           "名称",     "启动标志",     "预记录时间ms", "记录时间ms",
    "压缩记录时间ms", "所属页号", "压缩记录方式", "显示高度份额",
};

SwitchRow switchRowFor(const SwitchChannel& c, int index) {
    SwitchRow row;
    row[kSwColNumber] = std::to_string(index);
    row[kSwColName] = c.SWName;
    row[kSwColStart] = switchStartText(c.SWStartID);
    row[kSwColPreTime] = std::to_string(c.SWPreRecordTime);
    row[kSwColTime] = std::to_string(c.SWRecordTime);
    row[kSwColCompressTime] = std::to_string(c.SWCompressRecordTime);
    row[kSwColPage] = std::to_string(c.SWPageNo);
    row[kSwColCompress] = switchCompressText(c.SWBCompressType);
    row[kSwColYWeight] = std::to_string(c.SWYWeight);
    return row;
}

std::optional<std::string> switchCellDoubleClick(int column, const std::string& text) {
    switch (column) {
        case kSwColStart:
            return switchStartText((switchStartFromText(text) + 1) % 6);
        case kSwColCompress:
            return switchCompressText((switchCompressFromText(text) + 1) % 6);
        default:
            return std::nullopt;
    }
}

void confirmSwitchDialog(Configuration& cfg, const std::vector<SwitchRow>& rows) {
    ChannelModel& m = cfg.channels;
    const int count = std::min<int>(static_cast<int>(rows.size()), kMaxSwitch);
    for (int k = 0; k < count; ++k) {
        const SwitchRow& row = rows[k];
        SwitchChannel& c = m.sw[k];
        c.SWName = base::cutToGbkBytes(row[kSwColName], kNameBytes);
        c.SWStartID = switchStartFromText(row[kSwColStart]);
        c.SWPreRecordTime = typedIntOr(row[kSwColPreTime], 120);
        c.SWRecordTime = typedIntOr(row[kSwColTime], 520);
        c.SWCompressRecordTime = typedIntOr(row[kSwColCompressTime], 0);
        c.SWPageNo = clampPage(typedIntOr(row[kSwColPage], 0), m.TotalPages);
        c.SWBCompressType = switchCompressFromText(row[kSwColCompress]);
        c.SWYWeight = std::clamp(typedIntOr(row[kSwColYWeight], 50), 5, 2000);
    }
}

// ---------------------------------------------------------------- colour dialog

uint32_t parseColorHex(const std::string& text) { return base::parseHex(text).value_or(0x008000); }

int32_t colorNumOnLeave(const std::string& text, int32_t current) {
    const auto v = parseInt(text);
    return v ? std::clamp(*v, kMinColorNum, kColorSlots) : current;
}

std::string colorEntryPurpose(int entry) {
    switch (entry) {
        case 0: return "刻度线颜色";
        case 1: return "文字颜色";
        case 2: return "红标线颜色";
        case 3: return "黄标线颜色";
        default: return std::to_string(entry - 4) + "号曲线";
    }
}

std::string colorNoteText(int32_t analogNum) {
    return "注:每曲线1色需" + std::to_string(analogNum + 4) + "种方案";
}

std::string colorHexText(uint32_t color) { return base::formatHex(color, 8); }

std::string colorEntryChannels(const ChannelModel& m, int entry, int32_t colorNum) {
    const int traces = std::clamp(colorNum, kMinColorNum, kColorSlots) - 4;
    if (entry < 4 || entry - 4 >= traces) return {};
    std::string s;
    auto list = [&](int32_t count, const char* mark) {
        for (int c = entry - 4; c < count; c += traces) {
            if (!s.empty()) s += ',';
            s += mark + std::to_string(c);
        }
    };
    list(std::min(m.Analog_Num, kMaxAnalog), "");
    list(std::min(m.SW_Num, kMaxSwitch), "*");
    return s;
}

void restoreDefaultColors(ColorScheme& scheme, int32_t colorNum) {
    const int n = std::clamp(colorNum, 0, kColorSlots);
    for (int row = 0; row < 2; ++row)
        for (int e = 0; e < n; ++e) scheme.rows[row][e] = defaultColor(row, e);
}

// ---------------------------------------------------------------- VPage dialog

std::pair<int32_t, int32_t> vpageRowCounts(const ChannelModel& m, const std::string& analog,
                                           const std::string& binary) {
    int32_t a = std::clamp(typedIntOr(analog, 0), 0, m.Analog_Num);
    const int32_t b = std::clamp(typedIntOr(binary, 0), 0, m.SW_Num);
    if (a == 0 && b == 0) a = 1;
    return {a, b};
}

int32_t vpageRowNumber(const std::string& text, int row) { return typedIntOr(text, row); }

void resizeVPageRows(std::vector<int32_t>& rows, int32_t count, int32_t channels) {
    const std::size_t n = static_cast<std::size_t>(std::clamp(count, 0, kVPageListSize));
    while (rows.size() < n) {
        // The last row may hold any typed number; the next one is taken from
        // it without overflowing.
        const int64_t next = rows.empty() ? 0 : static_cast<int64_t>(rows.back()) + 1;
        rows.push_back(channels > 0 ? static_cast<int32_t>(((next % channels) + channels) % channels) : 0);
    }
    rows.resize(n);
}

void fillVPageRowsFromFirst(std::vector<int32_t>& rows, int32_t channels) {
    if (rows.size() < 2) return;
    const int64_t first = rows.front();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const int64_t next = first + static_cast<int64_t>(i);
        rows[i] = channels > 0 ? static_cast<int32_t>(((next % channels) + channels) % channels) : 0;
    }
}

VPageRows vpageRowsFromAlgorithm(const TriggerAlgorithm& a, const ChannelModel& m) {
    VPageRows rows;
    for (int i = 0; i < a.usedChannels(); ++i) rows.analog.push_back(a.Channel[static_cast<std::size_t>(i)]);
    for (int i = 0; i < a.associatedAnalog(); ++i)
        rows.analog.push_back(a.AssAnalogChn[static_cast<std::size_t>(i)]);
    for (int i = 0; i < a.associatedSwitch(); ++i) rows.sw.push_back(a.AssSWChn[static_cast<std::size_t>(i)]);
    // The counts obey the same limits as typed counts.
    const auto [na, nb] =
        vpageRowCounts(m, std::to_string(rows.analog.size()), std::to_string(rows.sw.size()));
    resizeVPageRows(rows.analog, na, m.Analog_Num);
    resizeVPageRows(rows.sw, nb, m.SW_Num);
    return rows;
}

VPage confirmVPageDialog(const ChannelModel& m, const std::vector<std::string>& analogRows,
                         const std::vector<std::string>& switchRows) {
    VPage p;
    const int total = std::min(m.Analog_Num + m.SW_Num, kVPageListSize);
    const int a = std::min(static_cast<int>(analogRows.size()), total);
    for (int i = 0; i < a; ++i)
        p.list[i] = std::clamp(typedIntOr(analogRows[i], i), 0, std::max(0, m.Analog_Num - 1));
    const int b = std::min(static_cast<int>(switchRows.size()), total - a);
    for (int i = 0; i < b; ++i)
        p.list[a + i] = std::clamp(typedIntOr(switchRows[i], i), 0, std::max(0, m.SW_Num - 1));
    p.analogCount = a;
    p.switchCount = b;
    return p;
}

// ---------------------------------------------------------------- card dialog

int32_t roundBlockSize(int32_t numSamp, int32_t numChn, int32_t minBlockWords) {
    numSamp = std::max(numSamp, 1);
    if (numChn <= 0) return numSamp;
    if (static_cast<int64_t>(numChn) * numSamp < minBlockWords) {
        numSamp = minBlockWords / numChn;
        if (static_cast<int64_t>(numChn) * numSamp < minBlockWords) ++numSamp;
    }
    return numSamp;
}

double cardDialogFrequency(const Configuration& cfg, const CardCapacity& cap, bool borrowed,
                           int32_t numChn, int32_t frqSamp, bool resamp, int32_t resampNum) {
    double f = frqSamp;
    if (cap.bound && cap.channelFrq && !borrowed)
        f = cap.channelFrq(numChn - (cfg.channels.SW_Num + 15) / 16, frqSamp);
    if (resamp && resampNum != 0) f /= resampNum;
    return f;
}

std::string adBitTooLargeHint(int32_t adBit) {
    return "提示：要求AD位数<=16,但实际为" + std::to_string(adBit);
}

CardDialogResult confirmCardDialog(Configuration& cfg, const CardDialogInput& in,
                                   const CardCapacity& cap, bool borrowed,
                                   bool blockRateConfirmed) {
    // Fields that must hold a number: check them all before anything changes,
    // so that a refused OK never leaves half the card settings applied.
    auto notNumber = [](const std::string& text) {
        return CardDialogResult{CardDialogOutcome::Error,
                                {"'" + text + "' 不是有效的数值", "错误"}};
    };
    const auto ioBase = base::parseHex(in.ioBase);
    if (!ioBase) return notNumber(in.ioBase);
    const auto physAddr = base::parseHex(in.physAddr);
    if (!physAddr) return notNumber(in.physAddr);
    const auto irq = parseInt(in.irq);
    if (!irq) return notNumber(in.irq);
    const auto begChn = parseInt(in.begChn);
    if (!begChn) return notNumber(in.begChn);
    const auto numChnTyped = parseInt(in.numChn);
    if (!numChnTyped) return notNumber(in.numChn);
    const auto numBuf = parseInt(in.numBuf);
    if (!numBuf) return notNumber(in.numBuf);
    const auto numSampTyped = parseInt(in.numSamp);
    if (!numSampTyped) return notNumber(in.numSamp);
    const auto frqSamp = parseInt(in.frqSamp);
    if (!frqSamp) return notNumber(in.frqSamp);

    // A frequency of 0 or less would divide by zero in every later step.
    const int32_t frequency = std::max(*frqSamp, 1);
    const int32_t numChn = std::clamp(*numChnTyped, 1, std::max(1, cap.maxFrameWords));
    const int32_t numSamp = roundBlockSize(*numSampTyped, numChn, cap.minBlockWords);
    const int32_t resampNum = std::clamp(typedIntOr(in.resampNum, 2), 2, 1000);
    const bool simulate = cap.bound ? in.simulate : true;

    if (!blockRateConfirmed && !simulate) {
        const double f = cardDialogFrequency(cfg, cap, borrowed, numChn, frequency,
                                             in.onlineResamp, resampNum);
        if (f / numSamp > 50.0)
            return CardDialogResult{
                CardDialogOutcome::Question,
                {"对当前采集率来说，录波器方式下每通道采样数可能太小，继续否？", "请再次确认"}};
    }

    CardSettings& c = cfg.card;
    c.SimulateAD = simulate ? 1 : 0;
    c.SimulateRandom = in.simulateRandom ? 1 : 0;
    c.IOBase = static_cast<uint16_t>(std::min<uint32_t>(*ioBase, 0xFFFF));
    c.PhysAddr = static_cast<int32_t>(*physAddr);
    c.IRQNum = static_cast<uint16_t>(*irq >= 0 && *irq <= 15 ? *irq : 5);
    c.BegChn = static_cast<int16_t>(*begChn >= 0 && *begChn <= 32 ? *begChn : 0);
    c.NumChn = static_cast<int16_t>(numChn);
    c.NumBuf = static_cast<int16_t>(*numBuf < 2 ? 5 : std::min(*numBuf, 32767));
    c.NumSamp = numSamp;
    c.FrqSamp = frequency;
    c.AmpGain = static_cast<int16_t>(std::clamp(typedIntOr(in.ampGain, 1), -32768, 32767));
    if (const auto bits = parseInt(in.adBit)) c.ADBit = std::clamp(*bits, 8, 16);
    c.ADBit = std::clamp(c.ADBit, 8, 16);
    c.VZero = zeroCodeFromAdBit(c.ADBit);
    c.VMax = fullScaleFromAdBit(c.ADBit);
    // The simulated source delivers blocks as they are: no filter, no resampling.
    c.OnlineFilter = (in.onlineFilter && !simulate) ? 1 : 0;
    c.OnlineResamp = (in.onlineResamp && !simulate) ? 1 : 0;
    c.FilterCoe = std::clamp(typedIntOr(in.filterCoe, 950), 1, 999);
    c.ResampNum = resampNum;
    c.ResampMode = in.resampKeepLast ? 1 : 0;
    if (in.simulateType) c.SimulateType = *in.simulateType;
    if (in.simulateFile) c.SimulateFile = *in.simulateFile;
    if (in.simulateInterval) c.SimulateInterval = std::max(0, *in.simulateInterval);
    return {};
}

std::string cardDialogOpeningFrequencyText(double frequency) {
    return "每通道采样频率=" + base::formatFixed(frequency, 3) + " Hz";
}

std::string cardDialogFrequencyText(double frequency) {
    return "每通道采样频率=" + base::formatGeneral(frequency, 4) + " Hz";
}

std::string blockSizeHint(int32_t minBlockWords, int32_t numChn) {
    return "最小值=" + std::to_string(numChn > 0 ? minBlockWords / numChn : minBlockWords);
}

bool adBitMismatch(const CardSettings& card) {
    if (card.ADBit < 1 || card.ADBit > 32) return true;
    return static_cast<int64_t>(base::truncToInt(card.VZero)) != (int64_t{1} << (card.ADBit - 1));
}

int32_t filterCoeOnLeave(const std::string& text) { return std::clamp(typedIntOr(text, 950), 1, 999); }
int32_t resampNumOnLeave(const std::string& text) { return std::clamp(typedIntOr(text, 2), 2, 1000); }

int32_t simulateIntervalFromText(const std::string& text) { return std::max(0, typedIntOr(text, 0)); }

std::string simulateIntervalCaption(int32_t ms) { return "仿真数据块时延(" + std::to_string(ms) + "ms)"; }

float cardDialogChannelFrequency(const Configuration& cfg, const CardCapacity& cap, bool borrowed,
                                 int32_t oldFrqSamp, float oldChnFrq) {
    double f = 0.0;
    if (borrowed || !cap.bound) {
        // The old frequency may be a record's, not what this machine's card
        // would deliver: keep its ratio to the nominal frequency.
        f = oldFrqSamp > 0 && oldChnFrq > 0.0f
                ? static_cast<double>(cfg.card.FrqSamp) * oldChnFrq / oldFrqSamp
                : static_cast<double>(cfg.card.FrqSamp);
    } else {
        f = channelFrequency(cfg.card, cfg.channels.Analog_Num, cap);
    }
    return f >= 0.0 ? static_cast<float>(f) : 1.0f;  // also NaN
}

// ---------------------------------------------------------------- recorder dialog

int32_t compressRatioFor(int32_t typed, int32_t compressType, int32_t ppc) {
    if (typed == 1) return ppc;
    if (compressType == 0 && typed < ppc) return ppc;
    return std::max(1, typed);
}

bool confirmRecorderDialog(Configuration& cfg, const RecorderDialogInput& in) {
    RecorderSettings& r = cfg.recorder;
    ChannelModel& m = cfg.channels;
    m.CompressType = in.compressType >= 0 && in.compressType <= 4 ? in.compressType : 0;
    m.CompressRatio = compressRatioFor(typedIntOr(in.compressRatio, 1), m.CompressType,
                                       pointsPerCycle(cfg.card.ChnFrq, m.ACFrq));
    const int32_t oldMaxBlock = r.MaxBlock;
    r.MaxBlock = typedIntOr(in.maxBlock, r.MaxBlock);
    if (r.MaxBlock < 15 && r.MaxBlock != 1) r.MaxBlock = 15;
    r.FaultBlockNum = std::min(typedIntOr(in.faultBlockNum, r.FaultBlockNum), r.MaxBlock - 10);
    if (r.FaultBlockNum < 0) r.FaultBlockNum = 1;
    r.CompressFaultBlockNum =
        std::max(0, std::min(typedIntOr(in.compressFaultBlockNum, r.CompressFaultBlockNum),
                             r.MaxBlock - r.FaultBlockNum - 5));
    r.FileNum = std::max(20, typedIntOr(in.fileNum, r.FileNum));
    r.EndBlock = std::max(0, typedIntOr(in.endBlock, r.EndBlock));
    r.MovantaDispFrq = std::clamp(typedIntOr(in.dispFrq, 1000), 50, 15000);
    r.AutoStart = in.autoStart ? 1 : 0;
    r.AutoRestoreCfg = in.autoRestoreCfg ? 1 : 0;
    r.AutoPrint = in.autoPrint ? 1 : 0;
    return r.MaxBlock != oldMaxBlock;
}

std::string recorderSummary(const Configuration& cfg) {
    const CardSettings& c = cfg.card;
    const RecorderSettings& r = cfg.recorder;
    const double f = c.ChnFrq > 0 ? c.ChnFrq : 1.0;
    const double memKb = static_cast<double>(c.NumChn) * c.NumSamp * 2.0 * r.MaxBlock / 1024.0;
    const double manualBlocks =
        static_cast<double>(r.CompressFaultBlockNum) * cfg.channels.CompressRatio + r.FaultBlockNum + 1;
    return "实时波形使用内存=" + std::to_string(static_cast<int64_t>(memKb)) + "KB, 等价采样时间=" +
           base::formatFixed(static_cast<double>(c.NumSamp) * r.MaxBlock / f, 2) +
           "s, 手动记录长度=" + base::formatFixed(manualBlocks * c.NumSamp / f, 2) + "s";
}

}  // namespace movanta::config
