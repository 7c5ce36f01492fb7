// The marks: their texts, the notice, the overlay geometry, the mouse and
// the popup menus' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/mark_menus.h"
#include "display/mark_overlay.h"
#include "display/mark_text.h"

using namespace movanta;
using namespace movanta::display;

namespace {

// Ten blocks of 400 samples each, so trigger block 2 with offset 200 puts the trigger at frame
// 1000.
constexpr int kFrames = 4000;
// Word 2 of each frame carries the switches as bits, so SWn is bit n of that word.
constexpr int kStride = 3;  // Chn0, Chn1, one switch word

/// The simulated source's defaults: 10 kHz, 50 Hz, a 0.25 V sine on Chn0
/// (coefficients 0 and 1); Chn1 a raw count equal to the frame's time
/// order; switch SW1 a 50 Hz square wave and SW9 always high. The trigger
/// lies at frame 1000.
struct Scene {
    config::Configuration cfg;
    // Several tests rewrite these words after the constructor and expect the next label to read
    // the new codes.
    std::vector<uint16_t> words;
    ViewModel vm;
    MarkState marks;
    DisplayedChannels displayed;
    AlgorithmVerdicts verdicts;

    // live arranges the words as a ring with the oldest frame at slot 1200; tail marks frames from
    // 2000 on as compressed at ratio 10.
    explicit Scene(bool live = false, bool tail = false) {
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.card.AmpGain = 1;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = 2;
        cfg.channels.SW_Num = 16;
        cfg.channels.applyOneChannelPerLine();
        config::AnalogChannel& c1 = cfg.channels.analog[1];
        c1.ChnIDDC = static_cast<int32_t>(config::ChannelKind::Raw);
        c1.ChnUnits = "次";
        c1.ChnDigiPoint = 0;
        // Time-order frame q is stored at slot (q + oldest) % 4000; for a live scene slot 0 holds
        // q = 2800, and the value 1200 matches the third block argument 3 of liveRingView times
        // 400.
        const int oldest = live ? 1200 : 0;  // the ring's next block to write × 400
        words.resize(kFrames * kStride);
        for (int q = 0; q < kFrames; ++q) {
            const int b = (q + oldest) % kFrames;
            // The sine has a period of 200 frames and an amplitude of about 102.35 codes,
            // truncated. At q = 1150, q % 200 = 150 gives sin = −1, so the code is trunc(1945.65)
            // = 1945, which is 0x0799.
            words[b * kStride + 0] = static_cast<uint16_t>(
                std::trunc(2048.0 + std::sin(2 * std::acos(-1.0) / 200 * (q % 200)) * 2047 * 0.05));
            // Chn1 stores the time order itself, so at frame 1150 it reads 1150 (0x047E) and wraps
            // only past 65535.
            words[b * kStride + 1] = static_cast<uint16_t>(q);
            // Bit 9 is always set, and bit 1 is set when q / 100 is odd. At 1150, 11 is odd, so
            // the word is 0x0202 and SW1 reads high; at 1250, 12 is even, so SW1 reads low.
            words[b * kStride + 2] = static_cast<uint16_t>(0x0200 | (((q / 100) % 2) ? 0x0002 : 0));
        }
        // The view model reads channel kinds, units and decimals from cfg.channels, so edits to
        // cfg.channels.analog show in the next label.
        vm.setChannelModel(&cfg.channels);
        if (live) {
            vm.setBuffer(liveRingView(words, kStride, 400, 10, 3, 10000.0));
        } else {
            vm.setBuffer({.words = words,
                          .stride = kStride,
                          .frames = kFrames,
                          .blocks = 10,
                          .samplesPerBlock = 400,
                          .triggerBlock = 2,
                          .triggerOffset = 200,
                          .hasCompressedTail = tail,
                          .compressedTailBlock = 5,  // frame 2000
                          .compressionRatio = 10,
                          .source = SourceKind::Record,
                          .sampleRate = 10000.0,
                          .triggerTime = 0.0,
                          .description = {},
                          .triggerMarks = {}});
        }
        vm.setXPosition(0);
        // With x position 0, mark position p stands for frame p − 1: 150 frames after trigger
        // frame 1000 at 10 kHz is 15 ms. Mark2 at 1251 reads 25 ms.
        vm.state().mark1 = 1151;  // frame 1150, 15 ms after the trigger
        vm.state().mark2 = 1251;
        vm.state().displayWidth = 2000;
        // Indices below 2 are analog channels, and 2 + n is switch SWn, so 3 is SW1 and 11 is SW9.
        displayed.channels = {0, 1, 2 + 1, 2 + 9};
        displayed.analog = 2;
        displayed.binary = 2;
    }
    // Bundles pointers to this scene's members, so every call reads the scene as it stands;
    // plotWidth 1000 is the width handed to the mark code.
    MarkInputs inputs() const {
        MarkInputs in;
        in.view = &vm;
        in.marks = &marks;
        in.config = &cfg;
        in.displayed = &displayed;
        in.verdicts = verdicts;
        in.plotWidth = 1000;
        return in;
    }
};

// Nonzero larger units lead and zero lower units stay (3600 s reads 1h0m0s). A zero millisecond
// part is dropped unless the whole time is zero, and fractions of a millisecond are kept, as
// 1/30000 s gives 0.033333ms.
TEST(MarkText, RelativeTime) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c :
         {Case{0.0125, "12.5ms"}, Case{61.5, "1m1s500ms"}, Case{3600, "1h0m0s"}, Case{0, "0ms"},
          Case{-0.5, "-500ms"}, Case{2, "2s"}, Case{90061.001, "1d1h1m1s1ms"},
          Case{1.0 / 30000, "0.033333ms"}, Case{0.0001, "0.1ms"},
          Case{7200 - 0.0001, "1h59m59s999.9ms"}, Case{3 * 0.1, "300ms"}})
        EXPECT_EQ(relativeTimeText(c.seconds), c.text) << c.seconds;
}

