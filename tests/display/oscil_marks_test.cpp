// The oscilloscope's marks: what their labels read for each trace in use
// and which lines, texts and notice the overlay gives for the panel's time
// and voltage switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/oscil_marks.h"

using namespace movanta;
using namespace movanta::display;

namespace {

constexpr int kFrames = 1000;
constexpr int kStride = 4;  // Ua, Ub, Uc, one switch word

/// One block at 10 kHz: Ua at 2.5 V (code 3072 of 2048 … 4096), Ub at
/// 1.25 V, Uc at 0 V, and switch K10 high.
struct Scene {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    ViewModel vm;
    MarkState marks;
    config::OscilSettings s;

    Scene() {
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4096.0f;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = 3;
        cfg.channels.SW_Num = 16;
        cfg.channels.applyOneChannelPerLine();
        const char* names[] = {"Ua", "Ub", "Uc"};
        for (int c = 0; c < 3; ++c) {
            config::AnalogChannel& ch = cfg.channels.analog[c];
            ch.ChnName = names[c];
            ch.ChnCoeA = 0;
            ch.ChnCoeB = c + 1.0;  // Ua × 1, Ub × 2, Uc × 3
            ch.ChnUnits = "kV";
            ch.ChnDigiPoint = 3;
        }
        cfg.channels.sw[9].SWName = "K10";
        words.resize(kFrames * kStride);
        for (int q = 0; q < kFrames; ++q) {
            words[q * kStride + 0] = 3072;
            words[q * kStride + 1] = 2560;
            words[q * kStride + 2] = 2048;
            words[q * kStride + 3] = 0x0200;
        }
        vm.setChannelModel(&cfg.channels);
        vm.setBuffer(liveRingView(words, kStride, kFrames, 1, 0, 10000.0));
        vm.state().displayWidth = 500;
        vm.state().xStart = 100;
        vm.state().mark1 = 11;  // 1 ms from the screen's left edge
        vm.state().mark2 = 51;
        s.trace[0] = {.chn = 0, .use = 1, .acdc = 1, .yOffset = 0, .yZoom = 1, .neg = 0};
        s.trace[1] = {.chn = 1, .use = 1, .acdc = 1, .yOffset = 0, .yZoom = 1, .neg = 0};
    }
    MarkInputs inputs() const {
        MarkInputs in;
        in.view = &vm;
        in.marks = &marks;
        in.config = &cfg;
        return in;
    }
};

const std::string br = "\n\r";

TEST(OscilMarkText, TracesInUseAtTheMark) {
    struct Case {
        const char* what;
        void (*setUp)(Scene&);
        std::string text;
    };
    const Case cases[] = {
        {"both traces, instantaneous", [](Scene&) {},
         "瞬时值:1ms" + br + " Ua(踪1): 2.500kV" + br + " Ub(踪2): 2.500kV"},
        {"absolute time counts from view frame 0", [](Scene& sc) { sc.vm.state().absoluteTime = true; },
         "瞬时值:11ms" + br + " Ua(踪1): 2.500kV" + br + " Ub(踪2): 2.500kV"},
        {"hexadecimal words", [](Scene& sc) { sc.marks.settings.MarkType1 = 7; },
         "十六进制AD值:1ms" + br + " Ua(踪1): 0x0C00" + br + " Ub(踪2): 0x0A00"},
        {"a grounded trace reads the zero code",
         [](Scene& sc) { sc.s.trace[0].acdc = 2; },
         "瞬时值:1ms" + br + " Ua(踪1): 0.000kV" + br + " Ub(踪2): 2.500kV"},
        {"grounded traces are not measured",
         [](Scene& sc) {
             sc.marks.settings.MarkType1 = 2;
             sc.s.trace[0].acdc = 2;
             sc.s.trace[1].acdc = 2;
         },
         "有效值:1ms" + br + " Ua(踪1): GND" + br + " Ub(踪2):  GND"},
        {"a binary trace, no blank before its name",
         [](Scene& sc) { sc.s.trace[1].chn = 3 + 9; },
         "瞬时值:1ms" + br + " Ua(踪1): 2.500kV" + br + "K10(踪2): 高电平"},
        {"only the trace in use", [](Scene& sc) { sc.s.trace[0].use = 0; },
         "瞬时值:1ms" + br + " Ub(踪2): 2.500kV"},
        {"the channel order names the trace and converts its word",
         [](Scene& sc) { sc.cfg.channels.channelOrder[0] = 2; },
         "瞬时值:1ms" + br + " Uc(踪1): 7.500kV" + br + " Ub(踪2): 2.500kV"},
        {"algorithm readouts end the text", [](Scene& sc) { sc.marks.settings.MarkType1 = 13; },
         "算法触发情况:1ms" + br + "未知"},
        {"no time marks, no text", [](Scene& sc) { sc.s.MeasTime = 0; }, ""},
    };
    for (const Case& c : cases) {
        Scene sc;
        c.setUp(sc);
        EXPECT_EQ(oscilMarkText(sc.inputs(), sc.s, 1, sc.vm.state().mark1), c.text) << c.what;
    }
    // Mark2's time: 50 frames from the left edge.
    Scene sc;
    EXPECT_EQ(oscilMarkText(sc.inputs(), sc.s, 2, sc.vm.state().mark2).rfind("瞬时值:5ms" + br, 0), 0u);
}

TEST(OscilMarkOverlay, SwitchesDecideLinesAndTexts) {
    const OverlayGeometry g{.imageWidth = 505, .imageHeight = 303, .S = 4, .U = 2};
    Scene sc;
    sc.marks.settings.Mark1_V = 0;     // above the plot: pulled down to U
    sc.marks.settings.Mark2_V = 1000;  // below it: up to H − U − 1
    limitMarks(sc.vm.state(), sc.marks, g);

    // Time marks only: vertical lines, the texts written on the running picture.
    sc.s.MeasVolt = 0;
    MarkOverlay o = oscilMarkOverlay(sc.inputs(), sc.s, g, true);
    EXPECT_TRUE(o.drawn && o.vertical);
    EXPECT_FALSE(o.horizontal);
    EXPECT_EQ(o.lines[0].x, 4 + 10 * 500 / 500);  // S + trunc(W' × (11 − 1) / 500)
    EXPECT_EQ(o.lines[1].x, 4 + 50 * 500 / 500);
    EXPECT_EQ(o.lines[0].top, 2);
    EXPECT_EQ(o.lines[0].bottom, 302);
    EXPECT_TRUE(o.textsOnPicture);
    EXPECT_FALSE(o.labelsVisible);
    EXPECT_EQ(o.texts[0], oscilMarkText(sc.inputs(), sc.s, 1, 11));
    EXPECT_EQ(o.notice, "时差△T=4ms (40点);△f=250.00Hz");
    // Paused (or stopped): the labels show the texts beside their lines.
    o = oscilMarkOverlay(sc.inputs(), sc.s, g, false);
    EXPECT_TRUE(o.labelsVisible);
    EXPECT_FALSE(o.textsOnPicture);

    // Voltage marks only: rows across the plot without the recorder's
    // segment between the marks, no texts.
    sc.s.MeasTime = 0;
    sc.s.MeasVolt = 1;
    o = oscilMarkOverlay(sc.inputs(), sc.s, g, true);
    EXPECT_TRUE(o.drawn && o.horizontal);
    EXPECT_FALSE(o.vertical || o.segment);
    EXPECT_EQ(o.rows[0], 2);
    EXPECT_EQ(o.rows[1], 300);
    EXPECT_EQ(o.left, 4);
    EXPECT_EQ(o.right, 504);
    EXPECT_TRUE(o.texts[0].empty() && o.texts[1].empty());
    EXPECT_FALSE(o.labelsVisible || o.textsOnPicture);
    // Δ = 298 rows over P = H − U − 2 = 299 rows at zoom 1.
    EXPECT_EQ(o.notice, " AD电压差=9.9666V");

    // Both off: nothing over the picture and no notice.
    sc.s.MeasVolt = 0;
    o = oscilMarkOverlay(sc.inputs(), sc.s, g, true);
    EXPECT_FALSE(o.drawn);
    EXPECT_TRUE(o.notice.empty());
}

}  // namespace
