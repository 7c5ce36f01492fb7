// The view state commands and the view buffer geometry.
#include <gtest/gtest.h>

#include <vector>

#include "channel_models.h"
#include "display/view_model.h"

using namespace movanta;
using namespace movanta::display;

namespace {

// Each fixture and table test builds its channel model with this function, given the analog and
// binary channel counts.
const auto model = &movanta::testing::oneChannelPerLine;

// The view model keeps a pointer to `m`, so the model must live as long as `vm`. Every word starts
// at 2048, and the whole buffer is loaded as a single block.
struct Fixture {
    config::ChannelModel m;
    std::vector<uint16_t> words;
    ViewModel vm;
    Fixture(int frames, int analog = 4, int binary = 0) : m(model(analog, binary)) {
        const int stride = m.numChn();
        // At least one frame of storage is kept, so a fixture with zero frames still has stride
        // words to point into.
        words.assign(static_cast<std::size_t>(stride) * std::max(frames, 1), 2048);
        vm.setChannelModel(&m);
        ViewBuffer b;
        b.words = words;
        b.stride = stride;
        b.frames = frames;
        b.blocks = 1;
        // The block size is raised to 1 in the same way, so a zero-frame fixture never has an
        // empty block.
        b.samplesPerBlock = std::max(frames, 1);
        vm.setBuffer(b);
    }
};

// Only 100 / 10 = 10 whole frames fit in the words, so the claimed million frames are cut to 10. A
// negative block size and a zero compression ratio are both raised to at least 1.
TEST(ViewBuffer, SanitizedNeverExceedsWords) {
    std::vector<uint16_t> w(100);
    ViewBuffer b;
    b.words = w;
    b.stride = 10;
    b.frames = 1'000'000;
    b.samplesPerBlock = -5;
    b.firstBlock = 77;
    b.compressionRatio = 0;
    const ViewBuffer s = b.sanitized();
    EXPECT_EQ(s.frames, 10);
    EXPECT_GE(s.samplesPerBlock, 1);
    EXPECT_GE(s.compressionRatio, 1);
    // The queries include negatives, exactly `frames` and a huge value, and each must map into [0,
    // frames).
    for (int64_t q : {-1000LL, -1LL, 0LL, 9LL, 10LL, 123456789LL}) {
        const int64_t f = s.bufferFrame(q);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, s.frames);
    }
}

// These are the buffer's claimed geometry and the trigger frame and tail start it should report
// after sanitizing.
struct FrameCase {
    int32_t frames, spb, firstBlock, triggerBlock, triggerOffset, tailBlock;
    bool tail;
    int32_t wantTrigger, wantTail;
};

class ViewBufferGeometry : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ViewBufferGeometry, TriggerAndTail) {
    const auto& c = GetParam();
    std::vector<uint16_t> w(static_cast<std::size_t>(c.frames));
    ViewBuffer b;
    b.words = w;
    b.stride = 1;
    b.frames = c.frames;
    b.samplesPerBlock = c.spb;
    b.blocks = c.frames / c.spb;
    b.firstBlock = c.firstBlock;
    b.triggerBlock = c.triggerBlock;
    b.triggerOffset = c.triggerOffset;
    b.hasCompressedTail = c.tail;
    b.compressedTailBlock = c.tailBlock;
    const auto s = b.sanitized();
    EXPECT_EQ(s.triggerFrame(), c.wantTrigger);
    EXPECT_EQ(s.tailStartFrame(), c.wantTail);
}

// The expected values follow (triggerBlock − firstBlock) × spb + offset. For example, (5 − 2) ×
// 100 + 7 = 307, and (2 − 5) × 100 + 7 = −293 wraps to 707. The tail block is likewise taken
// relative to the first block: block 8 gives 800, and block 0, equal to the first block, gives
// 1000.
INSTANTIATE_TEST_SUITE_P(Cases, ViewBufferGeometry,
                         ::testing::Values(
                             // trigger after the first block
                             FrameCase{1000, 100, 2, 5, 7, 0, false, 307, 1000},
                             // trigger before the first block wraps by frames
                             FrameCase{1000, 100, 5, 2, 7, 0, false, 707, 1000},
                             // a tail block at the first block means "at frames"
                             FrameCase{1000, 100, 0, 1, 0, 0, true, 100, 1000},
                             FrameCase{1000, 100, 0, 1, 0, 8, true, 100, 800}));

