/*
 * Pure arithmetic behind the spectrum window, with no state kept between calls. findYRange feeds
 * yScale, and yScale's shown top and step, with plotFrame's Frame, place each value through
 * curvePoint. readoutLeft and readoutBoxes place the cursor readouts in the same frame, and
 * xLabelLefts drops X labels that would crowd each other. The remaining functions clamp user
 * input: scroll position and visible count, the X and Y factors, the number page and its first
 * point, the FFT entry and channel numbers.
 */
#include "extproc/spectrum_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace movanta::extproc {

namespace {
// Floor for every step fed to roundStep, whose log10 would turn a zero or negative step into an
// infinite or NaN power of ten.
constexpr double kTiny = 1e-15;

double atLeastTiny(double d) { return d >= kTiny ? d : kTiny; }  // NaN too
}  // namespace

YRange findYRange(std::span<const double> y) {
    YRange r;
    // An empty series leaves valid and positive false, so no scale is built from it.
    if (y.empty()) return r;
    // A NaN in y[0] stays in lo and hi, because comparisons with NaN are false; valid turns false
    // in that case anyway.
    r.lo = r.hi = y[0];
    r.valid = true;
    r.positive = true;
    for (double v : y) {
        if (!std::isfinite(v)) r.valid = false;
        // Written as !(v > 0) so that zero and NaN both clear positive.
        if (!(v > 0)) r.positive = false;
        if (v > r.hi) r.hi = v;
        if (v < r.lo) r.lo = v;
    }
    return r;
}

// Example: d = 3.2 gives log10 0.51, p = 10, ceil(1.6) = 2, step 4; d = 0.37 gives p = 1,
// ceil(1.85) = 2, step 0.4; d = 1 stays 1. d must be above zero.
double roundStep(double d) {
    const double p = std::pow(10.0, std::ceil(std::log10(d)));
    return std::ceil(5.0 * d / p) * p * 0.2;
}

YScale yScale(double lo, double hi, int zoom, int position) {
    YScale s;
    // An empty or inverted range is widened to kTiny so the first step stays positive.
    if (lo + kTiny >= hi) hi = lo + kTiny;
    double d = roundStep(atLeastTiny((hi - lo) / 7.0));
    // seen holds the first step and each step adopted after it; the 20-round cap keeps it within
    // its 21 slots.
    double seen[21] = {d};
    int count = 1;
    for (;;) {
        // Each round rounds the range out to multiples of d and takes a fresh step from that wider
        // span. For lo = 0, hi = 10 the first step is roundStep(1.43) = 2, top is 10 and bottom 0,
        // and the next step is 2 again, so one round ends it with 5 divisions.
        double top = std::ceil(hi / d) * d, bottom = std::floor(lo / d) * d;
        double e = roundStep(atLeastTiny((top - bottom) / 7.0));
        ++s.rounds;
        if (e == d) break;
        // A step seen before closes a cycle (ranges such as −7.87 … 30.32
        // alternate between 6 and 8): take the larger step of the two.
        if (std::find(seen, seen + count, e) != seen + count || s.rounds >= 20) {
            d = std::max(d, e);
            break;
        }
        d = e;
        seen[count++] = d;
    }
    s.step = d;
    s.top = std::ceil(hi / d) * d;
    s.bottom = std::floor(lo / d) * d;
    // A hair of tolerance: top and bottom are multiples of d up to rounding,
    // which must not add an empty division.
    s.divisions = std::max(2, int(std::ceil((s.top - s.bottom) / d - 1e-9)));
    // A factor not above 0 counts as 1. With top 10, bottom 0, zoom 2 and position 50, topShown is
    // 5, stepShown is 1 and bottomShown is 0.
    const int z = zoom > 0 ? zoom : 1;
    s.stepShown = d / z;
    s.topShown = s.top - (s.top - s.bottom) * position * 0.01;
    s.bottomShown = s.topShown - s.divisions * s.stepShown;
    return s;
}

XScale xScale(double x0, double x1) {
    XScale s;
    if (!(x1 > x0) || !std::isfinite(x0) || !std::isfinite(x1)) return s;
    // The step starts at a tenth of the span and is rounded up to half of or a whole power of ten.
    // For 0 … 300 this gives 30, p = 100, ceil(0.6) = 1 and step 50, with ticks 0 … 300 in 6
    // divisions.
    double d = (x1 - x0) * 0.1;
    const double p = std::pow(10.0, std::ceil(std::log10(d)));
    d = std::ceil(2.0 * d / p) * p * 0.5;
    if (!(d > 0) || !std::isfinite(d)) return s;
    s.drawn = true;
    s.step = d;
    s.first = std::floor(x0 / d) * d;
    s.last = std::ceil(x1 / d) * d;
    s.divisions = int((s.last - s.first) / d + 1e-9);  // whole steps, up to rounding
    return s;
}

Visible visiblePart(int scrollPosition, int visibleCount, int n) {
    Visible v{scrollPosition, visibleCount};
    // Example: n = 100, count 30, scroll 90 gives first 70. A negative first, whether from a count
    // above n or from a negative scroll, shows all n points from 0.
    if (v.first + v.count > n) v.first = n - v.count;
    if (v.first < 0) {
        v.first = 0;
        v.count = n;
    }
    return v;
}

int visibleCountForFactor(int n, int factor) {
    if (factor <= 0) factor = 1;
    // Ceiling division: n = 1000 with factor 3 gives 334; n = 50 with factor 10 gives 5, which is
    // raised to 10; n = 6 caps the count at 6.
    int count = (n + factor - 1) / factor;
    count = std::max(count, 10);
    return std::min(count, n);
}

