// What a window of the program works with, whichever subsystem it belongs
// to: the configuration and its settings store, the run state, and the few
// things a window asks of the main window. The program implements it once;
// tests implement it with a small double.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "acquisition/card_driver_abi.h"
#include "config/persistence.h"
#include "config/settings.h"
#include "display/band_layout.h"
#include "display/view_model.h"
#include "recording/history.h"
#include "recording/shown_data.h"

class QWidget;

namespace movanta::base {
class SettingsStore;
}

namespace movanta::configui {

/// The block ring of the current or last run, as saving it needs it.
struct BlockRing {
    std::span<const uint16_t> words;  // state.maxBlock × numChn × numSamp words
    int32_t numChn = 0;
    int32_t numSamp = 0;
    double latestStamp = 0.0;  // date-time of the latest block
    int32_t compressRatio = 1;  // of a compressed tail in the ring
    recording::RingState state;
};

/// The card driver's entries for reading the card directly in snapshot
/// mode, outside any run (null where the driver lacks them).
struct CardSnapshotEntries {
    MovantaInitialFn initial = nullptr;
    MovantaStartSnapshotFn startSnapshot = nullptr;
    MovantaGetSnapshotFn getSnapshot = nullptr;
    MovantaStopIntrFn stopIntr = nullptr;
    bool complete() const { return initial && startSnapshot && getSnapshot && stopIntr; }
};

class WindowContext {
public:
    virtual ~WindowContext() = default;

    virtual config::Configuration& configuration() = 0;
    virtual base::SettingsStore& store() = 0;
    /// The instance and the card's capacity.
    virtual const config::LoadContext& loadContext() const = 0;
    /// The program directory, ending in '/'.
    virtual const std::string& programDir() const = 0;
    /// The parent of dialogs and message boxes.
    virtual QWidget* mainWindow() = 0;

    /// A recorder or oscilloscope run is active.
    virtual bool runActive() const = 0;
    /// 0 stand-alone, 1 acquisition station, 2 remote console.
    virtual int networkMode() const = 0;
    /// The configuration in force was taken from elsewhere (a file, a
    /// record, a station); the machine's own is kept aside.
    virtual bool borrowed() const = 0;
    /// Keeps the machine configuration aside before a foreign one is applied.
    virtual void borrow() = 0;
    /// The "-L" configuration lock: the OK buttons of the settings dialogs
    /// and the loading of configuration files are disabled.
    virtual bool configLocked() const = 0;

    /// Writes the settings now, unless a borrowed configuration is in force
    /// (it would overwrite the machine's own). False when writing failed.
    virtual bool saveSettings() = 0;
    /// The view is no longer valid for the configuration: the buffer is
    /// dropped and the picture cleared.
    virtual void dropView() = 0;
    /// The channel counts are unchanged: the view rebuilds its tables from
    /// the configuration and is drawn again.
    virtual void rebuildView() = 0;
    /// A status-bar notice, shown at the next display tick.
    virtual void postNotice(const std::string& text) = 0;
    /// A line appended to the event log (`Memo1`).
    virtual void appendLog(const std::string& line) = 0;
    /// The record file shown in the view, or empty when the view shows no
    /// stored record.
    virtual std::string shownRecordFile() const = 0;
    /// The stored record the view shows, if any: windows that measure,
    /// rewrite or save the shown data use it.
    virtual recording::ShownData& shownData() = 0;
    /// Shows a stored record; one from a file or an analysis brings its own
    /// configuration, which is borrowed.
    virtual void showStoredRecord(recording::HistoryRecord record, recording::ShownSource source,
                                  const std::string& file) = 0;
    /// The shown record's words were rewritten in place: the view reads them
    /// again.
    virtual void shownDataChanged() = 0;

    /// The main window's view: its buffer (live ring or stored record) and
    /// the part on screen (X start, display width, marks). Null when there
    /// is no view.
    virtual const display::ViewModel* viewModel() const { return nullptr; }
    /// The channels the view's last drawing showed: analog channels first,
    /// then binary channels numbered after the analog ones.
    virtual display::DisplayedChannels displayedChannels() const { return {}; }
    /// Raises the view's repaint request.
    virtual void requestRepaint() {}
    /// An oscilloscope run is active.
    virtual bool oscilloscopeRunning() const { return false; }
    /// The oscilloscope's settings while the view shows its picture (from a
    /// run's start until the normal layout returns); null otherwise.
    virtual const config::OscilSettings* oscilloscopeView() const { return nullptr; }
    /// Shows frames x … x + width − 1 in the main window's view (a range
    /// handed over from another waveform window), as a free width.
    virtual void showRangeInView(int32_t x, int32_t width) { (void)x, (void)width; }
    /// The trigger points found in the shown record, drawn as the view's
    /// trigger marks (empty: none).
    virtual void setTriggerMarks(std::vector<display::TriggerMark> marks) { (void)marks; }
    /// The block ring of the current or last run; empty before any run.
    virtual BlockRing blockRing() { return {}; }
    /// The bound card driver's snapshot entries (none without a driver).
    virtual CardSnapshotEntries cardSnapshot() { return {}; }
    /// The test condition text: it heads the user text of every fault record
    /// from now on.
    virtual void setTestCondition(const std::string& text) { (void)text; }
};

}  // namespace movanta::configui
