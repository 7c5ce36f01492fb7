#include "display/label_layout.h"

#include <algorithm>
#include <cmath>

namespace movanta::display {

namespace {

/// The boxes placed so far, filed under a coarse grid of cells so that the
/// test for a free place looks only at the boxes near it.
class Occupancy {
public:
    Occupancy(LabelRect bounds, int32_t textHeight) : m_bounds(bounds) {
        // At most about 128 × 128 cells, whatever the size of the picture.
        m_cellW = std::max(64, bounds.w / 128 + 1);
        m_cellH = std::max({8, textHeight, bounds.h / 128 + 1});
        m_cols = bounds.w / m_cellW + 1;
        m_rows = bounds.h / m_cellH + 1;
        m_cells.resize(static_cast<std::size_t>(m_cols) * m_rows);
    }

    struct Box {
        LabelRect rect;
        unsigned kind = 0;
    };

    /// A placed box that `r` overlaps, the one reaching furthest right or
    /// down (so that sliding past it skips the others it covers), or none.
    const Box* hit(const LabelRect& r, bool down) const {
        const Box* worst = nullptr;
        forCells(r, [&](std::vector<int32_t>& cell) {
            for (const int32_t i : cell) {
                const Box& o = m_boxes[i];
                if (!o.rect.overlaps(r)) continue;
                if (!worst || (down ? o.rect.bottom() > worst->rect.bottom()
                                    : o.rect.right() > worst->rect.right()))
                    worst = &o;
            }
        });
        return worst;
    }

    void add(const LabelRect& r, unsigned kind) {
        const int32_t i = static_cast<int32_t>(m_boxes.size());
        m_boxes.push_back({r, kind});
        forCells(r, [&](std::vector<int32_t>& cell) { cell.push_back(i); });
    }

private:
    template <typename F>
    void forCells(const LabelRect& r, F&& f) const {
        const auto col = [&](int32_t x) {
            return std::clamp((x - m_bounds.x) / m_cellW, 0, m_cols - 1);
        };
        const auto row = [&](int32_t y) {
            return std::clamp((y - m_bounds.y) / m_cellH, 0, m_rows - 1);
        };
        const int32_t c0 = col(r.x), c1 = col(r.right() - 1);
        const int32_t r0 = row(r.y), r1 = row(r.bottom() - 1);
        for (int32_t y = r0; y <= r1; ++y)
            for (int32_t x = c0; x <= c1; ++x) f(m_cells[static_cast<std::size_t>(y) * m_cols + x]);
    }

    LabelRect m_bounds;
    int32_t m_cellW = 64, m_cellH = 16, m_cols = 1, m_rows = 1;
    std::vector<Box> m_boxes;
    mutable std::vector<std::vector<int32_t>> m_cells;
};

enum class Slide { None, Right, Down };

/// What a placed box holds, so that a text slides only past what it may
/// stand beside.
enum Kind : unsigned {
    kGraphic = 1,  // trigger triangle or diamond
    kTitle = 2,
    kTime = 4,  // time labels and the anchor text
    kMark = 8,
    kName = 16,
    kValue = 32,
    kAny = 63,
};

class Placer {
public:
    Placer(LabelRect bounds, int32_t textHeight)
        : m_bounds(bounds), m_gap(std::max(2, textHeight / 3)), m_taken(bounds, textHeight) {}

    void keepClear(const LabelRect& r) { m_taken.add(r, kGraphic); }

    /// Places a text of kind `kind` at `want`, or slid right or down by at
    /// most `maxShift` pixels past boxes of the kinds in `past`; none when it
    /// finds no free place. Texts side by side keep a small gap, so that they
    /// do not read as one.
    std::optional<LabelRect> place(LabelRect want, Kind kind, Slide slide = Slide::None,
                                   int32_t maxShift = 0, unsigned past = kAny) {
        if (want.w <= 0 || want.h <= 0) return std::nullopt;
        LabelRect r = want;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!r.inside(m_bounds)) return std::nullopt;
            const LabelRect probe{r.x - m_gap, r.y, r.w + 2 * m_gap, r.h};
            const Occupancy::Box* in = m_taken.hit(probe, slide == Slide::Down);
            if (!in) {
                m_taken.add(r, kind);
                return r;
            }
            if (!(in->kind & past)) return std::nullopt;
            if (slide == Slide::Right)
                r.x = in->rect.right() + m_gap;
            else if (slide == Slide::Down)
                r.y = in->rect.bottom();
            else
                return std::nullopt;
            if (r.x - want.x > maxShift || r.y - want.y > maxShift) return std::nullopt;
        }
        return std::nullopt;
    }

private:
    LabelRect m_bounds;
    int32_t m_gap;
    Occupancy m_taken;
};

