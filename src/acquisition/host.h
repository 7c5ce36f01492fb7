// What run control needs from the window (or the terminal) it runs in. The
// Qt main window implements it with widgets, the headless program with
// standard output, and tests with a recording double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace movanta::acquisition {

enum class TimerId { Timer2, TimerOscil };

/// Status-bar panels.
enum Panel : int {
    kPanelDateTime = 0,
    kPanelRunKind = 1,
    kPanelMonitor = 2,
    kPanelNetwork = 3,
    kPanelElapsed = 4,
    kPanelNotice = 5,
};

/// Counts of a finished run, for a host that keeps an unattended log.
struct RunSummary {
    int32_t processedBlocks = 0;
    int64_t totalBlocks = 0;  // lost blocks included
    std::string elapsed;      // the elapsed-time text
};

class Host {
public:
    virtual ~Host() = default;

    virtual void setPanel(int panel, const std::string& text) = 0;
    virtual void setWindowCaption(const std::string& caption) = 0;
    /// The event log (`Memo1`).
    virtual void setLogText(const std::string& text) = 0;
    virtual void appendLog(const std::string& line) = 0;
    /// A modal message box.
    virtual void message(const std::string& text, const std::string& caption) = 0;
    /// A question; a host without a person answers `defaultAnswer`.
    virtual bool question(const std::string& text, const std::string& caption, bool defaultAnswer) = 0;

    /// Menu items and tool buttons by their names (`menuStartMovanta`,
    /// `ToolButtonStartMovanta`, …).
    virtual void setItemCaption(std::string_view item, const std::string& caption) = 0;
    virtual void setItemHint(std::string_view item, const std::string& hint) = 0;
    virtual void setItemChecked(std::string_view item, bool checked) = 0;
    virtual void setItemVisible(std::string_view item, bool visible) = 0;
    virtual void setItemEnabled(std::string_view item, bool enabled) = 0;

    virtual void startTimer(TimerId id, int periodMs) = 0;
    virtual void stopTimer(TimerId id) = 0;
    /// Starts (fd ≥ 0) or stops (−1) watching the driver's notification descriptor.
    virtual void watchNotify(int fd) = 0;
    /// Draw the view now (called from the display tick only).
    virtual void repaint() = 0;

    virtual void runStopped(const RunSummary&) {}
    /// The once-a-second housekeeping tick (after start-up's first one).
    virtual void housekeeping() {}
    /// The run's buffers were allocated anew: anything that points into the
    /// old block ring must let go of it now.
    virtual void buffersReallocated() {}
    /// The oscilloscope's layout: on when its run starts (the panel shows
    /// the normalised settings, the view draws the two traces), off when a
    /// recorder run starts.
    virtual void oscilLayout(bool on) { (void)on; }
    /// End the program (reset done, or a run ended with --quit-when-idle).
    virtual void quit() = 0;
};

}  // namespace movanta::acquisition
