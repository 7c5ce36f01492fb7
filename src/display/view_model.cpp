/*
 * Holds the display's view model. It bounds a recorded or live buffer descriptor so that later
 * reads stay within its words, and maps between screen frames (counted from the first shown block)
 * and buffer frames. It builds the channel tables that order channels by line and group them into
 * pages, and converts between stored settings and ViewState. ViewModel commands change the X
 * window, Y zoom and offset, scope, screen history and playback, and return a CommandResult with
 * repaint, caption, notice and scroll position. setBuffer rebuilds the tables before it re-applies
 * the channel scroll, because the scroll limits read them.
 */
#include "display/view_model.h"

#include <algorithm>
#include <numeric>

#include "base/numbers.h"
#include "display/scales.h"

namespace movanta::display {

namespace {

// Remainder in [0, m) for a positive m, e.g. floorMod(-3, 10) is 7, where % alone would give -3.
int64_t floorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// The upper bound is raised to lo when hi is below it, so std::clamp's lo <= hi precondition
// holds, e.g. clampInt(5, 1, 0) returns 1.
int32_t clampInt(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, std::max(lo, hi)));
}

bool isStepZoom(int32_t n) {
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16;
}

}  // namespace

// ---------------------------------------------------------------- view buffer

ViewBuffer ViewBuffer::sanitized() const {
    ViewBuffer b = *this;
    // With no stride or no words nothing can be read: no frames, and a negative stride becomes 0.
    if (b.stride <= 0 || b.words.empty()) {
        b.frames = 0;
        b.stride = std::max<int32_t>(b.stride, 0);
        return b;
    }
    // Whole frames the words hold, e.g. 1000 words at stride 3 hold 333; a larger stated frame
    // count is cut to this.
    const int64_t held = static_cast<int64_t>(b.words.size()) / b.stride;
    b.frames = clampInt(b.frames, 0, std::min<int64_t>(held, INT32_MAX));
    if (b.frames == 0) return b;
    b.samplesPerBlock = clampInt(b.samplesPerBlock, 1, b.frames);
    // Complete blocks in the frames, e.g. 333 frames of 100 per block give 3, so blocks and
    // firstBlock are bounded by it.
    const int32_t maxBlocks = b.frames / b.samplesPerBlock;
    b.blocks = clampInt(b.blocks, 1, std::max(1, maxBlocks));
    // Wraps the first block into the ring, e.g. -1 with 3 blocks becomes 2.
    b.firstBlock = static_cast<int32_t>(floorMod(b.firstBlock, std::max(1, maxBlocks)));
    b.compressionRatio = std::max<int32_t>(1, b.compressionRatio);
    // The negated test also replaces NaN and zero, since frameSeconds divides by the rate.
    if (!(b.sampleRate > 0.0)) b.sampleRate = 1.0;
    return b;
}

// Screen frame q to buffer frame, e.g. 300 frames, 100 per block, firstBlock 2: q 150 gives (150 +
// 200) mod 300 = 50.
int64_t ViewBuffer::bufferFrame(int64_t q) const {
    if (frames <= 0) return 0;
    return floorMod(q + static_cast<int64_t>(firstBlock) * samplesPerBlock, frames);
}

// Inverse of bufferFrame for the trigger position, e.g. triggerBlock 0, offset 10, firstBlock 2,
// 100 per block, 300 frames: -190 wraps to screen frame 110.
int32_t ViewBuffer::triggerFrame() const {
    if (frames <= 0) return 0;
    const int64_t z =
        (static_cast<int64_t>(triggerBlock) - firstBlock) * samplesPerBlock + triggerOffset;
    return static_cast<int32_t>(floorMod(z, frames));
}

int32_t ViewBuffer::tailStartFrame() const {
    // Without a compressed tail the tail starts past the last frame, so every frame counts as
    // uncompressed.
    if (!hasCompressedTail || frames <= 0) return frames;
    const int64_t p = (static_cast<int64_t>(compressedTailBlock) - firstBlock) * samplesPerBlock;
    if (p == 0) return frames;
    return static_cast<int32_t>(floorMod(p, frames));
}

