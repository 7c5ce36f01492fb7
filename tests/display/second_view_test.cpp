// The second waveform window's view: its settings key, the view state it
// gives, the held screen of a handed-over range on the live ring, its own
// VPage, and the view commands by item name.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../config/test_support.h"
#include "base/settings_store.h"
#include "display/second_view.h"
#include "channel_models.h"

using namespace movanta;
using namespace movanta::display;

namespace {

// Taking the builder's address lets every test below call the shared channel-model helper through
// this one short name.
const auto model = &movanta::testing::oneChannelPerLine;

/// A ring of `blocks` blocks of 100 frames on 4 analog channels.
struct Ring {
    config::ChannelModel m = model(4, 0);
    // 4 channels × 100 frames × 20 blocks gives 8000 words, or 2000 frames. All words hold the
    // same value, so these tests check positions and not trace shapes.
    std::vector<uint16_t> words = std::vector<uint16_t>(4 * 100 * 20, 2048);
    // Each call with a larger writeIndex stands for the next display tick with the ring moved on.
    // The hold test calls it with 0 to 6.
    ViewBuffer at(int32_t writeIndex) const { return liveRingView(words, 4, 100, 20, writeIndex, 1000.0); }
};

}  // namespace

TEST(SecondDispSettings, DefaultsAndRoundTrip) {
    movanta::testing::TempDir dir;
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    const config::ChannelModel m = model(8, 20);
    const SecondDispSettings empty = readSecondDispSettings(store, m);
    struct Default {
        int32_t SecondDispSettings::*field;
        int32_t value;
    };
    const Default defaults[] = {
        {&SecondDispSettings::IDTrace, 1},        {&SecondDispSettings::IDTraceTrans, 1},
        {&SecondDispSettings::IDPhase, 0},        {&SecondDispSettings::IdAutoView, 1},
        {&SecondDispSettings::SecondDispTopMost, 0}, {&SecondDispSettings::IDScope, 0},
        {&SecondDispSettings::BegDispChannel, 0}, {&SecondDispSettings::WhiteBG, 0},
        {&SecondDispSettings::DispScale, 5},      {&SecondDispSettings::XAxialTime, 1},
        {&SecondDispSettings::AbsoluteTime, 0},   {&SecondDispSettings::XZoom, 4},
        {&SecondDispSettings::DisplayWidth, 100}, {&SecondDispSettings::YZoom, 1},
        {&SecondDispSettings::IDDC, 0},           {&SecondDispSettings::IDViewXScale, 1},
        {&SecondDispSettings::IDViewScaleAlways, 0}, {&SecondDispSettings::IDViewGridLine, 0},
        {&SecondDispSettings::IDViewGridPoint, 0},
    };
    for (const Default& d : defaults) EXPECT_EQ(empty.*d.field, d.value);
    // With no VP value in the store, the page holds one analog trace and no switch.
    EXPECT_EQ(empty.vp.analogCount, 1);
    EXPECT_EQ(empty.vp.switchCount, 0);

    SecondDispSettings s = empty;
    s.YZoom = 50;
    s.IDDC = 1;
    s.WhiteBG = 1;
    s.XZoom = 32;
    s.DisplayWidth = 41;
    s.IdOpenAtExit = 1;
    s.vp.analogCount = 3;
    s.vp.switchCount = 2;
    s.vp.list = {};
    s.vp.list[0] = 7, s.vp.list[1] = 2, s.vp.list[2] = 5, s.vp.list[3] = 19, s.vp.list[4] = 0;
    writeSecondDispSettings(store, s);
    // The page is written as one binary value named VP under the SeconDisp key. It is checked here
    // by its size of 20 bytes only.
    EXPECT_EQ(store.key("SeconDisp").readBinary("VP")->size(), 20u);
    // Read against the same 8-and-20 model as the write, so nothing in the list is limited.
    const SecondDispSettings back = readSecondDispSettings(store, m);
    for (const Default& d : defaults) EXPECT_EQ(back.*d.field, s.*d.field);
    EXPECT_EQ(back.IdOpenAtExit, 1);
    EXPECT_EQ(back.vp, s.vp);

    // A stored list read against fewer channels is limited to them.
    const SecondDispSettings few = readSecondDispSettings(store, model(4, 10));
    // With model(4, 10) the stored 7 in an analog slot comes back as 3, and the stored 19 in the
    // first switch slot comes back as 9 on the next line.
    EXPECT_EQ(few.vp.list[0], 3);
    EXPECT_EQ(few.vp.list[3], 9);
}

TEST(SecondDispSettings, ViewStateRoundTrip) {
    SecondDispSettings s;
    s.IDPhase = 1;
    s.WhiteBG = 1;
    s.IDScope = 7;
    s.YZoom = 20;
    s.AbsoluteTime = 1;
    // XAxialTime is off, yet timeAlignedX comes out true, because AbsoluteTime forces it.
    s.XAxialTime = 0;
    const ViewState v = secondViewState(s);
    EXPECT_EQ(v.phase, PhaseMode::Multiple);
    EXPECT_TRUE(v.whiteBackground);
    EXPECT_EQ(v.scope, ScopeMode::Page);
    EXPECT_EQ(v.yZoom, 20);
    EXPECT_TRUE(v.timeAlignedX);  // absolute time needs the time-aligned scale
    MarkState marks;
    marks.labelsTransparent = false;
    SecondDispSettings back;
    storeSecondViewState(v, marks, back);
    EXPECT_EQ(back.IDPhase, 1);
    EXPECT_EQ(back.WhiteBG, 1);
    EXPECT_EQ(back.IDScope, 7);
    EXPECT_EQ(back.YZoom, 20);
    EXPECT_EQ(back.IDTraceTrans, 0);
}

