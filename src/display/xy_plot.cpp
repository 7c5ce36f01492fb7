/*
 * Lays out the X-Y plot, labels its axes, turns each shown frame's codes into pixel points and
 * turns a mouse position back into values. xyViewSource or xyOscilSource picks the channels and
 * axis scales. xyCurves then walks the view ring from X start for the display width, reads each
 * channel's code with xyCode and places it with xyPoint, giving each channel its own
 * magnification. Scale labels and cursor readouts both use the step and centre of XYAxis, so they
 * stay consistent. The XYDisplay settings are six integers read and written under the same names.
 */
#include "display/xy_plot.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/settings_store.h"

namespace movanta::display {

// Example: client 400 × 300, label width 40, text height 16 gives L = 42, W = 357, H = 259. The
// lower bound of 1 keeps later divisions by W and H from dividing by zero.
XYGeometry xyGeometry(int32_t clientWidth, int32_t clientHeight, int32_t labelWidth, int32_t textHeight) {
    XYGeometry g;
    g.L = labelWidth + 2;
    g.W = std::max(1, clientWidth - g.L - 1);
    g.T = 3;
    g.H = std::max(1, clientHeight - 2 * textHeight - 9);
    return g;
}

// A zoom of zero or below counts as 1, so the step is always finite; zoom 4 gives 0.5 V per step.
double XYAxis::step() const { return 2.0 / (zoom > 0.0 ? zoom : 1.0); }
double XYAxis::centre() const {
    // An oscilloscope centre ignores zoom: offset 500 gives 1.0 V. A main-view offset of 3 at zoom
    // 2 gives 3.0 V.
    if (oscilloscope) return 0.002 * offset;
    return 2.0 * offset / (zoom > 0.0 ? zoom : 1.0);
}

namespace {
// The count is clamped so that a bad Analog_Num never indexes past the analog array.
int32_t analogCount(const config::ChannelModel& m) { return std::clamp(m.Analog_Num, 0, config::kMaxAnalog); }
}  // namespace

double xyEngineering(const config::ChannelModel& m, int32_t channel, double volts) {
    // Binary and negative channels pass the volts through unchanged.
    if (channel < 0 || channel >= analogCount(m)) return volts;
    const config::AnalogChannel& ch = m.analog[channel];
    return ch.ChnCoeA + ch.ChnCoeB * volts;
}

std::string xyChannelName(const config::ChannelModel& m, int32_t channel) {
    const int32_t a = analogCount(m);
    if (channel >= 0 && channel < a) return m.analog[channel].ChnName;
    // Channel numbers continue past the analog channels into the switch channels: with 8 analog,
    // channel 10 is switch 2. Anything beyond gives an empty name.
    const int32_t b = channel - a;
    if (b >= 0 && b < std::clamp(m.SW_Num, 0, config::kMaxSwitch)) return m.sw[b].SWName;
    return {};
}

std::string xyChannelUnit(const config::ChannelModel& m, int32_t channel) {
    return channel >= 0 && channel < analogCount(m) ? m.analog[channel].ChnUnits : std::string();
}

std::array<std::string, 5> xyScaleLabels(const config::ChannelModel& m, int32_t channel, const XYAxis& a) {
    std::array<std::string, 5> out;
    const double d = a.step(), c = a.centre();
    for (int k = 0; k < 5; ++k) {
        // Label k sits at c + (k − 2)d. With centre 0 and step 1 that is −2 … 2 volts, each
        // converted to engineering units.
        out[k] = base::formatGeneral(xyEngineering(m, channel, c + (k - 2) * d), 3);
        if (k == 2) out[k] += xyChannelUnit(m, channel);
    }
    return out;
}

XYCaptions xyCaptions(const config::ChannelModel& m, const std::vector<int32_t>& channels) {
    XYCaptions c;
    // Fewer than two channels gives empty captions, matching the empty curve list of xyCurves.
    if (channels.size() < 2) return c;
    c.x = xyChannelName(m, channels[0]);
    // The trailing dash is added only when exactly one Y channel follows.
    if (channels.size() == 2) c.x += " -";
    for (std::size_t i = 1; i < channels.size(); ++i) c.y.push_back(xyChannelName(m, channels[i]));
    return c;
}

int32_t xyMagnification(const config::ChannelModel& m, int32_t channel) {
    if (channel < 0 || channel >= analogCount(m)) return 1;
    const double amp = m.analog[channel].ChnPreAmp;
    if (!std::isfinite(amp)) return 1;
    // 2.6 becomes 3. 0.4 rounds to 0 and so becomes 1. A negative result is kept and mirrors the
    // curve. The clamp keeps the integer cast defined.
    const double r = std::round(amp);
    if (r == 0.0) return 1;
    return static_cast<int32_t>(std::clamp(r, -1e6, 1e6));
}

XYSource xyViewSource(const ViewState& view, const DisplayedChannels& shown) {
    XYSource src;
    src.channels = shown.channels;
    // Both axes take the view's Y zoom (at least 1) and Y offset; neither is marked oscilloscope.
    src.x = src.y = XYAxis{static_cast<double>(std::max(1, view.yZoom)), static_cast<double>(view.yOffset)};
    for (std::size_t i = 1; i < shown.channels.size(); ++i)
        src.colours.push_back(i < shown.colours.size() ? shown.colours[i] : static_cast<int32_t>(i));
    return src;
}

XYSource xyOscilSource(const config::OscilSettings& s) {
    XYSource src;
    src.channels = {s.trace[0].chn, s.trace[1].chn};
    auto axis = [](const config::OscilTrace& t) {
        return XYAxis{static_cast<double>(std::max(1, t.yZoom)), static_cast<double>(t.yOffset), true};
    };
    src.x = axis(s.trace[0]);
    src.y = axis(s.trace[1]);
    src.colours = {1};  // the oscilloscope draws trace 2 in trace colour 1
    return src;
}

int32_t xyColourEntry(const config::ChannelModel& m, int32_t index) {
    // ColorNum is held at 5 or more, so there is at least one trace entry and the modulo never
    // divides by zero. With ColorNum 10 there are 6 entries, and index 7 maps to entry 5. A
    // negative index counts as 0.
    const int32_t traces = std::clamp(m.colors.ColorNum, 5, config::kColorSlots) - 4;
    return 4 + std::max(0, index) % traces;
}

namespace {
/// The oscilloscope's shift of an axis `size` pixels long: size × offset /
/// trunc(5000 / zoom), in whole numbers as the oscilloscope's own traces.
double oscilShift(int32_t size, const XYAxis& a) {
    // Zoom is held in 1..5000 so that 5000 / zoom is at least 1. Example: size 200, offset 50,
    // zoom 10 gives 200 × 50 / 500 = 20 pixels, truncated by integer division.
    const int64_t zoom = std::clamp<int64_t>(static_cast<int64_t>(a.zoom), 1, 5000);
    const int64_t offset = static_cast<int64_t>(a.offset);
    return static_cast<double>(static_cast<int64_t>(size) * offset / (5000 / zoom));
}
}  // namespace

XYPoint xyPoint(const XYMap& map, double xCode, double yCode) {
    const XYGeometry& g = map.g;
    double span = map.fullScaleCode - map.zeroCode;
    // Equal zero and full-scale codes would divide by zero, so the span falls back to 1.
    if (span == 0.0) span = 1.0;
    // Main-view shift: W 300 with offset 1 moves X by −60 pixels. The Y shift has the opposite
    // sign, and Y codes are subtracted, so higher codes land on smaller y.
    const double sx = map.x.oscilloscope ? -oscilShift(g.W, map.x) : std::round(-0.2 * g.W * map.x.offset);
    const double sy = map.y.oscilloscope ? oscilShift(g.H, map.y) : std::round(0.2 * g.H * map.y.offset);
    // Example: W 300, zoom 1, magnification 1, no shift, code 4095 with zero 2048 and full scale
    // 4095 gives 150 + 150 = 300, the right edge.
    const double x = g.W / 2.0 + sx + (g.W / 2.0) * map.x.zoom * (xCode - map.zeroCode) / span * map.magX;
    const double y = g.H / 2.0 + sy - (g.H / 2.0) * map.y.zoom * (yCode - map.zeroCode) / span * map.magY;
    // NaN goes to pixel 0. Any other value is rounded and held within the plot, so far outliers
    // pile up on its edges.
    auto held = [](double v, int32_t hi) {
        if (std::isnan(v)) return 0;
        return static_cast<int32_t>(std::clamp(std::round(v), 0.0, static_cast<double>(hi)));
    };
    return {held(x, g.W), held(y, g.H)};
}

std::optional<double> xyCode(const config::ChannelModel& m, double zeroCode, double fullScaleCode,
                             std::span<const uint16_t> frame, int32_t channel) {
    const int32_t a = analogCount(m);
    if (channel < 0) return std::nullopt;
    if (channel < a) {
        if (static_cast<std::size_t>(channel) >= frame.size()) return std::nullopt;
        return frame[channel];
    }
    const int32_t b = channel - a;
    // Binary channel b is bit b mod 16 of word a + b / 16. With 4 analog channels, channel 21 is b
    // = 17, which is bit 1 of word 5.
    const std::size_t word = static_cast<std::size_t>(a) + static_cast<std::size_t>(b / 16);
    if (word >= frame.size()) return std::nullopt;
    return (frame[word] >> (b % 16)) & 1 ? fullScaleCode : zeroCode;
}

void xyCurves(const XYMap& map, const config::ChannelModel& m, const ViewModel& view,
              const std::vector<int32_t>& channels, std::vector<std::vector<XYPoint>>& curves) {
    const ViewBuffer& buf = view.buffer();
    // With fewer than two channels or an invalid buffer, the curves are still resized to none, so
    // stale points never survive.
    const std::size_t count = channels.size() < 2 || !buf.valid() ? 0 : channels.size() - 1;
    curves.resize(count);
    // Clearing instead of reassigning keeps each curve's capacity for the next drawing.
    for (auto& c : curves) c.clear();
    if (count == 0) return;
    const std::size_t stride = static_cast<std::size_t>(buf.stride);
    const int32_t start = view.state().xStart;
    const int32_t width = std::clamp(view.state().displayWidth, 0, buf.frames);
    for (auto& c : curves) c.reserve(static_cast<std::size_t>(width));
    // A local copy takes the per-channel magnifications without touching the caller's map.
    XYMap each = map;
    each.magX = xyMagnification(m, channels[0]);
    for (int32_t k = 0; k < width; ++k) {
        const int64_t f = buf.bufferFrame(static_cast<int64_t>(start) + k);
        const std::size_t at = static_cast<std::size_t>(f) * stride;
        // The walk stops at the first frame that falls outside the buffer's words; points gathered
        // before it stay.
        if (stride == 0 || at + stride > buf.words.size()) break;
        const std::span<const uint16_t> frame = buf.words.subspan(at, stride);
        const auto x = xyCode(m, map.zeroCode, map.fullScaleCode, frame, channels[0]);
        // A missing X code ends every curve at once. A missing Y code only skips that curve's
        // point, so curves can differ in length.
        if (!x) break;
        for (std::size_t i = 1; i < channels.size(); ++i)
            if (const auto y = xyCode(m, map.zeroCode, map.fullScaleCode, frame, channels[i])) {
                each.magY = xyMagnification(m, channels[i]);
                curves[i - 1].push_back(xyPoint(each, *x, *y));
            }
    }
}

std::vector<std::vector<XYPoint>> xyCurves(const XYMap& map, const config::ChannelModel& m, const ViewModel& view,
                                           const std::vector<int32_t>& channels) {
    std::vector<std::vector<XYPoint>> curves;
    xyCurves(map, m, view, channels, curves);
    return curves;
}

XYCursor xyCursorAt(const XYGeometry& g, int32_t mouseX, int32_t mouseY) {
    XYCursor c;
    // A mouse at the plot's left edge gives −0.5, at its centre 0, at its right edge 0.5; beyond
    // the plot it stays clamped.
    c.u = std::clamp((mouseX - g.L - g.W / 2.0) / std::max(1, g.W), -0.5, 0.5);
    c.v = std::clamp((mouseY - g.T - g.H / 2.0) / std::max(1, g.H), -0.5, 0.5);
    return c;
}

std::array<std::string, 2> xyCursorTexts(const config::ChannelModel& m, int32_t xChannel, int32_t yChannel,
                                         const XYAxis& ax, const XYAxis& ay, const XYCursor& c) {
    // With centre 0, step 1 and u = 0.5, X reads 2.5 V. Y subtracts because v grows downward.
    const double xv = ax.centre() + 5.0 * ax.step() * c.u;
    const double yv = ay.centre() - 5.0 * ay.step() * c.v;
    return {"X: " + base::formatFixed(xyEngineering(m, xChannel, xv), 3) + xyChannelUnit(m, xChannel),
            "Y: " + base::formatFixed(xyEngineering(m, yChannel, yv), 3) + xyChannelUnit(m, yChannel)};
}

XYSettings readXYSettings(base::SettingsStore& store) {
    const base::SettingsKey k = store.key("XYDisplay");
    XYSettings s;
    // IdAutoView is passed 1 as its fallback, every other value 0.
    s.XYDispTopMost = k.readInt("XYDispTopMost", 0);
    s.IdAutoView = k.readInt("IdAutoView", 1);
    s.IdScatter = k.readInt("IdScatter", 0);
    s.IdWhiteBG = k.readInt("IdWhiteBG", 0);
    s.IdInstCross = k.readInt("IdInstCross", 0);
    s.IdOpenAtExit = k.readInt("IdOpenAtExit", 0);
    return s;
}

void writeXYSettings(base::SettingsStore& store, const XYSettings& s) {
    // Key and value names are the same as in readXYSettings.
    base::SettingsKey k = store.key("XYDisplay");
    k.writeInt("XYDispTopMost", s.XYDispTopMost);
    k.writeInt("IdAutoView", s.IdAutoView);
    k.writeInt("IdScatter", s.IdScatter);
    k.writeInt("IdWhiteBG", s.IdWhiteBG);
    k.writeInt("IdInstCross", s.IdInstCross);
    k.writeInt("IdOpenAtExit", s.IdOpenAtExit);
}

}  // namespace movanta::display
