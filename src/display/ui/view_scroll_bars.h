// The three scroll bars around a waveform view: X position, Y offset and
// begin trace, set from the view model after every command.
#pragma once

class QScrollBar;
class QWidget;

namespace movanta::display {

class ViewModel;

struct ViewScrollBars {
    QScrollBar* x = nullptr;        // `ScrollBarX`, under the view
    QScrollBar* yOffset = nullptr;  // `ScrollBarYOffset`, at its side
    QScrollBar* channel = nullptr;  // `ScrollBarChannel`, beside that
};

/// Lays `view` out in `holder` with its three scroll bars around it.
ViewScrollBars addViewScrollBars(QWidget* holder, QWidget* view);

/// Ranges, steps and positions of the bars from the view (signals blocked):
/// the X bar's large step is 9/10 of the display width (at most 65535).
void syncViewScrollBars(const ViewModel& vm, QScrollBar* x, QScrollBar* yOffset, QScrollBar* channel);

}  // namespace movanta::display
