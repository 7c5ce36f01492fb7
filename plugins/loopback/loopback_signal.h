// The loopback card's capacity, the environment variables that shape its
// signal and faults, and the signal itself — what the card puts on its inputs.
#pragma once

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "acquisition/card_driver_abi.h"

namespace movanta::loopback {

// ---------------------------------------------------------------------------
// Capacity reported by ConfigInfo and limits checked at start.

inline constexpr int32_t kMaxFrameWords = 112;
inline constexpr int32_t kDefaultMinBlockWords = 1024;
inline constexpr int32_t kMaxSwitchChannels = 192;
inline constexpr int32_t kDefaultAdBits = 12;
inline constexpr int32_t kMaxFrqSamp = 1000000;
inline constexpr char kDefaultName[] = "ADCard";
inline constexpr char kSettingPanelName[] = "回环卡专用配置面板";
// A start asking for more sample memory than this is refused with
// MOVANTA_ERR_ALLOC rather than letting the allocation take the machine down.
inline constexpr std::size_t kMaxBufferBytes = std::size_t{1} << 30;
inline constexpr double kTwoPi = 6.283185307179586476925286766559;

// ---------------------------------------------------------------------------
// Environment.

// An integer variable; nullopt when unset, empty or not entirely a number.
inline std::optional<long long> envInteger(const char* name, int base = 10) {
    const char* text = std::getenv(name);
    if (text == nullptr) return std::nullopt;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, base);
    if (errno != 0 || end == text) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return value;
}

inline std::optional<double> envReal(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value)) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return value;
}

// A count-like variable: a non-negative integer, or -1 ("off") when unset or invalid.
inline long long envCount(const char* name) {
    const auto value = envInteger(name);
    return value && *value >= 0 ? *value : -1;
}

// The error code a FAIL_* variable asks for: nullopt when unset or empty; a
// value that is not a positive number still fails, with MOVANTA_ERR_OTHER.
inline std::optional<int32_t> envFailure(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    const auto code = envInteger(name);
    if (code && *code > 0 && *code <= INT32_MAX) return static_cast<int32_t>(*code);
    return MOVANTA_ERR_OTHER;
}

inline int32_t adBits() {
    const auto bits = envInteger("MOVANTA_LOOPBACK_ADBIT");
    return bits && *bits >= 8 && *bits <= 16 ? static_cast<int32_t>(*bits) : kDefaultAdBits;
}

// Codes of an offset-binary converter: half scale is 0 V, all ones is +5 V.
inline uint16_t zeroCodeFor(int32_t bits) { return static_cast<uint16_t>(1u << (bits - 1)); }
inline uint16_t fullScaleCodeFor(int32_t bits) { return static_cast<uint16_t>((1u << bits) - 1u); }

inline std::string cardName() {
    const char* name = std::getenv("MOVANTA_LOOPBACK_NAME");
    return name != nullptr && *name != '\0' ? std::string(name) : std::string(kDefaultName);
}

inline int32_t minBlockWords() {
    const auto words = envInteger("MOVANTA_LOOPBACK_MIN_BLOCK_WORDS");
    return words && *words >= 1 && *words <= INT32_MAX ? static_cast<int32_t>(*words)
                                                       : kDefaultMinBlockWords;
}

// What the "card" puts on its inputs, and the faults it injects. Fixed for the
// duration of one acquisition: read from the environment at start.
struct Signal {
    int32_t bits = kDefaultAdBits;
    uint16_t zeroCode = 2048;
    uint16_t maxCode = 4095;
    double amplitude = 400.0;      // codes
    double frequency = 50.0;       // Hz
    double stepAmplitude = 400.0;  // amplitude from block stepBlock on
    double offset = 0.0;           // DC offset in codes, fractional ones by dithering
    long long stepBlock = -1;      // -1: no step
    uint16_t switchPattern = 0;
    long long switchToggleBlocks = 0;  // 0: the pattern never changes
    long long silentAfter = -1;        // -1: every block is announced
    long long stopAfter = -1;          // -1: blocks keep coming
    double speed = 1.0;                // multiple of real time; 0 = paced by the consumer
    std::bitset<65536> dropped;        // sequence numbers never delivered

    static Signal fromEnvironment() {
        Signal s;
        s.bits = adBits();
        s.zeroCode = zeroCodeFor(s.bits);
        s.maxCode = fullScaleCodeFor(s.bits);
        s.amplitude = envReal("MOVANTA_LOOPBACK_AMPLITUDE").value_or(400.0);
        s.frequency = envReal("MOVANTA_LOOPBACK_FREQUENCY").value_or(50.0);
        s.stepBlock = envCount("MOVANTA_LOOPBACK_STEP_BLOCK");
        s.stepAmplitude = envReal("MOVANTA_LOOPBACK_STEP_AMPLITUDE").value_or(s.amplitude);
        s.offset = envReal("MOVANTA_LOOPBACK_OFFSET").value_or(0.0);
        // Hex, with or without 0x; only the low 16 bits count.
        s.switchPattern = static_cast<uint16_t>(
            envInteger("MOVANTA_LOOPBACK_SWITCH_PATTERN", 16).value_or(0) & 0xFFFF);
        s.switchToggleBlocks = std::max(0LL, envCount("MOVANTA_LOOPBACK_SWITCH_TOGGLE_BLOCKS"));
        s.silentAfter = envCount("MOVANTA_LOOPBACK_SILENT_AFTER");
        s.stopAfter = envCount("MOVANTA_LOOPBACK_STOP_AFTER");
        const double speed = envReal("MOVANTA_LOOPBACK_SPEED").value_or(1.0);
        s.speed = speed >= 0.0 ? speed : 1.0;
        if (const char* list = std::getenv("MOVANTA_LOOPBACK_DROP_SEQ")) {
            // "5,9" or "5 9": each number is taken modulo 65536, like the sequence numbers.
            const char* p = list;
            while (*p != '\0') {
                char* end = nullptr;
                const long long seq = std::strtoll(p, &end, 10);
                if (end == p) {
                    ++p;  // separator or junk
                    continue;
                }
                if (seq >= 0) s.dropped.set(static_cast<std::size_t>(seq & 0xFFFF));
                p = end;
            }
        }
        return s;
    }

    double amplitudeOf(uint64_t block) const {
        return stepBlock >= 0 && block >= static_cast<uint64_t>(stepBlock) ? stepAmplitude
                                                                           : amplitude;
    }
    uint16_t switchWordOf(uint64_t block) const {
        const bool toggled = switchToggleBlocks > 0 &&
                             (block / static_cast<uint64_t>(switchToggleBlocks)) % 2 == 1;
        return toggled ? static_cast<uint16_t>(~switchPattern) : switchPattern;
    }
    /// The whole codes of the DC offset at sample n: they sum to within one
    /// code of n × offset, so a mean over N samples is the offset within 1/N
    /// of a code — a reference level between two codes, as a real source
    /// with noise gives it.
    double offsetAt(uint64_t n) const {
        return std::floor(offset * static_cast<double>(n + 1)) - std::floor(offset * static_cast<double>(n));
    }
    uint16_t code(double value) const {
        const double rounded = std::nearbyint(value);
        if (rounded <= 0.0) return 0;
        if (rounded >= maxCode) return maxCode;
        return static_cast<uint16_t>(rounded);
    }
};

}  // namespace movanta::loopback