// Six frames would give a width of 6, but the width has a floor of ten. Start 0 is the only start
// that can show them.
TEST(ViewModelLoad, ShortBufferGetsWidthTenAndStartZero) {
    Fixture f(6);
    EXPECT_EQ(f.vm.state().displayWidth, 10);
    EXPECT_EQ(f.vm.state().xStart, 0);
}

// The width is frames / zoom, 1000 / 4 = 250, and the start is 1000 − 250, so the last frame sits
// at the right edge.
TEST(ViewModelLoad, NewestDataShown) {
    Fixture f(1000);
    EXPECT_EQ(f.vm.state().displayWidth, 250);  // X zoom 4
    EXPECT_EQ(f.vm.state().xStart, 750);
}

struct ZoomStep {
    const char* name;
    std::vector<int> ops;  // +1 expand, −1 compress
    int32_t wantZoom, wantWidth;
};

class XZoomSteps : public ::testing::TestWithParam<ZoomStep> {};

// With 1600 frames the start width at zoom 4 is 400. Each expand or compress is applied in order,
// and the window must never reach past the last frame.
TEST_P(XZoomSteps, Width) {
    Fixture f(1600);
    for (int op : GetParam().ops) {
        if (op > 0)
            f.vm.xExpand();
        else
            f.vm.xCompress();
    }
    EXPECT_EQ(f.vm.state().xZoom, GetParam().wantZoom);
    EXPECT_EQ(f.vm.state().displayWidth, GetParam().wantWidth);
    EXPECT_LE(f.vm.state().xStart + f.vm.state().displayWidth, 1600);
}

// Two expands reach zoom 16, width 1600 / 16 = 100. Past 16 the width halves freely: 50, 25, 12,
// then a floor of 10. Compressing at zoom 1 stays at width 1600. A free width doubles back up to
// the frame count and stops there.
INSTANTIATE_TEST_SUITE_P(
    Cases, XZoomSteps,
    ::testing::Values(
        ZoomStep{"expand_to_16", {1, 1}, 16, 100},
        ZoomStep{"expand_past_16_is_free", {1, 1, 1}, kFreeWidth, 50},
        ZoomStep{"halves_down_to_ten", {1, 1, 1, 1, 1, 1, 1, 1}, kFreeWidth, 10},
        ZoomStep{"compress_to_1", {-1, -1, -1}, 1, 1600},
        ZoomStep{"free_doubles_to_frames", {1, 1, 1, -1, -1, -1, -1, -1, -1}, kFreeWidth, 1600}),
    [](const auto& info) { return std::string(info.param.name); });

struct MarkCase {
    const char* name;
    int32_t mark1, mark2, xStart, width, wantStart, wantWidth;
};

class ZoomToMarks : public ::testing::TestWithParam<MarkCase> {};

// Marks count from 1 on screen, so the new start is xStart + lower mark − 1 and the width is the
// marks' span. For example, 100 + 11 − 1 = 110 and 60 − 11 + 1 = 50. Afterwards the marks are
// reset to the new window's two ends.
TEST_P(ZoomToMarks, RangeAndMarks) {
    const auto& c = GetParam();
    Fixture f(10000);
    f.vm.setFreeWidth(c.width);
    f.vm.setXPosition(c.xStart);
    f.vm.state().mark1 = c.mark1;
    f.vm.state().mark2 = c.mark2;
    const auto r = f.vm.zoomToMarks();
    EXPECT_TRUE(r.repaint);
    EXPECT_EQ(f.vm.state().xStart, c.wantStart);
    EXPECT_EQ(f.vm.state().displayWidth, c.wantWidth);
    EXPECT_EQ(f.vm.state().xZoom, kFreeWidth);
    EXPECT_EQ(f.vm.state().mark1, 1);
    EXPECT_EQ(f.vm.state().mark2, c.wantWidth);
    EXPECT_EQ(r.caption, "显示任意点(" + std::to_string(c.wantWidth) + ")");
}

