// Where the texts of the waveform picture go. The renderer measures the
// texts; this decides which of them are drawn where, so that no two overlap,
// none covers the trigger marks and none leaves the picture. Texts are placed
// in order of importance, each at its own place or slid a little aside, and
// a text that finds no free place is left out. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace movanta::display {

/// A text's box in picture pixels: x, y its top left, w × h its size.
struct LabelRect {
    int32_t x = 0, y = 0, w = 0, h = 0;

    int32_t right() const { return x + w; }   // one past the last column
    int32_t bottom() const { return y + h; }  // one past the last row
    bool overlaps(const LabelRect& o) const {
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    bool inside(const LabelRect& o) const {
        return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom();
    }
    bool operator==(const LabelRect&) const = default;
};

/// The texts of one picture with their measured widths (pixels).
struct LabelPlan {
    // The plot (S, U left and top margin, W × V its size) and the height of
    // a line of text.
    int32_t S = 4, U = 2, W = 0, V = 0;
    int32_t textHeight = 10;
    bool scaleOutside = false;  // names are centred on their band, not above its centre

    int32_t pageTitleWidth = 0;  // the page mode's "P n" at the top left; 0 when none

    struct TimeLabel {
        int32_t x = 0;  // the major tick
        int32_t width = 0;
    };
    std::vector<TimeLabel> timeLabels;      // in ascending x
    std::vector<int32_t> triggerTriangles;  // x of each trigger-zero triangle

    int32_t anchorX = -1;  // the first major tick's anchor text; −1 when none
    int32_t anchorWidth = 0;

    struct Mark {
        int32_t x = 0;  // a record's trigger point: diamond at x, its text beside
        int32_t width = 0;
    };
    std::vector<Mark> marks;

    struct Value {
        double level = 0.0;  // the Y label's row, pixels from the plot top
        int32_t width = 0;
    };
    struct Band {
        double yc = 0.0;  // centre, pixels from the plot top
        int32_t height = 0;
        int32_t nameWidth = 0;
        std::vector<Value> values;  // Y labels; empty when the band shows none
    };
    std::vector<Band> bands;
};

/// A band lower than two lines of text has its levels too close together for
/// a Y label to tell which one it means: it shows none (the renderer need not
/// even format them).
inline bool bandShowsValues(int32_t bandHeight, int32_t textHeight) {
    return bandHeight >= 2 * textHeight;
}

/// Where each text of a plan goes; an empty entry is left out.
struct LabelLayout {
    LabelRect bounds;  // the picture: every text lies inside
    std::optional<LabelRect> pageTitle;
    std::optional<LabelRect> anchor;
    std::vector<std::optional<LabelRect>> timeLabels;
    std::vector<std::optional<LabelRect>> marks;
    std::vector<std::optional<LabelRect>> names;
    std::vector<std::vector<std::optional<LabelRect>>> values;
    /// The trigger triangles and diamonds, which no text covers.
    std::vector<LabelRect> keepClear;

    /// Every text that is drawn.
    std::vector<LabelRect> shown() const;
};

/// Lays the texts out, in this order of importance: page title, anchor text,
/// time labels (the one at time zero first), record trigger texts, band
/// names, Y labels. The work is bounded by the number of texts, each tried
/// at no more than a few places.
LabelLayout layoutLabels(const LabelPlan& plan);

/// A colour as its red, green and blue parts.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// How well a text of colour `text` reads on `background`: the perceptual
/// lightness contrast Lc of the APCA method, as a magnitude from 0 (no
/// contrast) to about 106 (black on white). Unlike a plain luminance ratio it
/// rates dark colours on black as poor as they look: dark green on black
/// 27, red on white 64.
double textContrast(Rgb text, Rgb background);

/// The least contrast a text of the picture is drawn with (Lc 30, the least
/// any readable text needs).
inline constexpr double kMinTextContrast = 30.0;

/// The colour to put behind a text of colour `text` on `background`: the
/// background itself where the text reads on it, else light or dark grey,
/// whichever sets the text off better. Scheme colours such as dark blue on
/// black keep their colour and stay readable.
Rgb textBacking(Rgb text, Rgb background);

}  // namespace movanta::display