// Builds a live descriptor over a ring whose frames are blocks times samplesPerBlock, capped at
// INT32_MAX; sanitizing then cuts it to what the ring's words hold.
ViewBuffer liveRingView(std::span<const uint16_t> ring, int32_t numChn, int32_t samplesPerBlock,
                        int32_t blocks, int32_t firstBlock, double sampleRate) {
    ViewBuffer b;
    b.words = ring;
    b.stride = numChn;
    b.samplesPerBlock = samplesPerBlock;
    b.blocks = blocks;
    b.frames = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(blocks) * samplesPerBlock, INT32_MAX));
    b.firstBlock = firstBlock;
    b.triggerBlock = firstBlock;
    b.sampleRate = sampleRate;
    b.source = SourceKind::Live;
    b.description = "实时波形";
    return b.sanitized();
}

// ---------------------------------------------------------------- channel tables

int32_t ChannelTables::lineOf(int32_t p) const {
    int32_t line = 0;
    for (int32_t n = 0; n < lines; ++n)
        if (lineStart[n] <= p) line = n;
    return line;
}

Page vpageAsPage(const config::VPage& vp, int32_t analog, int32_t binary) {
    Page pg;
    // At least one analog entry is kept; binary entries are numbered after all analog channels as
    // analog + index.
    const int32_t na = std::max(1, std::min(vp.analogCount, analog));
    const int32_t nb = std::clamp(vp.switchCount, 0, binary);
    for (int32_t i = 0; i < na && i < config::kVPageListSize; ++i)
        pg.entries.push_back(std::clamp(vp.list[i], 0, std::max(0, analog - 1)));
    // The stored list keeps its binary entries after the stored analog count.
    const int32_t from = std::clamp(vp.analogCount, 0, config::kVPageListSize);
    for (int32_t k = 0; k < nb && from + k < config::kVPageListSize; ++k)
        pg.entries.push_back(analog + std::clamp(vp.list[from + k], 0, std::max(0, binary - 1)));
    // Entries past the analog ones are the binary ones; each entry gets a zero shift.
    pg.binaryCount = static_cast<int32_t>(pg.entries.size()) - na;
    pg.shifts.assign(pg.entries.size(), 0.0);
    return pg;
}

// Stores the edited current page back into its slot before loading page n; an out-of-range n
// leaves the model untouched.
bool switchVPage(config::ChannelModel& m, int n) {
    if (n < 0 || n >= config::kVPageCount) return false;
    m.vpages[std::clamp(m.VPageNum, 0, config::kVPageCount - 1)] = m.vpage;
    m.VPageNum = n;
    m.vpage = m.vpages[n];
    return true;
}

ChannelTables buildChannelTables(const config::ChannelModel& m) {
    return buildChannelTables(m, m.vpage);
}

ChannelTables buildChannelTables(const config::ChannelModel& m, const config::VPage& vp) {
    ChannelTables t;
    t.analog = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    t.binary = std::clamp(m.SW_Num, 0, config::kMaxSwitch);
    t.lines = std::clamp(m.Total_Line, 1, config::kMaxLines);
    t.userPages = std::clamp(m.TotalPages, 1, 1000);

    auto lineOfChannel = [&](int ch) {
        // Group numbers outside the line range fold onto the first or last line.
        return std::clamp(m.analog[ch].ChnGroupNo, 0, t.lines - 1);
    };
    t.channelOrder.resize(t.analog);
    std::iota(t.channelOrder.begin(), t.channelOrder.end(), 0);
    // Stable, so channels keep their number order within a line.
    std::stable_sort(t.channelOrder.begin(), t.channelOrder.end(),
                     [&](int a, int b) { return lineOfChannel(a) < lineOfChannel(b); });
    t.lineStart.assign(t.lines + 1, 0);
    for (int ch = 0; ch < t.analog; ++ch) ++t.lineStart[lineOfChannel(ch) + 1];
    for (int n = 0; n < t.lines; ++n) t.lineStart[n + 1] += t.lineStart[n];

    // The user pages plus two extra pages, found by vpageIndex and triggerPageIndex.
    t.pages.resize(t.userPages + 2);
    // Page numbers outside the user pages fold onto the first or last.
    auto pageOf = [&](int32_t p) { return std::clamp(p, 0, t.userPages - 1); };
    for (int ch = 0; ch < t.analog; ++ch)
        t.pages[pageOf(m.analog[ch].ChnPageNo)].entries.push_back(ch);
    for (int b = 0; b < t.binary; ++b) {
        auto& pg = t.pages[pageOf(m.sw[b].SWPageNo)];
        pg.entries.push_back(t.analog + b);
        ++pg.binaryCount;
    }
    t.pages[t.vpageIndex()] = vpageAsPage(vp, t.analog, t.binary);
    // With any analog channel, the trigger page starts with channel 0 alone.
    if (t.analog > 0) t.pages[t.triggerPageIndex()].entries = {0};
    // Each page's start is the offset of its first entry if all pages' entries were laid end to
    // end.
    int32_t start = 0;
    for (auto& pg : t.pages) {
        pg.start = start;
        start += static_cast<int32_t>(pg.entries.size());
        pg.shifts.assign(pg.entries.size(), 0.0);
    }
    return t;
}

