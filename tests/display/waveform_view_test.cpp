// Renders known buffers into a QImage and checks that trace pixels lie where
// the drawing rules put them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <vector>

#include "display/ui/waveform_view.h"

using namespace movanta;
using namespace movanta::display;

namespace {

// Plot 400 × 300 at S = 4, U = 2.
constexpr int kWidth = 405, kHeight = 303;

struct Scene {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    ViewModel vm;

    Scene(int analog, int binary, int frames, uint16_t fill = 2048) {
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = analog;
        cfg.channels.SW_Num = binary;
        cfg.channels.applyOneChannelPerLine();
        words.assign(static_cast<std::size_t>(cfg.channels.numChn()) * frames, fill);
        vm.setChannelModel(&cfg.channels);
        vm.state().timeAlignedX = false;
        vm.state().dcDisplay = true;
    }
    int stride() const { return cfg.channels.numChn(); }
    uint16_t& at(int frame, int word) {
        return words[static_cast<std::size_t>(frame) * stride() + word];
    }
    void load(int frames, int spb = 0, int firstBlock = 0) {
        ViewBuffer b;
        b.words = words;
        b.stride = stride();
        b.frames = frames;
        b.samplesPerBlock = spb > 0 ? spb : frames;
        b.blocks = frames / b.samplesPerBlock;
        b.firstBlock = firstBlock;
        b.sampleRate = 1000;
        vm.setBuffer(b);
    }
    QImage render() {
        QImage img(kWidth, kHeight, QImage::Format_RGB32);
        QPainter p(&img);
        RenderInput in;
        in.config = &cfg;
        in.view = &vm;
        paintWaveforms(p, img.rect(), in);
        return img;
    }
    QColor trace(int index) const {
        const uint32_t v = cfg.channels.colors.rows[0][4 + index];
        return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    }
};

bool is(const QImage& img, int x, int y, const QColor& c) {
    return img.pixelColor(x, y) == c;
}

/// Rows of column x drawn in colour c.
std::vector<int> rowsOf(const QImage& img, int x, const QColor& c) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (is(img, x, y, c)) rows.push_back(y);
    return rows;
}

struct LevelCase {
    const char* name;
    uint16_t code;
    bool dc;
    int yZoom;
    int wantY;  // trunc(U + yc − (R − Z0)/(F − Z0) × trunc(V/2) × Yz)
};

class AnalogLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AnalogLevel, ConstantSignalRow) {
    const auto& c = GetParam();
    Scene s(2, 0, 200, c.code);
    s.load(200);
    s.vm.setFreeWidth(200);
    s.vm.setDCDisplay(c.dc);
    s.vm.setYZoom(c.yZoom);
    const QImage img = s.render();
    for (int x : {30, 150, 350})
        EXPECT_EQ(rowsOf(img, x, s.trace(0)), std::vector<int>{c.wantY}) << x;
}

INSTANTIATE_TEST_SUITE_P(Rows, AnalogLevel,
                         ::testing::Values(LevelCase{"half_scale_dc", 3071, true, 1,
                                                     77},  // 152 − 1023/2047 × 150 = 77.04
                                           LevelCase{"zero_dc", 2048, true, 1, 152},
                                           LevelCase{"ac_constant_is_centre", 3071, false, 1, 152},
                                           LevelCase{"zoom_two", 2560, true, 2,
                                                     76}),  // 152 − 512/2047 × 300 = 76.96
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Render, SingleFrameSpikeStaysVisibleInMinMaxColumns) {
    Scene s(1, 0, 1000);
    s.at(503, 0) = 4095;
    s.load(1000);
    s.vm.setXZoom(1);  // 1000 frames on 400 columns
    const QImage img = s.render();
    const int x = 4 + 400 * 503 / 1000;
    EXPECT_TRUE(is(img, x, 3, s.trace(0)));  // row 2 is the frame
    EXPECT_TRUE(is(img, x, 80, s.trace(0)));
    EXPECT_TRUE(is(img, x, 151, s.trace(0)));
    EXPECT_FALSE(is(img, x - 2, 80, s.trace(0)));
    EXPECT_FALSE(is(img, x + 2, 80, s.trace(0)));
}

TEST(Render, MinMaxColumnsJoinAStepAndFlatRuns) {
    Scene s(1, 0, 1000);
    for (int f = 500; f < 1000; ++f) s.at(f, 0) = 3071;
    s.load(1000);
    s.vm.setXZoom(1);  // 1000 frames on 400 columns
    const QImage img = s.render();
    for (int x = 4 + 1; x < 4 + 200; x += 7)
        EXPECT_EQ(rowsOf(img, x, s.trace(0)), std::vector<int>{152}) << x;
    for (int x = 4 + 201; x < 4 + 400; x += 7)
        EXPECT_EQ(rowsOf(img, x, s.trace(0)), std::vector<int>{77}) << x;
    // The step is one unbroken vertical line in the column of frame 500.
    std::vector<int> edge;
    for (int y = 77; y <= 152; ++y) edge.push_back(y);
    EXPECT_EQ(rowsOf(img, 4 + 200, s.trace(0)), edge);
}

TEST(Render, RingWrapReadsWithoutGap) {
    Scene s(1, 0, 1000);
    for (int f = 0; f < 500; ++f) s.at(f, 0) = 3071;  // buffer frames 0..499 high
    s.load(1000, 100, 5);                             // view frame 0 is buffer frame 500
    s.vm.setXZoom(1);
    const QImage img = s.render();
    // View frames 0..499 (buffer 500..999) at zero, 500..999 (buffer 0..499) high.
    EXPECT_TRUE(is(img, 4 + 50, 152, s.trace(0)));
    EXPECT_TRUE(is(img, 4 + 350, 77, s.trace(0)));
    EXPECT_FALSE(is(img, 4 + 350, 152, s.trace(0)));
}

