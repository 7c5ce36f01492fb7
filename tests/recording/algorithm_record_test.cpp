// The trigger algorithm record: its 160-byte layout, the limits of its counts
// and name, the defaults of unused slots, and the catalogue of algorithm
// types with its packed rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "algorithm_fixture.h"
#include "base/bytes.h"
#include "base/gbk.h"

namespace movanta::recording::algorithmtest {
namespace {

// Field limits are in GBK bytes, so texts are measured after conversion.
std::vector<uint8_t> gbk(const std::string& utf8) {
    const std::string g = base::utf8ToGbk(utf8);
    return {g.begin(), g.end()};
}

// Reads a float's bit pattern through memcpy, so decimal ranges can be compared bit for bit.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// ---------------------------------------------------------------- record layout

TEST(AlgorithmRecord, PacksEveryFieldAtItsOffset) {
    TriggerAlgorithm a;
    // Every field gets a distinct value, and Channel[7] a negative one, so a field packed at a
    // wrong offset or width shows up in the golden image.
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
    // The round trip must give back an equal record and the same name.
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
        // pack(unpack(bytes)) must return any 160 bytes unchanged, so unpacking has to keep every
        // byte, including those after a name's terminator.
        EXPECT_EQ(pack(config::unpackAlgorithm(in)), in) << "round " << round;
    }
}

TEST(AlgorithmRecord, CountsAreLimitedToTheRecord) {
    struct Case { int32_t raw; int channels, setPoints, associated; };
    // Each accessor holds its raw count to 0..its array size: -5 gives 0, 3 stays 3, and 99 gives
    // 8 channels and 4 for set points and for each association list. The set point limit is 4
    // although the array holds the 12 floats the pack test fills.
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
    // Nine two-byte characters. Fifteen bytes would split the eighth character, so only 7
    // characters (14 bytes) stay, and bytes 14 and 15 are zero.
    a.setName("一二三四五六七八九");  // 18 GBK bytes; the field keeps 15
    EXPECT_EQ(a.name(), "一二三四五六七");
    EXPECT_EQ(a.Name[14], 0);
    EXPECT_EQ(a.Name[15], 0);
}

TEST(AlgorithmList, UnusedSlotsHoldTheirDefaults) {
    TriggerSettings t;
    // A new list has no algorithms, and an unused slot such as 37 holds the default record named
    // after its index.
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

    // refillUnused holds the count to 60 and keeps the records inside the count. Slots past the
    // count go back to defaultAlgorithm of their index, so slot 2 loses its type 5 while slot 1
    // keeps it.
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
    // The columns are name, channel count, set point count, post-fault time and compressed time.
    // The pre-fault time is checked as 120 for all 23 types.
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
            // A role is non-empty exactly for the first channelCount slots.
            EXPECT_EQ(std::string(info.roles[i]).empty(), i >= info.channelCount);
        }
        for (int j = 0; j < 4; ++j) {
            EXPECT_LE(gbk(info.setPointNames[j]).size(), 15u);
            EXPECT_LE(gbk(info.units[j]).size(), 7u);
        }
    }
    // Types 23 and -1 both give the name of type 0.
    EXPECT_STREQ(config::algorithmType(23).name, "空算法");
    EXPECT_STREQ(config::algorithmType(-1).name, "空算法");
    EXPECT_STREQ(config::algorithmType(17).roles[3], "U-L");
    EXPECT_STREQ(config::algorithmType(21).units[0], "Hz/s");
    EXPECT_STREQ(config::algorithmType(22).units[1], "A");
}

TEST(AlgorithmCatalogue, PackedRowsHaveTheFixedLayout) {
    // Row 13: two roles (the first with its trailing blank), three set points.
    const auto r13 = config::packAlgorithmTypeInfo(config::algorithmType(13));
    // Copies n bytes starting at offset off of a packed row.
    auto field = [](const auto& img, std::size_t off, std::size_t n) {
        return std::vector<uint8_t>(img.begin() + off, img.begin() + off + n);
    };
    // Zero-pads a GBK text to its field width, as the packed row stores it.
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
    // Four low/high pairs, one per set point slot. Type 13 has three set points, so the fourth
    // pair is zero.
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
    // Type 15 has two set points, so only the first two pairs are checked.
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

}  // namespace
}  // namespace movanta::recording::algorithmtest