// ---------------------------------------------------------------- settings

int32_t yOffsetLimit(int32_t yZoom) {
    // The Y offset slider's range, e.g. yZoom 4 allows plus or minus 8.
    if (yZoom <= 1) return 1;
    return base::truncToInt(2.5 * yZoom - 2.0);
}

// Stored values outside their range fall back: scope codes other than 2 to 7 to Channel, fewer
// than 3 divisions to 5, non-step X zooms to free width, unlisted Y zooms to 2000.
ViewState stateFromSettings(const config::ViewSettings& v, const config::MarkSettings& m) {
    ViewState s;
    s.marksShown = v.IDTrace != 0;
    s.playInterval = std::clamp(v.AutoPlayInterval, 100, 10000);
    s.playDivisor = std::clamp(v.AutoPlayInc, 2, 10);
    s.scope =
        (v.IDScope >= 2 && v.IDScope <= 7) ? static_cast<ScopeMode>(v.IDScope) : ScopeMode::Channel;
    s.beginTrace = std::max(0, v.BegDispChannel);
    s.xDivisions = v.DispScale < 3 ? 5 : v.DispScale;
    s.absoluteTime = v.AbsoluteTime != 0;
    // Absolute time implies a time-aligned X axis.
    s.timeAlignedX = v.XAxialTime != 0 || s.absoluteTime;
    s.xZoom = isStepZoom(v.XZoom) ? v.XZoom : kFreeWidth;
    s.displayWidth = std::max(10, v.DisplayWidth);
    s.yZoom = std::find(kYZooms.begin(), kYZooms.end(), v.YZoom) != kYZooms.end() ? v.YZoom : 2000;
    s.dcDisplay = v.IDDC != 0;
    s.detailedScale = v.IDViewXScale != 0;
    s.scaleAlways = v.IDViewScaleAlways != 0;
    s.gridLinesOff = v.IDViewGridLine != 0;
    s.dottedGrid = v.IDViewGridPoint != 0;
    s.mark1 = m.Mark1;
    s.mark2 = m.Mark2;
    return s;
}

// Writes the state back field by field for the settings read by stateFromSettings.
void stateToSettings(const ViewState& s, config::ViewSettings& v, config::MarkSettings& m) {
    v.IDTrace = s.marksShown ? 1 : 0;
    v.AutoPlayInterval = s.playInterval;
    v.AutoPlayInc = s.playDivisor;
    v.IDScope = static_cast<int32_t>(s.scope);
    v.BegDispChannel = s.beginTrace;
    v.DispScale = s.xDivisions;
    v.XAxialTime = s.timeAlignedX ? 1 : 0;
    v.AbsoluteTime = s.absoluteTime ? 1 : 0;
    v.XZoom = s.xZoom;
    v.DisplayWidth = s.displayWidth;
    v.YZoom = s.yZoom;
    v.IDDC = s.dcDisplay ? 1 : 0;
    v.IDViewXScale = s.detailedScale ? 1 : 0;
    v.IDViewScaleAlways = s.scaleAlways ? 1 : 0;
    v.IDViewGridLine = s.gridLinesOff ? 1 : 0;
    v.IDViewGridPoint = s.dottedGrid ? 1 : 0;
    m.Mark1 = s.mark1;
    m.Mark2 = s.mark2;
}

// ---------------------------------------------------------------- view model

CommandResult ViewModel::done(bool repaint) {
    // A repaint is raised only when asked and a valid buffer is shown; otherwise the result is
    // empty.
    CommandResult r;
    if (repaint && valid()) {
        m_s.repaint = true;
        r.repaint = true;
    }
    return r;
}

