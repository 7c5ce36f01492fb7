// The algorithm editor behind the trigger algorithm dialog: the count and
// the top grid, the selected column, choosing a type, the detail grid and
// taking it over, confirming, and the picker and summary texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "algorithm_fixture.h"
#include "config/channel_model.h"
#include "recording/algorithm_editor.h"

namespace movanta::recording::algorithmtest {
namespace {

using config::ChannelModel;

// ---------------------------------------------------------------- editor

ChannelModel smallModel() {
    // Four analog and six switch channels. Every analog channel starts as Chn<i> with ChnIDDC 1,
    // unit V and coefficient 1.0. The lines after the loop then give channels 1, 2 and 3 the
    // ChnIDDC values 0, 5 and 9, which the grid, hint and summary tests read back as different
    // kind words.
    ChannelModel m;
    m.Analog_Num = 4;
    m.SW_Num = 6;
    for (int i = 0; i < 4; ++i) {
        m.analog[i].ChnName = "Chn" + std::to_string(i);
        m.analog[i].ChnIDDC = 1;
        m.analog[i].ChnUnits = "V";
        m.analog[i].ChnCoeB = 1.0f;
    }
    // Channel 1 is the only channel whose coefficient is not 1.0, so hints and the summary show
    // 2.50 for it and 1.00 for every other channel.
    m.analog[1].ChnName = "Ia1";
    m.analog[1].ChnIDDC = 0;
    m.analog[1].ChnCoeB = 2.5f;
    m.analog[1].ChnUnits = "A";
    m.analog[2].ChnIDDC = 5;
    m.analog[3].ChnIDDC = 9;  // period kind: no kind word
    for (int s = 0; s < 6; ++s) m.sw[s].SWName = "SW" + std::to_string(s);
    return m;
}

TEST(AlgorithmEditor, CountAndTopGrid) {
    TriggerSettings live = withOvercurrent();
    AlgorithmEditor e;
    e.open(live);
    // open copies the live list, so the count starts at the 3 that withOvercurrent sets.
    EXPECT_EQ(e.count(), 3);
    struct Case { const char* text; int count; int columns; };
    // changeCount returns the number of top-grid columns: the count plus one heading column,
    // except that a zero count still keeps one blank column (0 gives 2, 5 gives 6). Blanks are
    // trimmed, negatives give 0 and 75 is held to 60. Text that is no number gives 3 here,
    // although the count just before it was 0.
    for (const Case c : {Case{"0", 0, 2}, Case{"abc", 3, 4}, Case{"75", 60, 61}, Case{"-4", 0, 2},
                         Case{" 5 ", 5, 6}}) {
        EXPECT_EQ(e.changeCount(c.text), c.columns) << c.text;
        EXPECT_EQ(e.count(), c.count) << c.text;
    }
    // With no algorithms the grid is the heading column and one empty column, not the heading
    // column alone.
    e.changeCount("0");
    const auto empty = e.topGridColumns();
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0], (GridRow{"算法序号", "算法名称", "算法类型"}));
    EXPECT_EQ(empty[1], GridRow{});
    e.changeCount("4");
    const auto cols = e.topGridColumns();
    ASSERT_EQ(cols.size(), 5u);
    // Column c shows record c-1: its index, its name, then the name of its type. Record 3 lies
    // beyond the live count of 3, so it shows its default name and type 0.
    EXPECT_EQ(cols[3], (GridRow{"2", "启动算法2", "过电流"}));
    EXPECT_EQ(cols[4], (GridRow{"3", "启动算法3", "空算法"}));
}

