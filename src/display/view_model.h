// The view model of the main window: which sample frames are shown (the view
// buffer), which part of them and how (the view state), the channel tables
// the scope modes walk, and the commands that edit the state.
//
// Plain C++ without Qt. Every command only edits the state and says what
// changed (repaint request, notice, caption); the window shows the rest.
// The view buffer is untrusted: a record's header may hold any values, so
// `ViewBuffer::sanitized()` reduces every field to what the words really hold
// before anything indexes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/settings.h"

namespace movanta::display {

enum class SourceKind : int32_t { Live = 0, Fault = 1, Record = 2 };

/// A trigger point found in a shown record: algorithm number, its type and
/// the view frame it fired at.
struct TriggerMark {
    int32_t algorithmNo = 0;
    int32_t algorithmType = 0;
    int32_t frame = 0;
    std::string algorithmName;
};

/// The frames the view shows. The words are borrowed: whoever sets the
/// buffer keeps them alive and unchanged in size while it is shown.
struct ViewBuffer {
    std::span<const uint16_t> words;
    int32_t stride = 0;  // words per frame (NumChn)
    int32_t frames = 0;
    int32_t blocks = 0;
    int32_t firstBlock = 0;  // ring block that is view frame 0
    int32_t samplesPerBlock = 0;
    int32_t triggerBlock = 0;
    int32_t triggerOffset = 0;
    bool hasCompressedTail = false;
    int32_t compressedTailBlock = 0;
    int32_t compressionRatio = 1;
    SourceKind source = SourceKind::Live;
    double sampleRate = 1000.0;  // per-channel frames per second
    double triggerTime = 0.0;    // date-time of the trigger point (days)
    std::string description;     // the source's description text
    std::vector<TriggerMark> triggerMarks;

    bool valid() const { return stride > 0 && frames > 0 && !words.empty(); }

    /// The same buffer with every field reduced to what the words hold:
    /// frames ≤ words / stride, samples per block ≥ 1, blocks ≥ 1, the first
    /// block and trigger point inside the buffer, ratio ≥ 1, rate > 0.
    ViewBuffer sanitized() const;

    /// Buffer frame of view frame q (any q; the result is in 0 .. frames − 1).
    int64_t bufferFrame(int64_t q) const;
    /// View frame of the trigger point (time zero), 0 .. frames − 1.
    int32_t triggerFrame() const;
    /// View frame where the compressed tail begins; `frames` without a tail.
    int32_t tailStartFrame() const;
};

/// The live block ring as a view buffer: `blocks` slots of `samplesPerBlock`
/// frames of `numChn` words; `firstBlock` is the oldest slot (the write index).
ViewBuffer liveRingView(std::span<const uint16_t> ring, int32_t numChn, int32_t samplesPerBlock,
                        int32_t blocks, int32_t firstBlock, double sampleRate);

enum class ScopeMode : int32_t {
    Channel = 0,
    Line = 1,
    Group4 = 2,
    Group8 = 3,
    Group16 = 4,
    All = 5,
    AnalogBinary = 6,
    Page = 7,
};

enum class PhaseMode : int32_t { Single = 0, Multiple = 1 };

/// One entry of the page table: analog channels, then binary channels
/// counted after the analog ones (Analog_Num + b).
struct Page {
    std::vector<int32_t> entries;
    int32_t binaryCount = 0;
    int32_t start = 0;           // index of the first entry in the joined list
    std::vector<double> shifts;  // band shift per entry (fraction of the plot height)
    int32_t analogCount() const { return static_cast<int32_t>(entries.size()) - binaryCount; }
};

/// The tables the scope modes walk, rebuilt whenever a buffer is loaded.
struct ChannelTables {
    std::vector<int32_t> channelOrder;  // display position → analog channel
    std::vector<int32_t> lineStart;     // line → first display position; [lines] = total
    std::vector<Page> pages;            // TotalPages pages, the VPage, the trigger page
    int32_t analog = 0;
    int32_t binary = 0;
    int32_t lines = 0;
    int32_t userPages = 0;  // TotalPages (at least 1)