TEST(MarkText, HeadersCarryTheParameters) {
    // Only these fields are set. The cases show the unset ones at their defaults: harmonic order 2
    // for Mark1, and 10 points for the types 16 and 17 on Mark2.
    const MarkState m{
        .settings = {.MarkInc2 = 5, .MarkHarmonics2 = 3, .MarkAlgorithm1 = 4, .MarkRatioN2 = 12}};
    struct Case {
        int32_t type;
        int mark;
        const char* header;
    };
    for (const Case& c :
         {Case{0, 1, "瞬时值:"}, Case{2, 1, "有效值:"}, Case{6, 2, "四周波频率:"},
          Case{12, 2, "3次谐波量:"}, Case{12, 1, "2次谐波量:"}, Case{14, 1, "4 号算法计算值:"},
          Case{15, 2, "前12点变化率："}, Case{16, 2, "前10点相对变化率："},
          Case{17, 2, "前10点周期："}, Case{18, 2, "5周波增量:"}, Case{19, 1, "模拟量转速:"},
          Case{21, 1, "标线间平均值:"}, Case{9, 1, "未知类型:"}})
        EXPECT_EQ(markHeader(c.type, m, c.mark), c.header) << c.type;
}

// Each expected value is compared with the header, the 15 ms time and one trace line. The voltages
// match (code − 2048) × 5 / 2047, e.g. (1945 − 2048) × 5 / 2047 ≈ −0.2516.
TEST(MarkText, ValueOfEveryTraceKindByType) {
    // One trace at a time, Mark1 at frame 1150 (Mark2 at 1250 for the range types).
    struct Case {
        int32_t type;
        int32_t channel;  // displayed channel: 0, 1, then 2 + switch number
        const char* value;
    };
    const std::vector<Case> cases = {
        {0, 0, "-0.2516V"},  // 1945 at 4 decimals
        {2, 0, "0.1768V"},   // RMS of the sine
        {4, 0, "50.00 Hz"},
        {5, 0, "50.00 Hz"},
        {6, 0, "50.00 Hz"},
        {7, 0, "0x0799"},        // 1945
        {19, 0, "3000.0r/min"},  // threshold 2048, scale 60
        {0, 1, "1150次"},        // raw count
        {7, 1, "0x047E"},
        {15, 1, "2.44E+1次/s"},   // 10 codes in 10 frames at 10 kHz, in volts per second
        {16, 1, "-1.10E+3 %/s"},  // relative to the value at frame 1140 (−2.2179 V)
        {17, 1, "2.44E+1s"},
        {18, 1, "200次"},     // one cycle back: 1150 − 950
        {20, 1, "121200次"},  // frames 1150 … 1250: 101 × mean 1200
        {21, 1, "1200次"},
        {19, 1, "未知"},   // the ramp never crosses the threshold
        {9, 1, "未知"},    // no such type
        {0, 3, "高电平"},  // SW1
        {2, 3, "高电平"},
        {4, 3, "50.00Hz"},
        {19, 3, "3000.0r/min"},
        {7, 3, "2"},
        {7, 11, "200"},  // SW9: bit 9
    };
    // Each case starts from a fresh scene and shows a single trace. Threshold 2048 and scale 60
    // apply only to type 19: a 50 Hz crossing rate × 60 gives 3000.0.
    for (const Case& c : cases) {
        Scene s;
        s.marks.settings.MarkType1 = c.type;
        s.marks.settings.MarkAnalSpeedThresholdV = 2048;
        s.marks.settings.MarkAnalSpeedScale = 60.0f;
        s.displayed.channels = {c.channel};
        const std::string name = c.channel < 2 ? "Chn" + std::to_string(c.channel)
                                               : "SW" + std::to_string(c.channel - 2);
        // Trace lines follow the time after a "\n\r" separator, written as "name: value".
        EXPECT_EQ(markLabelText(s.inputs(), 1),
                  markHeader(c.type, s.marks, 1) + "15ms\n\r" + name + ": " + c.value)
            << "type " << c.type << ", channel " << c.channel;
    }
}

