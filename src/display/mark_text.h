// What the marks read: the label of each mark (its type's header, the
// mark's time and one line per trace on screen with the trace's value for
// the mark's type) and the status-bar notice of the time between the marks.
// Plain C++. Lines are separated by LF CR ("\n\r"), as in every label and
// report text of the recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/settings.h"
#include "display/band_layout.h"
#include "display/marks.h"
#include "display/view_model.h"

namespace movanta::display {

inline constexpr const char* kLineBreak = "\n\r";
inline constexpr const char* kUnknownValue = "未知";
inline constexpr const char* kCannotCompute = "不能计算";

/// The offline evaluation of trigger algorithm `algorithm` at buffer frame
/// `frame`: its report text and whether it triggers there.
struct AlgorithmVerdict {
    std::string report;
    bool fires = false;
};
/// Where the algorithm readouts (types 13 and 14) get their verdicts. Left
/// empty, they read "未知".
using AlgorithmVerdicts = std::function<AlgorithmVerdict(int32_t algorithm, int64_t frame)>;

/// What a mark text is made from. The pointers are borrowed for the call.
struct MarkInputs {
    const ViewModel* view = nullptr;   // the buffer, X start, width, time switches, marks
    const MarkState* marks = nullptr;  // types, rows and parameters
    const config::Configuration* config = nullptr;  // channels, card codes, trigger algorithms
    /// The traces of the last drawing in drawing order (binary channel b as
    /// analog channels + b); the renderer returns it.
    const DisplayedChannels* displayed = nullptr;
    AlgorithmVerdicts verdicts;  // empty: types 13 and 14 read "未知"
    /// The picture's plot width W: the time of the first major X tick, which
    /// the live view's labels count from, depends on it.
    int32_t plotWidth = 0;
};

/// Relative time text of t seconds: "-" for negative times, then whole days
/// "d", hours "h", minutes "m" and seconds "s" from the largest that
/// applies, then the rest in ms (7 significant digits) when no unit was
/// written or the rest is not 0: 0.0125 → "12.5ms", 61.5 → "1m1s500ms",
/// 3600 → "1h0m0s". Times are taken to the nearest nanosecond.
std::string relativeTimeText(double seconds);

/// The label's first text for mark type `type`: "瞬时值:", "有效值:",
/// n + "次谐波量:", "前" + n + "点变化率：", … ("未知类型:" for unknown types),
/// with the mark's parameters.
std::string markHeader(int32_t type, const MarkState& m, int mark);

/// The text of mark `mark` at screen position `a` (1-based, counted from
/// view frame 0): header and time (and, for the live view on a time-aligned
/// scale, the time from the first major tick), then the algorithm text
/// (types 13, 14) or one line per displayed trace, "name: value". In a
/// compressed tail the times are in source samples and types above 1 read
/// as instantaneous values. Empty without a valid view buffer.
std::string markText(const MarkInputs& in, int mark, int64_t a);

/// One trace's reading for mark `mark` (its type and parameters) at view
/// frame q, for labels laid out otherwise (the oscilloscope's): analog
/// channel `channel` (its coefficients, decimals and unit) read from word
/// `word` of each frame; "未知" for a channel that does not exist.
std::string markAnalogValue(const MarkInputs& in, int mark, int64_t q, int32_t channel,
                            int32_t word);
/// The instantaneous reading of a fixed code (a grounded trace's zero code)
/// as analog channel `channel` converts it, with its decimals and unit.
std::string markCodeValue(const MarkInputs& in, int mark, int64_t q, int32_t channel, double code);
/// Binary channel b's reading ("高电平", "低电平", a frequency, …).
std::string markBinaryValue(const MarkInputs& in, int mark, int64_t q, int32_t b);
/// The algorithm readout of types 13 and 14 at view frame q, starting with
/// a line break.
std::string markAlgorithmText(const MarkInputs& in, int mark, int64_t q);

/// The label of mark `mark`: its text at its position on the screen
/// (position + X start, the position limited to the screen).
std::string markLabelText(const MarkInputs& in, int mark);

/// The status-bar notice after a mark overlay: "两标线时差△T=" + time +
/// " (" + n + "点);△f=" + frequency + "Hz", with n the samples between the
/// marks (at least 1), and with horizontal lines on, one band and the analog
/// view, ", AD电压差=" + volts + "V". Empty without a valid view buffer.
std::string markNotice(const MarkInputs& in, const OverlayGeometry& g);

}  // namespace movanta::display
