// The configuration record: the whole configuration as one fixed 39784-byte
// little-endian image. It is the unit a configuration travels in —
// configuration files, record files, the station link and remote control —
// so its layout is fixed to the byte.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "config/settings.h"

namespace movanta::config {

inline constexpr std::size_t kConfigRecordSize = 39784;
using ConfigRecord = std::array<uint8_t, kConfigRecordSize>;

/// Packs the configuration; `variant` is the recorder variant of the
/// program. Reserved bytes are zero; texts are cut on a character boundary.
void packConfigRecord(const Configuration& cfg, int variant, std::span<uint8_t, kConfigRecordSize> out);
ConfigRecord packConfigRecord(const Configuration& cfg, int variant);

/// The validity check: size field 39784, variant 0 or 1, ADBit 8..16,
/// ColorNum 4..72, NumChn ≥ 0, Analog_Num 0..100, SW_Num 0..192 and zero
/// code below full-scale code. Fewer than 39784 bytes is invalid.
bool checkConfigRecord(std::span<const uint8_t> rec);

/// Checks and, when valid, replaces the configuration with the record's
/// contents (the variant, XZoom and DisplayWidth are not applied). Returns
/// whether it was applied; an invalid record changes nothing.
bool applyConfigRecord(std::span<const uint8_t> rec, Configuration& cfg);

/// The few fields other readers need, read without applying (no check).
struct ConfigRecordSummary {
    int32_t size = 0;
    int32_t variant = 0;
    std::string cardName;  // UTF-8
    int16_t numChn = 0;
    int32_t numSamp = 0;
    float chnFrq = 0.0f;
    float zeroCode = 0.0f;
    float fullScaleCode = 0.0f;
    int32_t adBit = 0;
    int32_t analogNum = 0;
    int32_t swNum = 0;
    int32_t totalLine = 0;
};
/// Needs at least kConfigRecordSize bytes; fewer gives a zeroed summary.
ConfigRecordSummary summarizeConfigRecord(std::span<const uint8_t> rec);

/// The card name as its raw 16-byte field, for the byte-for-byte comparison
/// with the current card when a configuration file is loaded.
std::array<uint8_t, 16> cardNameField(const std::string& utf8Name);
std::array<uint8_t, 16> recordCardNameField(std::span<const uint8_t> rec);

/// Every field of a record in record order as name and value text: texts
/// in UTF-8, floats printed so that they read back to the same value.
/// Needs at least kConfigRecordSize bytes; fewer lists nothing.
void describeConfigRecord(std::span<const uint8_t> rec,
                          const std::function<void(const std::string&, const std::string&)>& out);

}  // namespace movanta::config