TEST(AlgorithmEditor, SelectionIsKeptOnlyWithinTheCount) {
    TriggerSettings live = withOvercurrent();
    AlgorithmEditor e;
    e.open(live);
    // Column 0 is the heading column, so column 3 selects record 2.
    e.selectColumn(3);
    EXPECT_EQ(e.selected(), 2);
    EXPECT_EQ(e.selectedLabel(), "2号启动算法:");
    // Reopening keeps the selection while it stays below the new count: 2 is below 3 here, but not
    // once the count is 2.
    e.open(live);
    EXPECT_EQ(e.selected(), 2);
    live.Algorithm_Num = 2;
    e.open(live);
    EXPECT_EQ(e.selected(), 0);
    // Choosing the heading column leaves record 0 selected, not -1.
    e.selectColumn(0);
    EXPECT_EQ(e.selected(), 0);

    // Lowering the count below the selection takes the selection to 0;
    // raising it keeps the selection.
    e.changeCount("5");
    e.selectColumn(4);
    e.changeCount("6");
    EXPECT_EQ(e.selected(), 3);
    // Selection 3 is not below the new count 3, so it falls back to 0.
    e.changeCount("3");
    EXPECT_EQ(e.selected(), 0);
}

TEST(AlgorithmEditor, ChoosingATypeResetsCountsTimesAndAssociations) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    e.selectColumn(3);
    // Seven types are offered, and item 5 carries the name of catalogue type 5. Type 11, which
    // record 2 already has, is not among them, so its index is -1.
    ASSERT_EQ(offeredTypes().size(), 7u);
    EXPECT_EQ(offeredTypes()[5], "交流信号过大");
    EXPECT_EQ(offeredTypeIndex(11), -1);

    // The text names a type, so it wins over item index 0. The counts and times come from
    // catalogue row 5 (one channel, one set point, 120/5200/0 ms), and both association lists are
    // cleared.
    ASSERT_TRUE(e.chooseType("交流信号过大", 0));
    const TriggerAlgorithm& a = e.record(2);
    EXPECT_EQ(a.Type, 5);
    EXPECT_EQ(a.UsedChn, 1);
    EXPECT_EQ(a.SetPointNum, 1);
    EXPECT_EQ(a.Channel[0], 1);
    EXPECT_EQ(a.Channel[1], 2);  // channels and set points are kept
    EXPECT_EQ(a.SetPoint[0], 1.5f);
    EXPECT_EQ(a.PreRecordTime, 120);
    EXPECT_EQ(a.RecordTime, 5200);
    EXPECT_EQ(a.CompressRecordTime, 0);
    EXPECT_EQ(a.AssAnalogChnNum, 0);
    EXPECT_EQ(a.AssSWChnNum, 0);
    EXPECT_EQ(a.AssAnalogChn, (std::array<int32_t, 4>{}));
    EXPECT_EQ(a.AssSWChn, (std::array<int32_t, 4>{}));

    // Text that names no type: the item index decides; neither: nothing changes.
    ASSERT_TRUE(e.chooseType("", 3));
    // With empty text, item 3 gives type 3.
    EXPECT_EQ(e.record(2).Type, 3);
    const TriggerAlgorithm before = e.record(2);
    EXPECT_FALSE(e.chooseType("", -1));
    EXPECT_EQ(e.record(2), before);
}