// At frame 1250, q % 200 = 50, so the sine peaks at code 2150 and (2150 − 2048) × 5 / 2047 ≈
// 0.2491 V. The traces appear in displayed order: Chn0, Chn1, SW1, SW9.
TEST(MarkText, LabelListsEveryDisplayedTrace) {
    Scene s;
    s.marks.settings.MarkType2 = 0;
    EXPECT_EQ(markLabelText(s.inputs(), 2),
              "瞬时值:25ms\n\rChn0: 0.2491V\n\rChn1: 1250次\n\rSW1: 低电平\n\rSW9: 高电平");
    // With absolute time the trigger's date-time plus the mark's time,
    // before and after the trigger.
    s.vm.state().absoluteTime = true;
    ViewBuffer b = s.vm.buffer();
    // The trigger time is a day count whose fraction places the trigger 0.2 s before a whole
    // minute.
    b.triggerTime = 45356.5 - 0.2 / 86400;  // 2024-3-5 11:59:59.8
    s.vm.setBuffer(b);
    s.vm.setXPosition(0);
    s.vm.state().displayWidth = 4000;
    s.vm.state().mark1 = 1;     // 0.1 s before the trigger
    s.vm.state().mark2 = 4000;  // 0.2999 s after it
    // With no displayed traces, the label is just the header and the time.
    s.displayed.channels.clear();
    // The absolute time shows whole seconds. Mark1 at 0.1 s before the trigger falls in the second
    // before the minute, and Mark2 at 0.2999 s after it falls 0.0999 s past the minute.
    EXPECT_EQ(markLabelText(s.inputs(), 1), "瞬时值:24-3-5 11:59:59");
    EXPECT_EQ(markLabelText(s.inputs(), 2), "瞬时值:24-3-5 12:00:00");
}

TEST(MarkText, ShortWindowsAndMarksNearTheStart) {
    Scene s;
    // Frame 3 lies (3 − 1000) / 10 kHz = −99.7 ms from the trigger, and it has fewer than the 10
    // earlier points that type 15 needs.
    s.vm.state().mark1 = 4;  // frame 3
    s.marks.settings.MarkType1 = 15;
    s.displayed.channels = {1};
    EXPECT_EQ(markLabelText(s.inputs(), 1), "前10点变化率：-99.7ms\n\rChn1: 未知");
    // Type 18 needs a whole cycle of 200 frames back from frame 3, and it reads a different text
    // from type 15's unknown.
    s.marks.settings.MarkType1 = 18;
    EXPECT_EQ(markLabelText(s.inputs(), 1), "1周波增量:-99.7ms\n\rChn1: 不能计算");
}

TEST(MarkText, IncrementWrapsLikeA16BitCounter) {
    Scene s;
    // Frames 1150 and 950 are one cycle apart. The increment is taken modulo 65536, so 0x0005 −
    // 0xFFFE gives 7.
    s.words[1150 * kStride + 1] = 0x0005;
    s.words[950 * kStride + 1] = 0xFFFE;
    s.marks.settings.MarkType1 = 18;
    s.displayed.channels = {1};
    EXPECT_EQ(markLabelText(s.inputs(), 1), "1周波增量:15ms\n\rChn1: 7次");
}

TEST(MarkText, CounterSpeedAndItsRate) {
    Scene s;
    config::AnalogChannel& c1 = s.cfg.channels.analog[1];
    c1.ChnIDDC = static_cast<int32_t>(config::ChannelKind::Count);
    c1.ChnUnits = "Hz";
    // The count now falls by 3 codes per frame, so 100 frames span 300 counts.
    for (int q = 0; q < kFrames; ++q)
        s.words[q * kStride + 1] = static_cast<uint16_t>(60000 - 3 * q);
    s.marks.settings.MarkType1 = 19;
    s.marks.settings.MarkAnalSpeedNumS1 = 100;
    s.displayed.channels = {1};
    // A card with a gain setting: the channel's own rate, 3 × 10 kHz / 1 … of
    // the word at the mark.
    EXPECT_EQ(markLabelText(s.inputs(), 1),
              "模拟量转速:15ms\n\rChn1: " + std::to_string((60000 - 3 * 1150) * 10000) + "Hz");
    // Without one, the down-counter's pulses: 300 in 100 frames.
    s.cfg.card.AmpGain = 0;
    EXPECT_EQ(markLabelText(s.inputs(), 1), "模拟量转速:15ms\n\rChn1: 30000.0r/min");
}