// Keeps the width in [10, max(frames, 10)] and the start so the window ends inside the buffer,
// e.g. 1000 frames, width 200, start 900 becomes 800; fewer frames than the width puts the start
// at 0.
void ViewModel::clampX() {
    const int32_t f = m_buf.frames;
    m_s.displayWidth = std::max(10, std::min(m_s.displayWidth, std::max(f, 10)));
    m_s.xStart = std::max(0, std::min(m_s.xStart, f - m_s.displayWidth));
}

void ViewModel::applyWidth(int32_t w) {
    m_s.displayWidth = std::max(10, std::min(w, m_buf.frames));
    clampX();
}

void ViewModel::setBuffer(const ViewBuffer& b) {
    // Hold is taken from the old state before the buffer is replaced.
    const bool held = m_s.holdScreen && valid();
    const int32_t heldX = m_s.xStart, heldWidth = m_s.displayWidth;
    m_buf = b.sanitized();
    // Tables are rebuilt before applyBeginTrace, since the scroll limits read them.
    if (m_model) m_tables = buildChannelTables(*m_model, vpage());
    // A held screen survives only onto another valid live buffer.
    m_s.holdScreen = held && valid() && m_buf.source == SourceKind::Live;
    if (!valid()) return;
    // Held: the old window is kept, clamped into the new length.
    if (m_s.holdScreen) {
        applyWidth(heldWidth);
        m_s.xStart = heldX;
        clampX();
        applyBeginTrace(m_s.beginTrace);
        m_s.repaint = true;
        return;
    }
    int32_t w = m_s.displayWidth;
    // A zoom step sets the width from the length, e.g. 8000 frames at zoom 4 show 2000; free width
    // keeps its width.
    if (m_s.xZoom != kFreeWidth) w = m_buf.frames / std::max(1, m_s.xZoom);
    applyWidth(w);
    // Without hold the window shows the buffer's end.
    m_s.xStart = std::max(0, m_buf.frames - m_s.displayWidth);
    applyBeginTrace(m_s.beginTrace);
    m_s.repaint = true;
}

// Drops hold and stops playback; the tables and the rest of the state stay.
void ViewModel::clearBuffer() {
    m_buf = ViewBuffer{};
    m_s.holdScreen = false;
    m_s.playback = 0;
}

// Last scroll position: a binary channel, the last page including the two extra ones, an analog
// channel, or a line, by the mode.
int32_t ViewModel::channelScrollMax() const {
    int32_t m;
    if (m_s.binaryView)
        m = m_tables.binary - 1;
    else if (m_s.scope == ScopeMode::Page)
        m = m_tables.userPages + 1;
    else if (m_s.phase == PhaseMode::Single)
        m = m_tables.analog - 1;
    else
        m = m_tables.lines - 1;
    return std::max(0, m);
}

void ViewModel::applyBeginTrace(int32_t p) {
    const int32_t maxP = channelScrollMax();
    p = std::clamp(p, 0, maxP);
    const bool multiple = m_s.phase == PhaseMode::Multiple;
    switch (m_s.scope) {
        case ScopeMode::Line:
            // In single phase, line scope snaps to the first position of p's line.
            if (!multiple && !m_s.binaryView)
                p = m_tables.lineStart.empty() ? 0 : m_tables.lineStart[m_tables.lineOf(p)];
            break;
        case ScopeMode::Group4:
            // Group scopes keep a full group in view, e.g. maxP 10 in Group4 gives 7, showing 7 to
            // 10; a negative result from a small maxP is raised to 0 below.
            p = std::min(p, maxP - 3);
            break;
        case ScopeMode::Group8:
            p = std::min(p, maxP - 7);
            break;
        case ScopeMode::Group16:
            p = std::min(p, maxP - 15);
            break;
        case ScopeMode::All:
            p = 0;
            break;
        default:
            break;
    }
    p = std::max(0, p);
    m_s.beginTrace = p;
    if (m_s.scope == ScopeMode::Page) m_s.page = p;
    // In multiple phase the scroll position is a line itself; otherwise it is the line holding
    // that position.
    m_s.currentLine = multiple ? std::min(p, std::max(0, m_tables.lines - 1)) : m_tables.lineOf(p);
}

CommandResult ViewModel::setScopeMode(ScopeMode mode) {
    // Binary view refuses analog-binary and page scopes with an empty result and no change.
    if (m_s.binaryView && (mode == ScopeMode::AnalogBinary || mode == ScopeMode::Page)) return {};
    m_s.scope = mode;
    applyBeginTrace(m_s.beginTrace);
    return done();
}

