#include <gtest/gtest.h>

#include "config/channel_model.h"

namespace movanta::config {
namespace {

TEST(ChannelModel, SwitchChannelsFollowTheAnalogWords) {
    ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 5;
    m.SW_Num = 17;
    EXPECT_EQ(m.numChn(), 7);  // two switch words
    EXPECT_EQ(m.switchWord(16), 6);
    EXPECT_EQ(ChannelModel::switchBit(16), 0);
    EXPECT_EQ(m.switchWord(15), 5);
    EXPECT_EQ(ChannelModel::switchBit(15), 15);
    m.SW_Num = 16;
    EXPECT_EQ(m.numChn(), 6);
    m.SW_Num = 0;
    EXPECT_EQ(m.numChn(), 5);
}

TEST(ChannelModel, AmbientProbeHint) {
    struct Case {
        float envTemp;
        int analogNum;
        const char* hint;
    };
    const Case cases[] = {
        {-103.0f, 4, "<=-100时用室温探头:Chn3"},
        {-103.0f, 3, "<=-100时用室温探头:?"},
        {-100.0f, 1, "<=-100时用室温探头:Chn0"},
        {-100.5f, 1, "<=-100时用室温探头:Chn0"},  // truncation, not rounding
        {-99.9f, 4, "<=-100时用室温探头:?"},
        {20.0f, 4, "<=-100时用室温探头:?"},
        {-1e30f, 100, "<=-100时用室温探头:?"},  // far beyond any channel
    };
    for (const Case& c : cases) {
        ChannelModel m;
        m.setDefaults(2048.0f);
        m.EnvTemp = c.envTemp;
        m.Analog_Num = c.analogNum;
        EXPECT_EQ(m.ambientProbeHint(), c.hint) << c.envTemp << " / " << c.analogNum;
    }
}

TEST(ChannelModel, EngineeringValueSpansZeroToFiveVolts) {
    AnalogChannel ch;
    ch.ChnCoeA = 1.0f;
    ch.ChnCoeB = 2.0f;
    EXPECT_DOUBLE_EQ(engineeringValue(ch, 2048, 2048, 4095), 1.0);
    EXPECT_DOUBLE_EQ(engineeringValue(ch, 4095, 2048, 4095), 11.0);
    EXPECT_DOUBLE_EQ(volts(0, 2048, 4095), -5.0 * 2048 / 2047);
    EXPECT_DOUBLE_EQ(volts(100, 50, 50), 0.0);  // degenerate card codes do not divide by zero
}

TEST(ChannelModel, KindTextsAndSteps) {
    for (int kind = 0; kind < 10; ++kind)
        EXPECT_EQ(channelKindFromText(channelKindText(kind)), kind) << kind;
    EXPECT_STREQ(channelKindText(9), "周期");
    EXPECT_EQ(channelKindFromText("unknown"), 0);
    EXPECT_EQ(channelKindDescription(2, 4095.0, 1.0), "(0~4095)计数");
    EXPECT_EQ(channelKindDescription(9, 4095.0, 2.0), "(0~2047)周期");
    EXPECT_EQ(channelKindDescription(5, 4095.0, 1.0), "补偿K型热电偶");

    // Double-click cycle; J kinds and period are typed, never stepped into.
    int kind = 0;
    std::string seen;
    for (int i = 0; i < 7; ++i) {
        seen += channelKindText(kind);
        seen += ' ';
        kind = nextChannelKind(kind);
    }
    EXPECT_EQ(seen, "交流 直流 计数 原始量 K型热偶 补偿K型 Pt热电阻 ");
    EXPECT_EQ(kind, 0);

    EXPECT_EQ(switchCompressText(9), std::string("外轮廓"));
    EXPECT_EQ(switchStartFromText("变位"), 5);
    EXPECT_EQ(analogCompressFromText("外轮廓"), 5);
    AnalogChannel ch;
    ch.ChnIDDC = 0;
    ch.ChnACompressType = 1;
    EXPECT_EQ(channelPropertyLabel(3, ch, 4095.0), "通道3: 交流通道; 压缩记录方式：区间有效值");
}

TEST(ChannelModel, DefaultColoursRepeatTheTraceColours) {
    EXPECT_EQ(defaultColor(0, 0), 0x008000u);
    EXPECT_EQ(defaultColor(1, 4), 0xFF0000u);
    for (int e = 16; e < kColorSlots; ++e)
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(defaultColor(row, e), defaultColor(row, 4 + (e - 4) % 12)) << e;
}

}  // namespace
}  // namespace movanta::config
