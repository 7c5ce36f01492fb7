#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/settings_store.h"
#include "config/algorithm_store.h"
#include "config/persistence.h"
#include "config/trigger_algorithm.h"
#include "recording/algorithm_editor.h"
#include "recording/algorithm_file.h"

namespace movanta::recording {
namespace {

using config::ChannelModel;
using config::TriggerAlgorithm;
using config::TriggerSettings;

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> gbk(const std::string& utf8) {
    const std::string g = base::utf8ToGbk(utf8);
    return {g.begin(), g.end()};
}

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

std::array<uint8_t, 160> pack(const TriggerAlgorithm& a) {
    std::array<uint8_t, 160> out{};
    config::packAlgorithm(a, out);
    return out;
}

// ---------------------------------------------------------------- record layout

TEST(AlgorithmRecord, PacksEveryFieldAtItsOffset) {
    TriggerAlgorithm a;
    a.Type = 13;
    a.setName("测试名");
    a.UsedChn = 2;
    for (int i = 0; i < 7; ++i) a.Channel[i] = 0x100 + i;
    a.Channel[7] = -2;
    a.SetPointNum = 3;
    for (int j = 0; j < 12; ++j) a.SetPoint[j] = 1.5f + static_cast<float>(j);
    a.PreRecordTime = 111;
    a.RecordTime = 5222;
    a.CompressRecordTime = 600001;
    a.AssAnalogChnNum = 2;
    a.AssAnalogChn = {11, 12, 13, 14};
    a.AssSWChnNum = 3;
    a.AssSWChn = {21, 22, 23, 24};

    const std::vector<uint8_t> golden = fromHex(
        "0d000000b2e2cad4c3fb000000000000"  // 0: Type, Name
        "00000000020000000001000001010000"  // 16: UsedChn @20, Channel @24
        "02010000030100000401000005010000"  // 32
        "06010000feffffff030000000000c03f"  // 48: SetPointNum @56, SetPoint @60
        "0000204000006040000090400000b040"  // 64
        "0000d0400000f0400000084100001841"  // 80
        "0000284100003841000048416f000000"  // 96: PreRecordTime @108
        "66140000c1270900020000000b000000"  // 112: RecordTime, Compress, AssAnalogChnNum @120
        "0c0000000d0000000e00000003000000"  // 128: AssSWChnNum @140
        "15000000160000001700000018000000"  // 144: AssSWChn
    );
    const auto bytes = pack(a);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), golden);
    EXPECT_EQ(config::unpackAlgorithm(bytes), a);
    EXPECT_EQ(config::unpackAlgorithm(bytes).name(), "测试名");
}

TEST(AlgorithmRecord, AnyBytesPassThroughUnchanged) {
    std::mt19937 rng(1234);
    std::array<uint8_t, 160> in{};
    for (int round = 0; round < 2000; ++round) {
        for (auto& b : in) b = static_cast<uint8_t>(rng());
        // Names without terminator and NaN set points must survive too.
        if (round == 0) in.fill(0xFF);
        EXPECT_EQ(pack(config::unpackAlgorithm(in)), in) << "round " << round;
    }
}

TEST(AlgorithmRecord, CountsAreLimitedToTheRecord) {
    struct Case { int32_t raw; int channels, setPoints, associated; };
    for (const Case c : {Case{-5, 0, 0, 0}, Case{3, 3, 3, 3}, Case{99, 8, 4, 4}}) {
        TriggerAlgorithm a;
        a.UsedChn = a.SetPointNum = a.AssAnalogChnNum = a.AssSWChnNum = c.raw;
        EXPECT_EQ(a.usedChannels(), c.channels) << c.raw;
        EXPECT_EQ(a.setPoints(), c.setPoints) << c.raw;
        EXPECT_EQ(a.associatedAnalog(), c.associated) << c.raw;
        EXPECT_EQ(a.associatedSwitch(), c.associated) << c.raw;
    }
}

TEST(AlgorithmRecord, LongNamesAreCutOnACharacterBoundary) {
    TriggerAlgorithm a;
    a.setName("一二三四五六七八九");  // 18 GBK bytes; the field keeps 15
    EXPECT_EQ(a.name(), "一二三四五六七");
    EXPECT_EQ(a.Name[14], 0);
    EXPECT_EQ(a.Name[15], 0);
}

