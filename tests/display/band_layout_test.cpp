// Bands per scope mode and their layout.
#include <gtest/gtest.h>

#include <vector>

#include "display/band_layout.h"

using namespace movanta;
using namespace movanta::display;

namespace {

struct Rig {
    config::ChannelModel m;
    std::vector<uint16_t> words;
    ViewModel vm;
    Rig(int analog, int binary, int lines = 0) {
        m.setDefaults(2048.0f);
        m.Analog_Num = analog;
        m.SW_Num = binary;
        if (lines > 0) {
            m.Total_Line = lines;
            for (int ch = 0; ch < analog; ++ch) m.analog[ch].ChnGroupNo = ch * lines / analog;
            m.rebuildLineStart();
        } else {
            m.applyOneChannelPerLine();
        }
        words.assign(static_cast<std::size_t>(m.numChn()) * 100, 0);
        vm.setChannelModel(&m);
        ViewBuffer b;
        b.words = words;
        b.stride = m.numChn();
        b.frames = 100;
        b.samplesPerBlock = 100;
        b.blocks = 1;
        vm.setBuffer(b);
    }
};

std::vector<int32_t> firstChannels(const std::vector<Band>& bands) {
    std::vector<int32_t> out;
    for (const auto& b : bands) out.push_back(b.traces.empty() ? -1 : b.traces.front().channel);
    return out;
}

struct ModeCase {
    const char* name;
    int analog, binary, lines;
    ScopeMode mode;
    PhaseMode phase;
    bool binaryView;
    int32_t scroll;
    std::vector<int32_t> want;  // first channel of each band
};

class BandsPerMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BandsPerMode, Channels) {
    const auto& c = GetParam();
    Rig s(c.analog, c.binary, c.lines);
    s.vm.setScopeMode(c.mode);
    s.vm.setPhaseMode(c.phase);
    if (c.binaryView) s.vm.setBinaryView(true);
    s.vm.setChannelScroll(c.scroll);
    EXPECT_EQ(firstChannels(selectBands(s.vm)), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BandsPerMode,
    ::testing::Values(
        ModeCase{"channel", 4, 0, 0, ScopeMode::Channel, PhaseMode::Single, false, 2, {2}},
        ModeCase{"group16_of_10",
                 10,
                 0,
                 0,
                 ScopeMode::Group16,
                 PhaseMode::Single,
                 false,
                 0,
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        ModeCase{"group4_moves_back",
                 6,
                 0,
                 0,
                 ScopeMode::Group4,
                 PhaseMode::Single,
                 false,
                 5,
                 {2, 3, 4, 5}},
        ModeCase{"line_single", 6, 0, 2, ScopeMode::Line, PhaseMode::Single, false, 4, {3, 4, 5}},
        ModeCase{
            "line_multiple_one_band", 6, 0, 2, ScopeMode::Line, PhaseMode::Multiple, false, 1, {3}},
        ModeCase{"all_binary", 2, 3, 0, ScopeMode::All, PhaseMode::Single, true, 0, {0, 1, 2}},
        ModeCase{"analog_plus_binary",
                 2,
                 2,
                 0,
                 ScopeMode::AnalogBinary,
                 PhaseMode::Single,
                 false,
                 0,
                 {0, 1, 0, 1}},
        ModeCase{"page_zero", 2, 1, 0, ScopeMode::Page, PhaseMode::Single, false, 0, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bands, LineMultipleOverlaysTheLine) {
    Rig s(6, 0, 2);
    s.vm.setScopeMode(ScopeMode::Line);
    s.vm.setPhaseMode(PhaseMode::Multiple);
    s.vm.setChannelScroll(1);
    const auto bands = selectBands(s.vm);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].kind, BandKind::Line);
    EXPECT_EQ(bands[0].traces.size(), 3u);
    EXPECT_EQ(bands[0].name, "Group1");
}

TEST(Bands, BinaryColourIndexCountsAfterAnalog) {
    Rig s(20, 18);
    s.vm.setBinaryView(true);
    s.vm.setChannelScroll(17);
    const auto bands = selectBands(s.vm);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].kind, BandKind::Binary);
    EXPECT_EQ(bands[0].traces[0].channel, 17);
    EXPECT_EQ(bands[0].traces[0].colorIndex, 37);
    const auto d = displayedChannels(bands, 20);
    EXPECT_EQ(d.channels, (std::vector<int32_t>{37}));
    EXPECT_EQ(d.binary, 1);
}

struct LayoutCase {
    const char* name;
    std::vector<int32_t> weights;
    int32_t height;
    bool oneAxis;
    std::vector<double> centres;
    std::vector<int32_t> heights;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, CentresAndHeights) {
    const auto& c = GetParam();
    std::vector<Band> bands(c.weights.size());
    for (std::size_t i = 0; i < bands.size(); ++i) bands[i].weight = c.weights[i];
    layoutBands(bands, c.height, c.oneAxis);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_DOUBLE_EQ(bands[i].yc, c.centres[i]) << i;
        EXPECT_EQ(bands[i].height, c.heights[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"weights", {100, 100, 50}, 250, false, {50, 150, 225}, {100, 100, 50}},
        LayoutCase{"one_axis", {100, 100, 50}, 250, true, {125, 125, 125}, {250, 250, 250}},
        LayoutCase{"all_zero_weights", {0, 0}, 100, false, {25, 75}, {50, 50}},
        LayoutCase{"negative_weight_is_zero", {-5, 100}, 100, false, {0, 50}, {0, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(PageDrag, NominalCentresAndShift) {
    // 3 analog and 2 binary entries on H = 800: analog bands count double.
    EXPECT_EQ(nominalCentre(0, 5, 3, 800), 100);
    EXPECT_EQ(nominalCentre(2, 5, 3, 800), 500);
    EXPECT_EQ(nominalCentre(3, 5, 3, 800), 650);  // (0.5 + 6) × 100
    EXPECT_EQ(nominalCentre(4, 5, 3, 800), 750);
    EXPECT_DOUBLE_EQ(dragShift(0, 5, 3, 800, 300), 0.25);
    EXPECT_DOUBLE_EQ(dragShift(4, 5, 3, 800, 5000), 50.0 / 800);  // mouse below: limited to H
    EXPECT_EQ(nominalCentre(0, 0, 0, 800), 0);
}

TEST(PageDrag, ShiftMovesTheBandAndResetsOnRebuild) {
    Rig s(2, 1);
    s.vm.setScopeMode(ScopeMode::Page);
    s.vm.setChannelScroll(0);
    EXPECT_TRUE(s.vm.setPageShift(1, 0.1).repaint);
    auto bands = selectBands(s.vm);
    layoutBands(bands, 500, false, &s.vm.tables().pages[0]);
    // Weights 100, 100, 50: centre of entry 1 is 300, plus 50.
    EXPECT_DOUBLE_EQ(bands[1].yc, 350.0);
    EXPECT_EQ(entryUnderMouse(bands, 355, 12), 1);
    EXPECT_EQ(entryUnderMouse(bands, 330, 12), -1);
    EXPECT_FALSE(s.vm.setPageShift(7, 0.1).repaint);
    s.vm.setBuffer(s.vm.buffer());
    EXPECT_DOUBLE_EQ(s.vm.tables().pages[0].shifts[1], 0.0);
}

}  // namespace