TEST(AlgorithmEditor, DetailGridLayout) {
    TriggerSettings t;
    t.Algorithm_Num = 1;
    TriggerAlgorithm& a = t.algorithms[0];
    // Type 15 has one channel role and two set points. Its catalogue times (120, 5200 and 600000
    // ms) fill the third column of the time rows, while the value column shows the record's own
    // default times of 120, 200 and 0.
    a.Type = 15;
    a.UsedChn = 1;
    a.Channel[0] = 7;  // not a channel of the model
    a.SetPointNum = 2;
    a.SetPoint[0] = 48.0f;
    // Set points show two decimals, so 20.256 appears as 20.26.
    a.SetPoint[1] = 20.256f;
    a.AssAnalogChnNum = 1;
    // Only the first slot counts. The 9s beyond AssAnalogChnNum must not appear, and the blank
    // value cells of the last three analog rows prove that they do not.
    a.AssAnalogChn = {2, 9, 9, 9};
    AlgorithmEditor e;
    e.open(t);
    const auto g = e.detailGrid(smallModel());
    // The rows are a title, a channel heading, one row per used channel, a set point heading, two
    // set point rows, a time heading, three time rows, and then a heading and four rows for each
    // association list: 1+1+1+1+2+1+3+1+4+1+4 = 20.
    ASSERT_EQ(g.size(), 20u);
    const std::vector<GridRow> expected = {
        {"参数名称", "参数值", "补充说明"},
        {"", "输入通道号:", "通道属性、名称"},
        {"Uab", "7", "通道号太大或太小"},
        {"", "输入整定值:", "整定值范围:"},
        {"频率阈值", "48.00", "45.0~50.0Hz"},
        {"闭锁电压", "20.26", "5.0~50.0V"},
        {"", "输入记录时间:", "缺省值:"},
        {"故障前时间:", "120", "120ms"},
        {"故障后时间:", "200", "5200ms"},
        {"压缩记录时间:", "0", "600000ms"},
        {"", "关联模拟通道:", "通道名"},
        {"模拟通道0", "2", ""},
        {"模拟通道1", "", ""},
        {"模拟通道2", "", ""},
        {"模拟通道3", "", ""},
        {"", "关联开关量通道:", "通道名"},
        {"开关通道0", "", ""},
        {"开关通道1", "", ""},
        {"开关通道2", "", ""},
        {"开关通道3", "", ""},
    };
    EXPECT_EQ(g, expected);

    // Channel descriptions and a range-less set point with its unit only.
    a.Type = 14;
    a.UsedChn = 4;
    a.Channel = {0, 1, 2, 3, 0, 0, 0, 0};
    a.SetPointNum = 1;
    e.open(t);
    const auto g2 = e.detailGrid(smallModel());
    EXPECT_EQ(g2[2], (GridRow{"Ua", "0", "[直] Chn0"}));
    EXPECT_EQ(g2[3], (GridRow{"Ub", "1", "[交] Ia1"}));
    EXPECT_EQ(g2[4], (GridRow{"Ia", "2", "[K-TC_C] Chn2"}));
    EXPECT_EQ(g2[5], (GridRow{"Ib", "3", "Chn3"}));
    // Four channel rows push the set point down to row 7. The 48.00 shown is still SetPoint[0]
    // from the first layout.
    EXPECT_EQ(g2[7], (GridRow{"有功定值", "48.00", "W"}));
}

TEST(AlgorithmEditor, DetailGridNeverIndexesPastTheRecord) {
    TriggerSettings t;
    t.Algorithm_Num = 1;
    t.algorithms[0].Type = 1;  // one role
    // Type 1 has one role, but the rows follow the record's counts held to its arrays. So 1000
    // channels give 8 rows, -7 set points give none, and 50 associations still give the fixed four
    // rows.
    t.algorithms[0].UsedChn = 1000;
    t.algorithms[0].SetPointNum = -7;
    t.algorithms[0].AssAnalogChnNum = 50;
    AlgorithmEditor e;
    e.open(t);
    const auto g = e.detailGrid(smallModel());
    // Eight channel rows and no set point rows, plus the 17 rows every layout has: the title, five
    // headings, three time rows and eight association rows.
    ASSERT_EQ(g.size(), 8u + 0 + 17);
    EXPECT_EQ(g[3][0], "");  // roles beyond the type's are empty
    auto rows = g;
    // Taking the unchanged grid back finds no value to refuse, even with these counts.
    EXPECT_EQ(e.takeOverDetail(rows, smallModel()), std::nullopt);
}