TEST(AlgorithmList, UnusedSlotsHoldTheirDefaults) {
    TriggerSettings t;
    EXPECT_EQ(t.Algorithm_Num, 0);
    EXPECT_EQ(t.ConfirmTriggerNum, 4);
    EXPECT_EQ(t.IDStartAnalog, 1);
    EXPECT_EQ(t.IDPreventSameAlgorithm, 1);
    const TriggerAlgorithm& a = t.algorithms[37];
    EXPECT_EQ(a.name(), "启动算法37");
    EXPECT_EQ(a.Type, 0);
    EXPECT_EQ(a.UsedChn, 0);
    EXPECT_EQ(a.SetPointNum, 0);
    EXPECT_EQ(a.PreRecordTime, 120);
    EXPECT_EQ(a.RecordTime, 200);
    EXPECT_EQ(a.CompressRecordTime, 0);

    t.Algorithm_Num = 99;
    t.algorithms[59].Type = 5;
    t.refillUnused();
    EXPECT_EQ(t.Algorithm_Num, 60);
    EXPECT_EQ(t.algorithms[59].Type, 5);
    t.Algorithm_Num = 2;
    t.algorithms[1].Type = 5;
    t.algorithms[2].Type = 5;
    t.refillUnused();
    EXPECT_EQ(t.algorithms[1].Type, 5);
    EXPECT_EQ(t.algorithms[2], config::defaultAlgorithm(2));
}

// ---------------------------------------------------------------- catalogue

