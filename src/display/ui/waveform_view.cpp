/*
 * Draws a waveform picture from a view model and a configuration with QPainter, and shows it in a
 * widget. paintWaveforms works out the margins from font metrics and draws the X scale and the
 * record's trigger marks. It then draws each band's grid and traces from one decimation per word
 * list, gathers every text into a LabelPlan and draws the texts last, where layoutLabels puts
 * them. When oscilloscope settings are present and the view is valid, the whole picture goes to
 * paintOscilloscope instead. WaveformView paints into an off-screen RGB32 image: requestRepaint
 * sets the state's repaint flag and starts a 100 ms single-shot timer, refresh repaints the image,
 * and paintEvent copies the requested region and then paints the overlay.
 */
#include "display/ui/waveform_view.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "display/label_layout.h"
#include "display/oscilloscope.h"
#include "display/scales.h"

namespace movanta::display {

namespace {

// clampY uses this bound on both sides, so every row handed to QPainter stays within ±16384
// however far zoom pushes a trace.
constexpr int kYLimit = 16384;  // traces far outside the plot are cut here

// Without a configuration the built-in default is used. The entry is clamped to the slot range.
// The word holds red in its low byte, then green, then blue.
QColor schemeColor(const config::Configuration* c, int row, int entry) {
    uint32_t v = c ? c->channels.colors.rows[row][std::clamp(entry, 0, config::kColorSlots - 1)]
                   : config::defaultColor(row, entry);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Entries 0 and 1 are the axis and text colours used by paintWaveforms; traces cycle through
// entries 4 to num−1. num is at least 5, so the modulus is never zero. With num 16, index 13 gives
// 4 + 13 % 12 = entry 5. A negative index counts as 0.
QColor traceColor(const config::Configuration* c, int row, int index) {
    const int num = c ? std::clamp(c->channels.colors.ColorNum, 5, config::kColorSlots) : 16;
    return schemeColor(c, row, 4 + (std::max(0, index) % (num - 4)));
}

// The negated comparison also sends NaN to −kYLimit. trunc rounds toward zero, so −0.7 becomes 0.
int clampY(double y) {
    if (!(y > -kYLimit)) return -kYLimit;
    if (y > kYLimit) return kYLimit;
    return static_cast<int>(std::trunc(y));
}

// S and U are the plot's left and top offsets and W and V its width and height, as the final
// drawRect uses them; X is the font's line height.
struct Geometry {
    int S = 4, U = 2, W = 0, V = 0, X = 10;  // X: text height
};

/// Margins and plot size of a picture `size` pixels large.
Geometry plotGeometry(QSize size, const ViewState& s, const config::ChannelModel& model,
                      const QFontMetrics& fm) {
    Geometry g;
    g.X = fm.height();
    // With the default S 4 and U 2, S+W is width−1 and U+V is height−1, so the frame fits inside
    // the picture.
    g.W = size.width() - 5;
    g.V = size.height() - 3;
    // The left margin grows to the widest channel, switch or line name, and the top margin grows
    // to one text height. W and V shrink by the same amounts, so the right and bottom edges stay
    // put. Example: widest 60 with S 4 takes 56 pixels off W. Each loop is bounded by both the
    // model's count and the array limit.
    if (s.scaleOutside) {
        int widest = 0;
        for (int ch = 0; ch < std::min(model.Analog_Num, config::kMaxAnalog); ++ch)
            widest = std::max(
                widest, fm.horizontalAdvance(QString::fromStdString(model.analog[ch].ChnName)));
        for (int k = 0; k < std::min(model.SW_Num, config::kMaxSwitch); ++k)
            widest =
                std::max(widest, fm.horizontalAdvance(QString::fromStdString(model.sw[k].SWName)));
        for (int n = 0; n < std::min(model.Total_Line, config::kMaxLines); ++n)
            widest = std::max(
                widest, fm.horizontalAdvance(QString::fromStdString(model.lines[n].AName) + " O"));
        g.W -= widest - g.S;
        g.V -= g.X - g.U;
        g.S = widest;
        g.U = g.X;
    }
    return g;
}

}  // namespace

// Uses the same geometry as paintWaveforms, measured with the target device's metrics, so callers
// get coordinates that match the drawn picture.
PictureMargins pictureMargins(QSize size, const ViewState& s, const config::ChannelModel& model,
                              const QFont& font, QPaintDevice* dev) {
    const Geometry g = plotGeometry(size, s, model, QFontMetrics(font, dev));
    return PictureMargins{g.S, g.U, g.W, g.V};
}

namespace {

// Bundles the QPainter with the geometry, state and colours the grid helpers need. dots refers to
// the caller's scratch vector, so every dotted line reuses one buffer.
struct Painter {
    QPainter& p;
    Geometry g;
    const ViewState& s;
    bool colour;
    QColor axis, text;
    std::vector<QPoint>& dots;  // work space of a dotted line