TEST(AlgorithmEditor, LiveHintFollowsTheTypedChannel) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    e.selectColumn(3);  // U = 3, S = 1: channels rows 2..4, analog 12..15, switch 17..20
    const ChannelModel m = smallModel();
    struct Case { int row; const char* text; std::optional<std::string> hint; };
    // Channel rows and analog association rows hint the ChnIDDC word, the name, and the
    // coefficient with two decimals and its unit; switch rows hint only the switch name. A number
    // outside the model (4 analog channels and 6 switches, so 4 and 6 fail) or text that is no
    // number gives the illegal-value text. Rows that take no channel give nothing.
    const Case cases[] = {
        {2, "1", "[交] Ia1: *2.50A"},
        {4, "2", "[KTC_C] Chn2: *1.00V"},
        {13, "0", "[直] Chn0: *1.00V"},
        {3, "4", "非法通道值"},
        {12, "x", "非法通道值"},
        {18, "5", "SW5"},
        {19, "6", "非法通道值"},
        {6, "3", std::nullopt},   // a set point row
        {16, "1", std::nullopt},  // a heading row
    };
    for (const Case& c : cases) EXPECT_EQ(e.detailHint(c.row, c.text, m), c.hint) << c.row;
}

TEST(AlgorithmEditor, TakingOverDropsBadAssociatedChannelsAndKeepsOrder) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    e.selectColumn(3);
    const ChannelModel m = smallModel();
    auto g = e.detailGrid(m);
    g[2][1] = "1";
    g[3][1] = "99";  // out of range: 0
    g[4][1] = "abc"; // not a number: 0
    g[6][1] = "2.75";
    g[8][1] = "100";
    g[9][1] = "2000";
    g[10][1] = "0";
    g[12][1] = "3";   // fine
    g[13][1] = "1";   // one of the algorithm's own channels
    g[14][1] = "3";   // already listed
    g[15][1] = "2";   // fine, after the dropped ones
    g[17][1] = "5";
    g[18][1] = "";
    g[19][1] = "5";   // duplicate
    g[20][1] = "6";   // beyond SW_Num
    // Analog 2 was one of the old channels {1,2,3}, yet it is kept. So the own-channel check uses
    // the channels just taken over, {1,0,0}. Each association count becomes the number of entries
    // kept, in row order.
    EXPECT_EQ(e.takeOverDetail(g, m), std::nullopt);
    const TriggerAlgorithm& a = e.record(2);
    EXPECT_EQ(a.Channel[0], 1);
    EXPECT_EQ(a.Channel[1], 0);
    EXPECT_EQ(a.Channel[2], 0);
    EXPECT_EQ(a.SetPoint[0], 2.75f);
    EXPECT_EQ(a.PreRecordTime, 100);
    EXPECT_EQ(a.RecordTime, 2000);
    EXPECT_EQ(a.CompressRecordTime, 0);
    EXPECT_EQ(a.AssAnalogChnNum, 2);
    EXPECT_EQ(a.AssAnalogChn[0], 3);
    EXPECT_EQ(a.AssAnalogChn[1], 2);
    EXPECT_EQ(a.AssSWChnNum, 1);
    EXPECT_EQ(a.AssSWChn[0], 5);
}

TEST(AlgorithmEditor, ABadNumberStopsTheTakeOverThere) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    e.selectColumn(3);
    const ChannelModel m = smallModel();
    auto g = e.detailGrid(m);
    g[2][1] = "3";
    g[8][1] = "400";
    g[9][1] = "12.5";  // a time must be a whole number
    g[10][1] = "800";
    g[12][1] = "0";
    // The first cell that does not parse stops the take-over. Rows above it are written, and it
    // and every row below it keep the record's values.
    const auto msg = e.takeOverDetail(g, m);
    ASSERT_TRUE(msg.has_value());
    // The message quotes the raw cell text inside single quotes.
    EXPECT_EQ(msg->text, "'12.5' 不是有效的数值");
    EXPECT_EQ(msg->caption, "错误");
    const TriggerAlgorithm& a = e.record(2);
    EXPECT_EQ(a.Channel[0], 3);         // before the bad field: taken over
    EXPECT_EQ(a.PreRecordTime, 400);
    EXPECT_EQ(a.RecordTime, 60);        // the bad field and after: unchanged
    EXPECT_EQ(a.CompressRecordTime, 70);
    EXPECT_EQ(a.AssAnalogChnNum, 1);
    EXPECT_EQ(a.AssAnalogChn[0], 0);

    EXPECT_EQ(msg->row, 9);  // so that the window can put the user on it

    // With a bad set point on row 6, the refusal comes from row 6, above the still-bad row 9, so
    // the topmost bad row is reported. Row 8 is not reached, and PreRecordTime keeps the 400
    // written by the first take-over.
    g[6][1] = "x1";
    EXPECT_EQ(e.takeOverDetail(g, m)->text, "'x1' 不是有效的数值");
    EXPECT_EQ(e.record(2).PreRecordTime, 400);
}

