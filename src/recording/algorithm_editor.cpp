#include "recording/algorithm_editor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numbers.h"

namespace movanta::recording {

using config::AlgorithmTypeInfo;
using config::ChannelModel;
using config::kAlgorithmTypeCount;
using config::kMaxAlgorithms;
using config::TriggerAlgorithm;
using config::TriggerSettings;

namespace {

constexpr int kOfferedTypes = 7;
constexpr int kKinds = 9;

// Spellings of the channel kinds 0..8 in the places that show them.
constexpr const char* kGridTags[kKinds] = {"[交] ",   "[直] ",     "[计] ",   "[原始] ", "[K-TC] ",
                                           "[K-TC_C] ", "[J-TC] ", "[J-TC_C] ", "[Pt] "};
constexpr const char* kHintTags[kKinds] = {"[交] ",  "[直] ",    "[计] ",  "[原始] ", "[KTC] ",
                                           "[KTC_C] ", "[JTC] ", "[JTC_C] ", "[Pt] "};
constexpr const char* kListWords[kKinds] = {"交]",   "直]",       "计数]", "原始量]", "K热偶]",
                                            "补偿K热偶]", "J热偶]", "补偿J热偶]", "Pt电阻]"};
constexpr const char* kSummaryWords[kKinds] = {" [交流]", " [直流]",  " [计数]", " [原始量]",
                                               " [KTC]",  " [KTC_C]", " [JTC]",  " [JTC_C]",
                                               " [Pt]"};

/// Kind words exist for kinds 0..8; other kinds (the period kind) show none.
const char* kindWord(const char* const (&words)[kKinds], int kind) {
    return kind >= 0 && kind < kKinds ? words[kind] : "";
}

int analogLimit(const ChannelModel& m) { return std::clamp(m.Analog_Num, 0, config::kMaxAnalog); }
int switchLimit(const ChannelModel& m) { return std::clamp(m.SW_Num, 0, config::kMaxSwitch); }

bool validAnalog(int32_t ch, const ChannelModel& m) { return ch >= 0 && ch < analogLimit(m); }
bool validSwitch(int32_t ch, const ChannelModel& m) { return ch >= 0 && ch < switchLimit(m); }

const config::AnalogChannel& analog(const ChannelModel& m, int32_t ch) {
    return m.analog[static_cast<std::size_t>(ch)];
}

std::string channelDescription(int32_t ch, const ChannelModel& m) {
    if (!validAnalog(ch, m)) return "通道号太大或太小";
    const auto& c = analog(m, ch);
    return kindWord(kGridTags, c.ChnIDDC) + c.ChnName;
}

std::string rangeText(const AlgorithmTypeInfo& info, int j) {
    const auto& r = info.ranges[static_cast<std::size_t>(j)];
    const std::string unit = info.units[static_cast<std::size_t>(j)];
    if (r[0] == r[1]) return unit;
    return base::formatFixed(r[0], 1) + "~" + base::formatFixed(r[1], 1) + unit;
}

/// Rows of the detail grid of a record with `u` channels and `s` set points.
struct DetailLayout {
    int u, s;
    explicit DetailLayout(const TriggerAlgorithm& a) : u(a.usedChannels()), s(a.setPoints()) {}
    int channel(int i) const { return 2 + i; }
    int setPoint(int j) const { return u + 3 + j; }
    int time(int t) const { return u + s + 4 + t; }
    int assAnalog(int k) const { return u + s + 8 + k; }
    int assSwitch(int k) const { return u + s + 13 + k; }
    int rows() const { return u + s + 17; }
};

std::string cell(const std::vector<GridRow>& rows, int row) {
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)][1]
                                                            : std::string();
}

DetailRefusal notANumber(const std::string& text, int row) {
    DetailRefusal r;
    r.text = "'" + text + "' 不是有效的数值";
    r.caption = "错误";
    r.row = row;
    return r;
}