TEST(AlgorithmCatalogue, RowsMatchTheTable) {
    struct Row { const char* name; int channels, setPoints, post, compressed; };
    const Row rows[23] = {
        {"空算法", 0, 0, 200, 0},          {"峰值超过", 1, 1, 5200, 0},
        {"谷值低于", 1, 1, 5200, 0},        {"直流信号过大", 1, 1, 5200, 0},
        {"直流信号过小", 1, 1, 5200, 0},    {"交流信号过大", 1, 1, 5200, 0},
        {"交流信号过小", 1, 1, 5200, 0},    {"单元件横差", 1, 1, 200, 0},
        {"定子对称过负荷", 3, 1, 5200, 0},  {"转子过电流", 1, 1, 5200, 0},
        {"负序过电流", 3, 1, 5200, 0},      {"过电流", 3, 1, 5200, 0},
        {"过电压", 3, 1, 5200, 0},          {"定子接地", 2, 3, 5200, 0},
        {"逆功率", 4, 1, 5200, 0},          {"低频率", 1, 2, 5200, 600000},
        {"过激磁", 1, 1, 5200, 0},          {"低励及失磁", 7, 3, 5200, 0},
        {"主变零序过流", 1, 1, 5200, 0},    {"主变零序过压", 2, 2, 5200, 0},
        {"主变间隙过流过压", 2, 2, 5200, 0}, {"机组振荡", 3, 2, 5200, 600000},
        {"负序增量方向", 6, 3, 200, 0},
    };
    for (int t = 0; t < 23; ++t) {
        const auto& info = config::algorithmType(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(info.type, t);
        EXPECT_STREQ(info.name, rows[t].name);
        EXPECT_EQ(info.channelCount, rows[t].channels);
        EXPECT_EQ(info.setPointCount, rows[t].setPoints);
        EXPECT_EQ(info.preTime, 120);
        EXPECT_EQ(info.postTime, rows[t].post);
        EXPECT_EQ(info.compressedTime, rows[t].compressed);
        // Every text fits its fixed field with its terminator.
        EXPECT_LE(gbk(info.name).size(), 19u);
        for (int i = 0; i < 8; ++i) {
            ASSERT_NE(info.roles[i], nullptr);
            EXPECT_LE(gbk(info.roles[i]).size(), 9u);
            EXPECT_EQ(std::string(info.roles[i]).empty(), i >= info.channelCount);
        }
        for (int j = 0; j < 4; ++j) {
            EXPECT_LE(gbk(info.setPointNames[j]).size(), 15u);
            EXPECT_LE(gbk(info.units[j]).size(), 7u);
        }
    }
    EXPECT_STREQ(config::algorithmType(23).name, "空算法");
    EXPECT_STREQ(config::algorithmType(-1).name, "空算法");
    EXPECT_STREQ(config::algorithmType(17).roles[3], "U-L");
    EXPECT_STREQ(config::algorithmType(21).units[0], "Hz/s");
    EXPECT_STREQ(config::algorithmType(22).units[1], "A");
}

TEST(AlgorithmCatalogue, PackedRowsHaveTheFixedLayout) {
    // Row 13: two roles (the first with its trailing blank), three set points.
    const auto r13 = config::packAlgorithmTypeInfo(config::algorithmType(13));
    auto field = [](const auto& img, std::size_t off, std::size_t n) {
        return std::vector<uint8_t>(img.begin() + off, img.begin() + off + n);
    };
    auto padded = [](std::vector<uint8_t> v, std::size_t n) { v.resize(n, 0); return v; };
    EXPECT_EQ(base::getU32le(&r13[0]), 13u);
    EXPECT_EQ(field(r13, 4, 20), padded(gbk("定子接地"), 20));
    EXPECT_EQ(base::getU32le(&r13[24]), 2u);
    EXPECT_EQ(field(r13, 28, 10), fromHex("bbfab6cb557320000000"));  // "机端Us "
    EXPECT_EQ(field(r13, 38, 10), padded(gbk("中点Un"), 10));
    EXPECT_EQ(field(r13, 48, 60), std::vector<uint8_t>(60, 0));
    EXPECT_EQ(base::getU32le(&r13[108]), 3u);
    EXPECT_EQ(field(r13, 112, 16), padded(gbk("机端零序基波"), 16));
    EXPECT_EQ(field(r13, 128, 16), padded(gbk("机端三次谐波"), 16));
    EXPECT_EQ(field(r13, 144, 16), padded(gbk("三次谐波电压比"), 16));
    EXPECT_EQ(field(r13, 160, 16), std::vector<uint8_t>(16, 0));
    const uint32_t ranges13[8] = {0x40a00000, 0x42480000, 0, 0x3f000000, 0x3f666666, 0x40000000, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(base::getU32le(&r13[176 + 4 * k]), ranges13[k]) << k;
    EXPECT_EQ(field(r13, 208, 32), fromHex("5600000000000000" "5600000000000000"
                                           "0000000000000000" "0000000000000000"));
    EXPECT_EQ(base::getU32le(&r13[240]), 120u);
    EXPECT_EQ(base::getU32le(&r13[244]), 5200u);
    EXPECT_EQ(base::getU32le(&r13[248]), 0u);

    const auto r15 = config::packAlgorithmTypeInfo(config::algorithmType(15));
    EXPECT_EQ(base::getU32le(&r15[0]), 15u);
    EXPECT_EQ(field(r15, 28, 10), fromHex("55616200000000000000"));  // "Uab"
    EXPECT_EQ(field(r15, 112, 16), padded(gbk("频率阈值"), 16));
    EXPECT_EQ(field(r15, 128, 16), padded(gbk("闭锁电压"), 16));
    const uint32_t ranges15[4] = {0x42340000, 0x42480000, 0x40a00000, 0x42480000};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(base::getU32le(&r15[176 + 4 * k]), ranges15[k]) << k;
    EXPECT_EQ(field(r15, 208, 16), fromHex("487a000000000000" "5600000000000000"));
    EXPECT_EQ(base::getU32le(&r15[244]), 5200u);
    EXPECT_EQ(base::getU32le(&r15[248]), 600000u);

    // The nearest float32 numbers of the decimal ranges.
    EXPECT_EQ(floatBits(config::algorithmType(10).ranges[0][0]), 0x3dcccccdu);  // 0.1
    EXPECT_EQ(floatBits(config::algorithmType(8).ranges[0][0]), 0x3f8ccccdu);   // 1.1
    EXPECT_EQ(floatBits(config::algorithmType(17).ranges[1][1]), 0x3f4ccccdu);  // 0.8
}

// ---------------------------------------------------------------- store

TEST(AlgorithmStore, RoundTripKeepsTheAlgorithmsInForce) {
    base::SettingsStore store(std::filesystem::temp_directory_path(), "\\SOFTWARE\\MovantaAlgTest");
    TriggerSettings t;
    t.ConfirmTriggerNum = 7;
    t.IDStartBin = 1;
    t.IDStartAnalog = 0;
    t.IDPreventSameAlgorithm = 0;
    t.TriggerTimeRange = 30;
    t.TriggerUpNum = 5;
    t.Algorithm_Num = 2;
    TriggerAlgorithm& a = t.algorithms[1];
    a.Type = 19;
    a.setName("主变零序");
    a.UsedChn = 2;
    a.Channel[0] = 3;
    a.Channel[1] = 9;
    a.SetPointNum = 2;
    a.SetPoint[0] = 0.25f;
    a.SetPoint[1] = 12.5f;
    a.PreRecordTime = 300;
    a.RecordTime = 4000;
    a.CompressRecordTime = 1000;
    a.AssAnalogChnNum = 2;
    a.AssAnalogChn = {4, 5, 0, 0};
    a.AssSWChnNum = 1;
    a.AssSWChn = {17, 0, 0, 0};
    config::saveAlgorithmKey(store.key("Algorithm"), t);

    EXPECT_EQ(store.key("Algorithm").readText("AssAnalogChn1", ""), "4,5,0,0");
    EXPECT_FALSE(store.key("Algorithm").has("Type2"));  // only algorithms in force
    for (const char* name :
         {"ConfirmTriggerNum", "IDStartBin", "IDStartAnalog", "IDPreventSameAlgorithm",
          "TriggerTimeRange", "TriggerUpNum", "Algorithm_Num", "Type1", "Name1", "UsedChn1",
          "Channel1_0", "Channel1_1", "SetPointNum1", "SetPoint1_0", "SetPoint1_1", "PreRecordTime1",
          "RecordTime1", "CompressRecordTime1", "AssAnalogChnNum1", "AssSWChnNum1", "AssSWChn1"})
        EXPECT_TRUE(store.key("Algorithm").has(name)) << name;
    EXPECT_FALSE(store.key("Algorithm").has("Channel1_2"));
    EXPECT_FALSE(store.key("Algorithm").has("SetPoint1_2"));

    base::SettingsStore reread(std::filesystem::temp_directory_path(), "\\SOFTWARE\\MovantaAlgTest");
    reread.parse(store.serialize());
    TriggerSettings back;
    config::loadAlgorithmKey(reread.key("Algorithm"), back);
    EXPECT_EQ(back.ConfirmTriggerNum, 7);
    EXPECT_EQ(back.IDStartBin, 1);
    EXPECT_EQ(back.IDStartAnalog, 0);
    EXPECT_EQ(back.IDPreventSameAlgorithm, 0);
    EXPECT_EQ(back.TriggerTimeRange, 30);
    EXPECT_EQ(back.TriggerUpNum, 5);
    EXPECT_EQ(back.Algorithm_Num, 2);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(back.algorithms[i], t.algorithms[i]) << i;
}

TEST(AlgorithmStore, LoadRules) {
    base::SettingsStore store(std::filesystem::temp_directory_path(), "\\SOFTWARE\\MovantaAlgTest");
    store.parse(
        "[Algorithm]\n"
        "\"Algorithm_Num\"=dword:00000006\n"
        "\"ConfirmTriggerNum\"=dword:00000019\n"
        "\"Type0\"=dword:0000001e\n"
        "\"Type1\"=dword:ffffffff\n"
        "\"Type2\"=dword:0000000f\n"
        "\"UsedChn3\"=dword:00000063\n"
        "\"Channel3_7\"=dword:00000007\n"
        "\"Channel3_8\"=dword:0000004d\n"
        "\"SetPointNum3\"=dword:00000063\n"
        "\"AssAnalogChnNum4\"=dword:00000009\n"
        "\"AssSWChnNum4\"=dword:fffffffe\n"
        "\"AssAnalogChn4\"=\"7,8\"\n"
        "\"AssSWChn4\"=\"x\"\n"
        "\"Name5\"=\"\"\n"
        "\"Name4\"=\"一二三四五六七八九\"\n");
    TriggerSettings t;
    t.algorithms[4].AssAnalogChn = {1, 2, 3, 4};
    t.algorithms[4].AssSWChn = {5, 6, 7, 8};
    t.algorithms[7].Type = 5;  // beyond the count: refilled
    config::loadAlgorithmKey(store.key("Algorithm"), t);

    EXPECT_EQ(t.ConfirmTriggerNum, 10);
    EXPECT_EQ(t.Algorithm_Num, 6);
    EXPECT_EQ(t.algorithms[0].Type, 0);
    EXPECT_EQ(t.algorithms[1].Type, 0);
    // Missing times take the defaults of the algorithm's own type.
    EXPECT_EQ(t.algorithms[2].Type, 15);
    EXPECT_EQ(t.algorithms[2].PreRecordTime, 120);
    EXPECT_EQ(t.algorithms[2].RecordTime, 5200);
    EXPECT_EQ(t.algorithms[2].CompressRecordTime, 600000);
    // Counts above the record's capacity are limited; nothing past it is read.
    EXPECT_EQ(t.algorithms[3].UsedChn, 8);
    EXPECT_EQ(t.algorithms[3].Channel[7], 7);
    EXPECT_EQ(t.algorithms[3].SetPointNum, 4);
    EXPECT_EQ(t.algorithms[4].AssAnalogChnNum, 4);
    EXPECT_EQ(t.algorithms[4].AssSWChnNum, 0);
    EXPECT_EQ(t.algorithms[4].AssAnalogChn, (std::array<int32_t, 4>{7, 8, 3, 4}));
    EXPECT_EQ(t.algorithms[4].AssSWChn, (std::array<int32_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(t.algorithms[4].name(), "一二三四五六七");
    EXPECT_EQ(t.algorithms[5].name(), "启动算法5");
    EXPECT_EQ(t.algorithms[0].name(), "启动算法0");
    EXPECT_EQ(t.algorithms[7], config::defaultAlgorithm(7));
}

TEST(AlgorithmStore, SlotListsAreReadLikeTheirPattern) {
    struct Case { const char* text; std::array<int32_t, 4> slots; };
    const Case cases[] = {
        {"1,2,3,4", {1, 2, 3, 4}},      {" 1, -2 ,3,4,5", {1, -2, 9, 9}},
        {"", {9, 9, 9, 9}},             {"5,,6", {5, 9, 9, 9}},
        {"+7,8,9,10", {7, 8, 9, 10}},   {"99999999999,1", {2147483647, 1, 9, 9}},
        {"-", {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 4> slots{9, 9, 9, 9};
        config::parseSlotList(c.text, slots);
        EXPECT_EQ(slots, c.slots) << c.text;
    }
}

TEST(AlgorithmStore, LoadAllAndSaveAllCarryTheAlgorithmKey) {
    const auto root = std::filesystem::temp_directory_path() /
                      ("movanta-alg-" + std::to_string(std::random_device{}()));
    config::LoadContext ctx;
    ctx.instance.variant = 1;
    ctx.capacity.cardName = ctx.instance.defaultCardName();
    {
        base::SettingsStore store(root, "\\SOFTWARE\\Movanta");
        config::Configuration cfg;
        config::loadAll(store, cfg, ctx);
        cfg.triggers.Algorithm_Num = 1;
        cfg.triggers.algorithms[0].Type = 3;
        cfg.triggers.TriggerUpNum = 9;
        config::saveAll(store, cfg, ctx);
        ASSERT_TRUE(store.save());
    }
    base::SettingsStore store(root, "\\SOFTWARE\\Movanta");
    ASSERT_TRUE(store.load());
    config::Configuration cfg;
    config::loadAll(store, cfg, ctx);
    EXPECT_EQ(cfg.triggers.Algorithm_Num, 1);
    EXPECT_EQ(cfg.triggers.algorithms[0].Type, 3);
    EXPECT_EQ(cfg.triggers.TriggerUpNum, 9);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// ---------------------------------------------------------------- editor

ChannelModel smallModel() {
    ChannelModel m;
    m.Analog_Num = 4;
    m.SW_Num = 6;
    for (int i = 0; i < 4; ++i) {
        m.analog[i].ChnName = "Chn" + std::to_string(i);
        m.analog[i].ChnIDDC = 1;
        m.analog[i].ChnUnits = "V";
        m.analog[i].ChnCoeB = 1.0f;
    }
    m.analog[1].ChnName = "Ia1";
    m.analog[1].ChnIDDC = 0;
    m.analog[1].ChnCoeB = 2.5f;
    m.analog[1].ChnUnits = "A";
    m.analog[2].ChnIDDC = 5;
    m.analog[3].ChnIDDC = 9;  // period kind: no kind word
    for (int s = 0; s < 6; ++s) m.sw[s].SWName = "SW" + std::to_string(s);
    return m;
}

TriggerSettings withOvercurrent() {
    TriggerSettings t;
    t.Algorithm_Num = 3;
    TriggerAlgorithm& a = t.algorithms[2];
    a.Type = 11;
    a.UsedChn = 3;
    a.Channel = {1, 2, 3, 0, 0, 0, 0, 0};
    a.SetPointNum = 1;
    a.SetPoint[0] = 1.5f;
    a.PreRecordTime = 50;
    a.RecordTime = 60;
    a.CompressRecordTime = 70;
    a.AssAnalogChnNum = 1;
    a.AssAnalogChn = {0, 7, 7, 7};
    a.AssSWChnNum = 2;
    a.AssSWChn = {1, 2, 7, 7};
    return t;
}

TEST(AlgorithmEditor, CountAndTopGrid) {
    TriggerSettings live = withOvercurrent();
    AlgorithmEditor e;
    e.open(live);
    EXPECT_EQ(e.count(), 3);
    struct Case { const char* text; int count; int columns; };
    for (const Case c : {Case{"0", 0, 2}, Case{"abc", 3, 4}, Case{"75", 60, 61}, Case{"-4", 0, 2},
                         Case{" 5 ", 5, 6}}) {
        EXPECT_EQ(e.changeCount(c.text), c.columns) << c.text;
        EXPECT_EQ(e.count(), c.count) << c.text;
    }
    e.changeCount("0");
    const auto empty = e.topGridColumns();
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0], (GridRow{"算法序号", "算法名称", "算法类型"}));
    EXPECT_EQ(empty[1], GridRow{});
    e.changeCount("4");
    const auto cols = e.topGridColumns();
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[3], (GridRow{"2", "启动算法2", "过电流"}));
    EXPECT_EQ(cols[4], (GridRow{"3", "启动算法3", "空算法"}));
}

TEST(AlgorithmEditor, SelectionIsKeptOnlyWithinTheCount) {
    TriggerSettings live = withOvercurrent();
    AlgorithmEditor e;
    e.open(live);
    e.selectColumn(3);
    EXPECT_EQ(e.selected(), 2);
    EXPECT_EQ(e.selectedLabel(), "2号启动算法:");
    e.open(live);
    EXPECT_EQ(e.selected(), 2);
    live.Algorithm_Num = 2;
    e.open(live);
    EXPECT_EQ(e.selected(), 0);
    e.selectColumn(0);
    EXPECT_EQ(e.selected(), 0);

    // Lowering the count below the selection takes the selection to 0;
    // raising it keeps the selection.
    e.changeCount("5");
    e.selectColumn(4);
    e.changeCount("6");
    EXPECT_EQ(e.selected(), 3);
    e.changeCount("3");
    EXPECT_EQ(e.selected(), 0);
}

TEST(AlgorithmEditor, ChoosingATypeResetsCountsTimesAndAssociations) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    e.selectColumn(3);
    ASSERT_EQ(offeredTypes().size(), 7u);
    EXPECT_EQ(offeredTypes()[5], "交流信号过大");
    EXPECT_EQ(offeredTypeIndex(11), -1);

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
    EXPECT_EQ(e.record(2).Type, 3);
    const TriggerAlgorithm before = e.record(2);
    EXPECT_FALSE(e.chooseType("", -1));
    EXPECT_EQ(e.record(2), before);
}

TEST(AlgorithmEditor, DetailGridLayout) {
    TriggerSettings t;
    t.Algorithm_Num = 1;
    TriggerAlgorithm& a = t.algorithms[0];
    a.Type = 15;
    a.UsedChn = 1;
    a.Channel[0] = 7;  // not a channel of the model
    a.SetPointNum = 2;
    a.SetPoint[0] = 48.0f;
    a.SetPoint[1] = 20.256f;
    a.AssAnalogChnNum = 1;
    a.AssAnalogChn = {2, 9, 9, 9};
    AlgorithmEditor e;
    e.open(t);
    const auto g = e.detailGrid(smallModel());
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
    EXPECT_EQ(g2[7], (GridRow{"有功定值", "48.00", "W"}));
}

TEST(AlgorithmEditor, DetailGridNeverIndexesPastTheRecord) {
    TriggerSettings t;
    t.Algorithm_Num = 1;
    t.algorithms[0].Type = 1;  // one role
    t.algorithms[0].UsedChn = 1000;
    t.algorithms[0].SetPointNum = -7;
    t.algorithms[0].AssAnalogChnNum = 50;
    AlgorithmEditor e;
    e.open(t);
    const auto g = e.detailGrid(smallModel());
    ASSERT_EQ(g.size(), 8u + 0 + 17);
    EXPECT_EQ(g[3][0], "");  // roles beyond the type's are empty
    auto rows = g;
    EXPECT_EQ(e.takeOverDetail(rows, smallModel()), std::nullopt);
}

TEST(AlgorithmEditor, LiveHintFollowsTheTypedChannel) {
    AlgorithmEditor e;
    e.open(withOvercurrent());
    e.selectColumn(3);  // U = 3, S = 1: channels rows 2..4, analog 12..15, switch 17..20
    const ChannelModel m = smallModel();
    struct Case { int row; const char* text; std::optional<std::string> hint; };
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
    const auto msg = e.takeOverDetail(g, m);
    ASSERT_TRUE(msg.has_value());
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

    g[6][1] = "x1";
    EXPECT_EQ(e.takeOverDetail(g, m)->text, "'x1' 不是有效的数值");
    EXPECT_EQ(e.record(2).PreRecordTime, 400);
}

TEST(AlgorithmEditor, ValuesThatCannotBeTakenOverNameTheirRow) {
    // U = 3, S = 1: set point row 6, time rows 8..10.
    struct Case { int row; const char* text; int refusedRow; float setPoint; };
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
        e.selectColumn(c.column);
        ASSERT_EQ(static_cast<std::size_t>(e.detailGrid(smallModel()).size()) + 1, c.kinds.size());
        for (std::size_t r = 0; r < c.kinds.size(); ++r)
            EXPECT_EQ(e.detailRowKind(static_cast<int>(r)), c.kinds[r]) << "column " << c.column << " row " << r;
    }
    EXPECT_EQ(e.detailRowKind(-1), K::None);
}

TEST(AlgorithmEditor, ConfirmCopiesTheCountAndCleansTheFields) {
    TriggerSettings live = withOvercurrent();
    live.algorithms[4].Type = 6;
    AlgorithmEditor e;
    e.open(live);
    e.changeCount("2");
    e.selectColumn(2);
    e.chooseType("峰值超过", 1);

    struct Case { const char* confirm; const char* up; const char* range; int c, u, r; };
    const Case cases[] = {
        {"0", "-3", "x", 1, 0, 0},      {"25", "4", "-1", 10, 4, 0},
        {"abc", "", "15", 1, 0, 15},    {" 7 ", "3.5", "20", 7, 0, 20},
    };
    for (const Case& c : cases) {
        TriggerSettings out = live;
        TriggerFields f{true, false, true, c.range, c.up, c.confirm};
        const TriggerFields cleaned = e.confirm(out, f);
        EXPECT_EQ(out.ConfirmTriggerNum, c.c) << c.confirm;
        EXPECT_EQ(out.TriggerUpNum, c.u) << c.up;
        EXPECT_EQ(out.TriggerTimeRange, c.r) << c.range;
        EXPECT_EQ(cleaned.upNum, std::to_string(c.u));
        EXPECT_EQ(cleaned.timeRange, std::to_string(c.r));
        EXPECT_EQ(out.IDStartBin, 1);
        EXPECT_EQ(out.IDStartAnalog, 0);
        EXPECT_EQ(out.IDPreventSameAlgorithm, 1);
        EXPECT_EQ(out.Algorithm_Num, 2);
        EXPECT_EQ(out.algorithms[1].Type, 1);
        EXPECT_EQ(out.algorithms[2], live.algorithms[2]);  // beyond the count: untouched
        EXPECT_EQ(out.algorithms[4].Type, 6);
    }
    // Cancel is simply not confirming: the live list was never touched.
    EXPECT_EQ(live.algorithms[1].Type, 0);
}

TEST(AlgorithmEditor, ReferenceAndPickerTexts) {
    const ChannelModel m = smallModel();
    EXPECT_EQ(channelListEntry(1, m), "1: Ia1 [交]");
    EXPECT_EQ(channelListEntry(2, m), "2: Chn2 [补偿K热偶]");
    EXPECT_EQ(channelListEntry(0, m), "0: Chn0 [直]");

    TriggerSettings t = withOvercurrent();
    t.algorithms[2].setName("过流");
    EXPECT_EQ(pickerEntry(2, t.algorithms[2]), "2: 过流,类型:过电流");
    EXPECT_EQ(pickerChannelLabel(2, t.algorithms[2]), "注：算法 2 使用 3 通道");
    EXPECT_EQ(pickerAssociatedLabel(t.algorithms[2]), "关联1模拟通道,2开关通道");
    struct Case { const char* text; int num; int picked; };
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
    EXPECT_EQ(e.summary(smallModel()), expected);
}

// ---------------------------------------------------------------- .alg file

std::vector<uint8_t> fileImage(int32_t count, std::size_t records) {
    std::vector<uint8_t> out(8 + records * 160);
    std::memcpy(out.data(), "ALGO", 4);
    base::putU32le(&out[4], static_cast<uint32_t>(count));
    for (std::size_t i = 0; i < records; ++i) {
        TriggerAlgorithm a = config::defaultAlgorithm(static_cast<int>(100 + i));
        a.Type = static_cast<int32_t>(i % 7);
        config::packAlgorithm(a, std::span<uint8_t, 160>(out.data() + 8 + i * 160, 160));
    }
    return out;
}

TEST(AlgorithmFile, SavedImageAndReadBack) {
    TriggerSettings t = withOvercurrent();
    AlgorithmEditor e;
    e.open(t);
    const auto bytes = e.fileBytes();
    ASSERT_EQ(bytes.size(), 8u + 3 * 160);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              fromHex("414c474f03000000"));
    const auto rec2 = pack(t.algorithms[2]);
    EXPECT_TRUE(std::equal(rec2.begin(), rec2.end(), bytes.begin() + 8 + 2 * 160));

    e.changeCount("0");
    EXPECT_EQ(e.fileBytes(), fromHex("414c474f00000000"));

    const auto parsed = parseAlgorithmFile(bytes);
    ASSERT_EQ(parsed.status, AlgorithmFileContents::Status::Records);
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[2], t.algorithms[2]);
    EXPECT_TRUE(e.takeFile(parsed));
    EXPECT_EQ(e.count(), 3);
    EXPECT_EQ(e.record(2), t.algorithms[2]);
}