TEST(AlgorithmEditor, ValuesThatCannotBeTakenOverNameTheirRow) {
    // U = 3, S = 1: set point row 6, time rows 8..10.
    struct Case { int row; const char* text; int refusedRow; float setPoint; };
    // Set points accept surrounding blanks and exponents, but refuse a comma, an empty cell and
    // values beyond float range. Times refuse an exponent and values beyond 32 bits.
    const Case cases[] = {
        {6, " 2.5 ", -1, 2.5f},
        {6, "-3.4e38", -1, -3.4e38f},
        {6, "1e-50", -1, 0.0f},        // below the float's resolution: zero
        {6, "1e39", 6, 1.5f},          // beyond the float field: would be infinity
        {6, "", 6, 1.5f},
        {6, "1,5", 6, 1.5f},
        {9, "", 9, 1.5f},
        {10, "1e3", 10, 1.5f},         // times are whole numbers
        {8, "99999999999", 8, 1.5f},   // beyond the 32-bit field
    };
    for (const Case& c : cases) {
        // A fresh editor each round, so every case starts from withOvercurrent's SetPoint[0] of
        // 1.5.
        AlgorithmEditor e;
        e.open(withOvercurrent());
        e.selectColumn(3);
        auto g = e.detailGrid(smallModel());
        g[static_cast<std::size_t>(c.row)][1] = c.text;
        const auto refusal = e.takeOverDetail(g, smallModel());
        if (c.refusedRow < 0) {
            EXPECT_EQ(refusal, std::nullopt) << c.text;
        } else {
            ASSERT_TRUE(refusal.has_value()) << c.text;
            EXPECT_EQ(refusal->row, c.refusedRow) << c.text;
            EXPECT_EQ(refusal->text, "'" + std::string(c.text) + "' 不是有效的数值");
        }
        // Refused time rows lie below row 6, so the grid's 1.50 is still written back as 1.5. A
        // refused row 6 leaves 1.5 untouched.
        EXPECT_EQ(e.record(2).SetPoint[0], c.setPoint) << c.text;
    }
}

TEST(AlgorithmEditor, RowKindsFollowTheSelectedRecord) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    using K = DetailRow;
    struct Case { int column; std::vector<K> kinds; };
    const Case cases[] = {
        // Type 0: no channels, no set points.
        {1, {K::Title, K::Heading, K::Heading, K::Heading, K::Time, K::Time, K::Time, K::Heading,
             K::AssociatedAnalog, K::AssociatedAnalog, K::AssociatedAnalog, K::AssociatedAnalog, K::Heading,
             K::AssociatedSwitch, K::AssociatedSwitch, K::AssociatedSwitch, K::AssociatedSwitch, K::None}},
        // Type 11: three channels, one set point.
        {3, {K::Title, K::Heading, K::Channel, K::Channel, K::Channel, K::Heading, K::SetPoint, K::Heading,
             K::Time, K::Time, K::Time, K::Heading, K::AssociatedAnalog, K::AssociatedAnalog,
             K::AssociatedAnalog, K::AssociatedAnalog, K::Heading, K::AssociatedSwitch, K::AssociatedSwitch,
             K::AssociatedSwitch, K::AssociatedSwitch, K::None}},
    };
    for (const Case& c : cases) {
        // The selected column decides which record's counts give the row kinds.
        e.selectColumn(c.column);
        // detailRowKind answers for one row past the grid, which is None, so each list is one
        // entry longer than the grid.
        ASSERT_EQ(static_cast<std::size_t>(e.detailGrid(smallModel()).size()) + 1, c.kinds.size());
        for (std::size_t r = 0; r < c.kinds.size(); ++r)
            EXPECT_EQ(e.detailRowKind(static_cast<int>(r)), c.kinds[r]) << "column " << c.column << " row " << r;
    }
    // A negative row is None as well.
    EXPECT_EQ(e.detailRowKind(-1), K::None);
}