CommandResult ViewModel::setBinaryView(bool binary) {
    // Refused with a notice only when neither the tables nor the model have binary channels.
    if (binary && m_tables.binary <= 0 && (!m_model || m_model->SW_Num <= 0)) {
        CommandResult r;
        r.notice = kNoBinaryChannels;
        return r;
    }
    m_s.binaryView = binary;
    // Scopes binary view refuses fall back to All.
    if (binary && (m_s.scope == ScopeMode::AnalogBinary || m_s.scope == ScopeMode::Page))
        m_s.scope = ScopeMode::All;
    applyBeginTrace(m_s.beginTrace);
    return done();
}

CommandResult ViewModel::setPhaseMode(PhaseMode p) {
    m_s.phase = p;
    applyBeginTrace(m_s.beginTrace);
    return done();
}

CommandResult ViewModel::toggleAllOnOneAxis() {
    m_s.allOnOneAxis = !m_s.allOnOneAxis;
    return done();
}

CommandResult ViewModel::setChannelScroll(int32_t position) {
    applyBeginTrace(position);
    return done();
}

CommandResult ViewModel::showTriggerPage(std::vector<int32_t> entries, int32_t binaryCount) {
    // at() throws std::out_of_range when the trigger page's index is not in the tables.
    auto& pg = m_tables.pages.at(m_tables.triggerPageIndex());
    const int32_t total = m_tables.analog + m_tables.binary;
    // Entries outside the channel range are dropped; the binary count is then taken from the
    // entries left.
    std::erase_if(entries, [&](int32_t e) { return e < 0 || e >= total; });
    pg.entries = std::move(entries);
    pg.binaryCount = static_cast<int32_t>(std::count_if(
        pg.entries.begin(), pg.entries.end(), [&](int32_t e) { return e >= m_tables.analog; }));
    (void)binaryCount;
    // Analog entries go first, each group in its given order, e.g. {12, 3, 1} with 10 analog
    // channels becomes {3, 1, 12}.
    std::stable_partition(pg.entries.begin(), pg.entries.end(),
                          [&](int32_t e) { return e < m_tables.analog; });
    pg.shifts.assign(pg.entries.size(), 0.0);
    m_s.binaryView = false;
    m_s.scope = ScopeMode::Page;
    applyBeginTrace(m_tables.triggerPageIndex());
    return done();
}

CommandResult ViewModel::showVPage() {
    if (!m_model) return {};
    auto& pg = m_tables.pages.at(m_tables.vpageIndex());
    // The page is rebuilt from the current stored page but keeps its start offset.
    const int32_t start = pg.start;
    pg = vpageAsPage(vpage(), m_tables.analog, m_tables.binary);
    pg.start = start;
    m_s.binaryView = false;
    m_s.scope = ScopeMode::Page;
    applyBeginTrace(m_tables.vpageIndex());
    return done();
}

CommandResult ViewModel::setPageShift(int32_t entry, double shift) {
    // Only in page scope, on an existing page that has at least two entries; an unchanged shift
    // returns without a repaint.
    if (m_s.scope != ScopeMode::Page || m_s.page < 0 ||
        m_s.page >= static_cast<int32_t>(m_tables.pages.size()))
        return {};
    auto& pg = m_tables.pages[m_s.page];
    if (entry < 0 || entry >= static_cast<int32_t>(pg.shifts.size()) || pg.entries.size() < 2)
        return {};
    if (pg.shifts[entry] == shift) return {};
    pg.shifts[entry] = shift;
    return done();
}

// X

CommandResult ViewModel::setXZoom(int32_t n) {
    // Any other factor is ignored. Without a buffer the step is stored and applied by the next
    // setBuffer.
    if (!isStepZoom(n)) return {};
    m_s.holdScreen = false;
    m_s.xZoom = n;
    if (!valid()) return {};
    // Width is the length over the step, e.g. 8000 frames at 16 give 500.
    applyWidth(m_buf.frames / n);
    return done();
}

CommandResult ViewModel::setFreeWidth(int32_t w) {
    m_s.holdScreen = false;
    m_s.xZoom = kFreeWidth;
    if (valid())
        applyWidth(w);
    else
        m_s.displayWidth = std::max(10, w);
    CommandResult r = done();
    r.caption = xZoomAnyCaption();
    return r;
}