TEST(MarkText, CompressedTailCountsSourceSamplesAndShowsInstantValues) {
    Scene s(false, true);
    s.vm.state().displayWidth = 4000;
    // Tail frames stand for 10 source samples each, so source time, not frame count, sets the
    // 200.5 ms.
    s.vm.state().mark1 = 2101;  // frame 2100, in the tail from frame 2000 at ratio 10
    s.marks.settings.MarkType1 = 2;
    s.displayed.channels = {1};
    // Source sample 2000 + 100 × 10 + 5 = 3005, 2005 after the trigger.
    EXPECT_EQ(markLabelText(s.inputs(), 1), "瞬时值:200.5ms\n\rChn1: 2100次");
    s.marks.settings.MarkType1 = 1;  // the cycle average stays, within the tail
    EXPECT_TRUE(markLabelText(s.inputs(), 1).starts_with("平均值:200.5ms\n\rChn1: "));
    // The notice counts source samples too.
    s.vm.state().mark2 = 1991;
    EXPECT_EQ(markNotice(s.inputs(), OverlayGeometry{1005, 505}),
              "两标线时差△T=101.5ms (1015点);△f=9.85Hz");
}

TEST(MarkText, LiveViewCountsFromTheRingsOldestFrameAndTheFirstTick) {
    Scene s(true);
    s.vm.state().displayWidth = 1000;
    // The window starts at time-order frame 1000, so position 301 is frame 1300. That is 130 ms
    // from the oldest frame, and 130 − 100 = 30 ms from the first tick.
    s.vm.setXPosition(1000);
    s.vm.state().mark1 = 301;  // time-order frame 1300
    s.displayed.channels = {1};
    // Time zero is the oldest frame; the time scale of frames 1000 … 1999
    // ticks every 20 ms from 100 ms on.
    EXPECT_EQ(markLabelText(s.inputs(), 1), "瞬时值:130ms\n\r(相对时间:30ms)\n\rChn1: 1300次");
}

TEST(MarkText, AlgorithmReadoutsWaitForTheirEvaluation) {
    Scene s;
    s.cfg.triggers.Algorithm_Num = 3;
    s.cfg.triggers.algorithms[0].Type = 1;
    s.cfg.triggers.algorithms[2].Type = 5;
    s.marks.settings.MarkType1 = 13;
    s.marks.settings.MarkType2 = 14;
    s.marks.settings.MarkAlgorithm2 = 2;
    // Without a verdict function, both algorithm types read unknown.
    EXPECT_EQ(markLabelText(s.inputs(), 1), "算法触发情况:15ms\n\r未知");
    EXPECT_EQ(markLabelText(s.inputs(), 2), "2 号算法计算值:25ms\n\r未知");

    std::vector<int64_t> frames;
    // Records each frame the verdicts are asked for; the second member of the returned verdict
    // marks the algorithm as triggered.
    s.verdicts = [&](int32_t m, int64_t f) {
        frames.push_back(f);
        return AlgorithmVerdict{"算法类型: " + std::to_string(m), m != 1};
    };
    // Type 13 lists only the triggered algorithms, 0 and 2 (1 returns false), under their type
    // names.
    EXPECT_EQ(markLabelText(s.inputs(), 1),
              std::string("算法触发情况:15ms\n\r触发算法列表：\n\r 0号: ") +
                  config::algorithmType(1).name + "\n\r 2号: " + config::algorithmType(5).name);
    EXPECT_EQ(markLabelText(s.inputs(), 2),
              "2 号算法计算值:25ms\n\r算法类型: 2\n\r\n\r结论: 此算法被触发！");
    // Mark1's list asks each of the three algorithms at frame 1150. Mark2's type 14 asks only its
    // chosen algorithm, at frame 1250.
    EXPECT_EQ(frames, (std::vector<int64_t>{1150, 1150, 1150, 1250}));
}

TEST(MarkText, Notice) {
    struct Case {
        int32_t mark1, mark2;
        bool horizontal;
        ScopeMode scope;
        bool binaryView;
        int32_t yZoom;
        const char* text;
    };
    // Equal marks still count one point. The order of the marks does not change the difference.
    // The voltage part appears only with horizontal lines, a Channel scope and no binary view.
    const std::vector<Case> cases = {
        {500, 500, false, ScopeMode::Channel, false, 1, "两标线时差△T=0.1ms (1点);△f=10000.00Hz"},
        {500, 625, false, ScopeMode::Channel, false, 1, "两标线时差△T=12.5ms (125点);△f=80.00Hz"},
        {625, 500, true, ScopeMode::Channel, false, 1,
         "两标线时差△T=12.5ms (125点);△f=80.00Hz, AD电压差=2.0000V"},
        {625, 500, true, ScopeMode::Channel, false, 2,
         "两标线时差△T=12.5ms (125点);△f=80.00Hz, AD电压差=1.0000V"},
        {625, 500, true, ScopeMode::All, false, 1, "两标线时差△T=12.5ms (125点);△f=80.00Hz"},
        {625, 500, true, ScopeMode::Channel, true, 1, "两标线时差△T=12.5ms (125点);△f=80.00Hz"},
    };
    for (const Case& c : cases) {
        Scene s;
        s.vm.state().mark1 = c.mark1;
        s.vm.state().mark2 = c.mark2;
        s.marks.horizontalLines = c.horizontal;
        s.marks.settings.Mark1_V = 10;
        s.marks.settings.Mark2_V = 110;
        s.vm.setScopeMode(c.scope);
        s.vm.setBinaryView(c.binaryView);
        s.vm.state().yZoom = c.yZoom;
        // 504 rows: the AD span is 504 − 2 − 2 = 500 rows for 10 V.
        EXPECT_EQ(markNotice(s.inputs(), OverlayGeometry{1005, 504, 4, 2}), c.text) << c.text;
    }
}

