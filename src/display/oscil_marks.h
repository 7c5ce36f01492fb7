// The oscilloscope's marks: the two time marks (vertical lines) and the two
// voltage marks (horizontal lines at `Mark1_V`/`Mark2_V`), switched by the
// panel's "时间标线" and "电压标线", and what their labels read — the value
// of each trace in use at the mark, "(踪1): …", "GND" for a grounded trace.
// The mouse moves them as it moves the recorder's marks (display/marks.h).
// Plain C++: the view draws, shows or writes exactly what this returns.
#pragma once

#include <cstdint>
#include <string>

#include "config/oscil_settings.h"
#include "display/mark_overlay.h"
#include "display/mark_text.h"

namespace movanta::display {

/// The label text of mark `mark` at screen position p (1 = left edge): the
/// type's header and the time from the screen's left edge ((p − 1) / rate,
/// or from view frame 0 with "显示绝对时间") in ms, then the algorithm
/// readout (types 13, 14) or one line per trace in use. Empty with the time
/// marks off or without a valid view buffer.
std::string oscilMarkText(const MarkInputs& in, const config::OscilSettings& s, int mark,
                          int32_t p);

/// The overlay of the oscilloscope's marks on the paint box `g` (call
/// `limitMarks` first): vertical lines with time marks, horizontal lines
/// from S across the plot with voltage marks, nothing with both off. While
/// the run goes on unpaused (`runUnpaused`) the texts are written on the
/// picture; otherwise the labels show them beside their lines. The notice
/// is `oscilNotice`'s.
MarkOverlay oscilMarkOverlay(const MarkInputs& in, const config::OscilSettings& s,
                             const OverlayGeometry& g, bool runUnpaused);

}  // namespace movanta::display