CommandResult ViewModel::setFreeWidthText(const std::string& text) {
    // Text that does not read as a number keeps the present width.
    return setFreeWidth(base::intOr(text, m_s.displayWidth));
}

std::string ViewModel::freeWidthPrompt() const {
    return "点数(最大" + std::to_string(m_buf.frames) + "):   ";
}

std::string ViewModel::xZoomAnyCaption() const {
    return "显示任意点(" + std::to_string(m_s.displayWidth) + ")";
}

// Marks are 1-based screen columns; equal marks zoom from the mark to the screen's end. E.g. start
// 1000, marks 50 and 20 give width 31 from frame 1019. A running oscilloscope is left alone.
CommandResult ViewModel::zoomToMarks(bool oscilloscope, bool oscilloscopePaused) {
    if (!valid() || (oscilloscope && !oscilloscopePaused)) return {};
    const int64_t m1 = m_s.mark1, m2 = m_s.mark2;
    int64_t w, x = m_s.xStart;
    if (m1 < m2) {
        w = m2 - m1 + 1;
        x += m1 - 1;
    } else if (m2 < m1) {
        w = m1 - m2 + 1;
        x += m2 - 1;
    } else {
        w = m_s.displayWidth - m1 + 1;
        x += m1 - 1;
    }
    // The start is set before setFreeWidth so its clampX bounds the start against the new width.
    m_s.xStart = clampInt(x, 0, INT32_MAX);
    CommandResult r = setFreeWidth(clampInt(w, 0, INT32_MAX));
    // Afterwards the marks sit on the first and last columns.
    m_s.mark1 = 1;
    m_s.mark2 = m_s.displayWidth;
    return r;
}

CommandResult ViewModel::xExpand() {
    // Halving width: past zoom 16 or in free width it continues as free width.
    if (m_s.xZoom == 16 || m_s.xZoom == kFreeWidth) return setFreeWidth(m_s.displayWidth / 2);
    return setXZoom(m_s.xZoom * 2);
}

CommandResult ViewModel::xCompress() {
    // Free width doubles, but not past the buffer's length (at least 10).
    if (m_s.xZoom == kFreeWidth)
        return setFreeWidth(static_cast<int32_t>(
            std::min<int64_t>(2LL * m_s.displayWidth, std::max(m_buf.frames, 10))));
    if (m_s.xZoom == 1) return {};
    return setXZoom(m_s.xZoom / 2);
}

CommandResult ViewModel::setXPosition(int32_t position) {
    if (!valid()) return {};
    const int32_t x = std::max(0, std::min(position, m_buf.frames - m_s.displayWidth));
    // Moving the window ends a held screen; the repaint is only asked in view kind 0.
    if (x != m_s.xStart) m_s.holdScreen = false;
    m_s.xStart = x;
    CommandResult r = done(m_s.viewKind == 0);
    // The clamped start is returned when it differs, so the scroll bar can follow.
    if (x != position) r.scrollPosition = x;
    return r;
}

// Y

CommandResult ViewModel::setYZoom(int32_t n) {
    if (std::find(kYZooms.begin(), kYZooms.end(), n) == kYZooms.end()) return {};
    // Keeps the offset's place in proportion to the zoom, e.g. offset -3 going from zoom 4 to 8
    // gives -6, within the new limit 18; the offset is stored negated.
    const int64_t pos = -static_cast<int64_t>(m_s.yOffset) * n / m_s.yZoom;
    m_s.yZoom = n;
    const int32_t lim = yOffsetLimit(n);
    m_s.yOffset = -clampInt(pos, -lim, lim);
    return done();
}

CommandResult ViewModel::yExpand(bool oscilloscope) {
    if (oscilloscope) return {};
    auto it = std::find(kYZooms.begin(), kYZooms.end(), m_s.yZoom);
    // No step past either end of kYZooms, nor in the oscilloscope.
    if (it == kYZooms.end() || it + 1 == kYZooms.end()) return {};
    return setYZoom(*(it + 1));
}

CommandResult ViewModel::yCompress(bool oscilloscope) {
    if (oscilloscope) return {};
    auto it = std::find(kYZooms.begin(), kYZooms.end(), m_s.yZoom);
    if (it == kYZooms.end() || it == kYZooms.begin()) return {};
    return setYZoom(*(it - 1));
}