int clampTypedXFactor(int typed, int n) {
    if (typed <= 0) typed = 1;
    // Example: typed 30 with n = 100 is cut to 25.
    const int limit = n / 4;
    if (typed >= limit) typed = limit;
    // Fewer than 8 points leave no factor above 1 to choose.
    return typed < 1 ? 1 : typed;
}

int gridFirstPoint(int startPosition, int n, int columns, int blocks) {
    int f = startPosition;
    // Example: n = 50 with 5 columns and 3 blocks lets the first point go up to 35, so the last
    // page stays full.
    if (f > n - columns * blocks) f = n - columns * blocks;
    return f < 0 ? 0 : f;
}

NumberPage numberPageForSize(int gridWidth, int gridHeight, int columnWidth, int rowHeight) {
    NumberPage p;
    // A zero or negative column width or row height falls back to 3 columns or 2 blocks.
    p.columns = columnWidth > 0 ? gridWidth / columnWidth - 2 : 3;
    p.blocks = rowHeight > 0 ? gridHeight / rowHeight / 3 : 2;
    p.columns = std::max(p.columns, 3);
    p.blocks = std::max(p.blocks, 2);
    return p;
}

Frame plotFrame(int canvasWidth, int canvasHeight, int textHeight, int labelWidth, int rightMargin) {
    Frame f;
    f.left = labelWidth;
    f.top = textHeight + 5;
    // A negative rightMargin counts as 0. On a small canvas the width and height can come out
    // negative, and curvePoint treats that as zero.
    f.width = canvasWidth - labelWidth - 1 - std::max(rightMargin, 0);
    f.height = canvasHeight - 3 * textHeight - 15;
    return f;
}

Pixel curvePoint(const Frame& f, int k, int visibleCount, double v, const YScale& s) {
    // k runs across the frame width over visibleCount. y maps topShown to the frame's top and
    // topShown − divisions·stepShown to its bottom, so with height 200, topShown 5 and a span of
    // 5, a value of 2.5 lands at 100.
    double x = visibleCount > 0 ? double(f.width) * k / visibleCount : 0.0;
    const double span = s.divisions * s.stepShown;
    double y = span > 0 ? f.height * (s.topShown - v) / span : 0.0;
    x = std::clamp(x, 0.0, double(std::max(f.width, 0)));
    // Values beyond the shown span stick to the frame's edges, and a non-finite y goes to the top
    // edge.
    y = std::isfinite(y) ? std::clamp(y, 0.0, double(std::max(f.height, 0))) : 0.0;
    return {f.left + int(x), f.top + int(y)};
}

int readoutLeft(const Frame& f, int cursorX, int textWidth) {
    if (f.left + f.width < cursorX + textWidth + 5) return std::max(f.left, cursorX - 5 - textWidth);
    return cursorX + 5;
}

std::vector<std::optional<int>> xLabelLefts(std::span<const int> centres, std::span<const int> widths,
                                            int canvasWidth, int gap) {
    std::vector<std::optional<int>> lefts(centres.size());
    bool any = false;
    int lastRight = 0;
    for (size_t i = 0; i < centres.size() && i < widths.size(); ++i) {
        const int w = widths[i];
        // Example: centres 10 and 40, widths 30, gap 4. The first label is pushed to left 0 (right
        // edge 30); the second's left of 25 is under 34, so it is dropped. Entries past the
        // shorter span stay nullopt.
        int left = centres[i] - w / 2;
        left = std::min(left, canvasWidth - w);
        left = std::max(left, 0);
        if (any && left < lastRight + gap) continue;
        lefts[i] = left;
        lastRight = left + w;
        any = true;
    }
    return lefts;
}

std::array<Box, 2> readoutBoxes(const Frame& f, const std::array<int, 2>& cursorX,
                                const std::array<int, 2>& textWidth, const std::array<int, 2>& top,
                                int lineHeight) {
    const int h = 3 * lineHeight;
    // Raised to f.top so that the clamp's bounds never cross on a short plot.
    const int lowest = std::max(f.top, f.top + f.height - h);
    std::array<Box, 2> b;
    for (int c = 0; c < 2; ++c)
        b[c] = {readoutLeft(f, cursorX[c], textWidth[c]), std::clamp(top[c], f.top, lowest), textWidth[c], h};
    if (!b[1].overlaps(b[0])) return b;
    constexpr int kGap = 2;
    if (b[0].top + h + kGap <= lowest) b[1].top = b[0].top + h + kGap;
    else if (b[0].top - h - kGap >= f.top) b[1].top = b[0].top - h - kGap;
    return b;
}

int snapFftPoints(const char* typed) {
    long value = 0;
    if (typed) {
        const char* b = typed;
        while (*b == ' ') ++b;
        const char* e = b + std::strlen(b);
        while (e > b && e[-1] == ' ') --e;
        // The whole trimmed text must be a number; from_chars takes no leading '+', so such text
        // counts as 0.
        auto r = std::from_chars(b, e, value);
        // An out-of-range value becomes 0 (hence 32) when negative and 65536 otherwise.
        if (r.ec == std::errc::result_out_of_range) value = b < e && *b == '-' ? 0 : 65536;
        else if (r.ec != std::errc() || r.ptr != e) value = 0;
    }
    // The largest power of two not above the value: 1000 gives 512, while 40 or non-numeric text
    // gives 32.
    for (int p = 65536; p >= 64; p /= 2)
        if (value >= p) return p;
    return 32;
}

int wrapChannel(int channel, int channels) {
    // With no channels, every input yields 0.
    if (channel < 0) return channels > 0 ? channels - 1 : 0;
    if (channel >= channels) return 0;
    return channel;
}

}  // namespace movanta::extproc
