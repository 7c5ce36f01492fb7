// The channel model: what one sample frame holds and what each signal in it is.
// Plain data with the names the rest of the recorder uses; no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace movanta::config {

inline constexpr int kMaxAnalog = 100;
inline constexpr int kMaxSwitch = 192;
inline constexpr int kMaxLines = 100;
inline constexpr int kColorSlots = 72;
inline constexpr int kMinColorNum = 16;
inline constexpr int kVPageCount = 5;
inline constexpr int kVPageListSize = kMaxAnalog + kMaxSwitch;  // 292
inline constexpr int kLineMembers = 52;
/// Texts held in char[40] fields: 39 GBK bytes plus the terminating NUL.
inline constexpr std::size_t kNameBytes = 39;

/// Channel kinds (`ChnIDDC`).
enum class ChannelKind : int32_t {
    AC = 0, DC = 1, Count = 2, Raw = 3, ThermoK = 4, ThermoKComp = 5,
    ThermoJ = 6, ThermoJComp = 7, PtResistance = 8, Period = 9,
};

struct AnalogChannel {
    std::string ChnName;            // ≤ 39 GBK bytes
    std::string ChnUnits = "V";     // ≤ 39 GBK bytes
    int32_t ChnGroupNo = 0;
    float ChnCoeA = 0.0f;
    float ChnCoeB = 1.0f;
    int32_t ChnIDDC = 1;
    int32_t ChnPageNo = 0;
    float ChnPreAmp = 1.0f;
    int32_t ChnACompressType = 0;
    int32_t ChnDigiPoint = 4;
    int32_t ChnYWeight = 100;
    int32_t ChnAxialZero = 2048;
};

struct SwitchChannel {
    int32_t reserved1 = 0;  // carried in the configuration record only
    std::string SWName;
    int32_t SWStartID = 0;
    int32_t reserved2 = 0;  // carried in the configuration record only
    int32_t SWPreRecordTime = 120;
    int32_t SWRecordTime = 520;
    int32_t SWCompressRecordTime = 0;
    int32_t SWPageNo = 0;
    int32_t SWBCompressType = 0;
    int32_t SWYWeight = 50;
};

struct LineGroup {
    std::string AName;
    std::string Units = "V";
    int32_t reserved = 0;  // carried in the configuration record only
    int32_t APhaseNum = 4;
    int32_t AStartID = 1;
    std::array<uint8_t, kLineMembers> members{};
    // Working values of a line's measurements; cleared at start-up.
    std::array<float, 13> resultsA{};
    int32_t resultI = 0;
    std::array<float, 7> resultsB{};
};

/// A user page ("万能页"): analog entries first, then switch entries.
struct VPage {
    int32_t analogCount = 1;
    int32_t switchCount = 0;
    std::array<int32_t, kVPageListSize> list{};
    bool operator==(const VPage&) const = default;
};

struct FontSpec {
    std::string name;
    int32_t size = 9;
    int32_t style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
};

/// Colours are 0x00BBGGRR (red in the low byte). Row 0 is for the black
/// background, row 1 for the white one.
struct ColorScheme {
    int32_t ColorNum = kMinColorNum;
    std::array<std::array<uint32_t, kColorSlots>, 2> rows{};
    FontSpec screenFont;
    FontSpec metaFont;
    FontSpec printerFont;
};

/// Default colour of entry `entry` (0..71) in row `row` (0 black, 1 white).
uint32_t defaultColor(int row, int entry);

struct ChannelModel {
    int32_t Analog_Num = 4;
    int32_t SW_Num = 0;
    int32_t Total_Line = 1;
    int32_t Bus_Num = 0;
    int32_t Line_Num = 1;
    int32_t TotalPages = 1;
    float ACFrq = 50.0f;
    float EnvTemp = 20.0f;
    int32_t CompressRatio = 1;
    int32_t CompressType = 0;

    std::array<AnalogChannel, kMaxAnalog> analog;
    std::array<SwitchChannel, kMaxSwitch> sw;
    std::array<LineGroup, kMaxLines> lines;
    /// Entry i: number of analog channels in lines 0..i−1.
    std::array<int32_t, kMaxLines + 1> lineStart{};
    /// Display position → analog channel number.
    std::array<int32_t, kMaxAnalog> channelOrder{};
    ColorScheme colors;

    VPage vpage;  // the working copy (`VPAnalog`, `VPBin`, `VP`)
    std::array<VPage, kVPageCount> vpages;
    int32_t VPageNum = 0;

    /// The defaults of every entry; `zeroCode` gives `ChnAxialZero`.
    void setDefaults(float zeroCode);

    /// Words per sample frame: analog words, then ceil(SW_Num / 16) switch words.
    int numChn() const { return Analog_Num + (SW_Num + 15) / 16; }
    /// Frame word and bit of switch channel k.
    int switchWord(int k) const { return Analog_Num + k / 16; }
    static int switchBit(int k) { return k % 16; }

    /// Every analog channel forms a line of its own.
    void applyOneChannelPerLine();
    /// Rebuilds the line start table from the lines' member counts.
    void rebuildLineStart();

    /// The ambient probe channel when `EnvTemp` ≤ −100 and it names an
    /// existing analog channel, else −1.
    int ambientProbeChannel() const;
    /// The group dialog's hint for the ambient probe.
    std::string ambientProbeHint() const;
};

/// volts(R) = (R − zero) / (fullScale − zero) × 5.
double volts(double code, double zeroCode, double fullScaleCode);
/// Engineering value = ChnCoeA + ChnCoeB × volts(code).
double engineeringValue(const AnalogChannel& ch, double code, double zeroCode,
                        double fullScaleCode);

/// Texts of the channel kinds as the channel dialog shows and accepts them.
const char* channelKindText(int kind);
/// Description line of a kind in the channel dialog ("(0~4095)计数" …).
std::string channelKindDescription(int kind, double fullScaleCode, double preAmp);
/// Kind from its dialog text; unknown text is 0.
int channelKindFromText(const std::string& text);
/// Next kind on double-click: 交流 → 直流 → 计数 → 原始量 → K型热偶 → 补偿K型 → Pt热电阻 → 交流.
int nextChannelKind(int kind);

const char* analogCompressText(int type);
int analogCompressFromText(const std::string& text);

const char* switchStartText(int flag);
int switchStartFromText(const std::string& text);
const char* switchCompressText(int type);
int switchCompressFromText(const std::string& text);

/// Text of the channel dialog's `LabelChnProp` for a column.
std::string channelPropertyLabel(int channel, const AnalogChannel& ch, double fullScaleCode);

}  // namespace movanta::config