    int32_t vpageIndex() const { return userPages; }
    int32_t triggerPageIndex() const { return userPages + 1; }
    /// The line holding display position p (the last line whose start ≤ p).
    int32_t lineOf(int32_t p) const;
};

/// Builds the tables from the channel model (a page number below 0 counts as
/// 0, above the last page as the last page; line numbers likewise).
ChannelTables buildChannelTables(const config::ChannelModel& m);
/// The same with `vp` as the VPage page (a window with a VPage of its own).
ChannelTables buildChannelTables(const config::ChannelModel& m, const config::VPage& vp);
/// The VPage as a page: max(1, min(analog count, analog channels)) analog
/// entries and the binary entries, each clamped into its range.
Page vpageAsPage(const config::VPage& vp, int32_t analog, int32_t binary);

/// `menuVPage1` … `menuVPage5`: stores the working VPage into slot
/// `VPageNum` and loads slot n (0 … 4) as the working VPage. Returns false for
/// a slot outside 0 … 4 (nothing changes). Rebuild the VPage page afterwards
/// with `ViewModel::showVPage`.
bool switchVPage(config::ChannelModel& m, int n);

inline constexpr int kScreenHistoryPairs = 40;
inline constexpr std::array<int32_t, 11> kYZooms{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000};
inline constexpr int32_t kFreeWidth = 32;

struct ViewState {
    int32_t xStart = 0;
    int32_t displayWidth = 100;
    int32_t xZoom = 4;  // 1, 2, 4, 8, 16 or kFreeWidth
    int32_t yZoom = 1;
    int32_t yOffset = 0;
    bool dcDisplay = false;
    ScopeMode scope = ScopeMode::Channel;
    int32_t beginTrace = 0;
    int32_t currentLine = 0;
    PhaseMode phase = PhaseMode::Single;
    bool binaryView = false;
    bool allOnOneAxis = false;
    int32_t viewKind = 0;  // 0 waveform, 1 text grid, 2 report
    bool whiteBackground = false;
    int32_t xDivisions = 5;
    bool repaint = false;
    std::array<int32_t, 2 * kScreenHistoryPairs> screenHistory{};
    int32_t historyNext = 0;  // even, 0 .. 78
    bool historyUsed = false;
    int32_t playback = 0;  // 0 stopped, 1 towards older data, 2 towards newer data
    int32_t playInterval = 500;
    int32_t playDivisor = 9;
    int32_t mark1 = 5, mark2 = 3000;  // screen positions from 1
    // Scale and grid switches.
    bool scaleOutside = false;
    bool detailedScale = true;
    bool scaleAlways = false;
    bool gridLinesOff = false;
    bool dottedGrid = false;
    bool timeAlignedX = true;
    bool absoluteTime = false;
    bool marksShown = true;
    int32_t page = 0;  // current page in page mode (the begin trace there)
    /// `menuHarmonicAccurate` (true, the default) or `menuHarmonicFourier`:
    /// how the offline evaluation of the trigger algorithms computes its
    /// cycle quantities, for the marks and the trigger-point search.
    bool exactHarmonics = true;
    /// A range handed over from the other waveform window while the view
    /// shows the live ring: the display ticks keep X start and width (the
    /// same distance behind the newest data) instead of jumping to the
    /// newest data, until the user moves or zooms the view in X.
    bool holdScreen = false;
};

/// What a command did.
struct CommandResult {
    bool repaint = false;         // the repaint request was raised
    std::string notice;           // a deferred notice, empty when none
    std::string caption;          // a new menu caption, empty when unchanged
    int32_t scrollPosition = -1;  // the X scroll bar's new position, −1 unchanged
    bool playbackStopped = false;
};

inline constexpr const char* kNoBinaryChannels = "提示：无开关量。";
inline constexpr const char* kNoWaveform = "警告：无波形可显示!";
inline constexpr const char* kNoPlayDuringRun = "警告：采集过程中不能持续显示波形!";
inline constexpr const char* kFreeWidthTitle = "请选择一屏显示的点数";
inline constexpr const char* kPlayIntervalTitle = "设置播放时间间隔";
inline constexpr const char* kPlayIntervalPrompt = "间隔(ms):   ";
inline constexpr const char* kPlayIncTitle = "设置播放移动幅度";
inline constexpr const char* kPlayIncPrompt = "整屏的1/?:   ";
inline constexpr const char* kDivisionsTitle = "请选择图形刻度数";
inline constexpr const char* kDivisionsPrompt = "新X刻度数目为：  ";

/// The view state restored from the settings (IDScope 1 and unknown values
/// give channel mode; unknown Y zooms give 2000; marks from MarkSettings).
ViewState stateFromSettings(const config::ViewSettings& v, const config::MarkSettings& m);
/// Writes the kept values back.
void stateToSettings(const ViewState& s, config::ViewSettings& v, config::MarkSettings& m);

/// Y offset limit of a Y zoom: trunc(2.5 × zoom − 2), 1 for zoom 1.
int32_t yOffsetLimit(int32_t yZoom);

class ViewModel {
public:
    ViewModel() = default;

    void setChannelModel(const config::ChannelModel* m) { m_model = m; }
    /// The VPage the VPage page shows; null (the default) takes the channel
    /// model's working VPage. The VPage stays owned by the caller.
    void setVPage(const config::VPage* vp) { m_vpage = vp; }
    const config::ChannelModel* channelModel() const { return m_model; }

