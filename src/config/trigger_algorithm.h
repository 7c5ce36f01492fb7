// Trigger algorithms as configured: the constant type catalogue, the 160-byte
// algorithm record and the list of 60 with its global trigger settings. They
// are part of the configuration and travel byte for byte in configuration
// records, record files and on the network.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace movanta::config {

inline constexpr int kAlgorithmTypeCount = 23;
inline constexpr int kMaxAlgorithms = 60;
inline constexpr int kAlgorithmRecordSize = 160;
inline constexpr int kAlgorithmTypeInfoSize = 252;
inline constexpr int kMaxAlgorithmChannels = 8;
inline constexpr int kMaxSetPoints = 4;      // user set points
inline constexpr int kSetPointSlots = 12;    // slots 4..11 are working storage
inline constexpr int kMaxAssociated = 4;

/// One row of the algorithm type catalogue (texts in UTF-8).
struct AlgorithmTypeInfo {
    int32_t type;
    const char* name;
    int32_t channelCount;
    std::array<const char*, kMaxAlgorithmChannels> roles;
    int32_t setPointCount;
    std::array<const char*, kMaxSetPoints> setPointNames;
    std::array<std::array<float, 2>, kMaxSetPoints> ranges;  // lower, upper (equal: no range)
    std::array<const char*, kMaxSetPoints> units;
    int32_t preTime, postTime, compressedTime;  // default record times, ms
};

/// Catalogue row `type` (0..22); any other number gives row 0.
const AlgorithmTypeInfo& algorithmType(int type);

/// The 252-byte little-endian image of a catalogue row (GBK texts).
std::array<uint8_t, kAlgorithmTypeInfoSize> packAlgorithmTypeInfo(const AlgorithmTypeInfo& info);

/// One configured algorithm. `Name` is held as its 16-byte GBK field so that
/// a record read from a file or a peer is passed on exactly as it came.
struct TriggerAlgorithm {
    int32_t Type = 0;
    std::array<uint8_t, 16> Name{};
    int32_t UsedChn = 0;
    std::array<int32_t, kMaxAlgorithmChannels> Channel{};
    int32_t SetPointNum = 0;
    std::array<float, kSetPointSlots> SetPoint{};
    int32_t PreRecordTime = 120;
    int32_t RecordTime = 200;
    int32_t CompressRecordTime = 0;
    int32_t AssAnalogChnNum = 0;
    std::array<int32_t, kMaxAssociated> AssAnalogChn{};
    int32_t AssSWChnNum = 0;
    std::array<int32_t, kMaxAssociated> AssSWChn{};

    /// The name in UTF-8.
    std::string name() const;
    /// Stores a UTF-8 name, cut to 15 GBK bytes on a character boundary.
    void setName(const std::string& utf8);

    /// Counts limited to what the record holds, for any code that indexes
    /// with them (a record from a file may carry any value).
    int usedChannels() const;
    int setPoints() const;
    int associatedAnalog() const;
    int associatedSwitch() const;

    bool operator==(const TriggerAlgorithm&) const = default;
};

void packAlgorithm(const TriggerAlgorithm& a, std::span<uint8_t, kAlgorithmRecordSize> out);
TriggerAlgorithm unpackAlgorithm(std::span<const uint8_t, kAlgorithmRecordSize> in);

/// A slot not in use: type 0, "启动算法" + slot number, type 0's counts and times.
TriggerAlgorithm defaultAlgorithm(int slot);

/// The trigger algorithm list and the global trigger settings.
struct TriggerSettings {
    int32_t ConfirmTriggerNum = 4;
    int32_t IDStartBin = 0;
    int32_t IDStartAnalog = 1;
    int32_t IDPreventSameAlgorithm = 1;
    int32_t TriggerTimeRange = 0;
    int32_t TriggerUpNum = 0;
    int32_t Algorithm_Num = 0;
    std::array<TriggerAlgorithm, kMaxAlgorithms> algorithms;

    TriggerSettings();
    /// Refills slots Algorithm_Num..59 with their defaults.
    void refillUnused();
};

}  // namespace movanta::config
