#include <gtest/gtest.h>

#include <limits>

#include "base/gbk.h"
#include "config/dialog_rules.h"
#include "test_support.h"

namespace movanta::config {
namespace {

/// The model as it stands after loading: every channel its own line.
Configuration loadedDefaults() {
    Configuration cfg;
    CardCapacity cap;
    cfg.setDefaults(cap, Instance{});
    cfg.channels.applyOneChannelPerLine();
    cfg.card.NumChn = static_cast<int16_t>(cfg.channels.numChn());
    return cfg;
}

GroupDialogInput groupInput(const char* analog, const char* binary) {
    return GroupDialogInput{analog, binary, "50.00", "20.00", "1"};
}

TEST(GroupDialog, AcceptsConsistentCounts) {
    Configuration cfg = loadedDefaults();
    CardCapacity cap;
    EXPECT_EQ(confirmGroupDialog(cfg, groupInput("8", "17"), cap), std::nullopt);
    EXPECT_EQ(cfg.channels.Analog_Num, 8);
    EXPECT_EQ(cfg.channels.Total_Line, 8);
    EXPECT_EQ(cfg.channels.SW_Num, 17);
    EXPECT_EQ(cfg.card.NumChn, 10);
    EXPECT_EQ(cfg.card.BegChn, 8);
    EXPECT_EQ(cfg.channels.lines[7].members[0], 7);
    EXPECT_EQ(groupDialogAfterClose(cfg), std::nullopt);
}

TEST(GroupDialog, RefusalsKeepTheDialogOpenAndChangeNothing) {
    struct Case {
        const char* name;
        const char* analog;
        const char* binary;
        bool bound;
        int maxSwitch;
        int maxWords;
        void (*prepare)(ChannelModel&);
        DialogMessage expected;
    };
    // clang-format off
    const Case cases[] = {
        {"more channels than lines", "101", "0", false, 192, 112, nullptr,
         {"模拟通道线路配置错误!", "不允许退出"}},
        {"more channels than the model holds, lines agreeing", "101", "0", false, 192, 200,
         [](ChannelModel& m) { m.lines[99].APhaseNum = 2; },
         {"模拟通道线路配置错误!", "不允许退出"}},
        {"negative count", "-1", "0", false, 192, 112, nullptr,
         {"模拟通道线路配置错误!", "不允许退出"}},
        {"line one short", "4", "0", false, 192, 112,
         [](ChannelModel& m) { m.lines[1].APhaseNum = 2; m.lines[2].APhaseNum = 0; m.analog[3].ChnGroupNo = 50; },
         {"组1通道太少!", "通道分组错误"}},
        {"line with too many", "4", "0", false, 192, 112,
         [](ChannelModel& m) { m.lines[1].APhaseNum = 2; m.lines[2].APhaseNum = 0; m.analog[2].ChnGroupNo = 1; m.analog[3].ChnGroupNo = 1; },
         {"组1通道太多!", "通道分组错误"}},
        {"card takes fewer switches", "4", "17", true, 16, 112, nullptr,
         {"采集卡不支持这么多开关量通道!", "不允许退出"}},
        {"frame too wide", "8", "17", false, 192, 9, nullptr,
         {"AD板总通道数超过了 9", "不允许退出"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Configuration cfg = loadedDefaults();
        if (c.prepare) c.prepare(cfg.channels);
        const std::string before = testing::channelSnapshot(cfg);
        CardCapacity cap;
        cap.bound = c.bound;
        cap.maxSwitch = c.maxSwitch;
        cap.maxFrameWords = c.maxWords;
        // The line-wide values are typed too: a refusal must not take them either.
        const GroupDialogInput in{c.analog, c.binary, "60", "-103", "3"};
        EXPECT_EQ(confirmGroupDialog(cfg, in, cap), c.expected) << c.name;
        EXPECT_TRUE(testing::channelSnapshot(cfg) == before) << c.name;
    }
}

TEST(GroupDialog, LineValuesAreNormalised) {
    struct Case {
        const char* acFrq;
        const char* envTemp;
        const char* pages;
        float ac, env;
        int totalPages;
    };
    const float big = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"60", "-103", "3", 60.0f, -103.0f, 3},
        {"abc", "x", "0", 50.0f, 20.0f, 1},
        {"0", "", "-4", 0.001f, 20.0f, 1},
        {"1e39", "-1e300", "2", big, -big, 2},  // beyond a float: held at its largest value
        {"49.999", "20.004", "1", 49.999f, 20.004f, 1},
    };
    for (const Case& c : cases) {
        Configuration cfg = loadedDefaults();
        confirmGroupDialog(cfg, GroupDialogInput{"4", "0", c.acFrq, c.envTemp, c.pages}, CardCapacity{});
        EXPECT_EQ(cfg.channels.ACFrq, c.ac) << c.acFrq;
        EXPECT_EQ(cfg.channels.EnvTemp, c.env) << c.envTemp;
        EXPECT_EQ(cfg.channels.TotalPages, c.totalPages) << c.pages;
    }
    Configuration cfg = loadedDefaults();
    cfg.card.ChnFrq = 10000.0f;
    EXPECT_EQ(groupDialogPointsPerCycle(cfg, "50"), 200);
    EXPECT_EQ(groupDialogPointsPerCycle(cfg, "20000"), 1);
    EXPECT_EQ(groupDialogPointsPerCycle(cfg, "-5"), 10000000);
}

TEST(GroupDialog, ShownValuesConfirmedAsTheyAreStayExact) {
    Configuration cfg = loadedDefaults();
    ASSERT_EQ(confirmGroupDialog(cfg, groupInput("4", "0"), CardCapacity{}), std::nullopt);
    cfg.channels.ACFrq = 49.987f;
    cfg.channels.EnvTemp = -103.456f;
    const GroupDialogInput shown = groupDialogFields(cfg.channels);
    EXPECT_EQ(shown.acFrq, "49.99");
    EXPECT_EQ(shown.envTemp, "-103.46");
    EXPECT_EQ(shown.analog, "4");
    const std::string before = testing::channelSnapshot(cfg);
    EXPECT_EQ(confirmGroupDialog(cfg, shown, CardCapacity{}), std::nullopt);
    EXPECT_TRUE(testing::channelSnapshot(cfg) == before);
}

TEST(GroupDialog, TypedCountsPagesAndProbeHint) {
    EXPECT_EQ(groupDialogTypedCount("8", 4, 100), 8);
    EXPECT_EQ(groupDialogTypedCount("250", 4, 192), 192);
    EXPECT_EQ(groupDialogTypedCount("-3", 4, 100), 0);
    EXPECT_EQ(groupDialogTypedCount("x", 4, 100), 4);
    EXPECT_EQ(groupDialogTotalPages("0"), 1);
    EXPECT_EQ(groupDialogTotalPages("x"), 1);
    EXPECT_EQ(groupDialogTotalPages("5"), 5);

    ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 4;
    m.analog[3].ChnName = "室温";
    struct Case {
        const char* typed;
        const char* hint;
    };
    const Case cases[] = {
        {"-103", "<=-100时用室温探头:室温"}, {"-103.9", "<=-100时用室温探头:室温"},
        {"-104", "<=-100时用室温探头:?"},    {"-99.5", "<=-100时用室温探头:?"},
        {"-100", "<=-100时用室温探头:Chn0"}, {"-1e300", "<=-100时用室温探头:?"},
        {"abc", "<=-100时用室温探头:?"},
    };
    for (const Case& c : cases) EXPECT_EQ(groupDialogProbeHint(m, c.typed), c.hint) << c.typed;
}

TEST(ChannelDialog, StoresEachColumnWithinItsLimits) {
    Configuration cfg = loadedDefaults();
    cfg.channels.TotalPages = 2;
    const std::string longName(30, 'x');
    const std::string chineseName = "发电机定子绕组温度测点一号发电机定子绕组温度测点";  // 24 characters
    std::vector<ChannelColumn> cols = {
        {"0", chineseName, "7", "kA", "0.5", "2", "周期", "1.5", "外轮廓", "9", "abc", "1"},
        {"1", longName + longName, "-1", "V", "x", "y", "nonsense", "z", "?", "z", "70000", "9999"},
    };
    confirmChannelDialog(cfg, cols, {"L0", "L1"});
    const AnalogChannel& a = cfg.channels.analog[0];
    EXPECT_EQ(base::utf8ToGbk(a.ChnName).size(), 38u);  // 19 characters fit in 39 bytes, none split
    EXPECT_EQ(a.ChnName, chineseName.substr(0, 19 * 3));
    EXPECT_EQ(a.ChnPageNo, 1);
    EXPECT_EQ(a.ChnCoeA, 0.5f);
    EXPECT_EQ(a.ChnCoeB, 2.0f);
    EXPECT_EQ(a.ChnIDDC, 9);
    EXPECT_EQ(a.ChnPreAmp, 1.5f);
    EXPECT_EQ(a.ChnACompressType, 5);
    EXPECT_EQ(a.ChnDigiPoint, 7);
    EXPECT_EQ(a.ChnAxialZero, 2048);
    EXPECT_EQ(a.ChnYWeight, 5);
    const AnalogChannel& b = cfg.channels.analog[1];
    EXPECT_EQ(b.ChnName, std::string(39, 'x'));
    EXPECT_EQ(b.ChnPageNo, 0);
    EXPECT_EQ(b.ChnCoeA, 0.0f);
    EXPECT_EQ(b.ChnCoeB, 1.0f);
    EXPECT_EQ(b.ChnIDDC, 0);
    EXPECT_EQ(b.ChnPreAmp, 1.0f);
    EXPECT_EQ(b.ChnACompressType, 0);
    EXPECT_EQ(b.ChnDigiPoint, 4);
    EXPECT_EQ(b.ChnAxialZero, 2048);
    EXPECT_EQ(b.ChnYWeight, 2000);
    EXPECT_EQ(cfg.channels.lines[1].AName, "L1");
    EXPECT_EQ(cfg.channels.lines[1].APhaseNum, 1);
    EXPECT_EQ(cfg.channels.lines[2].APhaseNum, 0);
}

TEST(ChannelDialog, TypedValuesNeverDivideByZero) {
    struct Case {
        const char* coeA;
        const char* coeB;
        const char* preAmp;
        float a, b, amp;
    };
    const float big = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"0", "0", "0", 0.0f, 1.0f, 1.0f},
        {"1", "-0.0", "0.0000", 1.0f, 1.0f, 1.0f},
        {"-2.5", "-3", "-2", -2.5f, -3.0f, -2.0f},  // negative gains are real (inverted sensors)
        {"1e39", "-1e39", "1e300", big, -big, big},
        {"1E-3", "2.5e2", "0.25", 0.001f, 250.0f, 0.25f},
    };
    for (const Case& c : cases) {
        Configuration cfg = loadedDefaults();
        confirmChannelDialog(
            cfg,
            {{"0", "C", "0", "V", c.coeA, c.coeB, "直流", c.preAmp, "中点值", "4", "2048", "100"}},
            {"G"});
        const AnalogChannel& ch = cfg.channels.analog[0];
        EXPECT_EQ(ch.ChnCoeA, c.a) << c.coeA;
        EXPECT_EQ(ch.ChnCoeB, c.b) << c.coeB;
        EXPECT_EQ(ch.ChnPreAmp, c.amp) << c.preAmp;
    }
}

