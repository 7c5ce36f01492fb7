// The trigger algorithms in the settings: the Algorithm key written and read
// back, the rules for values out of range, and the lists of associated
// channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "algorithm_fixture.h"
#include "base/settings_store.h"
#include "config/algorithm_store.h"
#include "config/persistence.h"

namespace movanta::recording::algorithmtest {
namespace {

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

}  // namespace
}  // namespace movanta::recording::algorithmtest
