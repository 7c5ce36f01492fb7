// The oscilloscope's picture. Every sample of the screen is drawn, point by
// point (one block is held, so there is nothing to decimate); where each
// lands is display/oscilloscope.h's to say.
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "display/label_layout.h"
#include "display/oscilloscope.h"
#include "display/scales.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

// Returns a colour-table entry for a row: row 1 for a white background, row 0 for black. An entry
// past the table takes the last slot, a negative one the first.
QColor entryColour(const config::Configuration& c, int row, int entry) {
    const uint32_t v = c.channels.colors.rows[row][std::clamp(entry, 0, config::kColorSlots - 1)];
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

}  // namespace

DisplayedChannels paintOscilloscope(QPainter& p, QRect rect, const RenderInput& in) {
    const config::Configuration& cfg = *in.config;
    const config::OscilSettings& s = *in.oscil;
    const ViewModel& vm = *in.view;
    const ViewBuffer& buf = vm.buffer();
    const ViewState& vs = vm.state();
    const int32_t analog = cfg.channels.Analog_Num;

    DisplayedChannels shown;
    shown.channels = oscilDisplayedChannels(s, analog);
    // Channel numbers below `Analog_Num` count as analog and the rest as binary; the counts are
    // returned even when nothing is drawn.
    for (const int32_t c : shown.channels) (c < analog ? shown.analog : shown.binary) += 1;

    // Every return restores the painter, including the early one for a rect too small to draw in.
    p.save();
    p.setClipRect(rect);
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(in.font);
    const QFontMetrics fm(in.font, p.device());
    // Monochrome output always uses a white background.
    const bool white = !in.colour || vs.whiteBackground;
    const int row = white ? 1 : 0;
    const QColor axis = in.colour ? entryColour(cfg, row, 0) : QColor(Qt::black);
    const QColor textColour = in.colour ? entryColour(cfg, row, 1) : QColor(Qt::black);
    const QColor background = white ? Qt::white : Qt::black;

    // Geometry as the recorder's picture has it.
    const std::vector<OscilYLabel> ylabels = oscilYLabels(cfg, s, std::max(1, rect.height() - 3));
    // S and U are the plot frame's left and top offsets, W and V its inner width and height. With
    // the scale outside, the left margin becomes the widest Y label and the top one text height:
    // in a 400-wide rect with a 30-pixel label, W is 395 - (30 - 4) = 369 and S is 30.
    int S = 4, U = 2;
    int W = rect.width() - 5, V = rect.height() - 3;
    const int X = fm.height();
    if (vs.scaleOutside) {
        int widest = 0;
        for (const auto& l : ylabels) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(l.text)));
        W -= widest - S;
        V -= X - U;
        S = widest;
        U = X;
    }
    if (W < 1 || V < 1) {
        p.restore();
        return shown;
    }
    p.fillRect(QRect(0, 0, S + W + 2, U + V + 2), background);

    const int32_t frames = buf.frames;
    // The display width is at least 1, so `xOf` never divides by zero. Start is clamped so the
    // screen stays inside the buffer: 1000 frames, width 400 and start 800 give start 600 and
    // count 400; with 300 frames, start is 0 and count 300.
    const int32_t DW = std::max(1, vs.displayWidth);
    const int32_t xStart = std::clamp(vs.xStart, 0, std::max(0, frames - DW));
    const int32_t count = std::max(0, std::min(DW, frames - xStart));

    // Grid lines in the style of the recorder's picture.
    auto gridLine = [&](int x0, int y0, int x1, int y1) {
        // With grid lines off, only a stub 1.5 text heights long is drawn from the line's start.
        // Dotted lines put a point every 10 pixels along whichever coordinate changes.
        if (vs.gridLinesOff) {
            const int stub = static_cast<int>(1.5 * X);
            if (x0 == x1) p.drawLine(x0, y0, x0, y0 + stub);
            else p.drawLine(x0, y0, x0 + stub, y0);
        } else if (vs.dottedGrid) {
            for (int x = x0, y = y0; x <= x1 && y <= y1; x += x0 == x1 ? 0 : 10, y += y0 == y1 ? 0 : 10)
                p.drawPoint(x, y);
        } else {
            p.drawLine(x0, y0, x1, y1);
        }
    };

    // X scale: times from the screen's left edge (or view frame 0), never
    // from the trigger point and never as dates.
    XScaleInput xs;
    xs.S = S;
    xs.W = W;
    xs.displayWidth = DW;
    xs.xStart = xStart;
    // Absolute time counts from view frame 0; otherwise times count from the screen's left edge.
    xs.triggerFrame = vs.absoluteTime ? 0 : xStart;
    xs.tailStart = frames;
    xs.sampleRate = buf.sampleRate;
    xs.divisions = vs.xDivisions;
    xs.timeAligned = vs.timeAlignedX;
    xs.oscilloscope = true;
    const XScale xscale = computeXScale(xs);
    // The texts go where the layout finds room for them, as in the
    // recorder's picture: time labels centred on their ticks at the top,
    // Y labels centred on their rows at the left edge.
    LabelPlan plan;
    plan.S = S;
    plan.U = U;
    plan.W = W;
    plan.V = V;
    plan.textHeight = X;
    plan.scaleOutside = vs.scaleOutside;
    std::vector<QString> timeTexts;
    p.setPen(axis);
    // Major ticks get a full grid line and may carry a label; half ticks are one text height long,
    // the others half that.
    for (const auto& t : xscale.ticks) {
        if (t.kind == TickKind::Major) {
            gridLine(t.x, U, t.x, U + V);
            if (!t.label.empty()) {
                timeTexts.push_back(QString::fromStdString(t.label));
                plan.timeLabels.push_back({t.x, fm.horizontalAdvance(timeTexts.back())});
            }
        } else {
            p.drawLine(t.x, U, t.x, U + (t.kind == TickKind::Half ? X : X / 2));
        }
    }

    // Horizontal grid and the Y labels.
    const double yc = std::trunc(V / 2.0);
    for (const double y : {yc, yc - std::trunc(V / 5.0), yc - 0.4 * V, yc + std::trunc(V / 5.0), yc + 0.4 * V})
        gridLine(S, U + static_cast<int>(y), S + W, U + static_cast<int>(y));
    std::vector<QString> valueTexts;
    LabelPlan::Band band;
    band.yc = yc;
    band.height = V;
    // The labels are laid out again at the real V; the earlier call only measured their widths for
    // the margin.
    for (const auto& l : oscilYLabels(cfg, s, V)) {
        valueTexts.push_back(QString::fromStdString(l.text));
        band.values.push_back({l.y, fm.horizontalAdvance(valueTexts.back())});
    }
    plan.bands.push_back(std::move(band));

    // The traces: every frame on screen, joined.
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidthF(in.penWidth);
    // Trace colours start at entry 4: trace t uses 4 + t, the sum 9 and the difference 10.
    auto colourOf = [&](int entry) { return in.colour ? entryColour(cfg, row, 4 + entry) : QColor(Qt::black); };
    // Reads word w of view frame q, mapped through `bufferFrame` to its place in the buffer, with
    // `stride` words per frame.
    auto word = [&](int64_t q, int32_t w) -> uint16_t {
        return buf.words[static_cast<std::size_t>(buf.bufferFrame(q)) * buf.stride + w];
    };
    std::vector<QPoint> points;
    // DW frames are spread over W pixels: W = 500 and DW = 1000 put frame 500 at S + 250.
    auto xOf = [&](int64_t j) { return S + static_cast<int>(static_cast<int64_t>(W) * j / DW); };
    const bool twoTraces = analog > 1;
    for (int t = 0; t < 2; ++t) {
        const config::OscilTrace& tr = s.trace[t];
        if (!tr.use || (t == 1 && !twoTraces)) continue;
        pen.setColor(colourOf(t));
        p.setPen(pen);
        const OscilTraceMap map = oscilTraceMap(cfg, s, t, buf, V);
        // A grounded trace is drawn as a flat line at its ground level, with no samples.
        if (map.ground) {
            p.drawLine(S, U + map.groundY(), S + W, U + map.groundY());
            continue;
        }
        const OscilSource src = oscilSource(cfg.channels, tr.chn);
        if (src.word >= buf.stride || count == 0) continue;
        points.clear();
        for (int32_t j = 0; j < count; ++j) points.emplace_back(xOf(j), U + map.y(word(xStart + j, src.word)));
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
        // The detail trace: the frames between the time marks over the whole width.
        const int a = std::min(vs.mark1, vs.mark2), b = std::max(vs.mark1, vs.mark2);
        if (s.detail && s.MeasTime && !src.binary && a != b && a >= 1 && xStart + b - 1 < frames) {
            points.clear();
            points.emplace_back(S, U + map.y(word(xStart + a - 1, src.word)));
            for (int j = a; j <= b - 1; ++j)
                points.emplace_back(S + static_cast<int>(static_cast<int64_t>(j - a + 1) * W / (b - a)),
                                    U + map.y(word(xStart + j, src.word)));
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }
    // Sum and difference of two analog traces.
    const OscilSource s1 = oscilSource(cfg.channels, s.trace[0].chn);
    const OscilSource s2 = oscilSource(cfg.channels, s.trace[1].chn);
    // Sum and difference need both traces in use, both analog, and both words inside a frame.
    if (twoTraces && s.trace[0].use && s.trace[1].use && !s1.binary && !s2.binary && s1.word < buf.stride &&
        s2.word < buf.stride) {
        for (const bool diff : {false, true}) {
            if (!(diff ? s.difference : s.sum)) continue;
            pen.setColor(colourOf(diff ? 6 : 5));
            p.setPen(pen);
            points.clear();
            for (int32_t j = 0; j < count; ++j)
                points.emplace_back(xOf(j), U + oscilSumY(cfg, s, word(xStart + j, s1.word), word(xStart + j, s2.word), V, diff));
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }

    // The frame is drawn after the traces, so it lies over them.
    p.setPen(axis);
    p.setBrush(Qt::NoBrush);
    p.drawRect(S, U, W, V);

    // The texts over everything, on a backing that keeps the traces off them.
    const LabelLayout layout = layoutLabels(plan);
    const Rgb backing = textBacking({static_cast<uint8_t>(textColour.red()), static_cast<uint8_t>(textColour.green()),
                                     static_cast<uint8_t>(textColour.blue())},
                                    white ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
    auto draw = [&](const std::optional<LabelRect>& r, const QString& text) {
        if (!r) return;
        p.fillRect(QRect(r->x, r->y, r->w, r->h), QColor(backing.r, backing.g, backing.b));
        p.setPen(textColour);
        p.drawText(r->x, r->y + fm.ascent(), text);
    };
    // Time texts and their layout entries were pushed together, so they share indices; `values[0]`
    // is the one band.
    for (std::size_t i = 0; i < timeTexts.size(); ++i) draw(layout.timeLabels[i], timeTexts[i]);
    for (std::size_t k = 0; k < valueTexts.size(); ++k) draw(layout.values[0][k], valueTexts[k]);
    p.restore();
    return shown;
}

}  // namespace movanta::display
