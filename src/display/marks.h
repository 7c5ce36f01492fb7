// The two marks of the waveform view: Mark1 (yellow) and Mark2 (red). Each
// is a vertical line at a screen position and a horizontal line at a pixel
// row, with a mark type that decides what its label reads. This file holds
// their state, how the mouse moves them and where their lines and labels
// go; mark_text.h says what the labels and the status bar read, and
// mark_menus.h what their popup menus and prompts do. Plain C++: the window
// draws and places exactly what these functions return.
//
// The screen positions themselves live in `ViewState::mark1`/`mark2`, since
// the view's zoom commands move them too; everything else is `MarkState`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "display/view_model.h"

namespace movanta::display {

/// Mark types (`MarkType1`, `MarkType2`); other stored values read as
/// "未知类型:".
enum class MarkType : int32_t {
    Instant = 0,
    Average = 1,
    Rms = 2,
    Phase = 3,
    Frequency1 = 4,
    Frequency2 = 5,
    Frequency4 = 6,
    HexAD = 7,
    Harmonic = 12,
    AlgorithmList = 13,
    AlgorithmValue = 14,
    Ratio = 15,          // Mark2 only
    RelativeRatio = 16,  // Mark2 only
    Period = 17,         // Mark2 only
    Increment = 18,
    AnalogSpeed = 19,
    RangeSum = 20,
    RangeAverage = 21,
};

/// Everything about the marks but their screen positions. `mark` arguments
/// are 1 (Mark1, yellow) or 2 (Mark2, red); any other number means Mark1.
struct MarkState {
    /// Types, rows (`Mark1_V`, `Mark2_V`) and parameters as stored; its
    /// `Mark1`/`Mark2` are not used (see `ViewState`).
    config::MarkSettings settings;
    bool labelsTransparent = true;  // `menuBGTrans` ("标签透明"), stored as IDTraceTrans
    bool horizontalLines = false;   // `menuViewV` ("显示横标线"), not stored
    int32_t dragState = 0;          // 0 none, 1 dragging a mark, 2 dragging a band
    int32_t dragX = 1;              // the mark the drag moves horizontally
    int32_t dragY = 1;              // the mark the drag moves vertically

    int32_t type(int mark) const { return mark == 2 ? settings.MarkType2 : settings.MarkType1; }
    int32_t row(int mark) const { return mark == 2 ? settings.Mark2_V : settings.Mark1_V; }
    int32_t harmonic(int mark) const {
        return mark == 2 ? settings.MarkHarmonics2 : settings.MarkHarmonics1;
    }
    int32_t algorithm(int mark) const {
        return mark == 2 ? settings.MarkAlgorithm2 : settings.MarkAlgorithm1;
    }
    int32_t increment(int mark) const { return mark == 2 ? settings.MarkInc2 : settings.MarkInc1; }
    int32_t speedPeriods(int mark) const {
        return mark == 2 ? settings.MarkAnalSpeedNumP2 : settings.MarkAnalSpeedNumP1;
    }
    int32_t speedSamples(int mark) const {
        return mark == 2 ? settings.MarkAnalSpeedNumS2 : settings.MarkAnalSpeedNumS1;
    }

    int32_t& typeRef(int mark) { return mark == 2 ? settings.MarkType2 : settings.MarkType1; }
    int32_t& rowRef(int mark) { return mark == 2 ? settings.Mark2_V : settings.Mark1_V; }
};

/// The state read at start-up: the stored mark settings and `IDTraceTrans`.
/// The types are restored later, by `restoredMarkType` at the first
/// housekeeping tick.
MarkState markStateFromSettings(const config::MarkSettings& m, const config::ViewSettings& v);
/// Writes the state back for saving, all but `Mark1`/`Mark2`, which
/// `stateToSettings` takes from the view state.
void markStateToSettings(const MarkState& s, config::MarkSettings& m, config::ViewSettings& v);

/// Screen position of a mark (1 … display width).
inline int32_t markPosition(const ViewState& s, int mark) {
    return mark == 2 ? s.mark2 : s.mark1;
}
inline int32_t& markPositionRef(ViewState& s, int mark) {
    return mark == 2 ? s.mark2 : s.mark1;
}

/// The paint box the marks are drawn on (pixels).
struct OverlayGeometry {
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t S = 4;  // left margin of the picture (the renderer's S)
    int32_t U = 2;  // top margin of the picture (the renderer's U)
};

/// Pulls the marks back onto the screen: positions into 1 … display width,
/// rows into U … image height − U − 1. Call it before every overlay, so that
/// the stored values follow (zoom-to-marks and the labels read them).
void limitMarks(ViewState& s, MarkState& m, const OverlayGeometry& g);

/// Screen position (1 … display width) under mouse column x: trunc((x' − S)
/// × display width / (image width − S)) + 1 with x' = max(x, S).
int32_t markPositionAt(int32_t x, const OverlayGeometry& g, int32_t displayWidth);

/// Column of mark line k: S + trunc((position − 1) × w / display width)
/// with the plot width w = image width − S − 1.
int32_t markLineX(int32_t position, const OverlayGeometry& g, int32_t displayWidth);

/// What a press or drag of the left button did.
struct MarkMove {
    int32_t xMark = 1;   // the mark that moved horizontally (its label follows the mouse)
    int32_t yMark = 1;   // the mark whose horizontal line moved
    int32_t row = 0;     // y' = max(y, U), the row the mouse is at
    bool moved = false;  // false when nothing is being dragged
};

/// Left button down on the waveform (outside a band-name drag) at (x, y):
/// chooses the nearer mark in x (a tie takes Mark1) and in y, starts the
/// drag and moves them there. The right button only opens the popup menu.
MarkMove markMouseDown(ViewState& s, MarkState& m, int32_t x, int32_t y, const OverlayGeometry& g);
/// A mouse move: while a mark is being dragged, moves the chosen marks to
/// (x, y); otherwise nothing.
MarkMove markMouseMove(ViewState& s, MarkState& m, int32_t x, int32_t y, const OverlayGeometry& g);
/// Left button up: the drag ends.
void markMouseUp(MarkState& m);

/// A left click on mark k's label: the mark moves one frame left (not
/// below 1) and its horizontal line one pixel up.
void markLabelClick(ViewState& s, MarkState& m, int mark);

/// Top of the dragged mark's label (in the label's parent, whose paint box
/// starts at `imageTop`) for a mouse at row y': 8 pixels below the mouse, or
/// 8 pixels above it when the label would not fit below; never above
/// image top + 3.
int32_t markLabelTop(int32_t row, int32_t labelHeight, int32_t imageHeight, int32_t imageTop);
/// Left of a label `labelWidth` pixels wide beside its line at column
/// `lineX`: 8 pixels right of the line, or ending 8 pixels left of it when
/// it would pass the image's right edge; never left of the image.
int32_t markLabelLeft(int32_t lineX, int32_t labelWidth, int32_t imageWidth, int32_t imageLeft);

}  // namespace movanta::display