TEST(ChannelDialog, OpenAndConfirmChangesNothing) {
    Configuration cfg = loadedDefaults();
    cfg.channels.TotalPages = 3;
    ChannelModel& m = cfg.channels;
    // Calibrated coefficients carry more digits than the grid shows.
    m.analog[0].ChnCoeA = 0.123456789f;
    m.analog[0].ChnCoeB = 98.7654321f;
    m.analog[0].ChnPreAmp = 1.23456f;
    m.analog[1].ChnName = "定子电流";
    m.analog[1].ChnUnits = "kA";
    m.analog[1].ChnIDDC = 9;
    m.analog[1].ChnPageNo = 2;
    m.analog[1].ChnACompressType = 3;
    m.analog[1].ChnDigiPoint = 0;
    m.analog[1].ChnAxialZero = 0;
    m.analog[1].ChnYWeight = 2000;
    m.analog[2].ChnCoeA = -1.5e12f;
    m.analog[3].ChnIDDC = 7;
    std::vector<ChannelColumn> cols;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        cols.push_back(channelColumnFor(m.analog[i], i));
        names.push_back(m.lines[i].AName);
    }
    EXPECT_EQ(cols[0][kChnRowCoeA], "0.123457");
    EXPECT_EQ(cols[0][kChnRowCoeB], "98.76543");
    EXPECT_EQ(cols[0][kChnRowPreAmp], "1.2346");
    EXPECT_EQ(cols[1][kChnRowKind], "周期");
    EXPECT_EQ(cols[2][kChnRowCoeA], "-1.5E+12");
    const std::string before = testing::channelSnapshot(cfg);
    confirmChannelDialog(cfg, cols, names);
    EXPECT_TRUE(testing::channelSnapshot(cfg) == before);
    // A changed text is taken as typed.
    cols[0][kChnRowCoeA] = "0.123457";
    cols[0][kChnRowCoeB] = "98.7654";
    confirmChannelDialog(cfg, cols, names);
    EXPECT_EQ(m.analog[0].ChnCoeA, 0.123456789f);  // still the text shown
    EXPECT_EQ(m.analog[0].ChnCoeB, 98.7654f);
}