    /// A vertical grid line at x in the grid style.
    void gridLineX(int x) {
        // With grid lines off only a stub of 1.5 text heights is drawn at the top. Dotted grids
        // add a dot every 10 pixels from 10 below the stub to just above the bottom edge.
        const int stub = static_cast<int>(1.5 * g.X);
        if (s.gridLinesOff) {
            p.drawLine(x, g.U, x, g.U + stub);
        } else if (s.dottedGrid) {
            p.drawLine(x, g.U, x, g.U + stub);
            dots.clear();
            for (int y = g.U + stub + 10; y < g.U + g.V; y += 10) dots.emplace_back(x, y);
            p.drawPoints(dots.data(), static_cast<int>(dots.size()));
        } else {
            p.drawLine(x, g.U, x, g.U + g.V);
        }
    }
    /// A horizontal line through a band at row y with a stub of `stub` pixels.
    void gridLineY(int y, int stub) {
        // Same three styles as gridLineX, running rightwards from the left edge.
        if (s.gridLinesOff) {
            p.drawLine(g.S, y, g.S + stub, y);
        } else if (s.dottedGrid) {
            p.drawLine(g.S, y, g.S + stub, y);
            dots.clear();
            for (int x = g.S + stub + 10; x < g.S + g.W; x += 10) dots.emplace_back(x, y);
            p.drawPoints(dots.data(), static_cast<int>(dots.size()));
        } else {
            p.drawLine(g.S, y, g.S + g.W, y);
        }
    }
    void tickY(int y, int len) { p.drawLine(g.S, y, g.S + len, y); }
};

/// Ticks, grid lines, trigger triangles and the tail boundary of the X
/// scale; its texts are laid out with the others.
void drawXScale(Painter& d, const XScale& sc) {
    auto& p = d.p;
    const Geometry& g = d.g;
    // Frames in the tail are drawn in magenta in colour mode and in the axis colour otherwise.
    const QColor tail = d.colour ? QColor(255, 0, 255) : d.axis;
    for (const auto& t : sc.ticks) {
        p.setPen(t.inTail ? tail : d.axis);
        if (t.kind == TickKind::Major) {
            d.gridLineX(t.x);
            // A downward-pointing triangle 20 rows tall: row k spans (20−k)/2 pixels each side, so
            // ±10 at the top edge and a single pixel at row 19.
            if (t.trigger) {
                p.setPen(d.colour ? QColor(255, 0, 0) : d.axis);
                for (int k = 0; k < 20; ++k)
                    p.drawLine(t.x - (20 - k) / 2, g.U + k, t.x + (20 - k) / 2, g.U + k);
            }
        } else {
            // Half ticks are one text height long; other minor ticks are half that.
            const int len = t.kind == TickKind::Half ? g.X : g.X / 2;
            p.drawLine(t.x, g.U, t.x, g.U + len);
        }
    }
    // The tail boundary is a full grid line, so it is skipped when grid lines are off.
    if (sc.tailShown && !d.s.gridLinesOff) {
        p.setPen(tail);
        d.gridLineX(sc.tailX);
    }
}

/// A text of the picture and its colour; where it goes is up to the layout.
struct Text {
    QString text;
    QColor colour;
};

Rgb rgbOf(const QColor& c) {
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
            static_cast<uint8_t>(c.blue())};
}

/// A text in its box, on a backing that keeps grid lines and traces from
/// crossing it and sets a dark colour off a dark background (and a light
/// one off a light background).
void drawText(QPainter& p, const LabelRect& r, const Text& t, const QColor& background,
              const QFontMetrics& fm) {
    // textBacking chooses the fill from the text and background colours. The box is filled before
    // the text, so lines under the text are hidden.
    const Rgb b = textBacking(rgbOf(t.colour), rgbOf(background));
    p.fillRect(QRect(r.x, r.y, r.w, r.h), QColor(b.r, b.g, b.b));
    p.setPen(t.colour);
    // The baseline is put one ascent below the box top, so the glyphs start at the top of the box.
    p.drawText(r.x, r.y + fm.ascent(), t.text);
}

/// The per-trace mapping of a code to a row.
struct AnalogMap {
    // Defaults of span 1 and gk 0 put every code on the centre row until the fields are set.
    double centre = 0, z0 = 0, span = 1, gk = 0, shift = 0;
    // Evaluated in the order of the rule, so that whole-pixel results do not
    // truncate to the row above through rounding.
    int operator()(uint16_t code) const {
        // Example: centre 100, z0 0, span 4096, gk 200, shift 0: code 2048 gives 100 − 200 × 0.5 =
        // row 0.
        return clampY(centre - gk * ((code - z0) / span - shift));
    }
};

}  // namespace

// The scratch buffers are optional; without them a local set is used for this call. Returns the
// displayed channels; the result is empty for the idle picture or a plot smaller than one pixel.
DisplayedChannels paintWaveforms(QPainter& p, QRect rect, const RenderInput& in,
                                 RenderScratch* scratch) {
    if (in.oscil && in.view && in.view->valid() && in.config) return paintOscilloscope(p, rect, in);
    RenderScratch local;
    RenderScratch& sc = scratch ? *scratch : local;
    DisplayedChannels shown;
    const ViewModel* vm = in.view;
    const config::Configuration* cfg = in.config;
    // Every return below calls restore, so the clip, translation and font do not leak into the
    // caller's painter.
    p.save();
    p.setClipRect(rect);
    // From here on all coordinates are relative to the picture's top left.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(in.font);
    const QFontMetrics fm(in.font, p.device());
    // Monochrome output always uses a white background. Row 1 of the colour scheme belongs to
    // white backgrounds and row 0 to black.
    const bool white = !in.colour || (vm && vm->state().whiteBackground);
    const int row = white ? 1 : 0;

    if (!vm || !vm->valid() || !cfg) {
        // Idle picture.
        p.fillRect(QRect(0, 0, rect.width(), rect.height()), white ? Qt::white : Qt::black);
        p.setPen(white ? Qt::black : Qt::white);
        p.drawText(QRect(0, 0, rect.width(), rect.height()), Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("Movanta 多通道故障录波\n无波形数据\n"));
        p.restore();
        return shown;
    }

    const ViewBuffer& buf = vm->buffer();
    const ViewState& s = vm->state();
    const auto& model = cfg->channels;
    const Geometry g = plotGeometry(rect.size(), s, model, fm);
    // Returns without drawing anything when the margins leave no plot area.
    if (g.W < 1 || g.V < 1) {
        p.restore();
        return shown;
    }

    Painter d{p,
              g,
              s,
              in.colour,
              in.colour ? schemeColor(cfg, row, 0) : QColor(Qt::black),
              in.colour ? schemeColor(cfg, row, 1) : QColor(Qt::black),
              sc.dots};
    // Clears two pixels past the plot so the frame drawn at the end falls on a cleared background.
    p.fillRect(QRect(0, 0, g.S + g.W + 2, g.U + g.V + 2), white ? Qt::white : Qt::black);
    p.setPen(d.axis);

    const int32_t frames = buf.frames;
    // DW is at least 1, so the divisions by DW below cannot divide by zero.
    const int32_t DW = std::max(1, s.displayWidth);
    // Example: 500 frames and DW 1000 give xStart 0 and count 500, so the traces cover only the
    // first half of the plot.
    const int32_t xStart = std::clamp(s.xStart, 0, std::max(0, frames - DW));
    // A buffer shorter than the display width draws the frames it has.
    const int32_t count = std::max(0, std::min(DW, frames - xStart));
    const auto& tables = vm->tables();

    // The texts are drawn last, where the label layout puts them.
    LabelPlan plan;
    plan.S = g.S;
    plan.U = g.U;
    plan.W = g.W;
    plan.V = g.V;
    plan.textHeight = g.X;
    plan.scaleOutside = s.scaleOutside;
    Text pageTitle;
    // A page shows "P n" unless it is the special page or the trigger page, which get their own
    // titles.
    if (s.scope == ScopeMode::Page) {
        pageTitle.text = QStringLiteral("P %1").arg(s.page);
        if (s.page == tables.vpageIndex())
            pageTitle.text = QStringLiteral("万能");
        else if (s.page == tables.triggerPageIndex())
            pageTitle.text = in.triggerPageTitle;
        pageTitle.colour = d.text;
        plan.pageTitleWidth = fm.horizontalAdvance(pageTitle.text);
    }
    // Marks the last tailMarkCount frame positions with two lines under the top edge. Example: W
    // 800, DW 1000 and 250 marks start the lines at S+600.
    if (in.tailMarkCount > 0) {
        const int x0 =
            g.S + static_cast<int>(static_cast<int64_t>(g.W) * (DW - in.tailMarkCount) / DW);
        p.setPen(d.axis);
        p.drawLine(x0, g.U + g.X / 2, g.S + g.W, g.U + g.X / 2);
        p.drawLine(x0, g.U + g.X, g.S + g.W, g.U + g.X);
    }

    XScaleInput xs;
    xs.S = g.S;
    xs.W = g.W;
    xs.displayWidth = DW;
    xs.xStart = xStart;
    xs.triggerFrame = buf.triggerFrame();
    xs.tailStart = buf.tailStartFrame();
    xs.compressionRatio = buf.compressionRatio;
    xs.sampleRate = buf.sampleRate;
    xs.divisions = s.xDivisions;
    xs.timeAligned = s.timeAlignedX;
    xs.absoluteTime = s.absoluteTime;
    xs.triggerTime = buf.triggerTime;
    const XScale xscale = computeXScale(xs);
    drawXScale(d, xscale);
    const QColor tailColour = in.colour ? QColor(255, 0, 255) : d.text;
    std::vector<Text> timeTexts;
    // Time texts and their plan entries are pushed in the same order, because the final drawing
    // pairs layout.timeLabels[i] with timeTexts[i]. Trigger x positions go to the plan so the
    // layout can keep texts off the triangles.
    for (const auto& t : xscale.ticks) {
        if (t.trigger) plan.triggerTriangles.push_back(t.x);
        if (t.label.empty()) continue;
        timeTexts.push_back({QString::fromStdString(t.label), t.inTail ? tailColour : d.text});
        plan.timeLabels.push_back({t.x, fm.horizontalAdvance(timeTexts.back().text)});
    }
    Text anchor;
    // The anchor text is placed only when it is non-empty and has a column.
    if (!xscale.anchor.empty() && xscale.anchorX >= 0) {
        anchor = {QString::fromStdString(xscale.anchor), in.colour ? QColor(0, 160, 0) : d.text};
        plan.anchorX = xscale.anchorX;
        plan.anchorWidth = fm.horizontalAdvance(anchor.text);
    }

    // A record's trigger points: one diamond per pixel column at most,
    // however many points the record lists.
    std::vector<Text> markTexts;
    if (buf.source == SourceKind::Record) {
        const QColor markColour = in.colour ? QColor(255, 255, 0) : d.axis;
        p.setPen(markColour);
        // A frame inside the window maps to a column from 0 to W−1. Example: W 800, DW 1000,
        // xStart 0: frames 500 and 501 both fall in column 400, so only the first is drawn.
        std::vector<bool> used(static_cast<std::size_t>(g.W) + 1, false);
        for (const auto& m : buf.triggerMarks) {
            if (m.frame < xStart || m.frame >= xStart + DW) continue;
            const int64_t column = static_cast<int64_t>(g.W) * (m.frame - xStart) / DW;
            if (used[column]) continue;
            used[column] = true;
            const int x = g.S + static_cast<int>(column);
            // Each k draws a pair of vertical lines k/2 either side of x, from row k to row 20−k.
            // That makes a diamond 21 rows tall at x, narrowing to one pixel 5 columns out.
            for (int k = 0; k <= 10; ++k) {
                p.drawLine(x - k / 2, g.U + k, x - k / 2, g.U + 20 - k);
                p.drawLine(x + k / 2, g.U + k, x + k / 2, g.U + 20 - k);
            }
            markTexts.push_back(
                {QString::number(m.algorithmNo) + ": " + QString::fromStdString(m.algorithmName),
                 markColour});
            plan.marks.push_back({x, fm.horizontalAdvance(markTexts.back().text)});
        }
    }

    // A page applies only when its index lies within the page table. layoutBands then places each
    // band within the plot height.
    std::vector<Band> bands = selectBands(*vm);
    const Page* page = nullptr;
    if (s.scope == ScopeMode::Page && s.page >= 0 &&
        s.page < static_cast<int32_t>(tables.pages.size()))
        page = &tables.pages[s.page];
    layoutBands(bands, g.V, s.allOnOneAxis, page);
    shown = displayedChannels(bands, tables.analog);

    // One reduction for all traces: the analog words, then the binary words.
    std::vector<int32_t> analogWords, binaryWords;
    // Collects each word once. Binary bands read their channel's switch word, and words outside
    // the frame stride are dropped, so the trace loop skips traces whose word is missing. After
    // sorting, a trace's position in the list is its index into the decimation.
    for (const auto& b : bands)
        for (const auto& t : b.traces) {
            const int32_t w = b.kind == BandKind::Binary ? model.switchWord(t.channel) : t.channel;
            auto& list = b.kind == BandKind::Binary ? binaryWords : analogWords;
            if (w >= 0 && w < buf.stride && std::find(list.begin(), list.end(), w) == list.end())
                list.push_back(w);
        }
    std::sort(analogWords.begin(), analogWords.end());
    std::sort(binaryWords.begin(), binaryWords.end());
    // The count frames from xStart are reduced to at most one bin per column of the W plot
    // columns. DW sets the frames per column, so a short buffer fills only part of the plot.
    FrameWindow win{buf.words, buf.stride, frames, buf.bufferFrame(xStart), count, DW, g.W};
    decimate(win, analogWords, Reduce::MinMax, sc.analog);
    decimate(win, binaryWords, Reduce::AndOr, sc.binary);
    // More than two frames per column. Example: W 800 and DW 2000 give 1600 < 2000, so column mode
    // is on.
    const bool columnMode = 2LL * g.W < DW;

    const double Z0 = cfg->card.VZero;
    double span = static_cast<double>(cfg->card.VMax) - Z0;
    // A card with VMax equal to VZero would divide by zero; a span of 1 avoids that.
    if (span == 0.0) span = 1.0;
    // Turns a code into the 0 to 5 scale: VZero gives 0 and VMax gives 5.
    auto volts = [&](double code) { return (code - Z0) / span * 5.0; };
    const double yz = std::max(1, s.yZoom);

    // A Decimation stores all words of a bin together, so entry b×nw+k is word k in bin b.
    // mapFirst maps one value to a row; mapRange maps a bin's two reduced values to a (top,
    // bottom) pair.
    auto drawTrace = [&](const Decimation& dec, int k, auto&& mapFirst, auto&& mapRange) {
        const std::size_t bins = dec.bins();
        const int nw = dec.words;
        if (bins == 0) return;
        if (columnMode) {
            // Every column holds two frames or more, so the columns are
            // adjacent and the line joining a column to the one before is
            // as good as vertical: one vertical line per column covers it
            // together with the column's lowest and highest value.
            sc.lines.clear();
            int lastY = 0;
            for (std::size_t b = 0; b < bins; ++b) {
                const std::size_t at = b * nw + k;
                const int x = g.S + dec.column[b];
                const int yf = mapFirst(dec.first[at]);
                int top = yf, bottom = yf;
                // Stretching each column to the previous column's last row keeps the trace joined
                // across a step between columns.
                if (b > 0) {
                    top = std::min(top, lastY);
                    bottom = std::max(bottom, lastY);
                }
                if (dec.count[b] > 1) {
                    const auto [y0, y1] = mapRange(dec.lo[at], dec.hi[at]);
                    top = std::min(top, y0);
                    bottom = std::max(bottom, y1);
                }
                // A flat run (a band too low for the signal to move a row)
                // is one horizontal line rather than a dot per column.
                const bool extendsRun =
                    top == bottom && !sc.lines.empty() && sc.lines.back().y1() == top &&
                    sc.lines.back().y2() == top && sc.lines.back().x2() == x - 1;
                if (extendsRun)
                    sc.lines.back().setP2(QPoint(x, top));
                else
                    sc.lines.emplace_back(x, top, x, bottom);
                // Taken from the bin's last frame, so the next column joins where this one ends.
                lastY = mapFirst(dec.last[at]);
            }
            p.drawLines(sc.lines.data(), static_cast<int>(sc.lines.size()));
        } else {
            // Few frames per column: each bin adds its first value and, if it holds more than one
            // frame, its last, so every step between frames is drawn.
            sc.points.clear();
            for (std::size_t b = 0; b < bins; ++b) {
                const std::size_t at = b * nw + k;
                const int x = g.S + dec.column[b];
                sc.points.emplace_back(x, mapFirst(dec.first[at]));
                if (dec.count[b] > 1) sc.points.emplace_back(x, mapFirst(dec.last[at]));
            }
            // A single bin is drawn as a point rather than as a one-point polyline.
            if (sc.points.size() == 1)
                p.drawPoint(sc.points[0]);
            else
                p.drawPolyline(sc.points.data(), static_cast<int>(sc.points.size()));
        }
    };

    const bool several = bands.size() > 1;
    std::vector<Text> nameTexts;
    std::vector<std::vector<Text>> bandValueTexts;
    QPen tracePen;
    // A cosmetic pen keeps its width in device pixels whatever transform is active.
    tracePen.setWidthF(in.penWidth);
    tracePen.setCosmetic(true);
    for (std::size_t h = 0; h < bands.size(); ++h) {
        const Band& band = bands[h];
        // A band's texts take the colour of its first trace; monochrome output and empty bands use
        // the text colour.
        const QColor bandColour = in.colour && !band.traces.empty()
                                      ? traceColor(cfg, row, band.traces.front().colorIndex)
                                      : d.text;
        const int yc = static_cast<int>(band.yc);
        // Name and Y labels, drawn with the other texts at the end.
        LabelPlan::Band& texts = plan.bands.emplace_back();
        texts.yc = band.yc;
        texts.height = band.height;
        nameTexts.push_back({QString::fromStdString(band.name), bandColour});
        texts.nameWidth = fm.horizontalAdvance(nameTexts.back().text);
        std::vector<Text>& valueTexts = bandValueTexts.emplace_back();
        YLabelInput yl;
        yl.yc = band.yc;
        // A lone band uses the whole plot height for its value labels.
        yl.height = several ? band.height : g.V;
        if (!several) yl.yc = band.yc;
        yl.yZoom = s.yZoom;
        yl.yOffset = s.yOffset;
        yl.dcDisplay = s.dcDisplay;
        yl.fullScaleCode = cfg->card.VMax;
        yl.sampleRate = buf.sampleRate;
        yl.ampGain = cfg->card.AmpGain;
        // Value labels appear for a single band, or for every band when scaleAlways is set, and
        // only if bandShowsValues finds the height large enough for the text height.
        if ((!several || s.scaleAlways) && bandShowsValues(yl.height, g.X)) {
            std::vector<YLabel> labels;
            if (band.kind == BandKind::Binary)
                labels = binaryYLabels(yl);
            else if (band.kind == BandKind::Line)
                labels = lineYLabels(yl);
            else
                labels = analogYLabels(model.analog[band.traces.front().channel], yl);
            for (const auto& l : labels) {
                valueTexts.push_back(
                    {QString::fromStdString(l.text), several ? bandColour : d.text});
                texts.values.push_back({l.level, fm.horizontalAdvance(valueTexts.back().text)});
            }
        }
        // Horizontal lines.
        p.setPen(d.axis);
        const int hpx = several ? band.height : g.V;
        d.gridLineY(g.U + yc, static_cast<int>(1.5 * g.X));
        // A lone analog band gets grid lines at ±0.2 and ±0.4 of the plot height. A lone binary
        // band gets ticks at ±0.4, the rows of its high and low levels.
        if (!several) {
            if (band.kind == BandKind::Binary) {
                d.tickY(g.U + yc + static_cast<int>(0.4 * g.V), g.X);
                d.tickY(g.U + yc - static_cast<int>(0.4 * g.V), g.X);
            } else {
                for (const double f : {0.2, 0.4, -0.2, -0.4})
                    d.gridLineY(g.U + yc + static_cast<int>(f * g.V), g.X);
            }
        } else if (s.detailedScale) {
            if (band.kind != BandKind::Binary) {
                d.tickY(g.U + yc + hpx / 5, g.X / 2);
                d.tickY(g.U + yc - hpx / 5, g.X / 2);
            }
            d.tickY(g.U + yc + static_cast<int>(0.4 * hpx), g.X);
            d.tickY(g.U + yc - static_cast<int>(0.4 * hpx), g.X);
        }
        // Traces.
        const double rowCentre = g.U + band.yc;
        for (const auto& t : band.traces) {
            tracePen.setColor(in.colour ? traceColor(cfg, row, t.colorIndex) : QColor(Qt::black));
            p.setPen(tracePen);
            if (band.kind == BandKind::Binary) {
                const int32_t w = model.switchWord(t.channel);
                const auto it = std::find(binaryWords.begin(), binaryWords.end(), w);
                if (it == binaryWords.end()) continue;
                const int k = static_cast<int>(it - binaryWords.begin());
                const uint16_t bit =
                    static_cast<uint16_t>(1u << config::ChannelModel::switchBit(t.channel));
                // High and low sit 0.4 of the band height above and below the centre row.
                const double level = 0.4 * band.height;
                const int yHigh = clampY(rowCentre - level), yLow = clampY(rowCentre + level);
                auto first = [&](uint16_t v) { return (v & bit) ? yHigh : yLow; };
                // The OR word has the bit if any frame in the bin set it, and the AND word only if
                // every frame did. A bit that toggles inside a bin therefore spans from yHigh down
                // to yLow.
                auto range = [&](uint16_t andV, uint16_t orV) {
                    return std::pair<int, int>((orV & bit) ? yHigh : yLow,
                                               (andV & bit) ? yHigh : yLow);
                };
                drawTrace(sc.binary, k, first, range);
                continue;
            }
            const auto it = std::find(analogWords.begin(), analogWords.end(), t.channel);
            if (it == analogWords.end()) continue;
            const int k = static_cast<int>(it - analogWords.begin());
            const auto& ch = model.analog[t.channel];
            const double G = ch.ChnPreAmp;
            double o;
            // Without DC display the offset is the mean code over the shown frames, in volts, so
            // the trace is centred on its average. With no frames the offset is 0.
            if (!s.dcDisplay) {
                o = count > 0 ? volts(static_cast<double>(sc.analog.sum[k]) / count) : 0.0;
            } else {
                // With DC display the offset is the Y offset scaled down by zoom plus the
                // channel's axial zero in volts. For ChnIDDC 2 or 3 the axial zero and the zoom
                // term are each divided by the gain, with a gain of 0 taken as 1.
                const double dd = 2.0 * s.yOffset / yz;
                const double gs = G == 0.0 ? 1.0 : G;
                if (ch.ChnIDDC == 2 || ch.ChnIDDC == 3)
                    o = volts(ch.ChnAxialZero / gs) + dd / gs;
                else
                    o = dd + volts(ch.ChnAxialZero);
            }
            // Half the band height, truncated to whole pixels, times the zoom.
            const double K = std::trunc(band.height / 2) * yz;
            // y = U + yc − G × ((R − Z0)/span − 0.2 o) × K
            AnalogMap map;
            map.centre = rowCentre;
            map.z0 = Z0;
            map.span = span;
            map.gk = G * K;
            map.shift = 0.2 * o;
            // A negative gain makes higher codes map to lower rows, so the two rows are ordered
            // here.
            auto range = [&](uint16_t lo, uint16_t hi) {
                const int a = map(lo), b = map(hi);
                return std::pair<int, int>(std::min(a, b), std::max(a, b));
            };
            drawTrace(sc.analog, k, map, range);
        }
    }

    p.setPen(d.axis);
    p.setBrush(Qt::NoBrush);
    // The frame is drawn after the traces, so it lies on top of them.
    p.drawRect(g.S, g.U, g.W, g.V);

    // The texts over everything: none overlaps another or leaves the picture.
    const QColor background = white ? Qt::white : Qt::black;
    // The layout's lists follow the plan's order. An empty optional means the layout found no room
    // for that text, and it is not drawn.
    const LabelLayout layout = layoutLabels(plan);
    auto draw = [&](const std::optional<LabelRect>& r, const Text& t) {
        if (r) drawText(p, *r, t, background, fm);
    };
    draw(layout.pageTitle, pageTitle);
    draw(layout.anchor, anchor);
    for (std::size_t i = 0; i < timeTexts.size(); ++i) draw(layout.timeLabels[i], timeTexts[i]);
    for (std::size_t i = 0; i < markTexts.size(); ++i) draw(layout.marks[i], markTexts[i]);
    for (std::size_t h = 0; h < nameTexts.size(); ++h) {
        draw(layout.names[h], nameTexts[h]);
        for (std::size_t k = 0; k < bandValueTexts[h].size(); ++k)
            draw(layout.values[h][k], bandValueTexts[h][k]);
    }
    p.restore();
    return shown;
}

// ---------------------------------------------------------------- widget

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    // Every paintEvent path fills the widget, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
    // A single-shot 100 ms timer gathers a burst of repaint requests into one refresh.
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &WaveformView::refreshIfRequested);
    buildMarkWidgets();
}

