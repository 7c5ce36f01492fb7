// The composite display: a panel of large numbers, one per item, each a
// per-block statistic of one analog or binary channel, red while its alarm
// holds. This file holds the definition of the panel, what one block makes
// of it, the layout arithmetic and the panel's settings. Plain C++.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace movanta::base {
class SettingsStore;
}

namespace movanta::display {

enum class CompositeValueKind : int32_t { Last = 0, Mean = 1, Max = 2, Min = 3 };
enum class CompositeAlarmKind : int32_t { None = 0, Below = 1, Above = 2, Inside = 3, Outside = 4 };

/// The captions of the value kinds and alarm kinds, as the configuration grid shows them.
inline constexpr std::array<const char*, 4> kCompositeValueKindText = {"最新值", "块内平均值", "块内最大值",
                                                                        "块内最小值"};
inline constexpr std::array<const char*, 5> kCompositeAlarmKindText = {"不报警", "小于值1", "大于值1",
                                                                        "在值1与值2之间", "在值1与值2之外"};
/// What a binary item shows.
inline constexpr const char* kBinaryHigh = "1=高";
inline constexpr const char* kBinaryLow = "0=低";

/// Limits a definition is held to, whatever a file or a typed field says.
inline constexpr int32_t kMaxCompositeItems = 512;
inline constexpr int32_t kMaxCompositeColumns = 64;
inline constexpr int32_t kMinCompositeFont = 6;
inline constexpr int32_t kMaxCompositeFont = 200;
inline constexpr int32_t kMaxCompositeChars = 40;
inline constexpr int32_t kMaxCompositeDecimals = 10;
/// Label bytes (GBK) in a definition file; the 16th byte of the field is its terminator.
inline constexpr std::size_t kCompositeLabelBytes = 15;

struct CompositeItem {
    int32_t channel = 0;   // analog 0 .. A−1, then binary A .. A+B−1
    int32_t decimals = 2;
    int32_t valueKind = 0;  // CompositeValueKind
    int32_t alarmKind = 0;  // CompositeAlarmKind
    std::string label;      // UTF-8, at most 15 GBK bytes
    double value1 = 0.05;
    double value2 = 0.4;
    /// The label field as a file held it, so that an unchanged definition is
    /// written back byte for byte (bytes after the terminator included).
    std::array<uint8_t, 16> labelField{};
    bool labelFieldRead = false;

    bool operator==(const CompositeItem&) const = default;
};

struct CompositeDefinition {
    int32_t columns = 2;
    int32_t fontSize = 30;
    int32_t charCount = 7;
    std::vector<CompositeItem> items;

    bool operator==(const CompositeDefinition&) const = default;
};

/// The definition used when no file can be loaded: four items on channels
/// 0..3, two columns, 30 points, 7 characters; item i shows value kind
/// (i mod 3) + 1 with 2 decimals, no alarm, bounds 0.05 and 0.4, and the
/// channel's name and unit as its label.
CompositeDefinition defaultCompositeDefinition(const config::ChannelModel& m);

/// Holds every field within the limits a definition is shown with: at least
/// one column (at most 64), fonts 6..200 points, 1..40 characters, 0..10
/// decimals, known value and alarm kinds (others become 0), at most 512 items.
void limitCompositeDefinition(CompositeDefinition& d);

/// The label of channel `channel`: name and unit of an analog channel, the
/// name of a binary one, cut to 15 GBK bytes on a character boundary.
std::string compositeChannelLabel(const config::ChannelModel& m, int32_t channel);
/// The channel number held within 0 .. A+B−1 (0 when there are no channels).
int32_t clampCompositeChannel(const config::ChannelModel& m, int32_t channel);

/// Whether an analog alarm holds for value `v`; the bounds count as inside.
bool analogAlarm(int32_t alarmKind, double v, double value1, double value2);
/// Whether a binary alarm holds for state `state` (kind 1: state 0, kind 2: state 1).
bool binaryAlarm(int32_t alarmKind, bool state);

/// The statistic of a binary channel's bit over a block: the last row's bit,
/// the majority (set in no fewer rows than clear), any row, every row.
bool binaryStatistic(int32_t valueKind, int64_t setRows, int64_t rows, bool lastRow);

/// What one item shows for one block.
struct CompositeValue {
    std::string text;
    bool alarm = false;
};

/// One block of `stride` words per frame (`rows` frames). Analog channels
/// beyond `analogWords`, or binary words beyond the frame, show nothing.
struct CompositeBlock {
    std::span<const uint16_t> frames;
    int32_t stride = 0;
    double sampleRate = 1000.0;
};

/// The values of every item for one block, converted by channel kind with
/// the card's codes. Never reads outside `block.frames`.
std::vector<CompositeValue> compositeValues(const CompositeDefinition& d, const config::Configuration& cfg,
                                            const CompositeBlock& block);

/// Layout of the panel from the font's metrics: cell width = width of "0" ×
/// characters + 2, row height = 1.5 × height of "2", rows = ⌈items / columns⌉.
struct CompositeLayout {
    int32_t cellWidth = 0;
    int32_t rowHeight = 0;
    int32_t rows = 0;
    int32_t columns = 1;
};
CompositeLayout compositeLayout(const CompositeDefinition& d, int32_t zeroWidth, int32_t twoHeight);

/// The repaint interval typed by the user: 0 repaints on every block,
/// 1..49 become 50, anything unreadable becomes 1000, at most a day.
int32_t compositeIntervalFromText(std::string_view text);

/// The header fields typed in the configuration window, read back on confirm.
struct CompositeHeaderText {
    std::string itemCount, columns, fontSize, charCount;
};
struct CompositeHeader {
    int32_t itemCount = 1;
    int32_t columns = 3;
    int32_t fontSize = 12;
    int32_t charCount = 7;
};
/// Item count ≤ 0 → 1 (unreadable → 1); columns unreadable or ≤ 0 → 3;
/// font unreadable or ≤ 0 → 12; characters unreadable → 7, ≤ 0 → 3; then
/// the limits of `limitCompositeDefinition`.
CompositeHeader compositeHeaderFromText(const CompositeHeaderText& t);

/// Resizes the item list; new items count their channel numbers up from 0
/// (held within the channels) with the labels of those channels.
void resizeCompositeItems(CompositeDefinition& d, int32_t count, const config::ChannelModel& m);

/// Settings under `\CompositeParam`.
struct CompositeSettings {
    int32_t FormCompositeTopMost = 1;
    int32_t CompositePal = 0;
    std::string CompositeDefFile = "CompositeDef.CPD";
    int32_t IDAutoView = 1;
    int32_t DisplayInterval = 1000;
    /// The panel was open when the program last ended: the first
    /// housekeeping tick opens it again.
    int32_t IDOpenAtExit = 0;
};
inline constexpr const char* kCompositeKey = "CompositeParam";
inline constexpr const char* kDefaultCompositeFile = "CompositeDef.CPD";
CompositeSettings readCompositeSettings(base::SettingsStore& store);
void writeCompositeSettings(base::SettingsStore& store, const CompositeSettings& s);

}  // namespace movanta::display