TEST(ChannelDialog, DoubleClicksAndColumnLabel) {
    struct Case {
        int row;
        const char* text;
        std::optional<std::string> next;
    };
    const Case cases[] = {
        {kChnRowKind, "交流", "直流"},         {kChnRowKind, "直流", "计数"},
        {kChnRowKind, "原始量", "K型热偶"},    {kChnRowKind, "补偿K型", "Pt热电阻"},
        {kChnRowKind, "Pt热电阻", "交流"},     {kChnRowKind, "J型热偶", "交流"},
        {kChnRowKind, "周期", "交流"},         {kChnRowCompress, "中点值", "有效值"},
        {kChnRowCompress, "外轮廓", "中点值"}, {kChnRowCompress, "??", "有效值"},
        {kChnRowAxialZero, "17", "32768"},     {kChnRowYWeight, "7", "100"},
        {kChnRowName, "Chn0", std::nullopt},   {kChnRowCoeA, "1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelCellDoubleClick(c.row, c.text, 32768.0), c.next) << c.row << c.text;

    ChannelColumn col = channelColumnFor(AnalogChannel{}, 5);
    col[kChnRowKind] = "计数";
    col[kChnRowPreAmp] = "2";
    col[kChnRowCompress] = "最大值";
    EXPECT_EQ(channelColumnLabel(5, col, 4095.0),
              "通道5: (0~2047)计数通道; 压缩记录方式：区间最大值");
    col[kChnRowPreAmp] = "0";  // the label divides by it too
    EXPECT_EQ(channelColumnLabel(5, col, 4095.0),
              "通道5: (0~4095)计数通道; 压缩记录方式：区间最大值");
}

TEST(SwitchDialog, StoresEachRowWithinItsLimits) {
    Configuration cfg = loadedDefaults();
    cfg.channels.TotalPages = 3;
    confirmSwitchDialog(
        cfg, {
                 {"0", "断路器", "下降沿", "200", "1000", "50", "2", "外轮廓", "80"},
                 {"1", "S1", "5", "a", "b", "c", "9", "bad", "1"},
                 {"2", "开关量通道名称开关量通道名称开关量通道名称", "变位", "0", "0", "0", "-1",
                  "下降沿", "2001"},
             });
    const SwitchChannel& s0 = cfg.channels.sw[0];
    EXPECT_EQ(s0.SWName, "断路器");
    EXPECT_EQ(s0.SWStartID, 4);
    EXPECT_EQ(s0.SWPreRecordTime, 200);
    EXPECT_EQ(s0.SWRecordTime, 1000);
    EXPECT_EQ(s0.SWCompressRecordTime, 50);
    EXPECT_EQ(s0.SWPageNo, 2);
    EXPECT_EQ(s0.SWBCompressType, 5);
    EXPECT_EQ(s0.SWYWeight, 80);
    const SwitchChannel& s1 = cfg.channels.sw[1];
    EXPECT_EQ(s1.SWStartID, 0);
    EXPECT_EQ(s1.SWPreRecordTime, 120);
    EXPECT_EQ(s1.SWRecordTime, 520);
    EXPECT_EQ(s1.SWCompressRecordTime, 0);
    EXPECT_EQ(s1.SWPageNo, 2);
    EXPECT_EQ(s1.SWBCompressType, 0);
    EXPECT_EQ(s1.SWYWeight, 5);
    const SwitchChannel& s2 = cfg.channels.sw[2];
    EXPECT_EQ(s2.SWName, "开关量通道名称开关量通道名称开关量通道");  // 19 characters: 38 GBK bytes
    EXPECT_EQ(s2.SWStartID, 5);
    EXPECT_EQ(s2.SWPageNo, 0);
    EXPECT_EQ(s2.SWBCompressType, 4);
    EXPECT_EQ(s2.SWYWeight, 2000);
}

TEST(SwitchDialog, OpenConfirmAndDoubleClicks) {
    Configuration cfg = loadedDefaults();
    cfg.channels.TotalPages = 2;
    cfg.channels.SW_Num = 3;
    cfg.channels.sw[1] = SwitchChannel{0, "母联", 3, 0, 80, 900, 40, 1, 2, 300};
    cfg.channels.sw[2].SWBCompressType = 9;  // shown as 外轮廓 and taken as such
    std::vector<SwitchRow> rows;
    for (int k = 0; k < 3; ++k) rows.push_back(switchRowFor(cfg.channels.sw[k], k));
    EXPECT_EQ(rows[1], (SwitchRow{"1", "母联", "上升沿", "80", "900", "40", "1", "高电平", "300"}));
    EXPECT_EQ(rows[2][kSwColCompress], "外轮廓");
    confirmSwitchDialog(cfg, rows);
    const SwitchChannel& s = cfg.channels.sw[1];
    EXPECT_EQ(s.SWName, "母联");
    EXPECT_EQ(s.SWStartID, 3);
    EXPECT_EQ(s.SWPreRecordTime, 80);
    EXPECT_EQ(s.SWPageNo, 1);
    EXPECT_EQ(s.SWBCompressType, 2);
    EXPECT_EQ(s.SWYWeight, 300);
    EXPECT_EQ(cfg.channels.sw[2].SWBCompressType, 5);

    struct Case {
        int column;
        const char* text;
        std::optional<std::string> next;
    };
    const Case cases[] = {
        {kSwColStart, "不启动", "高电平"},    {kSwColStart, "下降沿", "变位"},
        {kSwColStart, "变位", "不启动"},      {kSwColStart, "xx", "高电平"},
        {kSwColCompress, "中点值", "低电平"}, {kSwColCompress, "外轮廓", "中点值"},
        {kSwColName, "SW0", std::nullopt},    {kSwColYWeight, "50", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(switchCellDoubleClick(c.column, c.text), c.next) << c.column << c.text;
}

TEST(ColourDialog, Entries) {
    EXPECT_EQ(parseColorHex("00FF00FF"), 0x00FF00FFu);
    EXPECT_EQ(parseColorHex("ghij"), 0x008000u);
    EXPECT_EQ(colorNumOnLeave("10", 30), 16);
    EXPECT_EQ(colorNumOnLeave("99", 30), 72);
    EXPECT_EQ(colorNumOnLeave("x", 30), 30);
    EXPECT_EQ(colorEntryPurpose(3), "黄标线颜色");
    EXPECT_EQ(colorEntryPurpose(4), "0号曲线");
    EXPECT_EQ(colorNoteText(8), "注:每曲线1色需12种方案");
}

TEST(ColourDialog, HexTextChannelListAndDefaults) {
    EXPECT_EQ(colorHexText(0x008000), "00008000");
    EXPECT_EQ(colorHexText(0xFFFFFFFFu), "FFFFFFFF");
    EXPECT_EQ(parseColorHex(colorHexText(0x00ABCDEF)), 0x00ABCDEFu);

    ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 30;
    m.SW_Num = 13;
    struct Case {
        int entry, colorNum;
        const char* channels;
    };
    const Case cases[] = {
        {4, 16, "0,12,24,*0,*12"},  // 12 trace colours
        {15, 16, "11,23,*11"},
        {5, 40, "1,*1"},            // 36 trace colours
        {3, 16, ""},                // the marks draw no channel
        {16, 16, ""},               // not in use
    };
    for (const Case& c : cases) EXPECT_EQ(colorEntryChannels(m, c.entry, c.colorNum), c.channels) << c.entry;
    m.Analog_Num = 0;
    m.SW_Num = 0;
    EXPECT_EQ(colorEntryChannels(m, 4, 16), "");

    ColorScheme cs;
    for (auto& row : cs.rows) row.fill(0x123456);
    restoreDefaultColors(cs, 20);
    for (int row = 0; row < 2; ++row) {
        for (int e = 0; e < 20; ++e) EXPECT_EQ(cs.rows[row][e], defaultColor(row, e)) << row << ' ' << e;
        EXPECT_EQ(cs.rows[row][20], 0x123456u);  // entries not in use are kept
    }
}

TEST(VPageDialog, NewRowsTakeTheNextChannelOfTheirOwnKind) {
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        int32_t count, channels;
        std::vector<int32_t> out;
    };
    const Case cases[] = {
        {"grow", {2}, 4, 4, {2, 3, 0, 1}},
        {"shrink", {5, 6, 7}, 1, 10, {5}},
        {"from empty", {}, 2, 3, {0, 1}},
        {"typed beyond", {2147483647}, 2, 5, {2147483647, 3}},
        {"typed negative", {-7}, 2, 5, {-7, 4}},
        {"no channels", {}, 1, 0, {0}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> rows = c.rows;
        resizeVPageRows(rows, c.count, c.channels);
        EXPECT_EQ(rows, c.out) << c.name;
    }
    std::vector<int32_t> huge;
    resizeVPageRows(huge, 1000000, 400);
    EXPECT_EQ(huge.size(), static_cast<std::size_t>(kVPageListSize));

    struct FillCase {
        std::vector<int32_t> rows;
        int32_t channels;
        std::vector<int32_t> out;
    };
    const FillCase fills[] = {
        {{2, 9, 9, 9}, 4, {2, 3, 0, 1}},
        {{7, 0, 0}, 17, {7, 8, 9}},  // a switch grid wraps at its own count
        {{3}, 4, {3}},
        {{1, 1}, 0, {1, 0}},         // no channel to wrap at: nothing divides by zero
    };
    for (const FillCase& c : fills) {
        std::vector<int32_t> rows = c.rows;
        fillVPageRowsFromFirst(rows, c.channels);
        EXPECT_EQ(rows, c.out);
    }
    EXPECT_EQ(vpageRowNumber(" 12 ", 3), 12);
    EXPECT_EQ(vpageRowNumber("x", 3), 3);
}

TEST(VPageDialog, AlgorithmFillsChannelsThenAssociatedChannels) {
    ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 8;
    m.SW_Num = 17;
    TriggerAlgorithm a;
    a.UsedChn = 3;
    a.Channel = {5, 6, 7, 0, 0, 0, 0, 0};
    a.AssAnalogChnNum = 2;
    a.AssAnalogChn = {1, 2, 0, 0};
    a.AssSWChnNum = 1;
    a.AssSWChn = {16, 0, 0, 0};
    EXPECT_EQ(vpageRowsFromAlgorithm(a, m), (VPageRows{{5, 6, 7, 1, 2}, {16}}));

    // Counts from a damaged record stay within the record; the dialog's
    // limits apply to what is left.
    a.UsedChn = 99;
    a.AssAnalogChnNum = -3;
    a.AssSWChnNum = 99;
    m.Analog_Num = 4;
    m.SW_Num = 2;
    const VPageRows cut = vpageRowsFromAlgorithm(a, m);
    EXPECT_EQ(cut.analog, (std::vector<int32_t>{5, 6, 7, 0}));
    EXPECT_EQ(cut.sw, (std::vector<int32_t>{16, 0}));

    // An algorithm without channels still leaves one analog row.
    EXPECT_EQ(vpageRowsFromAlgorithm(TriggerAlgorithm{}, m), (VPageRows{{0}, {}}));
}

TEST(VPageDialog, CountsAndEntries) {
    ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 3;
    m.SW_Num = 2;
    EXPECT_EQ(vpageRowCounts(m, "0", "0"), std::make_pair(1, 0));
    EXPECT_EQ(vpageRowCounts(m, "9", "9"), std::make_pair(3, 2));
    EXPECT_EQ(vpageRowCounts(m, "0", "1"), std::make_pair(0, 1));
    const VPage p = confirmVPageDialog(m, {"2", "x", "7", "1"}, {"1", "-5", "0"});
    EXPECT_EQ(p.analogCount, 4);
    EXPECT_EQ(p.switchCount, 1);  // total limited to Analog_Num + SW_Num
    EXPECT_EQ(p.list[0], 2);
    EXPECT_EQ(p.list[1], 1);  // unreadable: its row index
    EXPECT_EQ(p.list[2], 2);  // clamped
    EXPECT_EQ(p.list[4], 1);
}

CardDialogInput cardInput() {
    CardDialogInput in;
    in.ioBase = "2A0";
    in.physAddr = "C8000";
    in.irq = "7";
    in.begChn = "0";
    in.numChn = "16";
    in.numBuf = "10";
    in.numSamp = "60";
    in.frqSamp = "1000";
    in.ampGain = "1";
    in.adBit = "12";
    in.filterCoe = "950";
    in.resampNum = "2";
    return in;
}

TEST(CardDialog, AppliesWithItsClampsAndRounding) {
    Configuration cfg = loadedDefaults();
    CardCapacity cap;
    CardDialogInput in = cardInput();
    in.irq = "20";
    in.begChn = "40";
    in.numBuf = "1";
    in.ampGain = "?";
    in.adBit = "16";
    in.filterCoe = "0";
    in.resampNum = "x";
    in.onlineFilter = true;
    ASSERT_EQ(confirmCardDialog(cfg, in, cap, false, false).outcome, CardDialogOutcome::Applied);
    EXPECT_EQ(cfg.card.IOBase, 0x2A0);
    EXPECT_EQ(cfg.card.PhysAddr, 0xC8000);
    EXPECT_EQ(cfg.card.IRQNum, 5);
    EXPECT_EQ(cfg.card.BegChn, 0);
    EXPECT_EQ(cfg.card.NumBuf, 5);
    EXPECT_EQ(cfg.card.NumSamp, 64);  // 16 words × 64 ≥ 1024
    EXPECT_EQ(cfg.card.AmpGain, 1);
    EXPECT_EQ(cfg.card.VZero, 32768.0f);
    EXPECT_EQ(cfg.card.VMax, 65535.0f);
    EXPECT_EQ(cfg.card.FilterCoe, 1);
    EXPECT_EQ(cfg.card.ResampNum, 2);
    EXPECT_EQ(cfg.card.SimulateAD, 1);    // no driver
    EXPECT_EQ(cfg.card.OnlineFilter, 0);  // not with the simulated source
    EXPECT_EQ(roundBlockSize(100, 3, 1024), 342);
    EXPECT_EQ(roundBlockSize(0, 0, 1024), 1);
}

TEST(CardDialog, AFieldThatIsNotANumberChangesNothing) {
    Configuration cfg = loadedDefaults();
    const CardSettings before = cfg.card;
    CardDialogInput in = cardInput();
    in.numSamp = "6O";
    const CardDialogResult r = confirmCardDialog(cfg, in, CardCapacity{}, false, false);
    EXPECT_EQ(r.outcome, CardDialogOutcome::Error);
    EXPECT_NE(r.message.text.find("6O"), std::string::npos);
    EXPECT_EQ(cfg.card.NumSamp, before.NumSamp);
    EXPECT_EQ(cfg.card.IOBase, before.IOBase);
}

TEST(CardDialog, FastBlocksNeedConfirmation) {
    Configuration cfg = loadedDefaults();
    CardCapacity cap;
    cap.bound = true;
    cap.channelFrq = [](int32_t, int32_t f) { return static_cast<float>(f); };
    CardDialogInput in = cardInput();
    in.simulate = false;
    in.frqSamp = "100000";  // 100000 / 64 blocks a second
    CardDialogResult r = confirmCardDialog(cfg, in, cap, false, false);
    ASSERT_EQ(r.outcome, CardDialogOutcome::Question);
    EXPECT_EQ(r.message.caption, "请再次确认");
    EXPECT_EQ(cfg.card.FrqSamp, 10000);  // nothing taken before the answer
    r = confirmCardDialog(cfg, in, cap, false, true);
    EXPECT_EQ(r.outcome, CardDialogOutcome::Applied);
    EXPECT_EQ(cfg.card.FrqSamp, 100000);
    EXPECT_EQ(cfg.card.SimulateAD, 0);
}

TEST(CardDialog, TypedValuesAreNormalisedNeverRefusedByRange) {
    struct Case {
        const char* frqSamp;
        const char* ioBase;
        const char* ampGain;
        int32_t frequency;
        uint16_t port;
        int16_t gain;
    };
    // A frequency of 0 or below would divide by zero at the next start.
    const Case cases[] = {
        {"0", "140", "2", 1, 0x140, 2},
        {"-500", "FFFF", "-3", 1, 0xFFFF, -3},
        {"20000", "12345", "99999", 20000, 0xFFFF, 32767},
    };
    for (const Case& c : cases) {
        Configuration cfg = loadedDefaults();
        CardDialogInput in = cardInput();
        in.frqSamp = c.frqSamp;
        in.ioBase = c.ioBase;
        in.ampGain = c.ampGain;
        ASSERT_EQ(confirmCardDialog(cfg, in, CardCapacity{}, false, false).outcome,
                  CardDialogOutcome::Applied)
            << c.frqSamp;
        EXPECT_EQ(cfg.card.FrqSamp, c.frequency) << c.frqSamp;
        EXPECT_EQ(cfg.card.IOBase, c.port) << c.ioBase;
        EXPECT_EQ(cfg.card.AmpGain, c.gain) << c.ampGain;
    }
}

TEST(CardDialog, SimulatedSourceChoicesAreTakenOnlyWithOk) {
    Configuration cfg = loadedDefaults();
    cfg.card.SimulateType = 0;
    cfg.card.SimulateFile = "/old.DAT";
    cfg.card.SimulateInterval = 40;
    CardDialogInput in = cardInput();
    // Left alone, the popup's values stay as stored.
    ASSERT_EQ(confirmCardDialog(cfg, in, CardCapacity{}, false, false).outcome, CardDialogOutcome::Applied);
    EXPECT_EQ(cfg.card.SimulateType, 0);
    EXPECT_EQ(cfg.card.SimulateFile, "/old.DAT");
    EXPECT_EQ(cfg.card.SimulateInterval, 40);
    in.simulateType = 1;
    in.simulateFile = "/data/F20240101120000.DAT";
    in.simulateInterval = -7;
    in.simulateRandom = true;
    ASSERT_EQ(confirmCardDialog(cfg, in, CardCapacity{}, false, false).outcome, CardDialogOutcome::Applied);
    EXPECT_EQ(cfg.card.SimulateType, 1);
    EXPECT_EQ(cfg.card.SimulateFile, "/data/F20240101120000.DAT");
    EXPECT_EQ(cfg.card.SimulateInterval, 0);
    EXPECT_EQ(cfg.card.SimulateRandom, 1);
}

TEST(CardDialog, FieldsOnLeavingAndTheDelayBox) {
    struct Case {
        const char* text;
        int32_t filter, resamp, delay;
    };
    const Case cases[] = {
        {"500", 500, 500, 500}, {"0", 1, 2, 0},       {"1000", 999, 1000, 1000},
        {"5000", 999, 1000, 5000}, {"abc", 950, 2, 0}, {"-3", 1, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filterCoeOnLeave(c.text), c.filter) << c.text;
        EXPECT_EQ(resampNumOnLeave(c.text), c.resamp) << c.text;
        EXPECT_EQ(simulateIntervalFromText(c.text), c.delay) << c.text;
    }
    EXPECT_EQ(simulateIntervalCaption(25), "仿真数据块时延(25ms)");
    EXPECT_EQ(blockSizeHint(1024, 16), "最小值=64");
    EXPECT_EQ(blockSizeHint(1024, 3), "最小值=341");
    EXPECT_EQ(blockSizeHint(1024, 0), "最小值=1024");
    EXPECT_EQ(cardDialogOpeningFrequencyText(10000.0), "每通道采样频率=10000.000 Hz");
    EXPECT_EQ(cardDialogFrequencyText(2500.0), "每通道采样频率=2500 Hz");
    EXPECT_EQ(cardDialogFrequencyText(333.3333), "每通道采样频率=333.3 Hz");
}

TEST(CardDialog, ZeroCodeMustBelongToTheResolution) {
    struct Case {
        int32_t adBit;
        float zero;
        bool mismatch;
    };
    const Case cases[] = {{12, 2048.0f, false}, {12, 2048.9f, false}, {16, 32768.0f, false},
                          {12, 32768.0f, true}, {8, 2048.0f, true},   {40, 2048.0f, true}};
    for (const Case& c : cases) {
        CardSettings card;
        card.ADBit = c.adBit;
        card.VZero = c.zero;
        EXPECT_EQ(adBitMismatch(card), c.mismatch) << c.adBit << " " << c.zero;
    }
}

TEST(CardDialog, FrequencyAfterOk) {
    struct Case {
        bool bound, borrowed;
        int32_t oldFrqSamp;
        float oldChnFrq;
        float expected;
    };
    // New FrqSamp 20000, 8 analog channels, resampling by 4 on; the driver
    // delivers FrqSamp / channels.
    const Case cases[] = {
        {true, false, 10000, 1250.0f, 625.0f},   // asked the driver: 20000 / 8 / 4
        {true, true, 10000, 3000.0f, 6000.0f},   // borrowed: the old ratio kept
        {false, false, 10000, 10000.0f, 20000.0f},
        {false, false, 0, 0.0f, 20000.0f},      // no old ratio: never divides by zero
        {true, true, 10000, 0.0f, 20000.0f},
    };
    for (const Case& c : cases) {
        Configuration cfg = loadedDefaults();
        cfg.channels.Analog_Num = 8;
        cfg.card.FrqSamp = 20000;
        cfg.card.OnlineResamp = 1;
        cfg.card.ResampNum = 4;
        CardCapacity cap;
        cap.bound = c.bound;
        if (c.bound) cap.channelFrq = [](int32_t n, int32_t f) { return static_cast<float>(f) / n; };
        EXPECT_FLOAT_EQ(cardDialogChannelFrequency(cfg, cap, c.borrowed, c.oldFrqSamp, c.oldChnFrq), c.expected)
            << c.bound << c.borrowed << c.oldFrqSamp;
    }
}

TEST(RecorderDialog, BlockCountsAndTheirCrossLimits) {
    struct Case {
        const char* maxBlock;
        const char* fault;
        const char* compressed;
        int expMax, expFault, expCompressed;
    };
    const Case cases[] = {
        {"5", "10", "0", 15, 5, 0},
        {"1", "10", "0", 1, 1, 0},  // snapshot acquisition; fault blocks go negative → 1
        {"15", "10", "9", 15, 5, 5},
        {"200", "10", "-3", 200, 10, 0},
        {"abc", "20", "0", 200, 20, 0},  // unreadable: unchanged
    };
    for (const Case& c : cases) {
        Configuration cfg = loadedDefaults();
        RecorderDialogInput in;
        in.maxBlock = c.maxBlock;
        in.faultBlockNum = c.fault;
        in.compressFaultBlockNum = c.compressed;
        in.fileNum = "3";
        in.endBlock = "-1";
        in.dispFrq = "x";
        in.compressRatio = "1";
        in.compressType = 2;
        confirmRecorderDialog(cfg, in);
        EXPECT_EQ(cfg.recorder.MaxBlock, c.expMax) << c.maxBlock;
        EXPECT_EQ(cfg.recorder.FaultBlockNum, c.expFault) << c.maxBlock;
        EXPECT_EQ(cfg.recorder.CompressFaultBlockNum, c.expCompressed) << c.maxBlock;
        EXPECT_EQ(cfg.recorder.FileNum, 20);
        EXPECT_EQ(cfg.recorder.EndBlock, 0);
        EXPECT_EQ(cfg.recorder.MovantaDispFrq, 1000);
        EXPECT_EQ(cfg.channels.CompressRatio, 200);  // one frame per cycle at 10 kHz, 50 Hz
    }
    EXPECT_EQ(compressRatioFor(50, 0, 200), 200);
    EXPECT_EQ(compressRatioFor(50, 2, 200), 50);
    EXPECT_EQ(compressRatioFor(-5, 2, 200), 1);
}

TEST(RecorderDialog, Summary) {
    Configuration cfg = loadedDefaults();
    cfg.card.NumChn = 4;
    cfg.card.NumSamp = 300;
    cfg.card.ChnFrq = 10000.0f;
    EXPECT_EQ(recorderSummary(cfg),
              "实时波形使用内存=468KB, 等价采样时间=6.00s, 手动记录长度=0.33s");
}

}  // namespace
}  // namespace movanta::config
