// Where the X scale's ticks and grid lines go and what the scale and Y
// labels say. Plain C++: the renderer paints what these functions return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/channel_model.h"

namespace movanta::display {

/// A raw time step (ms) rounded up to 0.2, 0.4, 0.6, 0.8 or 1.0 times a power of ten.
double roundTimeStep(double s);

struct TimeUnit {
    const char* name;
    double unitMs;  // milliseconds per unit
    int32_t minor;  // minor ticks per major tick
};
/// The unit of a raw step in ms: d, h, m, s, ms or us.
TimeUnit timeUnitFor(double stepMs);

/// The sample scale's step: max(1, DW / d) lowered to 5, 10, 20, 50 … 1 000 000
/// (values below 5 stay).
int32_t sampleStep(int32_t displayWidth, int32_t divisions);

/// The narrowest X division the plot draws, in pixels. The time scale puts up
/// to two major ticks into a division, so major ticks stay at least half of
/// this apart, and the work of a scale is bounded by the plot's pixels
/// whatever number of divisions is stored.
inline constexpr int32_t kMinDivisionPixels = 10;
/// The most X divisions a plot `plotWidth` pixels wide shows: one per
/// kMinDivisionPixels pixels, and never fewer than the default 5.
int32_t maxXDivisions(int32_t plotWidth);
/// The divisions a drawing uses: the stored value limited to
/// 1 … maxXDivisions(plotWidth) (a settings file may hold any number).
int32_t drawnXDivisions(int32_t divisions, int32_t plotWidth);

/// The sample scale's label of a frame r frames from the trigger point.
std::string sampleLabel(int64_t r, double sampleRate);
/// The compressed tail scale's label of a time in ms (also the
/// oscilloscope's time-aligned labels): s, ms or us.
std::string tailLabel(double ms);
/// The oscilloscope's sample-scale label of r frames from the screen's
/// origin: "s" from 10 000 ms, "us" below 10 ms, "ms" between.
std::string oscilSampleLabel(int64_t r, double sampleRate);
/// The anchor text of the first major tick, `valueMs` from the trigger point.
std::string relativeAnchor(double valueMs, const TimeUnit& unit);
/// The anchor text with absolute time: date-time `days` for a unit.
std::string absoluteAnchor(double days, const TimeUnit& unit);

enum class TickKind { Major, Minor, Half };

struct Tick {
    int32_t x = 0;
    TickKind kind = TickKind::Minor;
    std::string label;     // major ticks with a label
    bool trigger = false;  // a major tick on time zero: the trigger triangle
    bool inTail = false;   // in the compressed tail (magenta in colour drawing)
};

struct XScaleInput {
    int32_t S = 4, W = 100;  // plot left and width
    int32_t displayWidth = 100;
    int32_t xStart = 0;
    int32_t triggerFrame = 0;  // z, view frames
    int32_t tailStart = 0;     // P, view frames (= frames without a tail)
    int32_t compressionRatio = 1;
    double sampleRate = 1000.0;
    int32_t divisions = 5;  // limited to drawnXDivisions(divisions, W)
    bool timeAligned = true;
    bool absoluteTime = false;
    double triggerTime = 0.0;  // date-time of the trigger point (days)
    /// The oscilloscope's scale: times from `triggerFrame` (its screen's
    /// left edge or view frame 0), each major label the tick's own time,
    /// no anchor text and no trigger triangle.
    bool oscilloscope = false;
};

struct XScale {
    std::vector<Tick> ticks;
    std::string anchor;  // written below the first major tick
    int32_t anchorX = -1;
    bool tailShown = false;
    int32_t tailX = 0;               // the compressed tail's boundary line
    double firstMajorSeconds = 0.0;  // for the mark labels
};

/// Source sample index of view frame q.
double sourceIndex(int64_t q, int64_t tailStart, int32_t ratio);

/// The ticks of the X scale, in ascending x. Their number is bounded by the
/// plot width: minor ticks closer than 2 pixels to the tick before them are
/// left out, and the divisions are limited as in drawnXDivisions.
XScale computeXScale(const XScaleInput& in);

struct YLabel {
    double level = 0.0;  // pixels from the plot top
    std::string text;
};

struct YLabelInput {
    double yc = 0.0;
    int32_t height = 0;
    int32_t yZoom = 1;
    int32_t yOffset = 0;
    bool dcDisplay = false;
    double fullScaleCode = 4095.0;
    double sampleRate = 1000.0;
    int32_t ampGain = 0;  // card gain setting (k_g)
};
/// The four labels of an analog channel's band.
std::vector<YLabel> analogYLabels(const config::AnalogChannel& ch, const YLabelInput& in);
/// The labels of a band holding several phases of a line (coefficients 0, 1, unit "v").
std::vector<YLabel> lineYLabels(const YLabelInput& in);
/// "1" and "0" of a binary band.
std::vector<YLabel> binaryYLabels(const YLabelInput& in);

}  // namespace movanta::display
