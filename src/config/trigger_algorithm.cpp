#include "config/trigger_algorithm.h"

#include <algorithm>
#include <initializer_list>

#include "base/bytes.h"
#include "base/gbk.h"

namespace movanta::config {

namespace {

struct SetPointDef {
    const char* name;
    float lower;
    float upper;
    const char* unit;
};

/// Builds a catalogue row; role, set point and unit entries past the row's
/// counts are empty texts, never null, so that every reader can use them.
AlgorithmTypeInfo row(int type, const char* name, std::initializer_list<const char*> roles,
                      std::initializer_list<SetPointDef> setPoints, int32_t postTime,
                      int32_t compressedTime) {
    AlgorithmTypeInfo r{};
    r.type = type;
    r.name = name;
    r.channelCount = static_cast<int32_t>(roles.size());
    r.roles.fill("");
    std::copy(roles.begin(), roles.end(), r.roles.begin());
    r.setPointCount = static_cast<int32_t>(setPoints.size());
    r.setPointNames.fill("");
    r.units.fill("");
    int j = 0;
    for (const SetPointDef& sp : setPoints) {
        r.setPointNames[j] = sp.name;
        r.ranges[j] = {sp.lower, sp.upper};
        r.units[j] = sp.unit;
        ++j;
    }
    r.preTime = 120;
    r.postTime = postTime;
    r.compressedTime = compressedTime;
    return r;
}

const std::array<AlgorithmTypeInfo, kAlgorithmTypeCount>& catalogue() {
    static const std::array<AlgorithmTypeInfo, kAlgorithmTypeCount> rows = {
        row(0, "空算法", {}, {}, 200, 0),
        row(1, "峰值超过", {"DC-AC"}, {{"峰值", 0, 0, ""}}, 5200, 0),
        row(2, "谷值低于", {"DC-AC"}, {{"谷值", 0, 0, ""}}, 5200, 0),
        row(3, "直流信号过大", {"DC"}, {{"直流阈值", 0, 0, ""}}, 5200, 0),
        row(4, "直流信号过小", {"DC"}, {{"直流阈值", 0, 0, ""}}, 5200, 0),
        row(5, "交流信号过大", {"AC"}, {{"交流有效值阈值", 0, 0, ""}}, 5200, 0),
        row(6, "交流信号过小", {"AC"}, {{"交流有效值阈值", 0, 0, ""}}, 5200, 0),
        row(7, "单元件横差", {"I-L"}, {{"启动电流", 0.2f, 1.0f, "In"}}, 200, 0),
        row(8, "定子对称过负荷", {"Ia", "Ib", "Ic"}, {{"启动电流", 1.1f, 1.5f, "In"}}, 5200, 0),
        row(9, "转子过电流", {"Ifd"}, {{"启动电流", 1.1f, 1.5f, "Ifd"}}, 5200, 0),
        row(10, "负序过电流", {"Ia", "Ib", "Ic"}, {{"启动电流", 0.1f, 0.8f, "In"}}, 5200, 0),
        row(11, "过电流", {"Ia", "Ib", "Ic"}, {{"启动电流", 1.1f, 5.0f, "In"}}, 5200, 0),
        row(12, "过电压", {"Ua", "Ub", "Uc"}, {{"启动电压", 100.0f, 160.0f, "V"}}, 5200, 0),
        row(13, "定子接地", {"机端Us ", "中点Un"},
            {{"机端零序基波", 5.0f, 50.0f, "V"},
             {"机端三次谐波", 0.0f, 0.5f, "V"},
             {"三次谐波电压比", 0.9f, 2.0f, ""}},
            5200, 0),
        row(14, "逆功率", {"Ua", "Ub", "Ia", "Ib"}, {{"有功定值", 0, 0, "W"}}, 5200, 0),
        row(15, "低频率", {"Uab"},
            {{"频率阈值", 45.0f, 50.0f, "Hz"}, {"闭锁电压", 5.0f, 50.0f, "V"}}, 5200, 600000),
        row(16, "过激磁", {"Uab"}, {{"标么值阈值", 0, 0, ""}}, 5200, 0),
        row(17, "低励及失磁", {"Ua", "Ub", "Uc", "U-L", "Ia", "Ib", "Ic"},
            {{"三相低电压", 50.0f, 80.0f, "V"},
             {"励磁低电压", 0.1f, 0.8f, "Ufd"},
             {"无功定值", 0, 0, ""}},
            5200, 0),
        row(18, "主变零序过流", {"主变I0"}, {{"启动电流", 0.2f, 2.0f, "In"}}, 5200, 0),
        row(19, "主变零序过压", {"主变I0", "主变U0"},
            {{"零序电流动作值", 0.2f, 2.0f, "In"}, {"零序电压动作值", 2.0f, 40.0f, "V"}}, 5200, 0),
        row(20, "主变间隙过流过压", {"间隙I0", "间隙U0"},
            {{"零序电流动作值", 0.2f, 2.0f, "In"}, {"零序电压动作值", 150.0f, 300.0f, "V"}}, 5200,
            0),
        row(21, "机组振荡", {"Ua", "Ub", "Uc"},
            {{"频率变化率", 0.1f, 1.0f, "Hz/s"}, {"闭锁电压", 0, 0, "V"}}, 5200, 600000),
        row(22, "负序增量方向", {"Ua", "Ub", "Uc", "Ia", "Ib", "Ic"},
            {{"EU2", 0, 0, "V"}, {"EI2", 0, 0, "A"}, {"EP2", 0, 0, "W"}}, 200, 0),
    };
    return rows;
}

}  // namespace

const AlgorithmTypeInfo& algorithmType(int type) {
    const auto& rows = catalogue();
    return type >= 0 && type < kAlgorithmTypeCount ? rows[static_cast<std::size_t>(type)] : rows[0];
}

std::array<uint8_t, kAlgorithmTypeInfoSize> packAlgorithmTypeInfo(const AlgorithmTypeInfo& info) {
    std::array<uint8_t, kAlgorithmTypeInfoSize> out{};
    std::span<uint8_t> b(out);
    auto text = [](const char* s) { return s ? s : ""; };
    base::putU32le(&out[0], static_cast<uint32_t>(info.type));
    base::putGbkField(b.subspan(4, 20), text(info.name));
    base::putU32le(&out[24], static_cast<uint32_t>(info.channelCount));
    for (int i = 0; i < kMaxAlgorithmChannels; ++i)
        base::putGbkField(b.subspan(28 + 10 * i, 10), text(info.roles[i]));
    base::putU32le(&out[108], static_cast<uint32_t>(info.setPointCount));
    for (int j = 0; j < kMaxSetPoints; ++j) {
        base::putGbkField(b.subspan(112 + 16 * j, 16), text(info.setPointNames[j]));
        base::putF32le(&out[176 + 8 * j], info.ranges[j][0]);
        base::putF32le(&out[180 + 8 * j], info.ranges[j][1]);
        base::putGbkField(b.subspan(208 + 8 * j, 8), text(info.units[j]));
    }
    base::putU32le(&out[240], static_cast<uint32_t>(info.preTime));
    base::putU32le(&out[244], static_cast<uint32_t>(info.postTime));
    base::putU32le(&out[248], static_cast<uint32_t>(info.compressedTime));
    return out;
}

// ---------------------------------------------------------------- record

std::string TriggerAlgorithm::name() const {
    return base::getGbkField(Name);
}

void TriggerAlgorithm::setName(const std::string& utf8) {
    base::putGbkField(Name, utf8);
}

int TriggerAlgorithm::usedChannels() const {
    return std::clamp<int32_t>(UsedChn, 0, kMaxAlgorithmChannels);
}
int TriggerAlgorithm::setPoints() const {
    return std::clamp<int32_t>(SetPointNum, 0, kMaxSetPoints);
}
int TriggerAlgorithm::associatedAnalog() const {
    return std::clamp<int32_t>(AssAnalogChnNum, 0, kMaxAssociated);
}
int TriggerAlgorithm::associatedSwitch() const {
    return std::clamp<int32_t>(AssSWChnNum, 0, kMaxAssociated);
}

void packAlgorithm(const TriggerAlgorithm& a, std::span<uint8_t, kAlgorithmRecordSize> out) {
    base::ByteWriter w(out);
    w.i32(a.Type);
    w.bytes(a.Name);
    w.i32(a.UsedChn);
    for (int32_t c : a.Channel) w.i32(c);
    w.i32(a.SetPointNum);
    for (float v : a.SetPoint) w.f32(v);
    w.i32(a.PreRecordTime);
    w.i32(a.RecordTime);
    w.i32(a.CompressRecordTime);
    w.i32(a.AssAnalogChnNum);
    for (int32_t c : a.AssAnalogChn) w.i32(c);
    w.i32(a.AssSWChnNum);
    for (int32_t c : a.AssSWChn) w.i32(c);
}

TriggerAlgorithm unpackAlgorithm(std::span<const uint8_t, kAlgorithmRecordSize> in) {
    base::ByteReader r(in);
    TriggerAlgorithm a;
    a.Type = r.i32();
    const auto name = r.bytes(a.Name.size());
    std::copy(name.begin(), name.end(), a.Name.begin());
    a.UsedChn = r.i32();
    for (int32_t& c : a.Channel) c = r.i32();
    a.SetPointNum = r.i32();
    // Bit patterns are kept as they are (a NaN from a peer stays that NaN),
    // so that a record passes through unchanged.
    for (float& v : a.SetPoint) v = r.f32();
    a.PreRecordTime = r.i32();
    a.RecordTime = r.i32();
    a.CompressRecordTime = r.i32();
    a.AssAnalogChnNum = r.i32();
    for (int32_t& c : a.AssAnalogChn) c = r.i32();
    a.AssSWChnNum = r.i32();
    for (int32_t& c : a.AssSWChn) c = r.i32();
    return a;
}

TriggerAlgorithm defaultAlgorithm(int slot) {
    const AlgorithmTypeInfo& t = algorithmType(0);
    TriggerAlgorithm a;
    a.Type = 0;
    a.setName("启动算法" + std::to_string(slot));
    a.UsedChn = t.channelCount;
    a.SetPointNum = t.setPointCount;
    a.PreRecordTime = t.preTime;
    a.RecordTime = t.postTime;
    a.CompressRecordTime = t.compressedTime;
    return a;
}

// ---------------------------------------------------------------- list

TriggerSettings::TriggerSettings() {
    for (int i = 0; i < kMaxAlgorithms; ++i) algorithms[static_cast<std::size_t>(i)] = defaultAlgorithm(i);
}

void TriggerSettings::refillUnused() {
    Algorithm_Num = std::clamp<int32_t>(Algorithm_Num, 0, kMaxAlgorithms);
    for (int i = Algorithm_Num; i < kMaxAlgorithms; ++i)
        algorithms[static_cast<std::size_t>(i)] = defaultAlgorithm(i);
}

}  // namespace movanta::config