WaveformView::~WaveformView() = default;

void WaveformView::setConfiguration(const config::Configuration* c) {
    // The pointer is kept, not copied, so the configuration must outlive its use here. A null
    // pointer clears the channel model.
    m_config = c;
    m_model.setChannelModel(c ? &c->channels : nullptr);
    requestRepaint();
}

void WaveformView::setBuffer(const ViewBuffer& b) {
    m_model.setBuffer(b);
    emit bufferChanged();
    requestRepaint();
}

void WaveformView::clearBuffer() {
    m_model.clearBuffer();
    emit bufferChanged();
    // Clearing the buffer refreshes at once instead of waiting for the timer.
    refresh();
}

void WaveformView::requestRepaint() {
    m_model.state().repaint = true;
    // A running timer is not restarted, so a stream of requests refreshes no later than 100 ms
    // after the first one.
    if (!m_timer.isActive()) m_timer.start();
}

void WaveformView::refreshIfRequested() {
    // A refresh in the meantime clears the flag, and then the timeout does nothing.
    if (m_model.state().repaint) refresh();
}

void WaveformView::setOscilloscope(const config::OscilSettings* s, std::function<bool()> lockActive) {
    m_oscil = s;
    m_lockActive = std::move(lockActive);
    requestRepaint();
}