TEST(Render, BinaryChannelSeventeenIsBitOneOfWordTwentyOne) {
    Scene s(20, 18, 200, 0);
    for (int f = 0; f < 100; ++f) s.at(f, 21) = 0x0002;
    s.load(200);
    s.vm.setFreeWidth(200);
    s.vm.setBinaryView(true);
    s.vm.setChannelScroll(17);
    const QImage img = s.render();
    const QColor c = s.trace(20 + 17);
    EXPECT_TRUE(is(img, 4 + 100, 152 - 120, c));  // high level: 0.4 × 300 above the centre
    EXPECT_TRUE(is(img, 4 + 300, 152 + 120, c));  // low level
    EXPECT_FALSE(is(img, 4 + 300, 152 - 120, c));
}

TEST(Render, BandsOfAGroupSplitThePlot) {
    Scene s(3, 0, 100);
    s.cfg.channels.analog[2].ChnYWeight = 50;  // weights 100, 100, 50 on 300 rows
    s.load(100);
    s.vm.setFreeWidth(100);
    s.vm.setScopeMode(ScopeMode::Group4);
    const QImage img = s.render();
    // Centres 60, 180, 270 (plus U = 2); codes at zero draw on the centres.
    EXPECT_TRUE(is(img, 200, 62, s.trace(0)));
    EXPECT_TRUE(is(img, 200, 182, s.trace(1)));
    EXPECT_TRUE(is(img, 200, 272, s.trace(2)));
}

struct Absurd {
    const char* name;
    int32_t stride, frames, spb, firstBlock, triggerBlock, tailBlock;
};

class AbsurdHeaders : public ::testing::TestWithParam<Absurd> {};

TEST_P(AbsurdHeaders, DrawWithoutReadingBeyondTheWords) {
    const auto& c = GetParam();
    Scene s(4, 40, 10);
    std::vector<uint16_t> words(50, 3000);  // 50 words only
    ViewBuffer b;
    b.words = words;
    b.stride = c.stride;
    b.frames = c.frames;
    b.samplesPerBlock = c.spb;
    b.blocks = 7;
    b.firstBlock = c.firstBlock;
    b.triggerBlock = c.triggerBlock;
    b.hasCompressedTail = true;
    b.compressedTailBlock = c.tailBlock;
    b.source = SourceKind::Record;
    b.triggerMarks.push_back({1, 2, 999999, "x"});
    s.vm.setBuffer(b);
    for (ScopeMode m :
         {ScopeMode::Channel, ScopeMode::All, ScopeMode::AnalogBinary, ScopeMode::Page}) {
        s.vm.setScopeMode(m);
        const QImage img = s.render();
        EXPECT_EQ(img.width(), kWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, AbsurdHeaders,
    ::testing::Values(Absurd{"frames_beyond_words", 5, 1000000, 100, 3, 9, 2},
                      Absurd{"stride_smaller_than_channels", 2, 25, 5, -7, -100, 99},
                      Absurd{"zero_block_size", 5, 10, 0, 1000, 1, 1},
                      Absurd{"one_word_frames", 1, 50, 3, 2147483647, -2147483647, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Render, TriggerMarksOfARecordOnScreenOnly) {
    Scene s(1, 0, 1000);
    ViewBuffer b;
    b.words = s.words;
    b.stride = 1;
    b.frames = 1000;
    b.samplesPerBlock = 100;
    b.blocks = 10;
    b.source = SourceKind::Record;
    b.triggerMarks = {{3, 1, 600, "过流"}, {4, 1, 100, "off screen"}};
    s.vm.setBuffer(b);
    s.vm.setFreeWidth(400);
    s.vm.setXPosition(500);  // frames 500..899
    const QImage img = s.render();
    const QColor yellow(255, 255, 0);
    const int x = 4 + 400 * (600 - 500) / 400;
    EXPECT_TRUE(is(img, x, 2 + 10, yellow));
    EXPECT_TRUE(is(img, x - 4, 2 + 10, yellow));  // the diamond is 10 wide
    EXPECT_FALSE(is(img, x - 8, 2 + 10, yellow));
    EXPECT_FALSE(is(img, x, 2 + 19, yellow) &&
                 is(img, x - 5, 2 + 19, yellow));  // narrows at the tip
}

TEST(Widget, RefreshDrawsAndRemembersTheScreen) {
    Scene s(3, 2, 500);
    WaveformView view;
    view.resize(kWidth, kHeight);
    view.setConfiguration(&s.cfg);
    ViewBuffer b;
    b.words = s.words;
    b.stride = s.stride();
    b.frames = 500;
    b.samplesPerBlock = 100;
    b.blocks = 5;
    view.setBuffer(b);
    view.viewModel().setScopeMode(ScopeMode::AnalogBinary);
    EXPECT_TRUE(view.viewState().repaint);
    view.refreshIfRequested();
    EXPECT_FALSE(view.viewState().repaint);
    EXPECT_EQ(view.picture().size(), QSize(kWidth, kHeight));
    EXPECT_EQ(view.displayedChannels().channels, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(view.displayedChannels().analog, 3);
    EXPECT_EQ(view.displayedChannels().binary, 2);
    EXPECT_EQ(view.viewState().historyNext, 2);
    view.clearBuffer();
    EXPECT_FALSE(view.viewModel().valid());
}

TEST(Render, IdlePictureWithoutBuffer) {
    Scene s(1, 0, 10);
    const QImage img = s.render();
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::black));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
