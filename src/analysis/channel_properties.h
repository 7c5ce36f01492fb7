// The properties of the channels the last drawing showed, edited without the
// full channel dialogs: one grid column per displayed analog channel and one
// per displayed binary channel. Plain rules: the columns as shown, the
// double-click steps and what OK stores.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace movanta::analysis {

inline constexpr const char* kCurChnPropHint = "双击\"类型\"可改变之\r工程值=系数A+系数B*电压值";

enum AnalogPropRow : int {
    kPropNumber = 0,
    kPropName,
    kPropUnits,
    kPropKind,
    kPropCoeA,
    kPropCoeB,
    kPropPreAmp,
    kPropDigits,
    kPropPage,
    kPropAxialZero,
    kPropYWeight,
};
inline constexpr int kAnalogPropRows = 11;
extern const std::array<const char*, kAnalogPropRows> kAnalogPropTitles;
using AnalogPropColumn = std::array<std::string, kAnalogPropRows>;

enum BinaryPropRow : int { kBinPropNumber = 0, kBinPropName, kBinPropPage, kBinPropYWeight };
inline constexpr int kBinaryPropRows = 4;
extern const std::array<const char*, kBinaryPropRows> kBinaryPropTitles;
using BinaryPropColumn = std::array<std::string, kBinaryPropRows>;

/// The displayed channel list split into its analog and binary channels:
/// `entries` holds `analogCount` analog channel numbers, then binary channels
/// numbered after the analog ones (Analog_Num + b). Each is limited to its range.
struct PropChannels {
    std::vector<int32_t> analog;
    std::vector<int32_t> binary;
};
PropChannels propChannels(const std::vector<int32_t>& entries, int32_t analogCount,
                          const config::ChannelModel& m);

AnalogPropColumn analogPropColumn(const config::AnalogChannel& c, int32_t channel);
BinaryPropColumn binaryPropColumn(const config::SwitchChannel& c, int32_t channel);

/// A double click on an analog value cell: the kind steps on, the zero line
/// takes trunc(zero code), the height share "100". Nothing for other rows.
std::optional<std::string> analogPropDoubleClick(int row, const std::string& text, double zeroCode);

/// OK: every column stored with its limits (a number still showing the text
/// it was shown with keeps its exact value).
void confirmCurChnProp(config::Configuration& cfg, const PropChannels& channels,
                       const std::vector<AnalogPropColumn>& analog,
                       const std::vector<BinaryPropColumn>& binary);

}  // namespace movanta::analysis