    /// Takes a new buffer (sanitized) and rebuilds the view: tables, width,
    /// X start at the newest data, channel scroll range, page shifts. A held
    /// screen on the live ring keeps its X start and width instead.
    void setBuffer(const ViewBuffer& b);
    /// Marks the buffer not valid.
    void clearBuffer();
    bool valid() const { return m_buf.valid(); }
    const ViewBuffer& buffer() const { return m_buf; }
    const ChannelTables& tables() const { return m_tables; }
    ChannelTables& tables() { return m_tables; }

    ViewState& state() { return m_s; }
    const ViewState& state() const { return m_s; }

    /// The channel scroll bar's maximum for the current modes.
    int32_t channelScrollMax() const;

    // Scope and channel commands.
    CommandResult setScopeMode(ScopeMode mode);
    CommandResult setBinaryView(bool binary);
    CommandResult setPhaseMode(PhaseMode p);
    CommandResult toggleAllOnOneAxis();
    CommandResult setChannelScroll(int32_t position);
    /// Fills the trigger page with the channels that caused a shown fault
    /// (analog channels, then binary channels as Analog_Num + b) and shows it.
    CommandResult showTriggerPage(std::vector<int32_t> entries, int32_t binaryCount);
    /// Rebuilds the VPage page from the channel model's working VPage and shows it.
    CommandResult showVPage();
    /// The band shift of entry `entry` of the shown page (page mode only);
    /// a right click resets it with shift 0.
    CommandResult setPageShift(int32_t entry, double shift);

    // X commands.
    CommandResult setXZoom(int32_t n);
    CommandResult setFreeWidth(int32_t w);
    /// The free-width input box: a non-number keeps the old width.
    CommandResult setFreeWidthText(const std::string& text);
    std::string freeWidthPrompt() const;
    CommandResult zoomToMarks(bool oscilloscope = false, bool oscilloscopePaused = false);
    CommandResult xExpand();
    CommandResult xCompress();
    CommandResult setXPosition(int32_t position);
    std::string xZoomAnyCaption() const;
    /// A screen from the history: start x, width w.
    CommandResult showStoredScreen(int32_t x, int32_t w);
    /// A range handed over from the other waveform window: free width
    /// `width` from X start `x` (both limited to the data). On the live
    /// ring the screen is then held (see `ViewState::holdScreen`).
    CommandResult showHandedOverRange(int32_t x, int32_t width);

    // Y commands.
    CommandResult setYZoom(int32_t n);
    CommandResult yExpand(bool oscilloscope = false);
    CommandResult yCompress(bool oscilloscope = false);
    /// The Y offset scroll bar position p (Y offset = −p, clamped).
    CommandResult setYOffsetPosition(int32_t p);
    CommandResult setDCDisplay(bool dc);

    /// The yellow mark's radio pair `menuHarmonicAccurate` (true) and
    /// `menuHarmonicFourier` (false).
    CommandResult setExactHarmonics(bool exact);
    /// The trigger points found in the shown record (the trigger-point
    /// search); a buffer set afterwards starts without any.
    CommandResult setTriggerMarks(std::vector<TriggerMark> marks);

    // Screen history.
    /// After a waveform drawing: stores (X start, display width) when it
    /// differs from the last stored pair.
    void recordScreen();
    CommandResult previousScreen();
    CommandResult nextScreen();

    // Playback.
    CommandResult startPlayback(int32_t direction, bool runActive);
    CommandResult playbackTick(bool runActive);
    CommandResult speedUpPlayback();
    CommandResult slowDownPlayback();
    CommandResult setPlayIntervalText(const std::string& text);
    CommandResult setPlayDivisorText(const std::string& text);

    /// The divisions input box: a non-number or a value below 3 gives 5; more
    /// divisions than a plot `plotWidth` pixels wide can show give the most it
    /// can (maxXDivisions), which is also what the caption then says.
    CommandResult setXDivisionsText(const std::string& text, int32_t plotWidth);

    /// Moves the trigger point to mark 1 or 2; false when the mark lies in
    /// the compressed tail (nothing changes then).
    bool moveTriggerToMark(int which);

    /// View time of view frame q in seconds, relative to the trigger point.
    double frameSeconds(int64_t q) const;

private:
    CommandResult done(bool repaint = true);
    void clampX();
    void applyWidth(int32_t w);
    void applyBeginTrace(int32_t p);
    const config::VPage& vpage() const { return m_vpage ? *m_vpage : m_model->vpage; }

    const config::ChannelModel* m_model = nullptr;
    const config::VPage* m_vpage = nullptr;
    ViewBuffer m_buf;
    ChannelTables m_tables;
    ViewState m_s;
};

}  // namespace movanta::display