/// A text of `width` centred on column x, pulled back into the picture as
/// long as it still spans x.
std::optional<LabelRect> centredOn(int32_t x, int32_t y, int32_t width, int32_t height,
                                   const LabelRect& bounds) {
    LabelRect r{x - width / 2, y, width, height};
    r.x = std::min(r.x, bounds.right() - width);
    r.x = std::max(r.x, bounds.x);
    if (x < r.x || x >= r.right()) return std::nullopt;
    return r;
}

/// A box that overlaps a trigger triangle is moved to just right of it.
LabelRect besideTriangles(LabelRect r, const std::vector<LabelRect>& triangles, int32_t gap) {
    for (const LabelRect& t : triangles)
        if (r.overlaps(t)) r.x = std::max(r.x, t.right() + gap);
    return r;
}

}  // namespace

std::vector<LabelRect> LabelLayout::shown() const {
    std::vector<LabelRect> all;
    auto add = [&](const std::optional<LabelRect>& r) {
        if (r) all.push_back(*r);
    };
    add(pageTitle);
    add(anchor);
    for (const auto& r : timeLabels) add(r);
    for (const auto& r : marks) add(r);
    for (const auto& r : names) add(r);
    for (const auto& band : values)
        for (const auto& r : band) add(r);
    return all;
}