// ---------------------------------------------------------------- overlay and mouse

TEST(MarkOverlay, LinesRowsColoursAndTexts) {
    Scene s;
    s.vm.state().displayWidth = 1000;
    s.vm.state().mark1 = 1;
    s.vm.state().mark2 = 3000;  // beyond the screen
    s.marks.settings.Mark1_V = 0;
    s.marks.settings.Mark2_V = 3000;
    s.marks.horizontalLines = true;
    const OverlayGeometry g{1005, 505, 4, 2};  // plot 1000 columns wide
    // Clamps the stored values in place: Mark2 down to the display width of 1000, Mark2_V to 505 −
    // 2 − 1 = 502, and Mark1_V up to the top margin of 2.
    limitMarks(s.vm.state(), s.marks, g);
    EXPECT_EQ(s.vm.state().mark2, 1000);
    EXPECT_EQ(s.marks.settings.Mark2_V, 502);
    EXPECT_EQ(s.marks.settings.Mark1_V, 2);

    MarkOverlay o = markOverlay(s.inputs(), g, false, true);
    ASSERT_TRUE(o.drawn);
    // x = 4 + (p − 1) × 1000 / 1000, so position 1 is at column 4 and position 1000 at column
    // 1003.
    EXPECT_EQ(o.lines[0].x, 4);
    EXPECT_EQ(o.lines[1].x, 1003);
    EXPECT_EQ(o.lines[0].top, 2);
    EXPECT_EQ(o.lines[0].bottom, 504);
    // Colour row 0 serves the black background and row 1 the white one; entry 3 colours Mark1 and
    // entry 2 colours Mark2.
    EXPECT_EQ(o.lines[0].colour, s.cfg.channels.colors.rows[0][3]);
    EXPECT_EQ(o.lines[1].colour, s.cfg.channels.colors.rows[0][2]);
    EXPECT_TRUE(o.horizontal);
    EXPECT_EQ(o.rows, (std::array<int32_t, 2>{2, 502}));
    EXPECT_EQ(o.left, 4);
    EXPECT_EQ(o.right, 1004);
    EXPECT_EQ(o.notice, markNotice(s.inputs(), g));
    EXPECT_TRUE(o.labelsVisible);
    EXPECT_FALSE(o.textsOnPicture);
    EXPECT_EQ(o.texts[0], markLabelText(s.inputs(), 1));
    EXPECT_EQ(o.labelStyles[0].text, o.lines[0].colour);  // transparent: the mark's colour
    EXPECT_TRUE(o.labelStyles[0].transparent);

    // An opaque label takes the mark's colour as its background; on the white background its text
    // is 0x00FFFFFF.
    s.marks.labelsTransparent = false;
    s.vm.state().whiteBackground = true;
    o = markOverlay(s.inputs(), g, false, true);
    EXPECT_EQ(o.lines[1].colour, s.cfg.channels.colors.rows[1][2]);
    EXPECT_FALSE(o.labelStyles[1].transparent);
    EXPECT_EQ(o.labelStyles[1].background, o.lines[1].colour);
    EXPECT_EQ(o.labelStyles[1].text, 0x00FFFFFFu);

    // A column of 500 pixels for 1000 frames: mark 501 at column 250.
    EXPECT_EQ(markLineX(501, OverlayGeometry{505, 100, 4, 2}, 1000), 254);
}

TEST(MarkOverlay, LabelsDuringARun) {
    Scene live(true);
    // With the third argument true, the fourth decides whether the texts go on the picture; the
    // labels stay hidden either way.
    MarkOverlay o = markOverlay(live.inputs(), OverlayGeometry{1005, 505}, true, true);
    EXPECT_FALSE(o.labelsVisible);
    EXPECT_TRUE(o.textsOnPicture);
    EXPECT_FALSE(o.texts[1].empty());
    o = markOverlay(live.inputs(), OverlayGeometry{1005, 505}, true, false);
    EXPECT_FALSE(o.textsOnPicture);
    EXPECT_TRUE(o.texts[1].empty());
    // Hiding the marks empties the texts and the labels, yet drawn stays true; only an empty
    // buffer clears it.
    live.vm.state().marksShown = false;
    o = markOverlay(live.inputs(), OverlayGeometry{1005, 505}, false, true);
    EXPECT_FALSE(o.labelsVisible);
    EXPECT_TRUE(o.texts[0].empty());
    EXPECT_TRUE(o.drawn);  // the lines stay
    live.vm.clearBuffer();
    EXPECT_FALSE(markOverlay(live.inputs(), OverlayGeometry{1005, 505}, false, true).drawn);
}

