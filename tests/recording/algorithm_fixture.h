// What the trigger algorithm tests share: hex byte images, one algorithm
// record packed to its 160 bytes, and a list of three algorithms whose last
// is an overcurrent algorithm with channels, a set point and associations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/trigger_algorithm.h"

namespace movanta::recording::algorithmtest {

using config::TriggerAlgorithm;
using config::TriggerSettings;

inline std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::array<uint8_t, 160> pack(const TriggerAlgorithm& a) {
    std::array<uint8_t, 160> out{};
    config::packAlgorithm(a, out);
    return out;
}

inline TriggerSettings withOvercurrent() {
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

}  // namespace movanta::recording::algorithmtest