TEST(HeldScreen, HandedOverRangeOnTheRingOutlivesTheDisplayTicks) {
    Ring r;
    ViewModel vm;
    vm.setChannelModel(&r.m);
    vm.setBuffer(r.at(0));
    // 2000 frames in the ring and a start of 1500 means zoom 4 shows the last 500 frames.
    EXPECT_EQ(vm.state().xStart, 2000 - 500);  // newest data, X zoom 4

    // Start frame 1009, width 41. The caption carries the width, and the zoom switches to the
    // free-width setting.
    const CommandResult c = vm.showHandedOverRange(1009, 41);
    EXPECT_EQ(c.caption, "显示任意点(41)");
    EXPECT_EQ(vm.state().xZoom, kFreeWidth);
    // The next display ticks bring the ring moved on: the range stays.
    for (int w = 1; w < 5; ++w) {
        // Writing from index 1 to 4 each time, the ring moves on, but the handed-over start and
        // width stay put.
        vm.setBuffer(r.at(w));
        EXPECT_EQ(vm.state().xStart, 1009);
        EXPECT_EQ(vm.state().displayWidth, 41);
    }
    // The user moves the view: the ticks show the newest data again.
    vm.xExpand();
    vm.setBuffer(r.at(5));
    // After xExpand the tick shows the last 20 frames: 2000 − 20.
    EXPECT_EQ(vm.state().xStart, 2000 - 20);
    EXPECT_FALSE(vm.state().holdScreen);

    // Scrolling and stepping through the screens let go of it too; a
    // stored record is never held.
    struct Release {
        const char* what;
        std::function<void(ViewModel&)> act;
    };
    const Release releases[] = {
        {"scroll", [](ViewModel& v) { v.setXPosition(10); }},
        {"zoom", [](ViewModel& v) { v.setXZoom(2); }},
        {"previous screen", [](ViewModel& v) { v.recordScreen(), v.previousScreen(); }},
        {"ring given up", [](ViewModel& v) { v.clearBuffer(); }},
    };
    // Each case starts from a fresh tick and a recorded screen, so "previous screen" has somewhere
    // to go back to. The case name is printed when its check fails.
    for (const Release& rel : releases) {
        vm.setBuffer(r.at(6));
        vm.recordScreen();  // the screen before the hand-over
        vm.showHandedOverRange(300, 50);
        rel.act(vm);
        EXPECT_FALSE(vm.state().holdScreen) << rel.what;
    }
    ViewBuffer record = r.at(0);
    // Marking the buffer as a stored record is enough for showHandedOverRange to leave holdScreen
    // unset.
    record.source = SourceKind::Record;
    vm.setBuffer(record);
    vm.showHandedOverRange(300, 50);
    EXPECT_FALSE(vm.state().holdScreen);
}

TEST(SecondView, OwnVPageAndCommandsByName) {
    Ring r;
    // The channel model's own page shows trace 0 only. The view is then given a separate page with
    // traces 3 and 1.
    r.m.vpage.analogCount = 1;
    r.m.vpage.list[0] = 0;
    config::VPage own;
    own.analogCount = 2;
    own.list[0] = 3, own.list[1] = 1;
    ViewModel vm;
    vm.setChannelModel(&r.m);
    vm.setVPage(&own);
    vm.setBuffer(r.at(0));
    // The table built from the buffer uses the page passed to setVPage, not the model's page.
    // showVPage keeps it the same.
    EXPECT_EQ(vm.tables().pages[vm.tables().vpageIndex()].entries, (std::vector<int32_t>{3, 1}));
    vm.showVPage();
    EXPECT_EQ(vm.tables().pages[vm.tables().vpageIndex()].entries, (std::vector<int32_t>{3, 1}));

    ViewCommandEnv env;
    env.askText = [](const std::string& title, const std::string&, const std::string&) {
        return std::optional<std::string>(title == kFreeWidthTitle ? "123" : "7");
    };
    env.plotWidth = 600;
    std::string item;
    ASSERT_TRUE(runViewCommand(vm, "menuXZoomAny", env, &item));
    EXPECT_EQ(item, "menuXZoomAny");
    EXPECT_EQ(vm.state().displayWidth, 123);
    const auto divisions = runViewCommand(vm, "menuDispScale", env, &item);
    EXPECT_EQ(divisions->caption, "X刻度数(=7)");
    EXPECT_EQ(item, "menuDispScale");
    runViewCommand(vm, "menuYZoom50", env);
    runViewCommand(vm, "menuDC", env);
    runViewCommand(vm, "menuScope4", env);
    runViewCommand(vm, "menuAbsoluteTime", env);
    EXPECT_EQ(vm.state().yZoom, 50);
    EXPECT_TRUE(vm.state().dcDisplay);
    EXPECT_EQ(vm.state().scope, ScopeMode::Group4);
    EXPECT_TRUE(vm.state().absoluteTime && vm.state().timeAlignedX);
    EXPECT_FALSE(runViewCommand(vm, "menuStartMovanta", env));

    const MarkState marks;
    const SecondDispSettings s;
    // Checks use default-constructed marks and settings. Only the view state from the commands
    // above decides zoom items, so menuXZoomAny is checked and menuXZoom4 is not.
    EXPECT_TRUE(secondDispItemChecked("menuYZoom50", vm.state(), marks, s));
    EXPECT_TRUE(secondDispItemChecked("menuXZoomAny", vm.state(), marks, s));
    EXPECT_FALSE(secondDispItemChecked("menuXZoom4", vm.state(), marks, s));
    EXPECT_TRUE(secondDispItemChecked("menuAutoView", vm.state(), marks, s));
}