TEST(MarkOverlay, ADragMeasuresTheMovedMarkAndWhatSpansBoth) {
    // After each step of a drag of Mark1 the texts read as a full overlay
    // reads them, whether Mark2's text stands or spans both marks.
    struct Case {
        int32_t type2;
    } const cases[] = {{0}, {2}, {20}, {21}};
    for (const Case& c : cases) {
        Scene s;
        s.vm.state().displayWidth = 1000;
        s.vm.state().mark1 = 100;
        s.vm.state().mark2 = 700;
        s.marks.settings.MarkType1 = 2;
        s.marks.settings.MarkType2 = c.type2;
        const OverlayGeometry g{1005, 505, 4, 2};
        MarkOverlay o = markOverlay(s.inputs(), g, false, true);
        for (const int32_t position : {150, 420, 699, 900}) {
            s.vm.state().mark1 = position;
            // Passing the previous overlay and mark 1 updates it from the moved mark. Each step
            // must match a full recomputation, including when Mark1 crosses Mark2 at 900.
            o = markOverlay(s.inputs(), g, false, true, &o, 1);
            const MarkOverlay full = markOverlay(s.inputs(), g, false, true);
            EXPECT_EQ(o.texts, full.texts) << c.type2 << " at " << position;
        }
    }
    // A text that was not made is made.
    Scene s;
    // A default overlay has no texts, so the update must build Mark2's text rather than keep an
    // empty one.
    MarkOverlay hidden;
    EXPECT_EQ(markOverlay(s.inputs(), OverlayGeometry{1005, 505}, false, true, &hidden, 1).texts[1],
              markLabelText(s.inputs(), 2));
}

TEST(MarkMouse, TheNearerMarkMovesAndATieMovesMark1) {
    Scene s;
    ViewState& v = s.vm.state();
    v.displayWidth = 1000;
    v.mark1 = 100;
    v.mark2 = 300;
    s.marks.settings.Mark1_V = 10;
    s.marks.settings.Mark2_V = 100;
    const OverlayGeometry g{1005, 505, 4, 2};
    // Column 204 is screen position 200, as far from either mark; row 55 likewise.
    MarkMove mv = markMouseDown(v, s.marks, 204, 55, g);
    EXPECT_EQ(mv.xMark, 1);
    EXPECT_EQ(mv.yMark, 1);
    EXPECT_EQ(v.mark1, 200);
    EXPECT_EQ(s.marks.settings.Mark1_V, 55);
    // Dragging keeps moving the same marks.
    mv = markMouseMove(v, s.marks, 600, 0, g);
    EXPECT_TRUE(mv.moved);
    EXPECT_EQ(v.mark1, 596);
    EXPECT_EQ(s.marks.settings.Mark1_V, 2);  // not above U
    EXPECT_EQ(mv.row, 2);
    markMouseUp(s.marks);
    // After mouse-up, a move changes nothing until the next press.
    EXPECT_FALSE(markMouseMove(v, s.marks, 900, 300, g).moved);
    EXPECT_EQ(v.mark1, 596);
    // Near Mark2 in x, near Mark1 in y; left of the plot is position 1.
    mv = markMouseDown(v, s.marks, 310, 20, g);
    EXPECT_EQ(mv.xMark, 2);
    EXPECT_EQ(mv.yMark, 1);
    EXPECT_EQ(v.mark2, 306);
    markMouseDown(v, s.marks, 0, 20, g);
    EXPECT_EQ(v.mark2, 1);
    // Columns past the plot clamp to the last position, 1000.
    EXPECT_EQ(markPositionAt(5000, g, 1000), 1000);
}

TEST(MarkMouse, LabelPlacementAndClick) {
    EXPECT_EQ(markLabelTop(100, 40, 500, 30), 138);  // below the mouse
    EXPECT_EQ(markLabelTop(470, 40, 500, 30), 452);  // above it near the bottom
    EXPECT_EQ(markLabelTop(10, 40, 50, 30), 33);     // never above the image top + 3
    // The label normally sits 8 right of the line: 100 + 8. When it would pass the right edge, it
    // ends 8 left of the line: 950 − 80 − 8 = 862. Too wide a label goes to the last argument.
    EXPECT_EQ(markLabelLeft(100, 80, 1000, 0), 108);
    EXPECT_EQ(markLabelLeft(950, 80, 1000, 0), 862);  // right-aligned left of the line
    EXPECT_EQ(markLabelLeft(50, 900, 500, 7), 7);

    Scene s;
    s.vm.state().mark1 = 1;
    s.vm.state().mark2 = 40;
    s.marks.settings.Mark2_V = 20;
    // A label click steps its mark back one position and the mark's row up one; Mark1 already at
    // position 1 stays.
    markLabelClick(s.vm.state(), s.marks, 1);
    markLabelClick(s.vm.state(), s.marks, 2);
    EXPECT_EQ(s.vm.state().mark1, 1);
    EXPECT_EQ(s.vm.state().mark2, 39);
    EXPECT_EQ(s.marks.settings.Mark2_V, 19);
}

