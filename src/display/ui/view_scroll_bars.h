// The three scroll bars around a waveform view: X position, Y offset and
// begin trace, set from the view model after every command.
#pragma once

class QScrollBar;

namespace movanta::display {

class ViewModel;

/// Ranges, steps and positions of the bars from the view (signals blocked):
/// the X bar's large step is 9/10 of the display width (at most 65535).
void syncViewScrollBars(const ViewModel& vm, QScrollBar* x, QScrollBar* yOffset, QScrollBar* channel);

}  // namespace movanta::display