CommandResult ViewModel::setYOffsetPosition(int32_t p) {
    const int32_t lim = yOffsetLimit(m_s.yZoom);
    // Position is stored negated; only the DC display redraws for it.
    m_s.yOffset = -std::clamp(p, -lim, lim);
    return done(m_s.dcDisplay);
}

CommandResult ViewModel::setDCDisplay(bool dc) {
    m_s.dcDisplay = dc;
    return done();
}

CommandResult ViewModel::setExactHarmonics(bool exact) {
    m_s.exactHarmonics = exact;
    // The algorithm texts at the marks read the other method now.
    return done();
}

CommandResult ViewModel::setTriggerMarks(std::vector<TriggerMark> marks) {
    m_buf.triggerMarks = std::move(marks);
    return done();
}

// Screen history

void ViewModel::recordScreen() {
    auto& h = m_s.screenHistory;
    // historyNext is the word index of the next free pair; last is the pair before it, wrapping to
    // the final two words when historyNext is 0.
    const int32_t last =
        (m_s.historyNext + 2 * kScreenHistoryPairs - 2) % (2 * kScreenHistoryPairs);
    // The same screen twice in a row is recorded once.
    if (m_s.historyUsed && h[last] == m_s.xStart && h[last + 1] == m_s.displayWidth) return;
    h[m_s.historyNext] = m_s.xStart;
    h[m_s.historyNext + 1] = m_s.displayWidth;
    m_s.historyNext = (m_s.historyNext + 2) % (2 * kScreenHistoryPairs);
    m_s.historyUsed = true;
}

namespace {
constexpr int32_t kHistoryWords = 2 * kScreenHistoryPairs;
}

CommandResult ViewModel::previousScreen() {
    if (!valid() || !m_s.historyUsed) return {};
    // Two pairs back is the screen before the one last recorded; historyNext steps back one pair
    // so nextScreen can return.
    const int32_t at = (m_s.historyNext + kHistoryWords - 4) % kHistoryWords;
    const int32_t x = m_s.screenHistory[at], w = m_s.screenHistory[at + 1];
    // Recorded widths are at least 10, so zero can only be an empty slot.
    if (w == 0) return {};  // a pair never stored
    m_s.historyNext = (m_s.historyNext + kHistoryWords - 2) % kHistoryWords;
    return showStoredScreen(x, w);
}

CommandResult ViewModel::nextScreen() {
    if (!valid() || !m_s.historyUsed) return {};
    // The pair at historyNext is the one that previousScreen stepped back over.
    const int32_t at = m_s.historyNext;
    const int32_t x = m_s.screenHistory[at], w = m_s.screenHistory[at + 1];
    if (w == 0) return {};
    m_s.historyNext = (m_s.historyNext + 2) % kHistoryWords;
    return showStoredScreen(x, w);
}

CommandResult ViewModel::showStoredScreen(int32_t x, int32_t w) {
    m_s.holdScreen = false;
    m_s.xZoom = kFreeWidth;
    // The start is set before applyWidth so its clampX bounds it.
    m_s.xStart = x;
    applyWidth(w);
    CommandResult r = done();
    r.caption = xZoomAnyCaption();
    r.scrollPosition = m_s.xStart;
    return r;
}

CommandResult ViewModel::showHandedOverRange(int32_t x, int32_t width) {
    if (!valid()) return {};
    CommandResult r = setFreeWidth(width);
    m_s.xStart = x;
    clampX();
    // On a live buffer the range is held, so later live buffers keep showing it.
    m_s.holdScreen = m_buf.source == SourceKind::Live;
    r.scrollPosition = m_s.xStart;
    return r;
}

// Playback

CommandResult ViewModel::startPlayback(int32_t direction, bool runActive) {
    CommandResult r;
    // Playback toggles: a second start stops it.
    if (m_s.playback != 0) {
        m_s.playback = 0;
        r.playbackStopped = true;
        return r;
    }
    if (!valid()) {
        r.notice = kNoWaveform;
        return r;
    }
    if (runActive) {
        r.notice = kNoPlayDuringRun;
        return r;
    }
    // Direction 1 plays toward the start (state 1); any other direction plays toward the end
    // (state 2).
    m_s.playback = direction == 1 ? 1 : 2;
    return r;
}

