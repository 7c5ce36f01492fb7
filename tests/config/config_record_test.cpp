#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "base/bytes.h"
#include "base/gbk.h"
#include "config/config_record.h"

namespace movanta::config {
namespace {

using base::getU16le;
using base::getU32le;

int32_t i32At(const ConfigRecord& r, std::size_t off) { return static_cast<int32_t>(getU32le(&r[off])); }
int16_t i16At(const ConfigRecord& r, std::size_t off) { return static_cast<int16_t>(getU16le(&r[off])); }
float f32At(const ConfigRecord& r, std::size_t off) { return base::getF32le(&r[off]); }
std::string textAt(const ConfigRecord& r, std::size_t off, std::size_t size) {
    return base::getGbkField(std::span<const uint8_t>(&r[off], size));
}

Configuration defaults() {
    Configuration cfg;
    cfg.setDefaults(CardCapacity{}, Instance{});
    return cfg;
}

/// A configuration with a distinct value in every field the record carries.
Configuration distinctive() {
    Configuration cfg = defaults();
    cfg.cardName = "PCI采集卡";
    CardSettings& c = cfg.card;
    c.IOBase = 0x2A1; c.IRQNum = 9; c.NumBuf = 11; c.BegChn = 3; c.NumChn = 13; c.AmpGain = 2;
    c.PhysAddr = 0xCC000; c.NumSamp = 301; c.FrqSamp = 10001; c.DriverStartParam = 5001;
    c.SimulateAD = 1; c.ChnFrq = 2500.5f; c.VZero = 8192.0f; c.VMax = 16383.0f; c.ADBit = 14;
    ChannelModel& m = cfg.channels;
    m.colors.ColorNum = 40;
    for (int e = 0; e < kColorSlots; ++e) {
        m.colors.rows[0][e] = 0x010000u + e;
        m.colors.rows[1][e] = 0x020000u + e;
    }
    m.colors.screenFont = {"宋体", 12, 1};
    m.colors.metaFont = {"Meta", 13, 2};
    m.colors.printerFont = {"Printer", 14, 12};
    m.Bus_Num = 21; m.Line_Num = 22; m.Total_Line = 23; m.Analog_Num = 24; m.SW_Num = 25;
    cfg.recordReserved = 0x5A5A;
    for (int i = 0; i <= kMaxLines; ++i) m.lineStart[i] = 1000 + i;
    for (int i = 0; i < kMaxAnalog; ++i) m.channelOrder[i] = 99 - i;
    m.ACFrq = 60.0f; m.EnvTemp = -102.5f; m.TotalPages = 3; m.CompressRatio = 17; m.CompressType = 4;
    for (int i = 0; i < kMaxLines; ++i) {
        LineGroup& g = m.lines[i];
        g.AName = "线" + std::to_string(i);
        g.Units = "kA";
        g.reserved = 7000 + i;
        g.APhaseNum = 3;
        g.AStartID = 5;
        g.members = {};
        g.members[0] = static_cast<uint8_t>(i);
        g.members[3] = 0xEE;
        g.members[4] = 0x77;  // beyond the four bytes that travel
    }
    for (int k = 0; k < kMaxSwitch; ++k) {
        SwitchChannel& s = m.sw[k];
        s.SWName = "开关" + std::to_string(k);
        s.reserved1 = 1; s.SWStartID = k % 6; s.reserved2 = 2; s.SWPageNo = 2;
        s.SWPreRecordTime = 100 + k; s.SWRecordTime = 500 + k; s.SWCompressRecordTime = k;
        s.SWBCompressType = 3; s.SWYWeight = 60;
    }
    for (int a = 0; a < kMaxAnalog; ++a) {
        AnalogChannel& ch = m.analog[a];
        ch.ChnName = "通道" + std::to_string(a);
        ch.ChnUnits = "MW";
        ch.ChnGroupNo = a; ch.ChnCoeA = 0.5f * a; ch.ChnCoeB = 2.0f + a; ch.ChnPageNo = 1;
        ch.ChnIDDC = a % 10; ch.ChnPreAmp = 1.25f; ch.ChnACompressType = 2; ch.ChnDigiPoint = 3;
        ch.ChnYWeight = 120; ch.ChnAxialZero = 8000 + a;
    }
    RecorderSettings& r = cfg.recorder;
    r.MaxBlock = 311; r.FaultBlockNum = 31; r.CompressFaultBlockNum = 7; r.FileNum = 77; r.MovantaDispFrq = 333;
    cfg.view.XZoom = 16; cfg.view.DisplayWidth = 1234;
    TriggerSettings& t = cfg.triggers;
    t.Algorithm_Num = 2; t.TriggerUpNum = 6; t.TriggerTimeRange = 60;
    t.algorithms[1].Type = 5;
    t.algorithms[1].UsedChn = 1;
    t.algorithms[1].Channel[0] = 3;
    t.algorithms[1].SetPoint[0] = 1.5f;
    t.IDStartBin = 1; t.IDStartAnalog = 0; t.IDPreventSameAlgorithm = 0;
    PidSettings& p = cfg.pid;
    p.PIDMode = 0; p.IOBaseDA = 0x300; p.DABit = 12; p.IOBaseIO = 0x310; p.ADiChn = 2; p.DAiChn = 1;
    p.DAEnable = 1; p.SV = 2.5f; p.M = 0.5f; p.Kp = 3.0f; p.Ti = 40.0f; p.Td = 5.0f;
    PrintSettings& pr = cfg.print;
    pr.IDIncludeDate = 0; pr.IDIncludePageNo = 0; pr.PrintScaleNum = 6; pr.PageSpaceLeftCM = 1.5f;
    pr.PageSpaceRightCM = 1.75f; pr.PageSpaceUpCM = 2.0f; pr.PageSpaceBottomCM = 2.25f;
    pr.LineSpaceCM = 0.25f; pr.PerPointCM = 3.0f; pr.PerSampTime = 100.0f; pr.WavePage = 2;
    pr.IDWaveColor = 1; pr.IDGraphInst = 1; pr.IDFixedScale = 1; pr.IDAutoCover = 1;
    for (std::size_t i = 0; i < cfg.scheduleEntries.size(); ++i) cfg.scheduleEntries[i] = static_cast<uint8_t>(i);
    return cfg;
}

TEST(ConfigRecord, FieldsLieAtTheirOffsets) {
    const ConfigRecord r = packConfigRecord(distinctive(), 1);
    EXPECT_EQ(i32At(r, 0), 39784);
    EXPECT_EQ(i16At(r, 4), 2);
    EXPECT_EQ(i16At(r, 6), 1);
    EXPECT_EQ(i32At(r, 8), 1);
    EXPECT_EQ(textAt(r, 12, 16), "PCI采集卡");
    EXPECT_EQ(getU16le(&r[28]), 0x2A1);
    EXPECT_EQ(getU16le(&r[30]), 9);
    EXPECT_EQ(i16At(r, 32), 11);
    EXPECT_EQ(i16At(r, 34), 3);
    EXPECT_EQ(i16At(r, 36), 13);
    EXPECT_EQ(i16At(r, 38), 2);
    EXPECT_EQ(i32At(r, 40), 0xCC000);
    EXPECT_EQ(i32At(r, 44), 301);
    EXPECT_EQ(i32At(r, 48), 10001);
    EXPECT_EQ(i32At(r, 52), 5001);
    EXPECT_EQ(i32At(r, 56), 1);
    EXPECT_EQ(f32At(r, 60), 2500.5f);
    EXPECT_EQ(f32At(r, 64), 8192.0f);
    EXPECT_EQ(f32At(r, 68), 16383.0f);
    EXPECT_EQ(i32At(r, 72), 14);
    EXPECT_EQ(i32At(r, 76), 40);
    // ColorNum 40: the whole black row, then the first 8 white entries.
    EXPECT_EQ(getU32le(&r[80]), 0x010000u);
    EXPECT_EQ(getU32le(&r[80 + 4 * 71]), 0x010000u + 71);
    EXPECT_EQ(getU32le(&r[80 + 4 * 72]), 0x020000u);
    EXPECT_EQ(getU32le(&r[80 + 4 * 79]), 0x020000u + 7);
    EXPECT_EQ(getU32le(&r[80 + 4 * 80]), 0u);  // reserved rest of the area
    EXPECT_EQ(textAt(r, 656, 16), "宋体");
    EXPECT_EQ(textAt(r, 672, 16), "Meta");
    EXPECT_EQ(textAt(r, 688, 16), "Printer");
    EXPECT_EQ(i32At(r, 704), 12);
    EXPECT_EQ(i32At(r, 708), 13);
    EXPECT_EQ(i32At(r, 712), 14);
    EXPECT_EQ(r[716], 1);
    EXPECT_EQ(r[717], 2);
    EXPECT_EQ(r[718], 12);
    EXPECT_EQ(r[719], 0);
    EXPECT_EQ(i32At(r, 720), 21);
    EXPECT_EQ(i32At(r, 724), 22);
    EXPECT_EQ(i32At(r, 728), 23);
    EXPECT_EQ(i32At(r, 732), 24);
    EXPECT_EQ(i32At(r, 736), 25);
    EXPECT_EQ(i32At(r, 740), 0x5A5A);
    EXPECT_EQ(i32At(r, 744), 1000);
    EXPECT_EQ(i32At(r, 744 + 4 * 100), 1100);
    EXPECT_EQ(i32At(r, 1148), 99);
    EXPECT_EQ(i32At(r, 1148 + 4 * 99), 0);
    EXPECT_EQ(f32At(r, 1548), 60.0f);
    EXPECT_EQ(f32At(r, 1552), -102.5f);
    EXPECT_EQ(i32At(r, 1556), 3);
    EXPECT_EQ(i32At(r, 1560), 17);
    EXPECT_EQ(i32At(r, 1564), 4);
    const std::size_t line7 = 1568 + 7 * 64;
    EXPECT_EQ(textAt(r, line7, 32), "线7");
    EXPECT_EQ(textAt(r, line7 + 32, 16), "kA");
    EXPECT_EQ(i32At(r, line7 + 48), 7007);
    EXPECT_EQ(i32At(r, line7 + 52), 3);
    EXPECT_EQ(i32At(r, line7 + 56), 5);
    EXPECT_EQ(r[line7 + 60], 7);
    EXPECT_EQ(r[line7 + 63], 0xEE);
    const std::size_t sw9 = 7968 + 9 * 68;
    EXPECT_EQ(textAt(r, sw9, 32), "开关9");
    EXPECT_EQ(i32At(r, sw9 + 32), 1);
    EXPECT_EQ(i32At(r, sw9 + 36), 3);
    EXPECT_EQ(i32At(r, sw9 + 40), 2);
    EXPECT_EQ(i32At(r, sw9 + 44), 2);
    EXPECT_EQ(i32At(r, sw9 + 48), 109);
    EXPECT_EQ(i32At(r, sw9 + 52), 509);
    EXPECT_EQ(i32At(r, sw9 + 56), 9);
    EXPECT_EQ(i32At(r, sw9 + 60), 3);
    EXPECT_EQ(i32At(r, sw9 + 64), 60);
    const std::size_t ch5 = 21024 + 5 * 88;
    EXPECT_EQ(textAt(r, ch5, 32), "通道5");
    EXPECT_EQ(textAt(r, ch5 + 32, 16), "MW");
    EXPECT_EQ(i32At(r, ch5 + 48), 5);
    EXPECT_EQ(f32At(r, ch5 + 52), 2.5f);
    EXPECT_EQ(f32At(r, ch5 + 56), 7.0f);
    EXPECT_EQ(i32At(r, ch5 + 60), 1);
    EXPECT_EQ(i32At(r, ch5 + 64), 5);
    EXPECT_EQ(f32At(r, ch5 + 68), 1.25f);
    EXPECT_EQ(i32At(r, ch5 + 72), 2);
    EXPECT_EQ(i32At(r, ch5 + 76), 3);
    EXPECT_EQ(i32At(r, ch5 + 80), 120);
    EXPECT_EQ(i32At(r, ch5 + 84), 8005);
    EXPECT_EQ(i32At(r, 29824), 311);
    EXPECT_EQ(i32At(r, 29828), 31);
    EXPECT_EQ(i32At(r, 29832), 7);
    EXPECT_EQ(i32At(r, 29836), 77);
    EXPECT_EQ(i32At(r, 29840), 333);
    EXPECT_EQ(i32At(r, 29844), 16);
    EXPECT_EQ(i32At(r, 29848), 1234);
    EXPECT_EQ(i32At(r, 29852), 2);
    EXPECT_EQ(i32At(r, 29856), 6);
    EXPECT_EQ(i32At(r, 29860), 60);
    const std::size_t alg1 = 29864 + 160;
    EXPECT_EQ(i32At(r, alg1), 5);
    EXPECT_EQ(i32At(r, alg1 + 24), 3);
    EXPECT_EQ(f32At(r, alg1 + 60), 1.5f);
    EXPECT_EQ(textAt(r, 29864 + 59 * 160 + 4, 16), "启动算法59");
    EXPECT_EQ(i32At(r, 39464), 1);
    EXPECT_EQ(i32At(r, 39468), 0);
    EXPECT_EQ(i32At(r, 39472), 0);
    EXPECT_EQ(i32At(r, 39476), 0);
    EXPECT_EQ(getU16le(&r[39480]), 0x300);
    EXPECT_EQ(getU16le(&r[39482]), 12);
    EXPECT_EQ(getU16le(&r[39484]), 0x310);
    EXPECT_EQ(i32At(r, 39492), 2);
    EXPECT_EQ(i32At(r, 39496), 1);
    EXPECT_EQ(i32At(r, 39500), 1);
    EXPECT_EQ(f32At(r, 39504), 2.5f);
    EXPECT_EQ(f32At(r, 39508), 0.5f);
    EXPECT_EQ(f32At(r, 39512), 3.0f);
    EXPECT_EQ(f32At(r, 39516), 40.0f);
    EXPECT_EQ(f32At(r, 39520), 5.0f);
    EXPECT_EQ(i32At(r, 39524), 0);
    EXPECT_EQ(i32At(r, 39528), 0);
    EXPECT_EQ(i32At(r, 39532), 6);
    EXPECT_EQ(f32At(r, 39536), 1.5f);
    EXPECT_EQ(f32At(r, 39540), 1.75f);
    EXPECT_EQ(f32At(r, 39544), 2.0f);
    EXPECT_EQ(f32At(r, 39548), 2.25f);
    EXPECT_EQ(f32At(r, 39552), 0.25f);
    EXPECT_EQ(f32At(r, 39556), 3.0f);
    EXPECT_EQ(f32At(r, 39560), 100.0f);
    EXPECT_EQ(i32At(r, 39564), 2);
    EXPECT_EQ(i32At(r, 39568), 1);
    EXPECT_EQ(i32At(r, 39572), 1);
    EXPECT_EQ(i32At(r, 39576), 1);
    EXPECT_EQ(i32At(r, 39580), 1);
    EXPECT_EQ(r[39584], 0);
    EXPECT_EQ(r[39783], 199);
    for (std::size_t off = 39486; off < 39492; ++off) EXPECT_EQ(r[off], 0) << off;
}

TEST(ConfigRecord, PackApplyPackIsTheIdentity) {
    const ConfigRecord first = packConfigRecord(distinctive(), 0);
    Configuration other = defaults();
    ASSERT_TRUE(applyConfigRecord(first, other));
    EXPECT_EQ(packConfigRecord(other, 0) == first, false);  // XZoom/DisplayWidth are not applied
    other.view.XZoom = 16;
    other.view.DisplayWidth = 1234;
    EXPECT_TRUE(packConfigRecord(other, 0) == first);
}

TEST(ConfigRecord, ApplyLeavesVariantZoomWidthAndTheUncarriedColours) {
    Configuration cfg = distinctive();
    cfg.channels.colors.ColorNum = 16;
    const ConfigRecord r = packConfigRecord(cfg, 1);
    EXPECT_EQ(getU32le(&r[80 + 4 * 31]), 0x010000u + 31);  // black 0..31
    EXPECT_EQ(getU32le(&r[80 + 4 * 32]), 0u);

    Configuration target = defaults();
    target.view.XZoom = 2;
    target.view.DisplayWidth = 55;
    const auto whiteBefore = target.channels.colors.rows[1];
    ASSERT_TRUE(applyConfigRecord(r, target));
    EXPECT_EQ(target.view.XZoom, 2);
    EXPECT_EQ(target.view.DisplayWidth, 55);
    EXPECT_EQ(target.channels.colors.rows[1], whiteBefore);
    EXPECT_EQ(target.channels.colors.rows[0][31], 0x010000u + 31);
    EXPECT_EQ(target.channels.colors.rows[0][32], defaultColor(0, 32));
    EXPECT_EQ(target.cardName, "PCI采集卡");
    EXPECT_EQ(target.channels.lines[3].members[4], 0);  // only four member bytes travel
}

TEST(ConfigRecord, ValidityCheck) {
    struct Case {
        const char* name;
        std::size_t offset;
        int32_t value;
        bool i16;
        bool valid;
    };
    const Case cases[] = {
        {"as packed", 0, 39784, false, true},
        {"size field", 0, 39780, false, false},
        {"variant 2", 8, 2, false, false},
        {"ADBit 7", 72, 7, false, false},
        {"ADBit 16", 72, 16, false, true},
        {"ColorNum 73", 76, 73, false, false},
        {"ColorNum 4", 76, 4, false, true},
        {"ColorNum 3", 76, 3, false, false},
        {"NumChn negative", 36, -1, true, false},
        {"Analog_Num 101", 732, 101, false, false},
        {"SW_Num 193", 736, 193, false, false},
        {"SW_Num negative", 736, -1, false, false},
    };
    for (const Case& c : cases) {
        ConfigRecord r = packConfigRecord(defaults(), 0);
        if (c.i16) base::putU16le(&r[c.offset], static_cast<uint16_t>(c.value));
        else base::putU32le(&r[c.offset], static_cast<uint32_t>(c.value));
        EXPECT_EQ(checkConfigRecord(r), c.valid) << c.name;
        Configuration cfg = defaults();
        cfg.channels.Analog_Num = 9;
        EXPECT_EQ(applyConfigRecord(r, cfg), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_EQ(cfg.channels.Analog_Num, 9) << c.name;  // nothing changed
        }
    }
    ConfigRecord r = packConfigRecord(defaults(), 0);
    base::putF32le(&r[64], 4095.0f);  // zero code = full-scale code
    EXPECT_FALSE(checkConfigRecord(r));
    EXPECT_FALSE(checkConfigRecord(std::span<const uint8_t>(r.data(), r.size() - 1)));
}

TEST(ConfigRecord, TextsAreCutOnACharacterBoundary) {
    Configuration cfg = defaults();
    cfg.cardName = "采集卡采集卡采集卡";                    // 18 GBK bytes into a 16-byte field
    cfg.channels.analog[0].ChnUnits = "千瓦千瓦千瓦千瓦";  // 16 bytes into 16
    cfg.channels.analog[0].ChnName = std::string(40, 'n');
    const ConfigRecord r = packConfigRecord(cfg, 0);
    EXPECT_EQ(textAt(r, 12, 16), "采集卡采集卡采");      // 14 bytes: the 8th character does not fit
    EXPECT_EQ(r[12 + 14], 0);
    EXPECT_EQ(textAt(r, 21024 + 32, 16), "千瓦千瓦千瓦千");
    EXPECT_EQ(textAt(r, 21024, 32), std::string(31, 'n'));
}

TEST(ConfigRecord, AlgorithmCountBeyondTheListIsLimited) {
    ConfigRecord r = packConfigRecord(defaults(), 0);
    base::putU32le(&r[29852], 1000);
    Configuration cfg = defaults();
    ASSERT_TRUE(applyConfigRecord(r, cfg));
    EXPECT_EQ(cfg.triggers.Algorithm_Num, kMaxAlgorithms);
}

TEST(ConfigRecord, DescribeNamesEveryFieldInRecordOrder) {
    const ConfigRecord r = packConfigRecord(distinctive(), 1);
    std::vector<std::pair<std::string, std::string>> fields;
    describeConfigRecord(r, [&](const std::string& n, const std::string& v) { fields.emplace_back(n, v); });
    std::map<std::string, std::string> byName(fields.begin(), fields.end());
    EXPECT_EQ(fields.size(), byName.size());  // every name once
    EXPECT_EQ(fields.front(), std::make_pair(std::string("RecordSize"), std::string("39784")));
    EXPECT_EQ(byName["ADCardName"], "PCI采集卡");
    EXPECT_EQ(byName["IOBase"], "673");
    EXPECT_EQ(byName["ChnName[3]"], "通道3");
    EXPECT_EQ(byName["ChnCoeA[3]"], "1.5");
    EXPECT_EQ(byName["SWStartID[17]"], "5");
    EXPECT_EQ(byName["Color[5]"], "65541");
    EXPECT_EQ(byName["Color_[7]"], std::to_string(0x020007));
    EXPECT_EQ(byName.count("Color_[8]"), 0u);
    EXPECT_EQ(byName["Algorithm[1].SetPoint[0]"], "1.5");
    EXPECT_EQ(byName["ChnFrq"], "2500.5");
    EXPECT_EQ(byName["Td"], "5");
    EXPECT_EQ(fields.back().first, "Schedule[9]");
    describeConfigRecord(std::span<const uint8_t>(r.data(), 100),
                         [&](const std::string&, const std::string&) { ADD_FAILURE(); });
}

TEST(ConfigRecord, RandomBytesNeverCrashApply) {
    std::mt19937 rng(7);
    ConfigRecord r;
    for (int round = 0; round < 200; ++round) {
        for (auto& b : r) b = static_cast<uint8_t>(rng());
        // Make about half of them pass the check, so that apply runs on garbage.
        if (round % 2) {
            base::putU32le(&r[0], 39784);
            base::putU32le(&r[8], 0);
            base::putU32le(&r[72], 12);
            base::putU32le(&r[76], 1 + rng() % 72);
            base::putU16le(&r[36], 4);
            base::putU32le(&r[732], rng() % 101);
            base::putU32le(&r[736], rng() % 193);
            base::putF32le(&r[64], 1.0f);
            base::putF32le(&r[68], 2.0f);
        }
        Configuration cfg = defaults();
        const bool applied = applyConfigRecord(r, cfg);
        EXPECT_EQ(applied, checkConfigRecord(r));
        if (applied) {
            EXPECT_LE(cfg.triggers.Algorithm_Num, kMaxAlgorithms);
            std::size_t n = 0;
            describeConfigRecord(r, [&](const std::string&, const std::string&) { ++n; });
            EXPECT_GT(n, 1000u);
        }
    }
}

}  // namespace
}  // namespace movanta::config
