// The spectrum window's arithmetic: which points are visible, the Y and X
// scales with their round steps, zoom factors, the cursor a click takes and
// the number page's first point. Pixel values truncate toward zero.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace movanta::extproc {

/// Smallest and largest value of a result in one pass; `valid` is false when
/// any value is not finite (the graph then only says "存在无效数据").
struct YRange {
    double lo = 0, hi = 0;
    bool valid = false;
    bool positive = false;  ///< every value above zero (dB mode possible)
};
YRange findYRange(std::span<const double> y);

/// A step rounded up to 0.2, 0.4, 0.6, 0.8 or 1.0 times a power of ten.
double roundStep(double d);

struct YScale {
    double step = 0;        ///< d, the round step of the full range
    double top = 0, bottom = 0;
    int divisions = 2;      ///< q, at least 2
    int rounds = 0;         ///< rounds the step search took (≤ 20)
    // With the Y factor and position applied:
    double stepShown = 0;   ///< dz = d / z
    double topShown = 0;    ///< top'
    double bottomShown = 0; ///< bottom' = top' − q·dz
};
/// The Y scale of [lo, hi] with Y factor `zoom` and Y position `position`
/// (0 … 99). The step search ends when a step repeats: a fixed point, or
/// a cycle between two steps (the larger is taken), after 20 rounds at most.
YScale yScale(double lo, double hi, int zoom = 1, int position = 0);

struct XScale {
    bool drawn = false;     ///< false when x1 ≤ x0 or not finite: no ticks, no labels
    double step = 0, first = 0, last = 0;
    int divisions = 0;      ///< m
};
XScale xScale(double x0, double x1);

/// First visible point and visible count (Algorithm of the visible part).
struct Visible {
    int first = 0, count = 0;
};
Visible visiblePart(int scrollPosition, int visibleCount, int n);

/// Visible count of X factor z: ceil(n / z), at least 10, at most n.
int visibleCountForFactor(int n, int factor);
/// The X scroll bar's large step for a visible count: 9/10 of it.
inline int xLargeStep(int visibleCount) { return visibleCount * 9 / 10; }
/// A typed X factor: not above 0 → 1; at least n/4 → n/4 (1 when n < 8).
int clampTypedXFactor(int typed, int n);

/// The Y scroll bar's step for Y factor z (100 / z) and a position lowered
/// to a multiple of it.
inline int yPageStep(int zoom) { return zoom > 0 ? 100 / zoom : 100; }
inline int snapYPosition(int position, int zoom) {
    const int step = yPageStep(zoom);
    return position < 0 ? 0 : position - position % step;
}

/// The cursor a click at point index g takes: 2 only when strictly nearer.
inline int nearerCursor(int g, int cursor1, int cursor2) {
    auto dist = [](int a, int b) { return a > b ? a - b : b - a; };
    return dist(g, cursor2) < dist(g, cursor1) ? 2 : 1;
}

/// The number page's first point: the start position lowered to
/// n − columns·blocks if larger, then raised to 0 if negative.
int gridFirstPoint(int startPosition, int n, int columns, int blocks);

/// The number page: data columns per block and blocks.
inline constexpr int kMinColumns = 5, kMaxColumns = 20, kMinBlocks = 1, kMaxBlocks = 20;
struct NumberPage {
    int columns = 5, blocks = 3;
};
/// The layout a grid of this size holds with its default column width and
/// row height: columns = width / column width − 2, at least 3; blocks =
/// height / row height / 3, at least 2.
NumberPage numberPageForSize(int gridWidth, int gridHeight, int columnWidth, int rowHeight);
/// A menu step of the number page, kept within lo … hi.
inline int stepNumberPage(int value, int delta, int lo, int hi) {
    const int v = value + delta;
    return v < lo ? lo : (v > hi ? hi : v);
}

/// Layout of the canvas from its size and the font's metrics.
struct Frame {
    int left = 0, top = 0, width = 0, height = 0;  ///< Lm, Tm, Pw, Ph
};
/// `rightMargin` keeps room right of the plot for the half of an X label
/// that is centred on its right edge.
Frame plotFrame(int canvasWidth, int canvasHeight, int textHeight, int labelWidth, int rightMargin = 0);

/// Left edges of the X labels, each centred on its tick and kept inside the
/// canvas; a label that would touch the one drawn before it (closer than
/// `gap` pixels) is left out (nullopt), so no label covers or cuts another.
std::vector<std::optional<int>> xLabelLefts(std::span<const int> centres, std::span<const int> widths,
                                            int canvasWidth, int gap = 4);

/// Curve point k of nv in plot pixels, held within the plot.
struct Pixel {
    int x = 0, y = 0;
};
Pixel curvePoint(const Frame& f, int k, int visibleCount, double v, const YScale& s);

/// Left edge of a readout block `textWidth` wide beside a cursor line at x:
/// 5 pixels right of it, or ending 5 pixels left of it when it would pass the
/// plot's right edge, but never left of the plot.
int readoutLeft(const Frame& f, int cursorX, int textWidth);

/// A readout block in pixels.
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    bool overlaps(const Box& o) const {
        return left < o.left + o.width && o.left < left + width && top < o.top + o.height && o.top < top + height;
    }
};
/// The two readout blocks (three lines of `lineHeight` each): beside their
/// cursor lines (readoutLeft), their tops held within Tm … Tm + Ph − 3 lines.
/// When the second block would cover the first it moves just below it, or
/// just above it when there is no room below; only a plot too short for two
/// blocks leaves them on each other.
std::array<Box, 2> readoutBoxes(const Frame& f, const std::array<int, 2>& cursorX,
                                const std::array<int, 2>& textWidth, const std::array<int, 2>& top,
                                int lineHeight);

/// A factor for the FFT entry: the power of two at or below the typed
/// value, within 32 … 65536 (text that is no number gives 32).
int snapFftPoints(const char* typed);

/// A channel entry: negative → channels − 1, at or beyond channels → 0.
int wrapChannel(int channel, int channels);

}  // namespace movanta::extproc