// The preview replaces the picture and hides the mark labels until the next refresh clears it.
void WaveformView::showPagePreview(const QImage& page, bool keepAspect) {
    m_preview = page;
    m_previewAspect = keepAspect;
    for (QLabel* l : m_labels)
        if (l) l->hide();
    update();
}

void WaveformView::refresh() {
    m_model.state().repaint = false;
    m_preview = QImage();
    if (m_oscil && m_config && m_model.valid()) {
        // The phase lock chooses where the screen starts, on the screen only.
        ViewState& s = m_model.state();
        const ViewBuffer& b = m_model.buffer();
        // Phase lock runs only when the callback is set and returns true, FixMode is non-zero and
        // the buffer holds more frames than the screen shows.
        if (m_lockActive && m_lockActive() && m_oscil->FixMode != 0 && s.displayWidth < b.frames) {
            const OscilSource src = oscilSource(m_config->channels, oscilLockChannel(*m_oscil));
            s.xStart = oscilLockSearch(b, src.word, src.binary, m_oscil->FixMode,
                                       static_cast<uint16_t>(m_oscil->FixVolt), s.displayWidth);
        }
        // The start is clamped even without a lock search, so a shrunken buffer never leaves the
        // screen past its end.
        s.xStart = std::clamp(s.xStart, 0, std::max(0, b.frames - s.displayWidth));
    }
    const QSize size = this->size().expandedTo(QSize(1, 1));
    // The image is reallocated only when the widget size changes; a zero-sized widget still gets a
    // 1×1 image.
    if (m_image.size() != size) m_image = QImage(size, QImage::Format_RGB32);
    QPainter p(&m_image);
    RenderInput in;
    in.config = m_config;
    in.view = &m_model;
    in.font = font();
    in.oscil = m_oscil;
    in.triggerPageTitle = m_triggerPageTitle;
    m_displayed = paintWaveforms(p, m_image.rect(), in, &m_scratch);
    p.end();
    ++m_pictures;
    // Recomputed after every picture so the overlay uses the margins just painted.
    m_geometry = overlayGeometry();
    // The screen is recorded only for view kind 0.
    if (m_model.valid() && m_model.state().viewKind == 0) m_model.recordScreen();
    // The whole picture is copied to the screen, the marks over it.
    update();
    redrawOverlay(false);
    emit refreshed();
}

