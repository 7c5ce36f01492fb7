// The digital filter of the shown data: a three-point spike limiter, a
// windowed-sinc FIR low-pass of up to 1024 taps and a first-order IIR
// low-pass in floating point or in fixed point, applied to chosen analog
// channels over a span of frames, in place or into another channel.
//
// Plain logic: the dialog's entry rules, the plan of one run and the filters
// themselves on the record's words. The filters work channel by channel on a
// copy of the channel's samples, so every output reads unfiltered input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/progress.h"
#include "base/settings_store.h"
#include "config/dialog_rules.h"

namespace movanta::analysis {

enum class FilterType : int32_t {
    SpikeLimiter = 0,
    LowPass = 1,
    HighPass = 2,
    BandPass = 3,
    BandStop = 4
};
enum class FilterChannels : int32_t { All = 0, Displayed = 1, One = 2 };
enum class FilterSpan : int32_t { WholeView = 0, Screen = 1, BetweenMarks = 2 };
enum class LowPassKind : int32_t { Fir = 0, Iir = 1 };
enum class FirWindow : int32_t {
    Rectangle = 0,
    Triangle = 1,
    Hanning = 2,
    Hamming = 3,
    Blackman = 4
};

inline constexpr int32_t kMaxFirOrder = 1024;
/// Fewer taps leave no room for the centre tap between the samples already
/// written and those still to read: such orders are run as this one.
inline constexpr int32_t kMinFirOrder = 3;

inline constexpr const char* kFilterRefused = "错误：没有波形数据或正在采集中!";
inline constexpr const char* kCopyRefusedText = "不能保存滤波结果到其它通道";
inline constexpr const char* kCopyRefusedCaption = "警告";

/// The dialog's settings, kept under `\FilterSetting`.
struct FilterSettings {
    int32_t FilterType = 0;
    int32_t FilterChnType = 0;
    int32_t FilterTimeType = 0;
    int32_t LowPassType = 0;
    int32_t LowPassWindowType = 4;
    double LowPassFrq = 10.0;
    int32_t LowPassOrder = 10;
    double IIRCoeA = 0.95;

    /// Reads the key; values outside their choices take the first choice.
    void load(base::SettingsStore& store);
    void save(base::SettingsStore& store) const;
};

// ---------------------------------------------------------------- entries

/// "滤波器阶数:": negative → 1, above 1024 → 1024, unreadable → 10.
int32_t typedOrder(const std::string& text);
/// "低通截止频率(Hz)": negative or unreadable → 0.1.
double typedCutoff(const std::string& text);
/// "系数a=": held within 0 … 1; unreadable → 0.95.
double typedIirCoefficient(const std::string& text);
/// A channel entry: within 0 … analog − 1, unreadable → 0.
int32_t typedFilterChannel(const std::string& text, int32_t analog);
/// The hint a channel entry takes when it is left.
std::string channelNameHint(const std::string& channelName);
/// "采样频率=" + rate with 2 decimals + "Hz".
std::string sampleRateLabel(double sampleRate);
/// Numbers as the entries show them after a correction.
std::string cutoffText(double fc);  // 2 decimals
std::string coefficientText(double a);

/// The order the filter runs with: 3 … 1024.
int32_t effectiveOrder(int32_t order);

// ---------------------------------------------------------------- FIR design

/// The N taps c[1..N] (element i − 1 holds c[i]) of the windowed-sinc
/// low-pass with cut-off `fc` at sampling rate `fs`; N is the effective
/// order. The cut-off is taken as it is (limit it to fs / 2 first).
std::vector<float> designFir(int32_t order, double fc, double fs, FirWindow window);

/// |H(k)| for k = 1 … S/2 of the taps zero-padded to S, the smallest power
/// of two ≥ N (element k − 1 holds k). Frequency k stands for 2πk/S.
std::vector<double> firResponse(std::span<const float> taps);

/// The fixed-point IIR coefficient: a × 10⁶ truncated in extended precision
/// (0.95 → 949999), held within 1 … 999999.
int64_t iirIntegerCoefficient(double a);

// ---------------------------------------------------------------- one channel

// Each takes the channel's samples in frame order (`in`, the whole view),
// writes the filtered span first … last into `out` (same size as `in`) and
// leaves the rest of `out` alone. `fullScale` bounds the FIR output.

void spikeLimitColumn(std::span<const uint16_t> in, std::span<uint16_t> out, int32_t first,
                      int32_t last);
/// `taps` as designFir returns them (at least 3). The output is the sum
/// of c[k] × x(i + n − k), n = ⌊(N − 1)/2⌋, accumulated in single precision
/// in tap order; samples before the view wrap to its end, samples after it
/// are 0. False when the progress function stopped it.
bool firColumn(std::span<const float> taps, std::span<const uint16_t> in, std::span<uint16_t> out,
               int32_t first, int32_t last, float fullScale, const ProgressFn& progress = {},
               int64_t doneBefore = 0, int64_t total = 0);
void iirFloatColumn(double a, std::span<const uint16_t> in, std::span<uint16_t> out, int32_t first,
                    int32_t last);
void iirIntegerColumn(double a, std::span<const uint16_t> in, std::span<uint16_t> out,
                      int32_t first, int32_t last);

// ---------------------------------------------------------------- one run

/// What the dialog holds when "滤波" is pressed, and what the view shows.
struct FilterRequest {
    FilterSettings settings;
    std::string filterChannelText;         // EditFilterChn
    std::string saveChannelText;           // EditSaveChn
    bool saveTo = false;                   // CheckBoxSaveTo
    bool integer = false;                  // CheckBoxIntegerOP
    int32_t analog = 0;                    // Analog_Num
    std::vector<int32_t> displayedAnalog;  // analog channels the view draws
    int32_t frames = 0;                    // frames of the view
    int32_t xStart = 0, displayWidth = 0;  // the screen
    int32_t mark1 = 1, mark2 = 1;          // mark positions on screen, from 1
    double sampleRate = 0.0;
    int32_t fullScale = 4095;
};

struct FilterPlan {
    FilterType type = FilterType::SpikeLimiter;
    std::vector<int32_t> channels;    // filtered channels (the target when copying)
    std::optional<int32_t> copyFrom;  // source channel copied into the target first
    int32_t first = 0, last = -1;     // inclusive span of view frames
    LowPassKind lowPass = LowPassKind::Fir;
    std::vector<float> taps;  // FIR
    double iirA = 0.95;
    bool integer = false;
    float fullScale = 4095.0f;

    /// Nothing to filter: no channel, an empty span or a choice without a filter.
    bool empty() const;
};

struct FilterPreparation {
    FilterPlan plan;
    /// The warning box when copying into another channel is not possible.
    std::optional<config::DialogMessage> warning;
    /// The cut-off written back when it was limited to half the rate.
    std::optional<std::string> cutoffText;
};

/// The preparation of one run: channel list, span, copy and FIR design.
FilterPreparation prepareFilter(const FilterRequest& r);

/// Runs the plan on `frames` frames of `stride` words in place. Returns
/// false when the progress function stopped it (the words are then partly
/// filtered) or the words do not hold the frames.
bool applyFilter(std::span<uint16_t> words, int32_t stride, int32_t frames, const FilterPlan& plan,
                 const ProgressFn& progress = {});

}  // namespace movanta::analysis