TEST(AlgorithmFile, CountsAndChecks) {
    using S = AlgorithmFileContents::Status;
    const config::DialogMessage size{"文件大小不对!", "打开算法配置文件错误"};
    const config::DialogMessage magic{"文件头标志错误!", "打开算法配置文件错误"};
    auto badMagic = fileImage(1, 1);
    badMagic[0] = 'X';
    auto shortOne = fileImage(2, 2);
    shortOne.pop_back();
    struct Case { const char* what; std::vector<uint8_t> bytes; S status; std::optional<config::DialogMessage> msg; std::size_t records; };
    const Case cases[] = {
        {"count 0", fileImage(0, 0), S::Empty, std::nullopt, 0},
        {"negative count, no records", fileImage(-1, 0), S::Rejected, size, 0},
        {"count 61", fileImage(61, 61), S::Records, std::nullopt, 60},
        {"7 bytes", std::vector<uint8_t>(7, 'A'), S::Rejected, size, 0},
        {"empty", {}, S::Rejected, size, 0},
        {"wrong magic", badMagic, S::Rejected, magic, 0},
        {"short by one", shortOne, S::Rejected, size, 0},
        {"huge count", fileImage(0x7fffffff, 1), S::Rejected, size, 0},
        {"count wraps in 32 bits", fileImage(0x08000001, 1), S::Rejected, size, 0},
    };
    for (const Case& c : cases) {
        const auto r = parseAlgorithmFile(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.message, c.msg) << c.what;
        EXPECT_EQ(r.records.size(), c.records) << c.what;
    }
    // The wrong size is reported before the wrong magic for a 7-byte file.
    EXPECT_EQ(parseAlgorithmFile(std::vector<uint8_t>{'X', 'L', 'G', 'O', 0, 0, 0}).message, size);

    // A rejected or empty file leaves the edit copy as it was.
    AlgorithmEditor e;
    e.open(withOvercurrent());
    const auto before = e.records();
    EXPECT_FALSE(e.takeFile(parseAlgorithmFile(fileImage(0, 0))));
    EXPECT_FALSE(e.takeFile(parseAlgorithmFile(badMagic)));
    EXPECT_EQ(e.count(), 3);
    EXPECT_EQ(e.records(), before);

    e.selectColumn(3);
    EXPECT_TRUE(e.takeFile(parseAlgorithmFile(fileImage(61, 61))));
    EXPECT_EQ(e.count(), 60);
    EXPECT_EQ(e.selected(), 2);
    EXPECT_EQ(e.record(59).name(), "启动算法159");
    e.selectColumn(10);
    EXPECT_TRUE(e.takeFile(parseAlgorithmFile(fileImage(2, 2))));
    EXPECT_EQ(e.selected(), 0);
}

