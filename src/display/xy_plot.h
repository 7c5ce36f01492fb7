// The X-Y plot: the first shown channel drives the horizontal axis, every
// further shown channel draws one curve against it. Geometry, scale labels,
// the map from codes to plot points and the cross cursor's readout. Plain C++.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/oscil_settings.h"
#include "config/settings.h"
#include "display/band_layout.h"
#include "display/view_model.h"

namespace movanta::base {
class SettingsStore;
}

namespace movanta::display {

/// Plot area in the window: left margin L, width W, top T, height H.
struct XYGeometry {
    int32_t L = 0, W = 0, T = 3, H = 0;
};
/// L = width of "-5.00V" + 2, W = client width − L − 1, T = 3,
/// H = client height − 2 × height of "lg" − 9 (never below 1).
XYGeometry xyGeometry(int32_t clientWidth, int32_t clientHeight, int32_t labelWidth, int32_t textHeight);

/// One axis' scale: zoom q and offset o of the main view (or of an
/// oscilloscope trace), unit step d = 2 / q volts, centre M volts.
struct XYAxis {
    double zoom = 1.0;
    double offset = 0.0;
    bool oscilloscope = false;
    double step() const;    // d
    double centre() const;  // M: 2 × o / q, or 0.002 × o in an oscilloscope run
};

/// Engineering value of `volts` on channel `channel` (analog 0..A−1: its
/// coefficients; binary: the volts as they are).
double xyEngineering(const config::ChannelModel& m, int32_t channel, double volts);
/// The five scale values M − 2d … M + 2d, general format with 3 significant
/// digits; the centre one is followed by the channel's unit.
std::array<std::string, 5> xyScaleLabels(const config::ChannelModel& m, int32_t channel, const XYAxis& a);
/// The axis captions: with two channels "X名 -" and the Y name; with more the
/// X name and the Y names in list order.
struct XYCaptions {
    std::string x;
    std::vector<std::string> y;
};
XYCaptions xyCaptions(const config::ChannelModel& m, const std::vector<int32_t>& channels);
std::string xyChannelName(const config::ChannelModel& m, int32_t channel);
std::string xyChannelUnit(const config::ChannelModel& m, int32_t channel);

/// What the plot shows: the X channel first, then the Y channels, each axis'
/// scale, and for every Y channel the trace index of its colour.
struct XYSource {
    std::vector<int32_t> channels;
    XYAxis x, y;
    std::vector<int32_t> colours;  // one per Y channel
};
/// From the main view: its displayed channels in their drawing order, its Y
/// zoom and Y offset on both axes, each curve in the colour the view draws
/// its channel with.
XYSource xyViewSource(const ViewState& view, const DisplayedChannels& shown);
/// From a dual-trace oscilloscope run: trace 2's channel against trace 1's,
/// each axis with its trace's zoom and offset, the curve in trace 2's colour.
XYSource xyOscilSource(const config::OscilSettings& s);
/// The colour scheme entry of trace index `index`: 4 + index mod (ColorNum − 4).
int32_t xyColourEntry(const config::ChannelModel& m, int32_t index);

/// The map from a frame's codes to plot points.
struct XYMap {
    XYGeometry g;
    XYAxis x, y;
    double zeroCode = 2048.0, fullScaleCode = 4095.0;
    int32_t magX = 1, magY = 1;  // display magnifications, whole numbers ≥ 1
};
/// A channel's display magnification (`ChnPreAmp` rounded); a value that
/// would round to 0 (or is not a number) counts as 1, so that no curve
/// collapses onto the centre line.
int32_t xyMagnification(const config::ChannelModel& m, int32_t channel);
/// The plot pixel of an X code and a Y code, rounded and held within 0..W, 0..H.
/// The offsets shift by a fifth of the plot per unit of the main view's Y
/// offset, or (an oscilloscope axis) by the plot size per 5000 / zoom units.
struct XYPoint {
    int32_t x = 0, y = 0;
    bool operator==(const XYPoint&) const = default;
};
XYPoint xyPoint(const XYMap& map, double xCode, double yCode);
/// The code a channel holds in a frame: an analog channel's word, or for a
/// binary channel its bit as the zero or the full-scale code. Nothing when
/// the frame has no such word.
std::optional<double> xyCode(const config::ChannelModel& m, double zeroCode, double fullScaleCode,
                             std::span<const uint16_t> frame, int32_t channel);

/// The points of every curve over the frames the view shows (X start for its
/// display width, with the ring wrap); empty with fewer than two channels.
/// Each curve is one Y channel's points in frame order; the magnifications
/// are each channel's own (`map.magX`/`magY` are not used). `out` keeps its
/// storage from one drawing to the next.
void xyCurves(const XYMap& map, const config::ChannelModel& m, const ViewModel& view,
              const std::vector<int32_t>& channels, std::vector<std::vector<XYPoint>>& out);
std::vector<std::vector<XYPoint>> xyCurves(const XYMap& map, const config::ChannelModel& m,
                                           const ViewModel& view, const std::vector<int32_t>& channels);

/// The cross cursor: fractions from the plot centre, each within −0.5 … 0.5.
struct XYCursor {
    double u = 0.0, v = 0.0;
};
XYCursor xyCursorAt(const XYGeometry& g, int32_t mouseX, int32_t mouseY);
/// "X: " + value + X unit and "Y: " + value + Y unit, fixed with 3 decimals
/// in engineering units: X volts = M + 5 d u, Y volts = M − 5 d v.
std::array<std::string, 2> xyCursorTexts(const config::ChannelModel& m, int32_t xChannel, int32_t yChannel,
                                         const XYAxis& ax, const XYAxis& ay, const XYCursor& c);

/// Settings under `\XYDisplay`.
struct XYSettings {
    int32_t XYDispTopMost = 0;
    int32_t IdAutoView = 1;
    int32_t IdScatter = 0;
    int32_t IdWhiteBG = 0;
    int32_t IdInstCross = 0;
    int32_t IdOpenAtExit = 0;  // the window was open when the program last ended
};
XYSettings readXYSettings(base::SettingsStore& store);
void writeXYSettings(base::SettingsStore& store, const XYSettings& s);

}  // namespace movanta::display
