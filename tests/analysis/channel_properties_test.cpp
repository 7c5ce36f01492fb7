// The current channels' properties: columns as shown, double clicks and
// what OK stores, with the limits of each row.
#include <gtest/gtest.h>

#include "analysis/channel_properties.h"

namespace movanta::analysis {
namespace {

config::Configuration configuration() {
    config::Configuration cfg;
    cfg.card.VZero = 2048.0f;
    cfg.channels.setDefaults(2048.0f);
    cfg.channels.Analog_Num = 6;
    cfg.channels.SW_Num = 20;
    cfg.channels.TotalPages = 3;
    return cfg;
}

TEST(ChannelPropertiesTest, DisplayedListSplitsIntoAnalogAndBinary) {
    const config::Configuration cfg = configuration();
    const PropChannels c = propChannels({4, 1, 9, 6 + 3, 6 + 30}, 3, cfg.channels);
    EXPECT_EQ(c.analog, (std::vector<int32_t>{4, 1, 5}));
    EXPECT_EQ(c.binary, (std::vector<int32_t>{3, 19}));
    // A drawing of binary channels only has no analog column.
    EXPECT_TRUE(propChannels({6, 7}, 0, cfg.channels).analog.empty());
}

TEST(ChannelPropertiesTest, AnUneditedColumnKeepsItsValues) {
    config::Configuration cfg = configuration();
    config::AnalogChannel& ch = cfg.channels.analog[2];
    ch.ChnCoeB = 0.5f;
    ch.ChnCoeA = 0.1234567f;
    ch.ChnIDDC = 9;
    const AnalogPropColumn col = analogPropColumn(ch, 2);
    EXPECT_EQ(col[kPropCoeB], "0.5");
    EXPECT_EQ(col[kPropKind], "周期");
    const config::AnalogChannel before = ch;
    confirmCurChnProp(cfg, {{2}, {}}, {col}, {});
    EXPECT_EQ(ch.ChnCoeB, 0.5f);
    EXPECT_EQ(ch.ChnCoeA, before.ChnCoeA);
    EXPECT_EQ(ch.ChnIDDC, 9);
}

TEST(ChannelPropertiesTest, TypedValuesAreStoredWithinTheirLimits) {
    struct Case {
        int row;
        const char* typed;
        void (*check)(const config::AnalogChannel&);
    };
    const Case cases[] = {
        {kPropName, "一二三四五六七八九十一二三四五六七八九十",
         [](const auto& c) { EXPECT_EQ(c.ChnName.size(), 57u); }},
        {kPropKind, "不知道", [](const auto& c) { EXPECT_EQ(c.ChnIDDC, 0); }},
        {kPropKind, "K型热偶", [](const auto& c) { EXPECT_EQ(c.ChnIDDC, 4); }},
        {kPropCoeA, "abc", [](const auto& c) { EXPECT_EQ(c.ChnCoeA, 0.0f); }},
        {kPropCoeB, "abc", [](const auto& c) { EXPECT_EQ(c.ChnCoeB, 1.0f); }},
        {kPropCoeB, "2.5", [](const auto& c) { EXPECT_EQ(c.ChnCoeB, 2.5f); }},
        {kPropPreAmp, "-3", [](const auto& c) { EXPECT_EQ(c.ChnPreAmp, 1.0f); }},
        {kPropPreAmp, "0", [](const auto& c) { EXPECT_EQ(c.ChnPreAmp, 1.0f); }},
        {kPropDigits, "20", [](const auto& c) { EXPECT_EQ(c.ChnDigiPoint, 20); }},
        {kPropDigits, "21", [](const auto& c) { EXPECT_EQ(c.ChnDigiPoint, 20); }},
        {kPropDigits, "x", [](const auto& c) { EXPECT_EQ(c.ChnDigiPoint, 0); }},
        {kPropPage, "7", [](const auto& c) { EXPECT_EQ(c.ChnPageNo, 2); }},
        {kPropPage, "x", [](const auto& c) { EXPECT_EQ(c.ChnPageNo, 0); }},
        {kPropAxialZero, "70000", [](const auto& c) { EXPECT_EQ(c.ChnAxialZero, 2048); }},
        {kPropAxialZero, "-1", [](const auto& c) { EXPECT_EQ(c.ChnAxialZero, 2048); }},
        {kPropAxialZero, "100", [](const auto& c) { EXPECT_EQ(c.ChnAxialZero, 100); }},
        {kPropYWeight, "1", [](const auto& c) { EXPECT_EQ(c.ChnYWeight, 5); }},
        {kPropYWeight, "x", [](const auto& c) { EXPECT_EQ(c.ChnYWeight, 100); }},
        {kPropYWeight, "3000", [](const auto& c) { EXPECT_EQ(c.ChnYWeight, 2000); }},
    };
    for (const Case& k : cases) {
        config::Configuration cfg = configuration();
        AnalogPropColumn col = analogPropColumn(cfg.channels.analog[1], 1);
        col[k.row] = k.typed;
        confirmCurChnProp(cfg, {{1}, {}}, {col}, {});
        SCOPED_TRACE(std::string(kAnalogPropTitles[k.row]) + " = " + k.typed);
        k.check(cfg.channels.analog[1]);
    }
}

TEST(ChannelPropertiesTest, BinaryColumnsStoreNamePageAndHeight) {
    config::Configuration cfg = configuration();
    BinaryPropColumn col = binaryPropColumn(cfg.channels.sw[3], 3);
    EXPECT_EQ(col[kBinPropName], "SW3");
    col[kBinPropName] = "断路器";
    col[kBinPropPage] = "-2";
    col[kBinPropYWeight] = "x";
    confirmCurChnProp(cfg, {{}, {3}}, {}, {col});
    EXPECT_EQ(cfg.channels.sw[3].SWName, "断路器");
    EXPECT_EQ(cfg.channels.sw[3].SWPageNo, 0);
    EXPECT_EQ(cfg.channels.sw[3].SWYWeight, 50);
}

TEST(ChannelPropertiesTest, DoubleClicksStepTheKindAndResetZeroAndHeight) {
    EXPECT_EQ(analogPropDoubleClick(kPropKind, "原始量", 2048.0), "K型热偶");
    EXPECT_EQ(analogPropDoubleClick(kPropKind, "Pt热电阻", 2048.0), "交流");
    EXPECT_EQ(analogPropDoubleClick(kPropAxialZero, "5", 2047.9), "2047");
    EXPECT_EQ(analogPropDoubleClick(kPropYWeight, "7", 2048.0), "100");
    EXPECT_FALSE(analogPropDoubleClick(kPropName, "Ua", 2048.0));
}

}  // namespace
}  // namespace movanta::analysis