TEST(AlgorithmFile, GarbageNeverCrashes) {
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b(rng() % 700);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        if (b.size() >= 8 && round % 2 == 0) {
            std::memcpy(b.data(), "ALGO", 4);
            base::putU32le(&b[4], static_cast<uint32_t>(round % 3 == 0 ? (b.size() - 8) / 160 : rng()));
        }
        const auto r = parseAlgorithmFile(b);
        EXPECT_LE(r.records.size(), 60u);
        if (r.status == AlgorithmFileContents::Status::Records) {
            EXPECT_EQ(b.size(), 8 + 160 * r.records.size());
        }
    }
}

TEST(AlgorithmFile, FileWrappers) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("movanta-algfile-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    TriggerSettings t = withOvercurrent();
    const auto records = std::span<const TriggerAlgorithm>(t.algorithms).first(3);

    EXPECT_EQ(writeAlgorithmFile(dir / "a.alg", records), std::nullopt);
    const auto read = readAlgorithmFile(dir / "a.alg");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->records.size(), 3u);
    EXPECT_EQ(read->records[2], t.algorithms[2]);

    const auto many = fileImage(61, 61);
    {
        std::ofstream(dir / "b.alg", std::ios::binary)
            .write(reinterpret_cast<const char*>(many.data()), static_cast<std::streamsize>(many.size()));
    }
    EXPECT_EQ(readAlgorithmFile(dir / "b.alg")->records.size(), 60u);
    {
        std::ofstream(dir / "c.alg", std::ios::binary) << "ALG";
    }
    EXPECT_EQ(readAlgorithmFile(dir / "c.alg")->message->text, "文件大小不对!");

    EXPECT_EQ(readAlgorithmFile(dir / "missing.alg"), std::nullopt);
    EXPECT_EQ(writeAlgorithmFile(dir / "no" / "such" / "x.alg", records),
              (config::DialogMessage{"不能创建新文件!", "打开配置文件错误"}));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace movanta::recording