// ---------------------------------------------------------------- menus

TEST(MarkMenus, ItemsAndCaptions) {
    MarkState m;
    // Mark1 has 15 type items and Mark2 has 18; the extra rate items exist only for Mark2.
    const auto one = markTypeItems(m, 1);
    const auto two = markTypeItems(m, 2);
    ASSERT_EQ(one.size(), 15u);
    ASSERT_EQ(two.size(), 18u);
    EXPECT_EQ(one[0].objectName, "menuMarkInst1");
    EXPECT_EQ(one[0].caption, "瞬时值");
    EXPECT_EQ(two[4].objectName, "menuMark1PerFrq2");
    std::vector<std::string> hidden, captions;
    for (const auto& item : two) {
        if (!item.visible) hidden.push_back(item.objectName);
        captions.push_back(item.caption);
    }
    EXPECT_EQ(hidden, (std::vector<std::string>{"menuMarkRatio2", "menuMarkRatioR2",
                                                "menuMarkPeriod2", "menuMarkIncN2"}));
    EXPECT_EQ(captions[8], "n次谐波量(n=2)");
    EXPECT_EQ(captions[10], "算法m计算值(m=0)");
    EXPECT_EQ(captions[11], "前n点变化率(n=10)");
    EXPECT_EQ(captions[12], "相对变化率(n=10)");
    EXPECT_EQ(captions[13], "前n点周期(n=10)");
    EXPECT_EQ(captions[14], "n周波增量(n=2)");
    // Each caption carries the mark's own parameter, so Mark1's increment caption shows n=1 while
    // Mark2's shows n=2.
    EXPECT_EQ(markTypeCaption(m, 1, 18), "n周波增量(n=1)");
    EXPECT_EQ(markTypeCaption(m, 1, 15), "");  // Mark1 has no rate items
}

TEST(MarkMenus, PromptsAndWhatTheyTake) {
    MarkState m;
    MarkPrompt p = markTypePrompt(m, 1, 12, false);
    EXPECT_EQ(p.kind, MarkPromptKind::InputBox);
    EXPECT_EQ(p.title, "瞬时显示n次谐波量");
    EXPECT_EQ(p.prompt, "请输入谐波次数n(n>=0):    ");
    EXPECT_EQ(p.value, "2");
    // The last argument true suppresses any prompt for a type that would otherwise ask one.
    EXPECT_EQ(markTypePrompt(m, 1, 12, true).kind, MarkPromptKind::None);  // start-up asks nothing
    EXPECT_EQ(markTypePrompt(m, 1, 18, false).prompt, "请输入周波n(n>0):   ");
    EXPECT_EQ(markTypePrompt(m, 2, 18, false).prompt, "请输入周波数n(n>0):   ");
    EXPECT_EQ(markTypePrompt(m, 2, 16, false).title, "计算相对变化率用前n个采样点");
    EXPECT_EQ(markTypePrompt(m, 2, 17, false).prompt, "请输入周期用点数n(>=2):   ");
    EXPECT_EQ(markTypePrompt(m, 1, 14, false).kind, MarkPromptKind::AlgorithmDialog);
    EXPECT_EQ(markTypePrompt(m, 2, 19, false).kind, MarkPromptKind::SpeedDialog);
    EXPECT_EQ(markTypePrompt(m, 2, 2, false).kind, MarkPromptKind::None);

    struct Case {
        int mark;
        int32_t type;
        const char* typed;
        const char* caption;
    };
    // Each typed text changes mark state m in order, so "abc" keeps the 0 left by "-3" and ""
    // keeps 10. Negative numbers become 0, spaces are trimmed, and "1" for type 15 becomes 2.
    for (const Case& c :
         {Case{1, 12, "5", "n次谐波量(n=5)"}, Case{1, 12, "-3", "n次谐波量(n=0)"},
          Case{1, 12, "abc", "n次谐波量(n=0)"}, Case{2, 15, "1", "前n点变化率(n=2)"},
          Case{2, 16, " 30 ", "相对变化率(n=30)"}, Case{2, 17, "", "前n点周期(n=10)"},
          Case{2, 18, "-1", "n周波增量(n=0)"}})
        EXPECT_EQ(applyMarkPromptText(m, c.mark, c.type, c.typed), c.caption) << c.typed;
    EXPECT_EQ(m.settings.MarkHarmonics1, 0);
    EXPECT_EQ(m.settings.MarkHarmonics2, 2);
    // The chosen number is clamped to the algorithm count: 7 of 3 becomes 2, −1 becomes 0, and a
    // count of 0 gives 0.
    EXPECT_EQ(applyMarkAlgorithm(m, 2, 7, 3), "算法m计算值(m=2)");
    EXPECT_EQ(applyMarkAlgorithm(m, 2, -1, 3), "算法m计算值(m=0)");
    EXPECT_EQ(applyMarkAlgorithm(m, 1, 5, 0), "算法m计算值(m=0)");
    setMarkType(m, 2, 16);
    EXPECT_EQ(m.settings.MarkType2, 16);
}