LabelLayout layoutLabels(const LabelPlan& in) {
    LabelLayout out;
    const int32_t X = std::max(1, in.textHeight);
    out.bounds = {0, 0, std::max(0, in.S + in.W + 1), std::max(0, in.U + in.V + 1)};
    Placer placer(out.bounds, X);
    const int32_t gap = std::max(2, X / 3);

    // The trigger triangles hang 20 rows from the plot top, the diamonds of
    // a record's trigger points 21.
    std::vector<LabelRect> triangles;
    for (const int32_t x : in.triggerTriangles) {
        triangles.push_back({x - 10, in.U, 21, 20});
        out.keepClear.push_back(triangles.back());
    }
    for (const auto& m : in.marks) out.keepClear.push_back({m.x - 5, in.U, 11, 21});
    for (const LabelRect& r : out.keepClear) placer.keepClear(r);

    // The time labels' row: just above the plot when the scale is outside,
    // else along its top; the anchor text below it.
    const int32_t timeRow = in.U >= X ? in.U - X : 1;
    const int32_t anchorRow = std::max(in.U + 1, timeRow + X);

    if (in.pageTitleWidth > 0)
        out.pageTitle =
            placer.place({0, 0, in.pageTitleWidth, X}, kTitle, Slide::Right, 4 * X, kGraphic);

    if (in.anchorX >= 0)
        if (auto r = centredOn(in.anchorX, anchorRow, in.anchorWidth, X, out.bounds))
            out.anchor = placer.place(besideTriangles(*r, triangles, gap), kTime);

    // Time labels: the one at time zero first, then from left to right, each
    // on its tick (beside the triangle at time zero); one that would overlap
    // a label already placed is left out. Where the ticks stand closer than
    // the labels are wide, only every k-th tick (counted from time zero) is
    // tried, so that the labels left keep a regular step.
    const std::size_t n = in.timeLabels.size();
    out.timeLabels.resize(n);
    auto placeTime = [&](std::size_t i) {
        const auto& t = in.timeLabels[i];
        if (auto r = centredOn(t.x, timeRow, t.width, X, out.bounds))
            out.timeLabels[i] = placer.place(besideTriangles(*r, triangles, gap), kTime);
    };
    auto atZero = [&](std::size_t i) {
        return std::find(in.triggerTriangles.begin(), in.triggerTriangles.end(),
                         in.timeLabels[i].x) != in.triggerTriangles.end();
    };
    std::size_t origin = 0;
    for (std::size_t i = n; i-- > 0;)
        if (atZero(i)) origin = i;
    std::vector<int32_t> steps;
    int32_t widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        widest = std::max(widest, in.timeLabels[i].width);
        if (i > 0 && in.timeLabels[i].x > in.timeLabels[i - 1].x)
            steps.push_back(in.timeLabels[i].x - in.timeLabels[i - 1].x);
    }
    std::size_t k = 1;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        const int64_t step = steps[steps.size() / 2];
        k = static_cast<std::size_t>(std::max<int64_t>(1, (widest + gap + step - 1) / step));
    }
    for (std::size_t i = 0; i < n; ++i)
        if (atZero(i)) placeTime(i);
    for (std::size_t i = 0; i < n; ++i)
        if (!atZero(i) && (i > origin ? i - origin : origin - i) % k == 0) placeTime(i);

    out.marks.resize(in.marks.size());
    for (std::size_t i = 0; i < in.marks.size(); ++i)
        out.marks[i] = placer.place({in.marks[i].x, in.U + 22, in.marks[i].width, X}, kMark,
                                    Slide::Down, 2 * X);

    // Band names at the left edge, slid down within their band past what is
    // in the way, else right along their row past the texts at the top.
    out.names.resize(in.bands.size());
    for (std::size_t h = 0; h < in.bands.size(); ++h) {
        const auto& b = in.bands[h];
        const int32_t yc = in.U + static_cast<int32_t>(b.yc);
        // Pulled into the picture: the first band's name may start above it.
        const int32_t top = std::clamp(in.scaleOutside ? yc - X / 2 : yc - X, 0,
                                       std::max(0, out.bounds.bottom() - X));
        const int32_t bandBottom = in.U + static_cast<int32_t>(b.yc + b.height / 2.0);
        const LabelRect want{0, top, b.nameWidth, X};
        out.names[h] = placer.place(want, kName, Slide::Down, std::max(0, bandBottom - X - top));
        if (!out.names[h])
            out.names[h] = placer.place(want, kName, Slide::Right, in.W / 4,
                                        kGraphic | kTitle | kTime | kMark);
    }

    // Y labels centred on their rows, slid right past a name in the way.
    out.values.resize(in.bands.size());
    for (std::size_t h = 0; h < in.bands.size(); ++h) {
        const auto& b = in.bands[h];
        out.values[h].resize(b.values.size());
        if (!bandShowsValues(b.height, X)) continue;
        for (std::size_t k = 0; k < b.values.size(); ++k) {
            const int32_t y = in.U + static_cast<int32_t>(b.values[k].level) - X / 2;
            out.values[h][k] = placer.place({0, y, b.values[k].width, X}, kValue, Slide::Right,
                                            b.nameWidth + 2 * gap, kName);
        }
    }
    return out;
}

// ---------------------------------------------------------------- colours

namespace {

/// Screen luminance with a soft clamp of the near-black end.
double screenLuminance(Rgb c) {
    auto lin = [](uint8_t v) { return std::pow(v / 255.0, 2.4); };
    const double y = 0.2126729 * lin(c.r) + 0.7151522 * lin(c.g) + 0.0721750 * lin(c.b);
    return y < 0.022 ? y + std::pow(0.022 - y, 1.414) : y;
}

}  // namespace

double textContrast(Rgb text, Rgb background) {
    const double yt = screenLuminance(text), yb = screenLuminance(background);
    if (std::fabs(yb - yt) < 0.0005) return 0.0;
    if (yb > yt) {  // dark text on a light background
        const double c = (std::pow(yb, 0.56) - std::pow(yt, 0.57)) * 1.14;
        return c < 0.1 ? 0.0 : (c - 0.027) * 100.0;
    }
    const double c = (std::pow(yb, 0.65) - std::pow(yt, 0.62)) * 1.14;  // light on dark
    return c > -0.1 ? 0.0 : (-c - 0.027) * 100.0;
}

Rgb textBacking(Rgb text, Rgb background) {
    if (textContrast(text, background) >= kMinTextContrast) return background;
    const Rgb light{208, 208, 208}, dark{48, 48, 48};
    return textContrast(text, light) >= textContrast(text, dark) ? light : dark;
}

}  // namespace movanta::display