// Gives the margins that the last picture used. With the oscilloscope the left margin is its
// widest Y label and the top margin one text height when scales are outside; with neither settings
// nor a configuration, OverlayGeometry's own defaults remain.
OverlayGeometry WaveformView::overlayGeometry() const {
    OverlayGeometry g;
    const QSize size = m_image.isNull() ? this->size().expandedTo(QSize(1, 1)) : m_image.size();
    g.imageWidth = size.width();
    g.imageHeight = size.height();
    if (m_config && m_oscil) {
        // The oscilloscope's margins: its Y labels outside the plot.
        if (m_model.state().scaleOutside) {
            const QFontMetrics fm(font());
            int widest = 0;
            // height−3 matches the default plot height from plotGeometry, and is at least 1.
            for (const auto& l : oscilYLabels(*m_config, *m_oscil, std::max(1, size.height() - 3)))
                widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(l.text)));
            g.S = widest;
            g.U = fm.height();
        }
    } else if (m_config) {
        const Geometry pg = plotGeometry(size, m_model.state(), m_config->channels, QFontMetrics(font()));
        g.S = pg.S;
        g.U = pg.U;
    }
    return g;
}

int WaveformView::plotWidth() const {
    const QSize size = this->size().expandedTo(QSize(1, 1));
    // Without a configuration this equals the default W from plotGeometry.
    if (!m_config) return size.width() - 5;
    return plotGeometry(size, m_model.state(), m_config->channels, QFontMetrics(font())).W;
}

void WaveformView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (!m_preview.isNull()) {
        const QColor grey(128, 128, 128);
        p.fillRect(rect(), grey);
        p.setPen(grey);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        QRect page = rect();
        // When the aspect ratio is kept the page is scaled to fit and centred; otherwise it is
        // stretched over the whole widget.
        if (m_previewAspect) {
            const QSize s = m_preview.size().scaled(size(), Qt::KeepAspectRatio);
            page = QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        }
        p.fillRect(page, Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(page, m_preview);
        return;
    }
    if (m_image.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Only what the event asks for: a moved mark repaints its old and new
    // columns, not the whole picture.
    for (const QRect& r : e->region()) p.drawImage(r, m_image, r);
    paintOverlay(p);
}

// The image size follows the widget, so a resize repaints at once rather than through the timer.
void WaveformView::resizeEvent(QResizeEvent*) {
    refresh();
}

}  // namespace movanta::display