std::string joined(const std::array<int32_t, config::kMaxAssociated>& slots, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
        if (k) s += ",";
        s += std::to_string(slots[static_cast<std::size_t>(k)]);
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- type list

std::vector<std::string> offeredTypes() {
    std::vector<std::string> names;
    for (int t = 0; t < kOfferedTypes; ++t) names.emplace_back(config::algorithmType(t).name);
    return names;
}

int offeredTypeIndex(int type) { return type >= 0 && type < kOfferedTypes ? type : -1; }

TriggerFields triggerFields(const TriggerSettings& t) {
    return TriggerFields{t.IDStartBin != 0,
                         t.IDStartAnalog != 0,
                         t.IDPreventSameAlgorithm != 0,
                         std::to_string(t.TriggerTimeRange),
                         std::to_string(t.TriggerUpNum),
                         std::to_string(t.ConfirmTriggerNum)};
}

// ---------------------------------------------------------------- editor

AlgorithmEditor::AlgorithmEditor() {
    for (int i = 0; i < kMaxAlgorithms; ++i)
        m_records[static_cast<std::size_t>(i)] = config::defaultAlgorithm(i);
}

void AlgorithmEditor::open(const TriggerSettings& live) {
    m_records = live.algorithms;
    m_liveCount = std::clamp<int32_t>(live.Algorithm_Num, 0, kMaxAlgorithms);
    m_count = m_liveCount;
    if (m_selected < 0 || m_selected >= m_count) m_selected = 0;
}

const TriggerAlgorithm& AlgorithmEditor::record(int i) const {
    return m_records[static_cast<std::size_t>(std::clamp(i, 0, kMaxAlgorithms - 1))];
}

std::span<const TriggerAlgorithm> AlgorithmEditor::inForce() const {
    return std::span<const TriggerAlgorithm>(m_records).first(static_cast<std::size_t>(m_count));
}

TriggerAlgorithm& AlgorithmEditor::current() { return m_records[static_cast<std::size_t>(m_selected)]; }

void AlgorithmEditor::selectColumn(int column) {
    m_selected = std::clamp(column - 1, 0, kMaxAlgorithms - 1);
}

std::string AlgorithmEditor::selectedLabel() const {
    return std::to_string(m_selected) + "号启动算法:";
}

int AlgorithmEditor::changeCount(std::string_view text) {
    m_count = std::clamp<int32_t>(base::intOr(text, m_liveCount), 0, kMaxAlgorithms);
    // A selection past the count would be edited out of sight of the top grid.
    if (m_selected >= m_count) m_selected = 0;
    return topGridColumnCount();
}

std::vector<GridRow> AlgorithmEditor::topGridColumns() const {
    std::vector<GridRow> cols;
    cols.push_back({"算法序号", "算法名称", "算法类型"});
    for (int k = 0; k < m_count; ++k) {
        const TriggerAlgorithm& a = m_records[static_cast<std::size_t>(k)];
        cols.push_back({std::to_string(k), a.name(), config::algorithmType(a.Type).name});
    }
    if (m_count == 0) cols.push_back({});
    return cols;
}

bool AlgorithmEditor::chooseType(std::string_view comboText, int itemIndex) {
    int type = -1;
    for (int t = 0; t < kAlgorithmTypeCount && type < 0; ++t)
        if (comboText == config::algorithmType(t).name) type = t;
    if (type < 0) type = itemIndex;
    if (type < 0 || type >= kAlgorithmTypeCount) return false;

    const AlgorithmTypeInfo& info = config::algorithmType(type);
    TriggerAlgorithm& a = current();
    a.Type = type;
    a.UsedChn = info.channelCount;
    a.SetPointNum = info.setPointCount;
    a.PreRecordTime = info.preTime;
    a.RecordTime = info.postTime;
    a.CompressRecordTime = info.compressedTime;
    a.AssAnalogChnNum = 0;
    a.AssSWChnNum = 0;
    a.AssAnalogChn.fill(0);
    a.AssSWChn.fill(0);
    return true;
}

std::vector<GridRow> AlgorithmEditor::detailGrid(const ChannelModel& model) const {
    const TriggerAlgorithm& a = m_records[static_cast<std::size_t>(m_selected)];
    const AlgorithmTypeInfo& info = config::algorithmType(a.Type);
    const DetailLayout at(a);
    std::vector<GridRow> g(static_cast<std::size_t>(at.rows()));
    auto row = [&](int r) -> GridRow& { return g[static_cast<std::size_t>(r)]; };

    row(0) = {"参数名称", "参数值", "补充说明"};
    row(1) = {"", "输入通道号:", "通道属性、名称"};
    for (int i = 0; i < at.u; ++i) {
        const int32_t ch = a.Channel[static_cast<std::size_t>(i)];
        row(at.channel(i)) = {info.roles[static_cast<std::size_t>(i)], std::to_string(ch),
                              channelDescription(ch, model)};
    }
    row(at.u + 2) = {"", "输入整定值:", "整定值范围:"};
    for (int j = 0; j < at.s; ++j)
        row(at.setPoint(j)) = {info.setPointNames[static_cast<std::size_t>(j)],
                               base::formatFixed(a.SetPoint[static_cast<std::size_t>(j)], 2),
                               rangeText(info, j)};
    row(at.u + at.s + 3) = {"", "输入记录时间:", "缺省值:"};
    row(at.time(0)) = {"故障前时间:", std::to_string(a.PreRecordTime), std::to_string(info.preTime) + "ms"};
    row(at.time(1)) = {"故障后时间:", std::to_string(a.RecordTime), std::to_string(info.postTime) + "ms"};
    row(at.time(2)) = {"压缩记录时间:", std::to_string(a.CompressRecordTime),
                       std::to_string(info.compressedTime) + "ms"};
    row(at.u + at.s + 7) = {"", "关联模拟通道:", "通道名"};
    for (int k = 0; k < config::kMaxAssociated; ++k)
        row(at.assAnalog(k)) = {"模拟通道" + std::to_string(k),
                                k < a.associatedAnalog()
                                    ? std::to_string(a.AssAnalogChn[static_cast<std::size_t>(k)])
                                    : "",
                                ""};
    row(at.u + at.s + 12) = {"", "关联开关量通道:", "通道名"};
    for (int k = 0; k < config::kMaxAssociated; ++k)
        row(at.assSwitch(k)) = {"开关通道" + std::to_string(k),
                                k < a.associatedSwitch()
                                    ? std::to_string(a.AssSWChn[static_cast<std::size_t>(k)])
                                    : "",
                                ""};
    return g;
}

DetailRow AlgorithmEditor::detailRowKind(int row) const {
    const DetailLayout at(m_records[static_cast<std::size_t>(m_selected)]);
    const auto within = [row](int first, int n) { return row >= first && row < first + n; };
    if (row == 0) return DetailRow::Title;
    if (within(at.channel(0), at.u)) return DetailRow::Channel;
    if (within(at.setPoint(0), at.s)) return DetailRow::SetPoint;
    if (within(at.time(0), 3)) return DetailRow::Time;
    if (within(at.assAnalog(0), config::kMaxAssociated)) return DetailRow::AssociatedAnalog;
    if (within(at.assSwitch(0), config::kMaxAssociated)) return DetailRow::AssociatedSwitch;
    if (row > 0 && row < at.rows()) return DetailRow::Heading;
    return DetailRow::None;
}

std::optional<std::string> AlgorithmEditor::detailHint(int row, std::string_view text,
                                                       const ChannelModel& model) const {
    const DetailLayout at(m_records[static_cast<std::size_t>(m_selected)]);
    const bool analogRow = (row >= at.channel(0) && row < at.channel(at.u)) ||
                           (row >= at.assAnalog(0) && row < at.assAnalog(config::kMaxAssociated));
    const bool switchRow = row >= at.assSwitch(0) && row < at.assSwitch(config::kMaxAssociated);
    if (!analogRow && !switchRow) return std::nullopt;

    const auto n = base::parseInt(text);
    if (analogRow) {
        if (!n || !validAnalog(*n, model)) return "非法通道值";
        const auto& c = analog(model, *n);
        return kindWord(kHintTags, c.ChnIDDC) + c.ChnName + ": *" + base::formatFixed(c.ChnCoeB, 2) +
               c.ChnUnits;
    }
    if (!n || !validSwitch(*n, model)) return "非法通道值";
    return model.sw[static_cast<std::size_t>(*n)].SWName;
}

std::optional<DetailRefusal> AlgorithmEditor::takeOverDetail(const std::vector<GridRow>& rows,
                                                             const ChannelModel& model) {
    TriggerAlgorithm& a = current();
    const DetailLayout at(a);

    for (int i = 0; i < at.u; ++i) {
        const auto n = base::parseInt(cell(rows, at.channel(i)));
        a.Channel[static_cast<std::size_t>(i)] = n && validAnalog(*n, model) ? *n : 0;
    }
    for (int j = 0; j < at.s; ++j) {
        const std::string text = cell(rows, at.setPoint(j));
        const auto v = base::parseDouble(text);
        // A value beyond the float field would be stored as infinity, which
        // no threshold can be made of.
        if (!v || std::abs(*v) > double{std::numeric_limits<float>::max()})
            return notANumber(text, at.setPoint(j));
        a.SetPoint[static_cast<std::size_t>(j)] = static_cast<float>(*v);
    }
    int32_t* times[3] = {&a.PreRecordTime, &a.RecordTime, &a.CompressRecordTime};
    for (int t = 0; t < 3; ++t) {
        const std::string text = cell(rows, at.time(t));
        const auto v = base::parseInt(text);
        if (!v) return notANumber(text, at.time(t));
        *times[t] = *v;
    }

    const auto ownChannels = std::span(a.Channel).first(static_cast<std::size_t>(at.u));
    a.AssAnalogChnNum = 0;
    for (int k = 0; k < config::kMaxAssociated; ++k) {
        const std::string text = cell(rows, at.assAnalog(k));
        if (text.empty()) continue;
        const auto n = base::parseInt(text);
        if (!n || !validAnalog(*n, model)) continue;
        if (std::find(ownChannels.begin(), ownChannels.end(), *n) != ownChannels.end()) continue;
        const auto listed = std::span(a.AssAnalogChn).first(static_cast<std::size_t>(a.AssAnalogChnNum));
        if (std::find(listed.begin(), listed.end(), *n) != listed.end()) continue;
        a.AssAnalogChn[static_cast<std::size_t>(a.AssAnalogChnNum++)] = *n;
    }
    a.AssSWChnNum = 0;
    for (int k = 0; k < config::kMaxAssociated; ++k) {
        const std::string text = cell(rows, at.assSwitch(k));
        if (text.empty()) continue;
        const auto n = base::parseInt(text);
        if (!n || !validSwitch(*n, model)) continue;
        const auto listed = std::span(a.AssSWChn).first(static_cast<std::size_t>(a.AssSWChnNum));
        if (std::find(listed.begin(), listed.end(), *n) != listed.end()) continue;
        a.AssSWChn[static_cast<std::size_t>(a.AssSWChnNum++)] = *n;
    }
    return std::nullopt;
}

TriggerFields AlgorithmEditor::confirm(TriggerSettings& live, const TriggerFields& fields) const {
    live.Algorithm_Num = m_count;
    std::copy_n(m_records.begin(), m_count, live.algorithms.begin());
    live.IDStartBin = fields.startBinary ? 1 : 0;
    live.IDStartAnalog = fields.startAnalog ? 1 : 0;
    live.IDPreventSameAlgorithm = fields.preventSameAlgorithm ? 1 : 0;
    auto notNegative = [](std::string_view text) {
        const auto v = base::parseInt(text);
        return v && *v >= 0 ? *v : 0;
    };
    live.TriggerUpNum = notNegative(fields.upNum);
    live.TriggerTimeRange = notNegative(fields.timeRange);
    live.ConfirmTriggerNum = std::clamp(base::intOr(fields.confirmNum, 1), 1, 10);

    TriggerFields cleaned = fields;
    cleaned.upNum = std::to_string(live.TriggerUpNum);
    cleaned.timeRange = std::to_string(live.TriggerTimeRange);
    cleaned.confirmNum = std::to_string(live.ConfirmTriggerNum);
    return cleaned;
}

std::vector<uint8_t> AlgorithmEditor::fileBytes() const { return algorithmFileBytes(inForce()); }

bool AlgorithmEditor::takeFile(const AlgorithmFileContents& file) {
    if (file.status != AlgorithmFileContents::Status::Records || file.records.empty()) return false;
    const std::size_t n = std::min<std::size_t>(file.records.size(), kMaxAlgorithms);
    std::copy_n(file.records.begin(), n, m_records.begin());
    m_count = static_cast<int>(n);
    if (m_selected >= m_count) m_selected = 0;
    return true;
}

std::string AlgorithmEditor::summary(const ChannelModel& model) const {
    return algorithmSummary(inForce(), model);
}

// ---------------------------------------------------------------- texts

std::string channelListEntry(int channel, const ChannelModel& model) {
    if (channel < 0 || channel >= config::kMaxAnalog) return {};
    const auto& c = analog(model, channel);
    return std::to_string(channel) + ": " + c.ChnName + " [" +
           (c.ChnIDDC >= 0 && c.ChnIDDC < kKinds ? kListWords[c.ChnIDDC] : "]");
}

std::string algorithmSummary(std::span<const TriggerAlgorithm> algorithms, const ChannelModel& model) {
    std::string s = "录波启动算法一览表:\r\n";
    for (std::size_t k = 0; k < algorithms.size(); ++k) {
        const TriggerAlgorithm& a = algorithms[k];
        const AlgorithmTypeInfo& info = config::algorithmType(a.Type);
        s += "\r\n第" + std::to_string(k) + "号算法: [类型]" + info.name + "\r\n";
        s += "  启动依据通道:\r\n";
        for (int i = 0; i < a.usedChannels(); ++i) {
            const int32_t ch = a.Channel[static_cast<std::size_t>(i)];
            s += std::string("   ") + info.roles[static_cast<std::size_t>(i)] + ": [第" +
                 std::to_string(ch) + "通道]";
            if (validAnalog(ch, model)) {
                const auto& c = analog(model, ch);
                s += c.ChnName + kindWord(kSummaryWords, c.ChnIDDC) + ", 采集结果= AD读数 * " +
                     base::formatFixed(c.ChnCoeB, 2) + " " + c.ChnUnits;
            } else {
                s += "通道号太大或太小";
            }
            s += "\r\n";
        }
        s += "\r\n  启动整定值:";
        for (int j = 0; j < a.setPoints(); ++j)
            s += std::string("\r\n   ") + info.setPointNames[static_cast<std::size_t>(j)] + "=" +
                 base::formatFixed(a.SetPoint[static_cast<std::size_t>(j)], 2) + " " +
                 info.units[static_cast<std::size_t>(j)] + "\r\n";
        s += "\r\n  记录时间:";
        s += "\r\n   故障前 " + std::to_string(a.PreRecordTime) + "ms, 故障后 " +
             std::to_string(a.RecordTime) + "ms, 故障后压缩记录 " +
             std::to_string(a.CompressRecordTime) + "ms\r\n";
        s += "\r\n  关联模拟通道数：" + std::to_string(a.AssAnalogChnNum);
        s += "\r\n      模拟通道：" + joined(a.AssAnalogChn, a.associatedAnalog());
        s += "\r\n  关联开关量通道数：" + std::to_string(a.AssSWChnNum);
        s += "\r\n      开关通道：" + joined(a.AssSWChn, a.associatedSwitch());
    }
    return s;
}

std::string algorithmSummary(const TriggerSettings& t, const ChannelModel& model) {
    const auto n = static_cast<std::size_t>(std::clamp<int32_t>(t.Algorithm_Num, 0, kMaxAlgorithms));
    return algorithmSummary(std::span<const TriggerAlgorithm>(t.algorithms).first(n), model);
}

std::string pickerEntry(int i, const TriggerAlgorithm& a) {
    return std::to_string(i) + ": " + a.name() + ",类型:" + config::algorithmType(a.Type).name;
}

std::string pickerChannelLabel(int i, const TriggerAlgorithm& a) {
    return "注：算法 " + std::to_string(i) + " 使用 " + std::to_string(a.UsedChn) + " 通道";
}

std::string pickerAssociatedLabel(const TriggerAlgorithm& a) {
    return "关联" + std::to_string(a.AssAnalogChnNum) + "模拟通道," + std::to_string(a.AssSWChnNum) +
           "开关通道";
}

int clampPickedNumber(std::string_view text, int algorithmNum) {
    return std::clamp(base::intOr(text, 0), 0, std::max(0, algorithmNum - 1));
}

}  // namespace movanta::recording