TEST(AlgorithmEditor, ConfirmCopiesTheCountAndCleansTheFields) {
    TriggerSettings live = withOvercurrent();
    live.algorithms[4].Type = 6;
    AlgorithmEditor e;
    e.open(live);
    // Only the edit copy changes here: the count drops to 2 and record 1 gets type 1.
    e.changeCount("2");
    e.selectColumn(2);
    e.chooseType("峰值超过", 1);

    struct Case { const char* confirm; const char* up; const char* range; int c, u, r; };
    // Confirm counts are held to 1..10, so 0 gives 1, 25 gives 10 and text that is no number gives
    // 1. The up count and the time range become 0 when negative, fractional or no number. Blanks
    // are trimmed.
    const Case cases[] = {
        {"0", "-3", "x", 1, 0, 0},      {"25", "4", "-1", 10, 4, 0},
        {"abc", "", "15", 1, 0, 15},    {" 7 ", "3.5", "20", 7, 0, 20},
    };
    for (const Case& c : cases) {
        TriggerSettings out = live;
        // The three flags go to IDStartBin, IDStartAnalog and IDPreventSameAlgorithm in that
        // order. They are followed by the time range, the up count and the confirm count as text.
        TriggerFields f{true, false, true, c.range, c.up, c.confirm};
        const TriggerFields cleaned = e.confirm(out, f);
        EXPECT_EQ(out.ConfirmTriggerNum, c.c) << c.confirm;
        EXPECT_EQ(out.TriggerUpNum, c.u) << c.up;
        EXPECT_EQ(out.TriggerTimeRange, c.r) << c.range;
        // The returned fields echo the stored numbers as text, so "-3" comes back as "0".
        EXPECT_EQ(cleaned.upNum, std::to_string(c.u));
        EXPECT_EQ(cleaned.timeRange, std::to_string(c.r));
        EXPECT_EQ(out.IDStartBin, 1);
        EXPECT_EQ(out.IDStartAnalog, 0);
        EXPECT_EQ(out.IDPreventSameAlgorithm, 1);
        EXPECT_EQ(out.Algorithm_Num, 2);
        EXPECT_EQ(out.algorithms[1].Type, 1);
        EXPECT_EQ(out.algorithms[2], live.algorithms[2]);  // beyond the count: untouched
        // Slot 4 keeps the type 6 set on the live list before open.
        EXPECT_EQ(out.algorithms[4].Type, 6);
    }
    // Cancel is simply not confirming: the live list was never touched.
    EXPECT_EQ(live.algorithms[1].Type, 0);
}

