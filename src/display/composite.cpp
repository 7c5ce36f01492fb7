#include "display/composite.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/gbk.h"
#include "base/numbers.h"
#include "base/settings_store.h"
#include "recording/channel_value.h"

namespace movanta::display {

namespace {

int32_t channelCount(const config::ChannelModel& m) {
    const int32_t a = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    const int32_t b = std::clamp(m.SW_Num, 0, config::kMaxSwitch);
    return a + b;
}

}  // namespace

int32_t clampCompositeChannel(const config::ChannelModel& m, int32_t channel) {
    const int32_t n = channelCount(m);
    return n <= 0 ? 0 : std::clamp(channel, 0, n - 1);
}

std::string compositeChannelLabel(const config::ChannelModel& m, int32_t channel) {
    if (channelCount(m) <= 0) return {};
    const int32_t c = clampCompositeChannel(m, channel);
    const int32_t a = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    const std::string text = c < a ? m.analog[c].ChnName + m.analog[c].ChnUnits : m.sw[c - a].SWName;
    return base::cutToGbkBytes(text, kCompositeLabelBytes);
}

CompositeDefinition defaultCompositeDefinition(const config::ChannelModel& m) {
    CompositeDefinition d;
    d.columns = 2;
    d.fontSize = 30;
    d.charCount = 7;
    for (int32_t i = 0; i < 4; ++i) {
        CompositeItem it;
        it.channel = i;
        it.decimals = 2;
        it.valueKind = i % 3 + 1;
        it.alarmKind = 0;
        it.label = compositeChannelLabel(m, i);
        it.value1 = 0.05;
        it.value2 = 0.4;
        d.items.push_back(std::move(it));
    }
    return d;
}

void limitCompositeDefinition(CompositeDefinition& d) {
    d.columns = std::clamp(d.columns, 1, kMaxCompositeColumns);
    d.fontSize = std::clamp(d.fontSize, kMinCompositeFont, kMaxCompositeFont);
    d.charCount = std::clamp(d.charCount, 1, kMaxCompositeChars);
    if (d.items.size() > static_cast<std::size_t>(kMaxCompositeItems)) d.items.resize(kMaxCompositeItems);
    for (CompositeItem& it : d.items) {
        it.decimals = std::clamp(it.decimals, 0, kMaxCompositeDecimals);
        if (it.valueKind < 0 || it.valueKind > 3) it.valueKind = 0;
        if (it.alarmKind < 0 || it.alarmKind > 4) it.alarmKind = 0;
        if (base::utf8ToGbk(it.label).size() > kCompositeLabelBytes)
            it.label = base::cutToGbkBytes(it.label, kCompositeLabelBytes);
    }
}

bool analogAlarm(int32_t alarmKind, double v, double value1, double value2) {
    switch (static_cast<CompositeAlarmKind>(alarmKind)) {
    case CompositeAlarmKind::Below: return v <= value1;
    case CompositeAlarmKind::Above: return v >= value1;
    case CompositeAlarmKind::Inside: return value1 <= v && v <= value2;
    case CompositeAlarmKind::Outside: return v <= value1 || v >= value2;
    default: return false;
    }
}

bool binaryAlarm(int32_t alarmKind, bool state) {
    if (alarmKind == static_cast<int32_t>(CompositeAlarmKind::Below)) return !state;
    if (alarmKind == static_cast<int32_t>(CompositeAlarmKind::Above)) return state;
    return false;
}

bool binaryStatistic(int32_t valueKind, int64_t setRows, int64_t rows, bool lastRow) {
    switch (static_cast<CompositeValueKind>(valueKind)) {
    case CompositeValueKind::Mean: return setRows >= rows - setRows;  // a tie counts as set
    case CompositeValueKind::Max: return setRows > 0;
    case CompositeValueKind::Min: return rows > 0 && setRows == rows;
    default: return lastRow;
    }
}

std::vector<CompositeValue> compositeValues(const CompositeDefinition& d, const config::Configuration& cfg,
                                            const CompositeBlock& block) {
    std::vector<CompositeValue> out(d.items.size());
    const config::ChannelModel& m = cfg.channels;
    if (block.stride <= 0 || channelCount(m) <= 0) return out;
    const std::size_t stride = static_cast<std::size_t>(block.stride);
    const std::size_t rows = block.frames.size() / stride;
    if (rows == 0) return out;
    const int32_t analog = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    const recording::ConversionParams params = recording::conversionParams(cfg.card, block.sampleRate);
    const std::span<const uint16_t> lastFrame = block.frames.subspan((rows - 1) * stride, stride);
    const double ambient = recording::ambientTemperature(m, params, lastFrame);

    for (std::size_t i = 0; i < d.items.size(); ++i) {
        const CompositeItem& it = d.items[i];
        const int32_t c = clampCompositeChannel(m, it.channel);
        CompositeValue& v = out[i];
        if (c < analog) {
            if (static_cast<std::size_t>(c) >= stride) continue;
            double code = 0.0;
            switch (static_cast<CompositeValueKind>(it.valueKind)) {
            case CompositeValueKind::Mean: {
                // 64 bits: a block of a million frames of 0xFFFF still sums exactly.
                uint64_t sum = 0;
                for (std::size_t r = 0; r < rows; ++r) sum += block.frames[r * stride + c];
                code = static_cast<double>(sum) / static_cast<double>(rows);
                break;
            }
            case CompositeValueKind::Max: {
                uint16_t best = 0;
                for (std::size_t r = 0; r < rows; ++r) best = std::max(best, block.frames[r * stride + c]);
                code = best;
                break;
            }
            case CompositeValueKind::Min: {
                uint16_t best = 0xFFFF;
                for (std::size_t r = 0; r < rows; ++r) best = std::min(best, block.frames[r * stride + c]);
                code = best;
                break;
            }
            default:
                code = lastFrame[c];
            }
            const double value = recording::ChannelValue(m.analog[c], code, params, ambient);
            v.text = base::formatFixed(value, std::clamp(it.decimals, 0, kMaxCompositeDecimals));
            v.alarm = analogAlarm(it.alarmKind, value, it.value1, it.value2);
        } else {
            const int32_t b = c - analog;
            const std::size_t word = static_cast<std::size_t>(analog) + static_cast<std::size_t>(b / 16);
            if (word >= stride) continue;
            const uint16_t mask = static_cast<uint16_t>(1u << (b % 16));
            int64_t set = 0;
            for (std::size_t r = 0; r < rows; ++r)
                if (block.frames[r * stride + word] & mask) ++set;
            const bool state =
                binaryStatistic(it.valueKind, set, static_cast<int64_t>(rows), (lastFrame[word] & mask) != 0);
            v.text = state ? kBinaryHigh : kBinaryLow;
            v.alarm = binaryAlarm(it.alarmKind, state);
        }
    }
    return out;
}

CompositeLayout compositeLayout(const CompositeDefinition& d, int32_t zeroWidth, int32_t twoHeight) {
    CompositeLayout l;
    l.columns = std::max(1, d.columns);
    l.cellWidth = std::max(0, zeroWidth) * std::max(1, d.charCount) + 2;
    l.rowHeight = static_cast<int32_t>(1.5 * std::max(0, twoHeight));
    const int32_t n = static_cast<int32_t>(d.items.size());
    l.rows = (n + l.columns - 1) / l.columns;
    return l;
}

int32_t compositeIntervalFromText(std::string_view text) {
    const auto v = base::parseInt(text);
    if (!v) return 1000;
    if (*v == 0) return 0;
    constexpr int32_t kDay = 86'400'000;
    return std::clamp(*v, 50, kDay);
}

CompositeHeader compositeHeaderFromText(const CompositeHeaderText& t) {
    CompositeHeader h;
    h.itemCount = std::clamp(base::intOr(t.itemCount, 1), 1, kMaxCompositeItems);
    const auto cols = base::parseInt(t.columns);
    h.columns = cols && *cols > 0 ? std::min(*cols, kMaxCompositeColumns) : 3;
    const auto font = base::parseInt(t.fontSize);
    h.fontSize = font && *font > 0 ? std::clamp(*font, kMinCompositeFont, kMaxCompositeFont) : 12;
    const auto chars = base::parseInt(t.charCount);
    h.charCount = !chars ? 7 : *chars <= 0 ? 3 : std::min(*chars, kMaxCompositeChars);
    return h;
}

void resizeCompositeItems(CompositeDefinition& d, int32_t count, const config::ChannelModel& m) {
    count = std::clamp(count, 1, kMaxCompositeItems);
    const std::size_t old = d.items.size();
    d.items.resize(static_cast<std::size_t>(count));
    for (std::size_t i = old; i < d.items.size(); ++i) {
        CompositeItem& it = d.items[i];
        it = CompositeItem{};
        it.channel = clampCompositeChannel(m, static_cast<int32_t>(i - old));
        it.decimals = 0;
        it.value1 = 0.0;
        it.value2 = 1.0;
        it.label = compositeChannelLabel(m, it.channel);
    }
}

CompositeSettings readCompositeSettings(base::SettingsStore& store) {
    const base::SettingsKey k = store.key(kCompositeKey);
    CompositeSettings s;
    s.FormCompositeTopMost = k.readInt("FormCompositeTopMost", 1);
    s.CompositePal = k.readInt("CompositePal", 0);
    s.CompositeDefFile = k.readText("CompositeDefFile", kDefaultCompositeFile);
    if (s.CompositeDefFile.empty()) s.CompositeDefFile = kDefaultCompositeFile;
    s.IDAutoView = k.readInt("IDAutoView", 1);
    const int32_t interval = k.readInt("DisplayInterval", 1000);
    s.DisplayInterval = interval == 0 ? 0 : std::clamp(interval, 50, 86'400'000);
    s.IDOpenAtExit = k.readInt("IDOpenAtExit", 0);
    return s;
}

void writeCompositeSettings(base::SettingsStore& store, const CompositeSettings& s) {
    base::SettingsKey k = store.key(kCompositeKey);
    k.writeInt("FormCompositeTopMost", s.FormCompositeTopMost);
    k.writeInt("CompositePal", s.CompositePal);
    k.writeText("CompositeDefFile", s.CompositeDefFile);
    k.writeInt("IDAutoView", s.IDAutoView);
    k.writeInt("DisplayInterval", s.DisplayInterval);
    k.writeInt("IDOpenAtExit", s.IDOpenAtExit);
}

}  // namespace movanta::display