// Equal marks at 201 start at 300 and keep the old right edge, 600, giving a width of 300. Marks 5
// and 7 span only 3 and are widened to 10 from start 4.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomToMarks,
                         ::testing::Values(MarkCase{"ordered", 11, 60, 100, 500, 110, 50},
                                           MarkCase{"swapped", 60, 11, 100, 500, 110, 50},
                                           MarkCase{"equal_to_old_right_edge", 201, 201, 100, 500,
                                                    300, 300},
                                           MarkCase{"narrow_becomes_ten", 5, 7, 0, 500, 4, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest start is 1000 − 250 = 750, so 900 is clamped to it and the clamped position is
// reported back.
TEST(ViewModelX, ScrollClampsAndReportsPosition) {
    Fixture f(1000);
    auto r = f.vm.setXPosition(900);
    EXPECT_EQ(f.vm.state().xStart, 750);
    EXPECT_EQ(r.scrollPosition, 750);
    r = f.vm.setXPosition(-5);
    EXPECT_EQ(f.vm.state().xStart, 0);
    // A position already in range reports −1 rather than a position.
    r = f.vm.setXPosition(100);
    EXPECT_EQ(r.scrollPosition, -1);
}

// Unparsable text leaves the width alone, and too large a number is cut to the frame count, which
// is also the maximum the prompt names.
TEST(ViewModelX, FreeWidthTextKeepsWidthOnGarbage) {
    Fixture f(1000);
    f.vm.setFreeWidthText("300");
    EXPECT_EQ(f.vm.state().displayWidth, 300);
    f.vm.setFreeWidthText("abc");
    EXPECT_EQ(f.vm.state().displayWidth, 300);
    f.vm.setFreeWidthText("99999");
    EXPECT_EQ(f.vm.state().displayWidth, 1000);
    EXPECT_EQ(f.vm.freeWidthPrompt(), "点数(最大1000):   ");
}

struct YCase {
    int32_t fromZoom, position, toZoom, wantOffset;
};

class YZoomOffset : public ::testing::TestWithParam<YCase> {};

// The offset is set at one zoom and then the zoom changes. The stored offset is minus the
// position, rescaled by the zoom ratio and clamped to the new zoom's limit.
TEST_P(YZoomOffset, PositionScaled) {
    const auto& c = GetParam();
    Fixture f(100);
    f.vm.setYZoom(c.fromZoom);
    f.vm.setYOffsetPosition(c.position);
    f.vm.setYZoom(c.toZoom);
    EXPECT_EQ(f.vm.state().yOffset, c.wantOffset);
}

// At zoom 10, position 7 becomes 7 × 20 / 10 = 14 at zoom 20, stored as −14. The last case starts
// far beyond zoom 1's limit and ends clamped at +1.
INSTANTIATE_TEST_SUITE_P(Cases, YZoomOffset,
                         ::testing::Values(YCase{10, 7, 20, -14},  // doubles
                                           YCase{1, 5, 1, -1},     // zoom 1 allows ±1 only
                                           YCase{1, -1, 1, 1},
                                           YCase{20, 48, 10, -23},  // limit 48 at 20, 23 at 10
                                           YCase{2000, -4998, 1, 1}));

// Compressing at zoom 1 and expanding twenty times both stop at the ends of the range, 1 and 2000.
TEST(ViewModelY, ExpandCompressStopAtEnds) {
    Fixture f(100);
    f.vm.yCompress();
    EXPECT_EQ(f.vm.state().yZoom, 1);
    for (int i = 0; i < 20; ++i) f.vm.yExpand();
    EXPECT_EQ(f.vm.state().yZoom, 2000);
    f.vm.setYZoom(5);
    f.vm.yExpand(true);  // oscilloscope mode ignores it
    EXPECT_EQ(f.vm.state().yZoom, 5);
}

// The same offset change repaints only once DC display is on.
TEST(ViewModelY, OffsetRepaintsOnlyInDC) {
    Fixture f(100);
    f.vm.setYZoom(10);
    EXPECT_FALSE(f.vm.setYOffsetPosition(3).repaint);
    f.vm.setDCDisplay(true);
    EXPECT_TRUE(f.vm.setYOffsetPosition(3).repaint);
}

// With no binary channels the request is refused with a notice, and both the view flag and the
// scope mode stay unchanged.
TEST(ViewModelChannels, BinaryViewWithoutBinaryChannelsRefused) {
    Fixture f(100, 4, 0);
    f.vm.setScopeMode(ScopeMode::Group4);
    const auto r = f.vm.setBinaryView(true);
    EXPECT_EQ(r.notice, "提示：无开关量。");
    EXPECT_FALSE(f.vm.state().binaryView);
    EXPECT_EQ(f.vm.state().scope, ScopeMode::Group4);
}

// Page mode is left for All, and the channel scroll then covers the 20 binary channels, 0 to 19.
TEST(ViewModelChannels, BinaryViewLeavesPageMode) {
    Fixture f(100, 4, 20);
    f.vm.setScopeMode(ScopeMode::Page);
    f.vm.setBinaryView(true);
    EXPECT_EQ(f.vm.state().scope, ScopeMode::All);
    EXPECT_EQ(f.vm.channelScrollMax(), 19);
}

struct BeginCase {
    const char* name;
    ScopeMode mode;
    int32_t position, want;
};

class BeginTrace : public ::testing::TestWithParam<BeginCase> {};

// The tables are rebuilt by hand because the group numbers and line count change after the fixture
// loaded the model.
TEST_P(BeginTrace, FromScrollPosition) {
    Fixture f(100, 20, 0);
    // Lines of 3 channels: 0-2, 3-5, …
    for (int ch = 0; ch < 20; ++ch) f.m.analog[ch].ChnGroupNo = ch / 3;
    f.m.Total_Line = 7;
    f.vm.tables() = buildChannelTables(f.m);
    f.vm.setScopeMode(GetParam().mode);
    f.vm.setChannelScroll(GetParam().position);
    EXPECT_EQ(f.vm.state().beginTrace, GetParam().want);
}

// Position 7 falls in the line of channels 6–8, so it snaps to 6. Group modes stop where a full
// group of 4 or 16 still fits: 20 − 4 = 16 and 20 − 16 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, BeginTrace,
                         ::testing::Values(BeginCase{"line_snaps_to_start", ScopeMode::Line, 7, 6},
                                           BeginCase{"group4_limited", ScopeMode::Group4, 19, 16},
                                           BeginCase{"group16_limited", ScopeMode::Group16, 10, 4},
                                           BeginCase{"all_is_zero", ScopeMode::All, 9, 0},
                                           BeginCase{"negative_is_zero", ScopeMode::Channel, -3, 0},
                                           BeginCase{"beyond_max", ScopeMode::Channel, 50, 19}),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen is a start and width pair. Recording the current screen again adds nothing, and moving
// back or forward and then recording stores nothing new either.
TEST(ScreenHistory, PreviousAndNextWalkThePairs) {
    Fixture f(10000);
    f.vm.setFreeWidth(100);
    f.vm.setXPosition(0);
    f.vm.recordScreen();
    f.vm.setXPosition(500);
    f.vm.recordScreen();
    f.vm.recordScreen();  // unchanged: not stored again
    f.vm.setFreeWidth(300);
    f.vm.setXPosition(1000);
    f.vm.recordScreen();
    // Three distinct screens were stored, and the index advances by two slots per screen.
    EXPECT_EQ(f.vm.state().historyNext, 6);
    f.vm.previousScreen();
    EXPECT_EQ(f.vm.state().xStart, 500);
    EXPECT_EQ(f.vm.state().displayWidth, 100);
    f.vm.recordScreen();  // the drawing after it stores nothing new
    f.vm.previousScreen();
    EXPECT_EQ(f.vm.state().xStart, 0);
    f.vm.recordScreen();
    f.vm.nextScreen();
    EXPECT_EQ(f.vm.state().xStart, 500);
    f.vm.recordScreen();
    f.vm.nextScreen();
    EXPECT_EQ(f.vm.state().xStart, 1000);
    EXPECT_EQ(f.vm.state().displayWidth, 300);
}

// Forty-five screens fill 90 slots of a 40-pair ring, so the index wraps to 90 − 80 = 10. Going
// back from the newest screen at 440 gives the one before it, 430.
TEST(ScreenHistory, WrapsAfterFortyPairs) {
    Fixture f(10000);
    f.vm.setFreeWidth(100);
    for (int i = 0; i < 45; ++i) {
        f.vm.setXPosition(i * 10);
        f.vm.recordScreen();
    }
    EXPECT_EQ(f.vm.state().historyNext, 10);
    f.vm.previousScreen();
    EXPECT_EQ(f.vm.state().xStart, 430);
}

// A model with no buffer and a run during acquisition both give a notice instead of starting.
// Starting in the other direction while playing stops playback.
TEST(Playback, NoticesAndToggle) {
    ViewModel empty;
    EXPECT_EQ(empty.startPlayback(1, false).notice, "警告：无波形可显示!");
    Fixture f(1000);
    EXPECT_EQ(f.vm.startPlayback(1, true).notice, "警告：采集过程中不能持续显示波形!");
    EXPECT_TRUE(f.vm.startPlayback(1, false).notice.empty());
    EXPECT_EQ(f.vm.state().playback, 1);
    EXPECT_TRUE(f.vm.startPlayback(2, false).playbackStopped);
    EXPECT_EQ(f.vm.state().playback, 0);
}

// Direction 1 moves the start left until it reaches 0, and the final tick clamps there.
TEST(Playback, TicksStopAtTheEnds) {
    Fixture f(1000);  // width 250, start 750
    f.vm.startPlayback(1, false);
    int ticks = 0;
    while (f.vm.state().playback != 0 && ticks < 100) {
        f.vm.playbackTick(false);
        ++ticks;
    }
    EXPECT_EQ(f.vm.state().xStart, 0);
    EXPECT_EQ(ticks, 28);  // step 250 / 9 = 27; 750 / 27 = 27.8
    // Direction 2 runs right until the start reaches 750, the last start for width 250.
    f.vm.startPlayback(2, false);
    while (f.vm.state().playback != 0) f.vm.playbackTick(false);
    EXPECT_EQ(f.vm.state().xStart, 750);
    f.vm.startPlayback(2, false);
    EXPECT_TRUE(f.vm.playbackTick(true).playbackStopped);
}

// The interval is clamped to 100–10000 ms, and unparsable text leaves it at its current value.
// Slowing down doubles it. The divisor is clamped to 2–10.
TEST(Playback, IntervalAndDivisorClamped) {
    Fixture f(100);
    EXPECT_EQ(f.vm.setPlayIntervalText("50").caption, "播放时间间隔(100ms)");
    EXPECT_EQ(f.vm.setPlayIntervalText("x").caption, "播放时间间隔(100ms)");
    EXPECT_EQ(f.vm.slowDownPlayback().caption, "播放时间间隔(200ms)");
    EXPECT_EQ(f.vm.setPlayIntervalText("99999").caption, "播放时间间隔(10000ms)");
    EXPECT_EQ(f.vm.setPlayDivisorText("1").caption, "每次移动整屏的1/2");
    EXPECT_EQ(f.vm.setPlayDivisorText("11").caption, "每次移动整屏的1/10");
}

// Every call repaints and reports the resulting count in its caption, whether the text was
// accepted or not.
TEST(XDivisions, GarbageAndSmallGiveFiveAndTooManyWhatThePlotShows) {
    Fixture f(100);
    struct Case {
        const char* text;
        int32_t plotWidth;
        int32_t want;
    };
    // Counts of 3 and up are accepted. Below 3, or unparsable, gives 5. Too many are cut to the
    // plot width / 10, so 1000 gives 100 and 1915 gives 191, even for the largest int. Plots 30
    // and 0 wide give 5.
    for (const Case c : {Case{"7", 1000, 7}, Case{"2", 1000, 5}, Case{"", 1000, 5},
                         Case{"x", 1000, 5}, Case{"3", 1000, 3}, Case{"99999", 1000, 100},
                         Case{"2147483647", 1915, 191}, Case{"99999", 30, 5}, Case{"2", 0, 5}}) {
        const auto r = f.vm.setXDivisionsText(c.text, c.plotWidth);
        EXPECT_EQ(f.vm.state().xDivisions, c.want) << c.text << " on " << c.plotWidth;
        EXPECT_EQ(r.caption, "X刻度数(=" + std::to_string(c.want) + ")");
        EXPECT_TRUE(r.repaint);
    }
}

// With firstBlock 3, view frame v is buffer frame (v + 300) mod 1000. The tail block 1 therefore
// starts at view frame (1 − 3) × 100 wrapped to 800.
TEST(TriggerToMark, MovesTriggerUnlessInTail) {
    std::vector<uint16_t> w(1000);
    config::ChannelModel m = model(1, 0);
    ViewModel vm;
    vm.setChannelModel(&m);
    ViewBuffer b;
    b.words = w;
    b.stride = 1;
    b.frames = 1000;
    b.samplesPerBlock = 100;
    b.blocks = 10;
    b.firstBlock = 3;
    b.hasCompressedTail = true;
    b.compressedTailBlock = 1;  // view frame 800
    vm.setBuffer(b);
    vm.setFreeWidth(100);
    vm.setXPosition(200);
    vm.state().mark1 = 51;  // view frame 250 → buffer frame 550
    EXPECT_TRUE(vm.moveTriggerToMark(1));
    // Buffer frame 550 is block 5, offset 50, and it maps back to view frame 250.
    EXPECT_EQ(vm.buffer().triggerBlock, 5);
    EXPECT_EQ(vm.buffer().triggerOffset, 50);
    EXPECT_EQ(vm.buffer().triggerFrame(), 250);
    vm.setXPosition(750);
    vm.state().mark2 = 60;  // view frame 809, in the tail
    // Start 750 + mark 60 − 1 = 809 lies past the tail start at 800, so the move is refused and
    // the trigger stays at 250.
    EXPECT_FALSE(vm.moveTriggerToMark(2));
    EXPECT_EQ(vm.buffer().triggerFrame(), 250);
}

// The stored fields are codes rather than the values the state holds.
TEST(Settings, RestoredValues) {
    config::ViewSettings v;
    config::MarkSettings mk;
    v.IDScope = 1;
    v.YZoom = 3;
    v.XZoom = 5;
    v.DisplayWidth = 700;
    v.DispScale = 2;
    v.AutoPlayInterval = 5;
    v.AbsoluteTime = 1;
    v.XAxialTime = 0;
    const ViewState s = stateFromSettings(v, mk);
    EXPECT_EQ(s.scope, ScopeMode::Channel);
    // YZoom code 3 gives zoom 2000 and XZoom code 5 gives free width. DispScale 2 gives 5
    // divisions, AutoPlayInterval 5 gives 100 ms, and XAxialTime 0 gives time-aligned X.
    EXPECT_EQ(s.yZoom, 2000);
    EXPECT_EQ(s.xZoom, kFreeWidth);
    EXPECT_EQ(s.displayWidth, 700);
    EXPECT_EQ(s.xDivisions, 5);
    EXPECT_EQ(s.playInterval, 100);
    EXPECT_TRUE(s.timeAlignedX);
}

// Line numbers beyond Total_Line and negative page numbers are moved to the last line or page 0.
// Binary entries are numbered after the 5 analog channels, so binary 2 is entry 7.
TEST(ChannelTables, OrderLinesAndPages) {
    config::ChannelModel m = model(5, 3);
    m.Total_Line = 2;
    const int lineOf[] = {1, 0, 1, 0, 7};  // 7 is beyond the last line
    for (int ch = 0; ch < 5; ++ch) m.analog[ch].ChnGroupNo = lineOf[ch];
    m.TotalPages = 2;
    m.analog[0].ChnPageNo = -3;
    m.analog[1].ChnPageNo = 1;
    m.sw[2].SWPageNo = 1;
    m.vpage.analogCount = 50;
    m.vpage.switchCount = 1;
    m.vpage.list[0] = 4;
    m.vpage.list[1] = 99;  // clamped to 4
    m.vpage.list[50] = 9;  // binary entry (after the stored count) clamped to 2
    const auto t = buildChannelTables(m);
    EXPECT_EQ(t.channelOrder, (std::vector<int32_t>{1, 3, 0, 2, 4}));
    EXPECT_EQ(t.lineStart, (std::vector<int32_t>{0, 2, 5}));
    ASSERT_EQ(t.pages.size(), 4u);
    EXPECT_EQ(t.pages[0].entries, (std::vector<int32_t>{0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.pages[1].entries, (std::vector<int32_t>{1, 7}));
    EXPECT_EQ(t.pages[1].binaryCount, 1);
    // This is the visible page. Its list entries are clamped into range, with 99 becoming analog 4
    // and binary 9 becoming binary 2, which is entry 7.
    EXPECT_EQ(t.pages[2].entries, (std::vector<int32_t>{4, 4, 2, 3, 4, 7}));
    EXPECT_EQ(t.pages[3].entries, (std::vector<int32_t>{0}));
    EXPECT_EQ(t.pages[1].start, 6);
}

}  // namespace

#include "display/record_view.h"

namespace {

// There are 100 × 12 = 1200 frames. The trigger is at 4 × 100 + 17 = 417 and the tail starts at 10
// × 100 = 1000.
TEST(RecordView, TriggerAndTailFromTheRecord) {
    recording::HistoryRecord rec;
    rec.frameWords = 3;
    rec.framesPerBlock = 100;
    rec.blocks = 12;
    rec.words.assign(3 * 100 * 12, 2048);
    rec.triggerBlock = 4;
    rec.triggerOffset = 17;
    rec.compressedTailStart = 10;
    rec.compressRatio = 5;
    rec.sampleRate = 2000.0f;
    rec.text = "测试";
    const ViewBuffer b = recordView(rec);
    EXPECT_EQ(b.frames, 1200);
    EXPECT_EQ(b.triggerFrame(), 417);
    EXPECT_EQ(b.tailStartFrame(), 1000);
    EXPECT_EQ(b.compressionRatio, 5);
    EXPECT_EQ(b.description, "测试");
    EXPECT_EQ(b.source, SourceKind::Record);
}

// Only 1000 words are present, which at 4 words per frame hold 250 frames, so the frame count is
// cut to that.
TEST(RecordView, TruncatedWordsLimitTheFrames) {
    recording::HistoryRecord rec;
    rec.frameWords = 4;
    rec.framesPerBlock = 100;
    rec.blocks = 50;               // claims 5000 frames
    rec.words.assign(4 * 250, 0);  // holds 250
    EXPECT_EQ(recordView(rec).frames, 250);
}

// The ring holds 10 × 5 = 50 frames, and view frame 0 is the oldest slot's first frame.
TEST(LiveRing, OldestSlotFirst) {
    std::vector<uint16_t> ring(2 * 10 * 5 + 1);  // one spare word, as the ring is allocated
    const ViewBuffer b = liveRingView(ring, 2, 10, 5, 3, 1000.0);
    EXPECT_EQ(b.frames, 50);
    // The view wraps through the ring: (30 + 25) mod 50 = 5.
    EXPECT_EQ(b.bufferFrame(0), 30);
    EXPECT_EQ(b.bufferFrame(25), 5);
    EXPECT_EQ(b.description, "实时波形");
}

}  // namespace

namespace {

// Switching pages first stores the edited list back into the current page's slot and then loads
// the new page. `showVPage` shows the result in Page mode.
TEST(VPages, SwitchStoresAndLoads) {
    config::ChannelModel m = model(6, 2);
    ViewModel vm;
    vm.setChannelModel(&m);
    std::vector<uint16_t> w(static_cast<std::size_t>(m.numChn()) * 20);
    ViewBuffer b;
    b.words = w;
    b.stride = m.numChn();
    b.frames = 20;
    b.samplesPerBlock = 20;
    b.blocks = 1;
    vm.setBuffer(b);
    m.vpage.analogCount = 2;
    m.vpage.list[0] = 5;
    m.vpage.list[1] = 3;
    ASSERT_TRUE(switchVPage(m, 3));
    EXPECT_EQ(m.VPageNum, 3);
    EXPECT_EQ(m.vpages[0].list[0], 5);  // the edited page went back to its slot
    vm.showVPage();
    EXPECT_EQ(vm.state().scope, ScopeMode::Page);
    EXPECT_EQ(vm.state().page, vm.tables().vpageIndex());
    ASSERT_TRUE(switchVPage(m, 0));
    vm.showVPage();
    EXPECT_EQ(vm.tables().pages[vm.tables().vpageIndex()].entries, (std::vector<int32_t>{5, 3}));
    // Page 5 is refused and the current page number stays at 0.
    EXPECT_FALSE(switchVPage(m, 5));
    EXPECT_EQ(m.VPageNum, 0);
}

}  // namespace