TEST(AlgorithmEditor, ReferenceAndPickerTexts) {
    const ChannelModel m = smallModel();
    // An entry is the index, the name and a ChnIDDC word in brackets. For ChnIDDC 5 this word is
    // longer than the one the grid shows.
    EXPECT_EQ(channelListEntry(1, m), "1: Ia1 [交]");
    EXPECT_EQ(channelListEntry(2, m), "2: Chn2 [补偿K热偶]");
    EXPECT_EQ(channelListEntry(0, m), "0: Chn0 [直]");

    TriggerSettings t = withOvercurrent();
    t.algorithms[2].setName("过流");
    EXPECT_EQ(pickerEntry(2, t.algorithms[2]), "2: 过流,类型:过电流");
    // The channel label takes its number from UsedChn (3). The associated label takes the two
    // association counts (1 and 2).
    EXPECT_EQ(pickerChannelLabel(2, t.algorithms[2]), "注：算法 2 使用 3 通道");
    EXPECT_EQ(pickerAssociatedLabel(t.algorithms[2]), "关联1模拟通道,2开关通道");
    struct Case { const char* text; int num; int picked; };
    // The picked number is held to 0..num-1: 9 of 3 gives 2, while -1 and text that is no number
    // give 0. With no algorithms at all the result is 0.
    for (const Case c : {Case{"2", 3, 2}, Case{"9", 3, 2}, Case{"-1", 3, 0}, Case{"x", 3, 0},
                         Case{"5", 0, 0}}) {
        EXPECT_EQ(clampPickedNumber(c.text, c.num), c.picked) << c.text << " of " << c.num;
    }
}

TEST(AlgorithmEditor, SummaryText) {
    TriggerSettings t;
    t.Algorithm_Num = 2;
    TriggerAlgorithm& a = t.algorithms[0];
    a.Type = 5;
    a.UsedChn = 1;
    a.Channel[0] = 1;
    a.SetPointNum = 1;
    a.SetPoint[0] = 12.5f;
    a.PreRecordTime = 120;
    a.RecordTime = 5200;
    a.CompressRecordTime = 0;
    a.AssAnalogChnNum = 1;
    a.AssAnalogChn[0] = 2;
    TriggerAlgorithm& b = t.algorithms[1];
    b.Type = 15;
    b.UsedChn = 1;
    b.Channel[0] = 7;
    b.SetPointNum = 2;
    b.SetPoint[0] = 48.0f;
    b.SetPoint[1] = 20.0f;
    b.RecordTime = 5200;
    b.CompressRecordTime = 600000;
    b.AssSWChnNum = 2;
    b.AssSWChn = {3, 5, 0, 0};
    // Each record opens with a blank line and lists its channels with role, channel number, name,
    // ChnIDDC word, coefficient and unit. It then lists its set points with two decimals and their
    // unit, its times, and both association lists joined by commas. Type 5's set point has no
    // unit, which leaves a trailing blank. Channel 7 gets the out-of-range text instead of a name,
    // and the last record ends without a line break.
    const std::string expected =
        "录波启动算法一览表:\r\n"
        "\r\n第0号算法: [类型]交流信号过大\r\n"
        "  启动依据通道:\r\n"
        "   AC: [第1通道]Ia1 [交流], 采集结果= AD读数 * 2.50 A\r\n"
        "\r\n  启动整定值:"
        "\r\n   交流有效值阈值=12.50 \r\n"
        "\r\n  记录时间:"
        "\r\n   故障前 120ms, 故障后 5200ms, 故障后压缩记录 0ms\r\n"
        "\r\n  关联模拟通道数：1"
        "\r\n      模拟通道：2"
        "\r\n  关联开关量通道数：0"
        "\r\n      开关通道："
        "\r\n第1号算法: [类型]低频率\r\n"
        "  启动依据通道:\r\n"
        "   Uab: [第7通道]通道号太大或太小\r\n"
        "\r\n  启动整定值:"
        "\r\n   频率阈值=48.00 Hz\r\n"
        "\r\n   闭锁电压=20.00 V\r\n"
        "\r\n  记录时间:"
        "\r\n   故障前 120ms, 故障后 5200ms, 故障后压缩记录 600000ms\r\n"
        "\r\n  关联模拟通道数：0"
        "\r\n      模拟通道："
        "\r\n  关联开关量通道数：2"
        "\r\n      开关通道：3,5";
    EXPECT_EQ(algorithmSummary(t, smallModel()), expected);
    AlgorithmEditor e;
    e.open(t);
    // The editor's summary of the list it opened gives the same text.
    EXPECT_EQ(e.summary(smallModel()), expected);
}

}  // namespace
}  // namespace movanta::recording::algorithmtest
