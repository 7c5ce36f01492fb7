// The numbers behind the waveform: grid cells in the three value modes, the
// grid's layout, its display-order moves, and the text table's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/text_table.h"

using namespace movanta;
using namespace movanta::display;

namespace {

config::Configuration card(int bits) {
    config::Configuration cfg;
    cfg.card.ADBit = bits;
    cfg.card.VZero = bits == 16 ? 32768.0f : 2048.0f;
    cfg.card.VMax = bits == 16 ? 65535.0f : 4095.0f;
    cfg.channels.setDefaults(cfg.card.VZero);
    return cfg;
}

struct CellCase {
    int bits;
    int kind;
    int digits;
    uint16_t word;
    GridValueMode mode;
    const char* text;
};

TEST(GridCell, EachModeByChannelKind) {
    const CellCase cases[] = {
        {12, 1, 4, 2457, GridValueMode::Direct, "0.9990"},
        {16, 1, 4, 39321, GridValueMode::Direct, "0.99994"},
        {12, 1, 4, 2048, GridValueMode::Hex, "0800"},
        {16, 1, 4, 65535, GridValueMode::Hex, "FFFF"},
        {12, 2, 0, 2048, GridValueMode::Direct, "2048"},  // a count shows the word
        {12, 3, 0, 7, GridValueMode::Direct, "7"},
        {12, 9, 2, 3000, GridValueMode::Direct, ""},      // a period has no direct value
        {12, 1, 4, 2457, GridValueMode::Engineering, "0.9990"},
        {12, 1, 2, 4095, GridValueMode::Engineering, "5.00"},
        {12, 3, 0, 1234, GridValueMode::Engineering, "1234"},
    };
    for (const auto& c : cases) {
        config::Configuration cfg = card(c.bits);
        config::AnalogChannel ch;
        ch.ChnIDDC = c.kind;
        ch.ChnDigiPoint = c.digits;
        EXPECT_EQ(gridAnalogCell(cfg, ch, c.word, c.mode, 1000.0, 20.0), c.text)
            << c.bits << " bits, kind " << c.kind << ", word " << c.word;
    }
}

TEST(GridCell, KindColumnAndLayout) {
    config::Configuration cfg = card(12);
    cfg.channels.Analog_Num = 2;
    cfg.channels.SW_Num = 3;
    cfg.channels.analog[1].ChnUnits = "kV";
    EXPECT_EQ(gridKindText(cfg, 1, GridValueMode::Engineering), "kV");
    EXPECT_EQ(gridKindText(cfg, 1, GridValueMode::Direct), "直接AD");
    EXPECT_EQ(gridKindText(cfg, 1, GridValueMode::Hex), "Hex");
    EXPECT_EQ(gridKindText(cfg, 3, GridValueMode::Hex), "开关量");

    // n = trunc(width / column) − 2, at least 4; n + 3 columns; step n − 1.
    EXPECT_EQ(gridLayout(640, 64).visible, 8);
    EXPECT_EQ(gridLayout(640, 64).columns, 11);
    EXPECT_EQ(gridLayout(640, 64).largeStep, 7);
    EXPECT_EQ(gridLayout(100, 64).visible, 4);
    EXPECT_EQ(gridStartFor(95, 100, 8), 92);
    EXPECT_EQ(gridStartFor(5, 4, 8), 0);

    // The value columns give way so that the display-order column fits
    // beside them, down to what the widest value needs.
    struct Case {
        int client, fixed, visible, needed, width;
    } widths[] = {
        {880, 242, 10, 60, 63},   // (880 − 242) / 10
        {880, 242, 10, 70, 70},   // the values need more: the grid scrolls
        {2000, 242, 20, 60, 72},  // never wider than the default column
        {100, 242, 4, 0, 1},
    };
    for (const Case& c : widths)
        EXPECT_EQ(gridValueColumnWidth(c.client, c.fixed, c.visible, 72, c.needed), c.width) << c.client;
}

config::GridOrder identity() {
    config::GridOrder o{};
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<uint16_t>(i);
    return o;
}

TEST(GridOrderMoves, RowsBetweenShiftByOne) {
    // The channel in row 5 typed to 0 goes to the top; rows 0..4 move down.
    config::GridOrder o = identity();
    EXPECT_TRUE(moveGridRow(o, 8, 5, 0));
    EXPECT_EQ((std::vector<int>(o.begin(), o.begin() + 8)), (std::vector<int>{1, 2, 3, 4, 5, 0, 6, 7}));
    // Down: the rows between move up.
    o = identity();
    EXPECT_TRUE(moveGridRow(o, 8, 1, 4));
    EXPECT_EQ((std::vector<int>(o.begin(), o.begin() + 8)), (std::vector<int>{0, 4, 1, 2, 3, 5, 6, 7}));
    // Beyond the last row: clamped; the same row: nothing.
    o = identity();
    EXPECT_TRUE(moveGridRow(o, 4, 0, 99));
    EXPECT_EQ((std::vector<int>(o.begin(), o.begin() + 4)), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_FALSE(moveGridRow(o, 4, 2, 2));
    EXPECT_EQ(typedGridRow("x"), 0);
    EXPECT_EQ(typedGridRow("3"), 3);
}

/// Two analog channels and one binary word over 30 frames; trigger at 10.
struct Record {
    config::Configuration cfg = card(12);
    std::vector<uint16_t> words;
    ViewModel vm;

    Record() {
        cfg.channels.Analog_Num = 2;
        cfg.channels.SW_Num = 2;
        cfg.channels.applyOneChannelPerLine();
        cfg.channels.analog[0].ChnName = "Ua";
        cfg.channels.analog[1].ChnName = "Ib";
        cfg.channels.analog[1].ChnUnits = "A";
        cfg.channels.analog[1].ChnCoeB = 2.0f;
        cfg.channels.analog[1].ChnDigiPoint = 2;
        cfg.channels.sw[0].SWName = "K1";
        cfg.channels.sw[1].SWName = "K2";
        for (int q = 0; q < 30; ++q) {
            words.push_back(static_cast<uint16_t>(2048 + q));
            words.push_back(static_cast<uint16_t>(4095 - q));
            words.push_back(static_cast<uint16_t>(q % 2 ? 0x2 : 0x1));
        }
        vm.setChannelModel(&cfg.channels);
        ViewBuffer b;
        b.words = words;
        b.stride = 3;
        b.frames = 30;
        b.blocks = 3;
        b.samplesPerBlock = 10;
        b.triggerBlock = 1;
        b.triggerOffset = 0;
        b.sampleRate = 1000.0;
        vm.setBuffer(b);
    }
};

TEST(GridFill, TimeRowFrameRowAndRowsInDisplayOrder) {
    Record r;
    GridInput in;
    in.config = &r.cfg;
    in.view = &r.vm;
    in.gridStart = 8;
    in.visible = 4;
    in.order = identity();
    in.order[0] = 3;  // Ua at the bottom, the others move up
    in.order[1] = 0;
    in.order[2] = 1;
    in.order[3] = 2;
    const GridContents g = fillGrid(in);
    ASSERT_EQ(g.columns, 7);
    ASSERT_EQ(g.rows.size(), 6u);
    EXPECT_EQ(g.rows[0][0], "  \\时间");
    EXPECT_EQ(g.rows[1][1], "单位\\点");
    EXPECT_EQ(g.rows[0][6], "显示顺序");
    // Column 2 is frame 9; the trigger frame 11 reads 0.
    EXPECT_EQ(g.rows[1][2], "9");
    EXPECT_EQ(g.rows[0][2], "-2");
    EXPECT_EQ(g.rows[0][4], "0");
    EXPECT_EQ(g.rows[2][0], "Ib");
    EXPECT_EQ(g.rows[2][1], "A");
    EXPECT_EQ(g.rows[2][6], "0");
    EXPECT_EQ(g.rows[5][0], "Ua");
    EXPECT_EQ(g.rows[5][2], "0.0195");  // (2056 − 2048) / 2047 × 5
    EXPECT_EQ(g.rows[3][0], "K1");
    EXPECT_EQ(g.rows[3][2], "1");
    EXPECT_EQ(g.rows[4][2], "0");
    EXPECT_EQ(g.rows[4][3], "1");
}

TEST(TextTable, HeaderAndCrLfLayoutInEveryMode) {
    Record r;
    TextTableInput in;
    in.config = &r.cfg;
    in.buffer = &r.vm.buffer();
    in.xStart = 9;
    in.displayWidth = 3;
    in.traces = {1, 0, 2 + 1};  // Ib, Ua, K2
    struct Case {
        GridValueMode mode;
        const char* text;
    } cases[] = {
        {GridValueMode::Engineering,
         "时间\t通道名：\tIb\tUa\tK2\r\n(ms)\t点\\单位：\tA\tV\t[开关量]"
         "\r\n-1.00\t10\t9.96\t0.0220\t高电平"
         "\r\n0.00\t11\t9.95\t0.0244\t低电平"
         "\r\n1.00\t12\t9.95\t0.0269\t高电平"},
        {GridValueMode::Direct,
         "时间\t通道名：\tIb\tUa\tK2\r\n(ms)\t点\\单位：\t[直接AD]V\t[直接AD]V\t[开关量]"
         "\r\n-1.00\t10\t4.98\t0.0220\t高电平"
         "\r\n0.00\t11\t4.98\t0.0244\t低电平"
         "\r\n1.00\t12\t4.97\t0.0269\t高电平"},
        {GridValueMode::Hex,
         "时间\t通道名：\tIb\tUa\tK2\r\n(ms)\t点\\单位：\t[原始值]\t[原始值]\t[开关量]"
         "\r\n-1.00\t10\t4086\t2057\t高电平"
         "\r\n0.00\t11\t4085\t2058\t低电平"
         "\r\n1.00\t12\t4084\t2059\t高电平"},
    };
    for (const auto& c : cases) {
        in.mode = c.mode;
        std::string out;
        std::vector<std::size_t> pieces;
        in.chunkFrames = 2;
        EXPECT_TRUE(writeTextTable(in, [&](std::string_view s) {
            out += s;
            pieces.push_back(s.size());
            return true;
        }));
        EXPECT_EQ(out, c.text) << static_cast<int>(c.mode);
        EXPECT_EQ(pieces.size(), 2u);  // two frames, then the last one
    }
    // The oscilloscope's table has one unit cell: the last trace's.
    in.oscilloscope = true;
    in.traces = {0, 1};
    in.mode = GridValueMode::Engineering;
    std::string out;
    writeTextTable(in, [&](std::string_view s) { out += s; return true; });
    EXPECT_EQ(out.substr(0, out.find("\r\n-1.00")), "时间\t通道名：\tUa\tIb\r\n(ms)\t点\\单位：\tA");
    // A sink that stops ends the table.
    int calls = 0;
    EXPECT_FALSE(writeTextTable(in, [&](std::string_view) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(textFileHead("记录"), "记录\r\r\n");
}

}  // namespace
