// The mark overlay: what is drawn over the waveform picture after every
// copy of it to the screen and after every change of a mark, so that moving
// a mark never redraws the waveforms. Plain C++: the window draws the lines,
// shows or writes the texts and posts the notice this returns.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display/mark_text.h"
#include "display/marks.h"

namespace movanta::display {

/// A mark's vertical line, from row `top` down to row `bottom` inclusive.
struct MarkLine {
    int32_t x = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    uint32_t colour = 0;  // 0x00BBGGRR: the scheme's yellow (Mark1) or red (Mark2) entry
};

/// How a mark's text is shown: in `text` colour, on `background` unless
/// transparent.
struct MarkTextStyle {
    uint32_t text = 0;
    bool transparent = true;
    uint32_t background = 0;
};

struct MarkOverlay {
    bool drawn = false;             // false without a valid view buffer: nothing to draw
    std::array<MarkLine, 2> lines;  // Mark1, Mark2
    /// The vertical lines are drawn (the oscilloscope draws them only with
    /// its time marks on).
    bool vertical = true;
    /// With horizontal lines on: a line across the plot (columns `left` …
    /// `right`) at each mark's row, and, when `segment`, the segment from
    /// (lines[0].x, rows[0]) to (lines[1].x, rows[1]).
    bool horizontal = false;
    bool segment = true;
    std::array<int32_t, 2> rows{};
    int32_t left = 0, right = 0;
    /// The deferred status-bar notice.
    std::string notice;
    /// The labels `Label_Mark1`/`Label_Mark2` are visible (marks shown, no
    /// run active).
    bool labelsVisible = false;
    /// During a recorder run with monitoring on the texts are written on the
    /// screen copy instead, line by line at the labels' places.
    bool textsOnPicture = false;
    std::array<std::string, 2> texts;  // the mark texts; empty when marks are not shown
    std::array<MarkTextStyle, 2> labelStyles;
    std::array<MarkTextStyle, 2> pictureStyles;
};

/// The overlay for the paint box `g`. Call `limitMarks` first (the overlay
/// uses the limited values either way). `runActive`: a run is going on;
/// `monitoring`: live monitoring is on.
///
/// `before`, when given, is the overlay of the same screen just before mark
/// `moved` alone was moved (a step of a drag): the other mark's text is taken
/// from it, as it cannot have changed, unless it measures between the two
/// marks. A drag then measures the traces of one mark only.
MarkOverlay markOverlay(const MarkInputs& in, const OverlayGeometry& g, bool runActive,
                        bool monitoring, const MarkOverlay* before = nullptr, int moved = 0);

/// The part both overlays share: `drawn`, the marks' vertical lines and
/// colours, their rows limited to the plot, the columns of the horizontal
/// lines and the label styles. Needs a valid view and marks.
void placeMarkLines(MarkOverlay& o, const MarkInputs& in, const OverlayGeometry& g);

/// Whether a text of mark type `type` depends on where the other mark is.
bool markTypeSpansBothMarks(int32_t type);

}  // namespace movanta::display