CommandResult ViewModel::playbackTick(bool runActive) {
    CommandResult r;
    if (m_s.playback == 0) return r;
    if (!valid() || runActive) {
        m_s.playback = 0;
        r.playbackStopped = true;
        return r;
    }
    // Other view kinds keep playback running without moving.
    if (m_s.viewKind != 0) return r;
    // Step is a fraction of the screen, e.g. width 1000 with divisor 4 moves 250; reaching either
    // end stops playback.
    const int32_t step = std::max(1, m_s.displayWidth / m_s.playDivisor);
    const int32_t end = std::max(0, m_buf.frames - m_s.displayWidth);
    int64_t pos = m_s.xStart;
    if (m_s.playback == 1) {
        pos -= step;
        if (pos <= 0) {
            pos = 0;
            m_s.playback = 0;
            r.playbackStopped = true;
        }
    } else {
        pos += step;
        if (pos >= end) {
            pos = end;
            m_s.playback = 0;
            r.playbackStopped = true;
        }
    }
    m_s.xStart = static_cast<int32_t>(pos);
    r.scrollPosition = m_s.xStart;
    m_s.repaint = true;
    r.repaint = true;
    return r;
}

CommandResult ViewModel::speedUpPlayback() {
    // Halves the timer interval, kept within 100 to 10000 ms.
    m_s.playInterval = std::clamp(m_s.playInterval / 2, 100, 10000);
    CommandResult r;
    r.caption = "播放时间间隔(" + std::to_string(m_s.playInterval) + "ms)";
    return r;
}

CommandResult ViewModel::slowDownPlayback() {
    m_s.playInterval = std::clamp(m_s.playInterval * 2, 100, 10000);
    CommandResult r;
    r.caption = "播放时间间隔(" + std::to_string(m_s.playInterval) + "ms)";
    return r;
}

CommandResult ViewModel::setPlayIntervalText(const std::string& text) {
    m_s.playInterval = std::clamp(base::intOr(text, m_s.playInterval), 100, 10000);
    CommandResult r;
    r.caption = "播放时间间隔(" + std::to_string(m_s.playInterval) + "ms)";
    return r;
}

CommandResult ViewModel::setPlayDivisorText(const std::string& text) {
    m_s.playDivisor = std::clamp(base::intOr(text, m_s.playDivisor), 2, 10);
    CommandResult r;
    r.caption = "每次移动整屏的1/" + std::to_string(m_s.playDivisor);
    return r;
}

CommandResult ViewModel::setXDivisionsText(const std::string& text, int32_t plotWidth) {
    const auto n = base::parseInt(text);
    // Unreadable text or fewer than 3 give 5; the count is capped by what the plot width allows.
    m_s.xDivisions = (!n || *n < 3) ? 5 : std::min(*n, maxXDivisions(plotWidth));
    m_s.repaint = true;
    CommandResult r;
    r.repaint = true;
    r.caption = "X刻度数(=" + std::to_string(m_s.xDivisions) + ")";
    return r;
}

bool ViewModel::moveTriggerToMark(int which) {
    if (!valid()) return false;
    const int64_t mark = which == 2 ? m_s.mark2 : m_s.mark1;
    // The mark's screen frame, wrapped into the buffer; a mark in the compressed tail cannot take
    // the trigger.
    const int64_t q = floorMod(m_s.xStart + mark - 1, m_buf.frames);
    if (m_buf.hasCompressedTail && q >= m_buf.tailStartFrame()) return false;
    const int64_t f = m_buf.bufferFrame(q);
    // Splits the buffer frame into block and offset, e.g. frame 250 at 100 per block gives block
    // 2, offset 50, so triggerFrame returns the mark's screen frame.
    m_buf.triggerBlock = static_cast<int32_t>(f / m_buf.samplesPerBlock);
    m_buf.triggerOffset = static_cast<int32_t>(f % m_buf.samplesPerBlock);
    m_s.repaint = true;
    return true;
}

double ViewModel::frameSeconds(int64_t q) const {
    if (!valid()) return 0.0;
    const int64_t p = m_buf.tailStartFrame();
    double src = static_cast<double>(q);
    // Tail frames stand for compressionRatio source frames each, counted at the group's middle,
    // e.g. tail start 900, ratio 10, q 905 give 955; with trigger frame 100 at 1000 Hz that is
    // 0.855 s.
    if (q >= p)
        src = static_cast<double>(p) + static_cast<double>(q - p) * m_buf.compressionRatio +
              m_buf.compressionRatio / 2;
    return (src - m_buf.triggerFrame()) / m_buf.sampleRate;
}

}  // namespace movanta::display
