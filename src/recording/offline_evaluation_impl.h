// What the offline evaluation at one frame and the trigger-point search
// share: the constants of one data set, which quantities each algorithm
// type reads, and the verdict (with or without its report) from those
// quantities. The evaluation at a frame gathers the quantities directly from
// the frames; the search carries them from frame to frame. Both hand them to
// the same `judge`, and both compute the cycle sums in integers, so a search
// fires at exactly the frame where the evaluation at a frame first fires.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "recording/fourier12.h"
#include "recording/offline_evaluation.h"

namespace movanta::recording::offline {

/// Cosine and sine of the exact transform are integers scaled by 2^24: the
/// values summed stay below 2^19 in magnitude (centred codes below 2^16, a
/// negative-sequence increment adds eight of them), so with at most 2^18
/// frames a cycle a cycle sum stays below 2^61: the sums are exact and can
/// be carried by adding the newest frame and taking the oldest away.
inline constexpr int kTwiddleBits = 24;
inline constexpr int32_t kMaxPointsPerCycle = 1 << 18;
inline constexpr int kFrequencyCrossings = 9;
inline constexpr int kRateCrossings = 65;

/// An RMS phasor in codes: re + j·im, its modulus the RMS of the harmonic.
struct Phasor {
    double re = 0.0;
    double im = 0.0;
};

/// A frequency or frequency-rate measurement; not `ok` with too few crossings.
struct Measured {
    bool ok = false;
    double value = 0.0;
};

/// The constants of one evaluation over one data set.
struct Setup {
    Setup(const config::Configuration& cfg, const EvaluationFrames& data, HarmonicMethod method);

    const config::Configuration& cfg;
    const uint16_t* words = nullptr;
    int32_t stride = 0;
    int64_t frames = 0;  // limited to what the words hold
    double fs = 0.0;
    HarmonicMethod method = HarmonicMethod::Exact;
    int32_t P = 1;        // points per cycle
    int32_t delta = 0;    // P / 12, the step of the 12-point grid
    int32_t sixth = 0;    // P / 6
    int32_t skip = 1;     // frames skipped after a crossing
    double zero = 0.0;    // Z0
    double span = 1.0;    // F − Z0 (never 0)
    int32_t Z = 0;        // Z0 truncated, the crossing level
    /// The level the cycle sums are taken from: Z within the code range, so
    /// that a record with an absurd zero code cannot overflow them (a
    /// constant offset does not change a harmonic over whole cycles).
    int32_t centre = 0;
    int32_t analogLimit = 0;  // channels below it are analog words of the frame
    const std::vector<int64_t>* cosTable = nullptr;  // exact method: P entries
    const std::vector<int64_t>* sinTable = nullptr;

    int32_t code(int64_t n, int32_t c) const { return words[n * stride + c]; }
    /// Code minus the zero code, the value the cycle sums add up.
    int32_t centred(int64_t n, int32_t c) const { return code(n, c) - centre; }
};

/// What an algorithm type reads besides the channel check.
enum class SeriesKind : uint8_t { None, NegativeSequence, Increment };
enum class FrequencyKind : uint8_t { None, Interpolated, Whole, Rate };

struct TypeNeeds {
    uint8_t codeRoles = 0;   // bit k: the code of Ch k at f
    uint8_t sumRoles = 0;    // bit k: the sum of the codes of Ch k at f … f − 3
    uint8_t fundRoles = 0;   // bit k: the fundamental of Ch k
    uint8_t thirdRoles = 0;  // bit k: the third harmonic of Ch k
    SeriesKind series = SeriesKind::None;  // of Ch0..Ch2 (and Ch3..Ch5 for type 22)
    int seriesCount = 0;
    FrequencyKind frequency = FrequencyKind::None;  // of Ch0
};
TypeNeeds typeNeeds(int32_t type);

/// One algorithm as an evaluation reads it.
struct Plan {
    int32_t type = 0;
    bool legal = true;        // every channel it reads is an analog word of the frame
    std::array<int32_t, config::kMaxAlgorithmChannels> ch{};
    int64_t need = 0;         // first computable frame, −1 never
    TypeNeeds needs;
};
Plan planFor(const Setup& s, const config::TriggerAlgorithm& a);

/// The quantities of one algorithm at one frame.
struct Inputs {
    std::array<int32_t, config::kMaxAlgorithmChannels> code{};
    std::array<int64_t, config::kMaxAlgorithmChannels> sum4{};
    std::array<Phasor, config::kMaxAlgorithmChannels> fund{};
    std::array<Phasor, 2> third{};
    std::array<Phasor, 2> series{};
    Measured frequency;
};

/// Twiddles of the exact transform for P points (cached per thread).
void twiddles(int32_t P, const std::vector<int64_t>*& cosTable, const std::vector<int64_t>*& sinTable);

/// Phasors from the sums of the exact transform and from the 12-point components.
inline Phasor exactPhasor(int64_t re, int64_t im, int32_t P) {
    const double k = 1.4142135623730951 / (static_cast<double>(P) * static_cast<double>(1 << kTwiddleBits));
    return {static_cast<double>(re) * k, static_cast<double>(im) * k};
}
inline Phasor fourierPhasor(Fourier12 f) {
    const double k = 0.70710678118654752;
    return {static_cast<double>(f.a) * k, -static_cast<double>(f.b) * k};
}

/// The rising crossing of the zero code between frames n − 1 and n, and its
/// position (interpolated, or n itself).
inline bool crossingAt(const Setup& s, int64_t n, int32_t c) {
    return s.code(n - 1, c) < s.Z && s.Z <= s.code(n, c);
}
inline double crossingPosition(const Setup& s, int64_t n, int32_t c, bool interpolate) {
    if (!interpolate) return static_cast<double>(n);
    const int32_t before = s.code(n - 1, c), at = s.code(n, c);
    return static_cast<double>(n) - static_cast<double>(at - s.Z) / static_cast<double>(at - before);
}
/// The three-times negative-sequence series of channels a, b, c at frame n
/// (n ≥ P/6), and its increment over one cycle (n ≥ P + P/6).
inline int32_t negativeSequence(const Setup& s, int32_t a, int32_t b, int32_t c, int64_t n) {
    return s.centred(n, a) - s.centred(n, b) + s.centred(n - s.sixth, b) - s.centred(n - s.sixth, c);
}
inline int32_t negativeSequenceIncrement(const Setup& s, int32_t a, int32_t b, int32_t c, int64_t n) {
    return negativeSequence(s, a, b, c, n) - negativeSequence(s, a, b, c, n - s.P);
}

/// The frequency from crossings newest first, and the frequency-change rate
/// from 65 of them.
Measured frequencyFrom(const double* positions, int count, double fs);
Measured rateFrom(const double* positions, int count, double fs);
inline int crossingsFor(FrequencyKind k) { return k == FrequencyKind::Rate ? kRateCrossings : kFrequencyCrossings; }

/// The verdict from the quantities, and with `text` the report lines after
/// the type name.
bool judge(const Setup& s, const config::TriggerAlgorithm& a, const Plan& p, const Inputs& in,
           std::string* text);

}  // namespace movanta::recording::offline
