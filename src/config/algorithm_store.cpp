#include "config/algorithm_store.h"

#include <algorithm>
#include <limits>
#include <string>

namespace movanta::config {

using base::SettingsKey;

namespace {

std::string idx(const char* name, int i) { return name + std::to_string(i); }
std::string idx(const char* name, int i, int j) {
    return name + std::to_string(i) + "_" + std::to_string(j);
}

std::string slotList(const std::array<int32_t, kMaxAssociated>& slots) {
    std::string s;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (k) s += ',';
        s += std::to_string(slots[k]);
    }
    return s;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/// One "%d": blanks, optional sign, at least one digit. Values beyond the
/// 32-bit range saturate instead of overflowing.
bool scanInt(std::string_view s, std::size_t& pos, int32_t& out) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    const std::size_t digits = pos;
    int64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = std::min<int64_t>(v * 10 + (s[pos] - '0'), int64_t{1} << 32);
        ++pos;
    }
    if (pos == digits) return false;
    if (negative) v = -v;
    out = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    return true;
}

}  // namespace

void parseSlotList(std::string_view text, std::array<int32_t, kMaxAssociated>& slots) {
    std::size_t pos = 0;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (k) {
            if (pos >= text.size() || text[pos] != ',') return;
            ++pos;
        }
        int32_t v = 0;
        if (!scanInt(text, pos, v)) return;
        slots[k] = v;
    }
}

void loadAlgorithmKey(SettingsKey k, TriggerSettings& t) {
    t.ConfirmTriggerNum = std::clamp(k.readInt("ConfirmTriggerNum", 4), 1, 10);
    t.IDStartBin = k.readInt("IDStartBin", 0);
    t.IDStartAnalog = k.readInt("IDStartAnalog", 1);
    t.IDPreventSameAlgorithm = k.readInt("IDPreventSameAlgorithm", 1);
    t.TriggerTimeRange = k.readInt("TriggerTimeRange", 0);
    t.TriggerUpNum = k.readInt("TriggerUpNum", 0);
    t.Algorithm_Num = std::clamp(k.readInt("Algorithm_Num", 0), 0, kMaxAlgorithms);

    for (int i = 0; i < t.Algorithm_Num; ++i) {
        TriggerAlgorithm& a = t.algorithms[static_cast<std::size_t>(i)];
        a.Type = k.readInt(idx("Type", i), 0);
        // A type outside the catalogue would select no row at all.
        if (a.Type < 0 || a.Type >= kAlgorithmTypeCount) a.Type = 0;
        const AlgorithmTypeInfo& info = algorithmType(a.Type);

        std::string name = k.readText(idx("Name", i), "");
        if (name.empty()) name = "启动算法" + std::to_string(i);
        a.setName(name);

        // Counts are limited to the record's capacity so that nothing indexes
        // past it, whatever a person wrote into the store.
        a.UsedChn = std::clamp(k.readInt(idx("UsedChn", i), 0), 0, kMaxAlgorithmChannels);
        for (int j = 0; j < a.UsedChn; ++j)
            a.Channel[static_cast<std::size_t>(j)] = k.readInt(idx("Channel", i, j), 0);
        a.SetPointNum = std::clamp(k.readInt(idx("SetPointNum", i), 0), 0, kMaxSetPoints);
        for (int j = 0; j < a.SetPointNum; ++j)
            a.SetPoint[static_cast<std::size_t>(j)] =
                static_cast<float>(k.readFloat(idx("SetPoint", i, j), 0.0));

        a.PreRecordTime = k.readInt(idx("PreRecordTime", i), info.preTime);
        a.RecordTime = k.readInt(idx("RecordTime", i), info.postTime);
        a.CompressRecordTime = k.readInt(idx("CompressRecordTime", i), info.compressedTime);

        a.AssAnalogChnNum = std::clamp(k.readInt(idx("AssAnalogChnNum", i), 0), 0, kMaxAssociated);
        a.AssSWChnNum = std::clamp(k.readInt(idx("AssSWChnNum", i), 0), 0, kMaxAssociated);
        parseSlotList(k.readText(idx("AssAnalogChn", i), ""), a.AssAnalogChn);
        parseSlotList(k.readText(idx("AssSWChn", i), ""), a.AssSWChn);
    }
    t.refillUnused();
}

void saveAlgorithmKey(SettingsKey k, const TriggerSettings& t) {
    k.writeInt("ConfirmTriggerNum", t.ConfirmTriggerNum);
    k.writeInt("IDStartBin", t.IDStartBin);
    k.writeInt("IDStartAnalog", t.IDStartAnalog);
    k.writeInt("IDPreventSameAlgorithm", t.IDPreventSameAlgorithm);
    k.writeInt("TriggerTimeRange", t.TriggerTimeRange);
    k.writeInt("TriggerUpNum", t.TriggerUpNum);
    const int count = std::clamp<int32_t>(t.Algorithm_Num, 0, kMaxAlgorithms);
    k.writeInt("Algorithm_Num", count);

    // Slots beyond the count are the defaults again after loading, so only
    // the algorithms in force are written.
    for (int i = 0; i < count; ++i) {
        const TriggerAlgorithm& a = t.algorithms[static_cast<std::size_t>(i)];
        k.writeInt(idx("Type", i), a.Type);
        k.writeText(idx("Name", i), a.name());
        const int used = a.usedChannels();
        k.writeInt(idx("UsedChn", i), used);
        for (int j = 0; j < used; ++j)
            k.writeInt(idx("Channel", i, j), a.Channel[static_cast<std::size_t>(j)]);
        const int setPoints = a.setPoints();
        k.writeInt(idx("SetPointNum", i), setPoints);
        for (int j = 0; j < setPoints; ++j)
            k.writeFloat(idx("SetPoint", i, j), a.SetPoint[static_cast<std::size_t>(j)]);
        k.writeInt(idx("PreRecordTime", i), a.PreRecordTime);
        k.writeInt(idx("RecordTime", i), a.RecordTime);
        k.writeInt(idx("CompressRecordTime", i), a.CompressRecordTime);
        k.writeInt(idx("AssAnalogChnNum", i), a.associatedAnalog());
        k.writeInt(idx("AssSWChnNum", i), a.associatedSwitch());
        k.writeText(idx("AssAnalogChn", i), slotList(a.AssAnalogChn));
        k.writeText(idx("AssSWChn", i), slotList(a.AssSWChn));
    }
}

}  // namespace movanta::config
