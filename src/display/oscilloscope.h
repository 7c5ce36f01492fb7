// The arithmetic of the dual-trace oscilloscope: the panel's steps (zoom
// index, offset divisions, lock level, channel numbers), the phase lock that
// keeps a periodic picture still, and where each trace's samples land on the
// plot. Plain C++; the panel and the drawing in ui/ only show the results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/oscil_settings.h"
#include "config/settings.h"
#include "display/view_model.h"

namespace movanta::display {

// ---------------------------------------------------------------- panel

/// Zoom of index 1 … 11 (clamped): 1, 2, 5, … 2000.
int32_t oscilZoomOfIndex(int32_t index);
/// Index of a zoom; 11 for a zoom outside the table.
int32_t oscilIndexOfZoom(int32_t zoom);
/// The zoom label: volts per division 2 / zoom with 3 decimals ("2.000").
std::string oscilZoomLabel(int32_t zoom);
/// One division in offset units: trunc(1000 / zoom), at least 1.
int32_t oscilOffsetDivision(int32_t zoom);
/// "上移k格" (k > 0: up) and "下移k格" (k < 0 … given as down = true):
/// a whole number of divisions, within ±2500.
int32_t oscilOffsetUp(int32_t offset, int32_t zoom, int32_t k);
int32_t oscilOffsetDown(int32_t offset, int32_t zoom, int32_t k);
/// "Y偏移=" + 0.002 × offset with 3 decimals + "V".
std::string oscilOffsetHint(int32_t offset);

/// The channel box's hint: "AD通道:" + name or "SW通道:" + binary name.
std::string oscilChannelHint(const config::ChannelModel& m, int32_t n);
/// A typed channel number: not a number, negative or beyond the last → 0.
int32_t oscilTypedChannel(std::string_view text, int32_t count);
/// The up-down's step through 0 … count − 1, wrapping.
int32_t oscilStepChannel(int32_t n, int32_t delta, int32_t count);

const char* oscilCouplingCaption(int32_t acdc);  // "交", "直", "地"
const char* oscilPolarityCaption(int32_t neg);   // "正", "负"
const char* oscilLockModeCaption(int32_t mode);  // "无", "上顶点", …, "低于电平"
/// AC → DC → ground → AC.
int32_t oscilNextCoupling(int32_t acdc);

/// "使用" of trace t (0, 1) set to `on`: the last trace in use stays in use;
/// with one analog channel trace 2 stays off; a trace leaving use while it
/// is the lock trace hands the lock to the other.
void oscilSetTraceUse(config::OscilSettings& s, int t, bool on, int32_t analog);
/// `ButtonFixChn`: the lock trace moves to trace 2 only when trace 2 is in
/// use or trace 1 is not, back to 1 only when trace 1 is in use or 2 is not.
void oscilToggleLockTrace(config::OscilSettings& s);

/// The lock-level scroll bar (top is full scale): level trunc(F − position),
/// a level above F the zero code.
uint16_t oscilLevelFromScroll(int32_t position, double zeroCode, double fullScale);
/// The scroll position of a level: trunc(F − level).
int32_t oscilScrollOfLevel(uint16_t level, double fullScale);
/// Typed volts: trunc(Z0 + v × 0.2 × (F − Z0)), clamped to 0 … full scale;
/// a text that is not a number keeps the level.
uint16_t oscilLevelFromVolts(std::string_view text, uint16_t current, double zeroCode,
                             double fullScale);
/// volts(level) with 4 decimals.
std::string oscilLevelText(uint16_t level, double zeroCode, double fullScale);

// ---------------------------------------------------------------- lock search

/// Where trace `word` (bit −1 for an analog word) should start the screen:
/// the first frame c ≥ 2 (c < frames − display width) where mode 1 finds a
/// crest, 2 a trough, 3 a rise and 4 (or any other mode) a fall through
/// `level`; 0 without a match, for mode 0, for a binary trace and when the
/// whole buffer is on screen.
int32_t oscilLockSearch(const ViewBuffer& buf, int32_t word, bool binary, int32_t mode,
                        uint16_t level, int32_t displayWidth);

/// The lock trace's channel number: trace 2's when it is in use and locks.
int32_t oscilLockChannel(const config::OscilSettings& s);

// ---------------------------------------------------------------- mapping

/// A trace's mapping of words to rows of a plot V rows high (relative to
/// its top, as in the drawing).
struct OscilTraceMap {
    double yc = 0;       // trunc(V / 2)
    int32_t V = 1;
    int32_t offPx = 0;   // trunc(V × offset / trunc(5000 / Yz))
    double reference = 0;  // C
    double zeroCode = 2048, fullScale = 4095;
    double gain = 1;       // ChnPreAmp
    int32_t zoom = 1;
    bool inverted = false;
    bool binary = false;
    bool ground = false;
    int32_t bit = 0;

    /// Row of a word: analog rows limited to 1 … V − 1, binary rows not.
    int32_t y(uint16_t word) const;
    /// The grounded trace's one row.
    int32_t groundY() const;
};

/// The mean of word `word` over every frame of the buffer.
double oscilWordMean(const ViewBuffer& buf, int32_t word);

/// The mapping of trace t of the settings on a plot V rows high.
OscilTraceMap oscilTraceMap(const config::Configuration& cfg, const config::OscilSettings& s, int t,
                            const ViewBuffer& buf, int32_t V);

/// The word and bit a channel number reads (analog channels first).
struct OscilSource {
    int32_t word = 0;
    bool binary = false;
    int32_t bit = 0;
};
OscilSource oscilSource(const config::ChannelModel& m, int32_t n);
/// The channel whose name, unit, coefficients and decimals describe
/// analog trace channel n: the one the channel order lists at n.
const config::AnalogChannel& oscilDescribed(const config::ChannelModel& m, int32_t n);
/// That channel's number.
int32_t oscilDescribedIndex(const config::ChannelModel& m, int32_t n);

/// Sum (difference when `difference`) of the two traces at words r1, r2,
/// rows limited to 1 … V − 1.
int32_t oscilSumY(const config::Configuration& cfg, const config::OscilSettings& s, uint16_t r1,
                  uint16_t r2, int32_t V, bool difference);

/// The Y labels: row (relative to the plot top) and text.
struct OscilYLabel {
    double y = 0;
    std::string text;
};
std::vector<OscilYLabel> oscilYLabels(const config::Configuration& cfg,
                                      const config::OscilSettings& s, int32_t V);

// ---------------------------------------------------------------- marks

/// The status-bar notice of the marks: time between them and their
/// frequency, the voltage between the rows of the voltage marks.
struct OscilNoticeInput {
    int32_t mark1 = 1, mark2 = 1;      // screen positions
    int32_t mark1V = 0, mark2V = 0;    // rows
    int32_t paintHeight = 0, U = 0;    // H and the plot's top
    double sampleRate = 1000.0;
    int32_t analog = 0;
};
std::string oscilNotice(const config::OscilSettings& s, const OscilNoticeInput& in);

/// The oscilloscope's text table traces: the channels of the traces in use.
std::vector<int32_t> oscilTableTraces(const config::OscilSettings& s, int32_t analog);
/// The displayed channels of a drawing: the traces in use, ascending.
std::vector<int32_t> oscilDisplayedChannels(const config::OscilSettings& s, int32_t analog);

}  // namespace movanta::display