TEST(MarkMenus, StartupRestoresTheStoredTypes) {
    // −1 and everything past 21 restore as 0. Types 8 to 11, 19, 22 and 23 also restore as 0 for
    // both marks, and 15 to 17 only for Mark2.
    for (int32_t t = -1; t <= 23; ++t) {
        const bool both =
            (t >= 0 && t <= 7) || t == 12 || t == 13 || t == 14 || t == 18 || t == 20 || t == 21;
        const bool mark2Only = t == 15 || t == 16 || t == 17;
        EXPECT_EQ(restoredMarkType(1, t), both ? t : 0) << t;
        EXPECT_EQ(restoredMarkType(2, t), both || mark2Only ? t : 0) << t;
    }
}

TEST(MarkMenus, SpeedDialog) {
    MarkState m;
    m.settings.MarkAnalSpeedNumS2 = 7;
    m.settings.MarkAnalSpeedNumP2 = 3;
    m.settings.MarkAnalSpeedScale = 0.5f;
    SpeedDialogFields f = speedDialogFields(m, 2);
    EXPECT_EQ(f.numS, "7");
    EXPECT_EQ(f.numP, "3");
    EXPECT_EQ(f.threshold, "0");
    EXPECT_EQ(f.scale, "0.50");
    EXPECT_EQ(f.units, "r/min");

    // (3071 − 2048) × 5 / 2047 ≈ 2.499, shown to one decimal as 2.5. Codes beyond the max read as
    // 5.0 V.
    EXPECT_EQ(speedVoltText("3071", 2048, 4095), "等价电压2.5V");
    EXPECT_EQ(speedVoltText("abc", 2048, 4095), "等价电压0.0V");
    EXPECT_EQ(speedVoltText("99999", 2048, 4095), "等价电压5.0V");
    EXPECT_EQ(speedVoltText("-5", 2048, 4095), "等价电压-5.0V");

    // The fields are taken in the order counts, pulses, threshold, scale, units. Zero or
    // non-number counts become 1, a threshold over the max clamps to 4095, and an unparsable scale
    // becomes 1.0.
    applySpeedDialog(m, 2, {"0", "x", "5000", "y", "转/分"}, 2048, 4095);
    EXPECT_EQ(m.settings.MarkAnalSpeedNumS2, 1);
    EXPECT_EQ(m.settings.MarkAnalSpeedNumP2, 1);
    EXPECT_EQ(m.settings.MarkAnalSpeedThresholdV, 4095);
    EXPECT_EQ(m.settings.MarkAnalSpeedScale, 1.0f);
    EXPECT_EQ(m.settings.MarkSpeedUnit, "转/分");
    // A threshold of −3 ends at 2048 when the zero is 2048.5.
    applySpeedDialog(m, 1, {"12", "4", "-3", "2.5", ""}, 2048.5, 4095);
    EXPECT_EQ(m.settings.MarkAnalSpeedNumS1, 12);
    EXPECT_EQ(m.settings.MarkAnalSpeedNumP1, 4);
    EXPECT_EQ(m.settings.MarkAnalSpeedThresholdV, 2048);
    EXPECT_EQ(m.settings.MarkAnalSpeedScale, 2.5f);
    EXPECT_EQ(m.settings.MarkAnalSpeedNumS2, 1);  // Mark2's counts untouched
}

TEST(MarkState, SettingsRoundTripLeavesThePositionsToTheView) {
    config::MarkSettings stored;
    stored.MarkType1 = 19;
    stored.Mark1 = 42;
    config::ViewSettings view;
    view.IDTraceTrans = 0;
    // An IDTraceTrans of 0 loads as opaque labels.
    MarkState m = markStateFromSettings(stored, view);
    EXPECT_FALSE(m.labelsTransparent);
    EXPECT_EQ(m.type(1), 19);
    m.settings.Mark1 = 1;  // not used
    m.settings.MarkHarmonics2 = 9;
    config::MarkSettings out;
    out.Mark1 = 77;
    // Writing back copies types and parameters but leaves the stored mark positions, so out.Mark1
    // keeps 77.
    markStateToSettings(m, out, view);
    EXPECT_EQ(out.Mark1, 77);
    EXPECT_EQ(out.MarkHarmonics2, 9);
    EXPECT_EQ(out.MarkType1, 19);
    EXPECT_EQ(view.IDTraceTrans, 0);
}

}  // namespace
