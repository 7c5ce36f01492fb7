// Working state of the trigger engine, shared by preparation and evaluation.
// Everything here is sized at run start; evaluating a block allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/trigger_engine.h"

namespace movanta::recording::detail {

/// Kinds of computation items (numbers as the registry keys them).
enum ItemKind : int32_t {
    kFundamental = 1,
    kThirdHarmonic = 3,
    kPeriod = 6,
    kFrequencyRate = 7,
    kDcMean = 21,
};

/// Kinds of combined series.
enum SeriesKind : int32_t {
    kNegativeSequence = 0,
    kIncrement = 2,
};

inline constexpr int kMaxSeries = 80;
inline constexpr int kMaxTrackers = 40;
inline constexpr int kSeriesSlots = 24;
inline constexpr int kRateCarry = 65;    // crossings kept for the frequency rate
inline constexpr int kPeriodCarry = 9;   // crossings kept for the 8-cycle period

struct Item {
    int32_t source = 0;  // channel, Analog_Num + series, or tracker number
    int32_t kind = 0;
    int32_t a = 0, b = 0;
    uint32_t m = 0;
    int32_t value = 0;   // DC mean or 8-cycle period
    float rate = 0.0f;   // frequency rate
};

struct Series {
    int32_t kind = 0;
    int32_t a = 0, b = 0, c = 0;  // channels; for an increment a is the source series number
    int32_t input = -1;           // increment: index of the series it reads
    std::array<int32_t, kSeriesSlots> slot{};
};

struct Tracker {
    int32_t channel = 0;
    bool servesRate = false;
    std::vector<int64_t> pos;  // carried crossings, then this block's
    int32_t carried = 0;
    int32_t current = 0;
    int32_t seen = 0;          // this block's crossings at or before the current point
};

/// One algorithm as the evaluators use it, taken from the live record at run start.
struct Prepared {
    int32_t type = 0;
    std::array<int32_t, 8> ch{};
    std::array<int32_t, 7> item{};
    int32_t items = 0;
    int32_t tracker = -1;      // types 15, 16, 21
    std::array<int32_t, 4> t{};  // T0..T3 as int32
    float tf0 = 0.0f;          // type 21 T0
    float tf2 = 0.0f;          // type 13 T2
    double td0 = 0.0;          // type 16 T0
    uint16_t level = 0;        // types 1, 2
    int32_t preMs = 0, postMs = 0, compressedMs = 0;
    int32_t firePreMs = 0;     // pre-trigger time handed over when it fires
};

/// Items of one source, evaluated together so that its samples are read once.
struct Group {
    int32_t source = 0;     // analog channel, or series index
    bool series = false;
    bool grid = false;      // fundamental or third harmonic present
    bool dc = false;
    int32_t begin = 0, end = 0;  // range in `order`
};

/// An armed switch word: the type masks of its 16 channels.
struct SwitchWord {
    int32_t word = 0;        // index within the switch words
    int32_t firstChannel = 0;
    uint16_t type[6]{};      // type[t]: channels of SWStartID t (1..5)
    uint16_t blocked = 0;    // types 1, 2 with a counter above 0 (repeat blocking on)
};

struct EngineState {
    // Run constants.
    int32_t P = 1, delta = 0, H = 0, N = 4, Z = 0;
    double Zf = 0.0, FSf = 0.0, rate = 0.0;
    int32_t numSamp = 0, numChn = 0, analogNum = 0, switchNum = 0;
    int32_t switchBase = 0;  // frame word of switch channel 0
    bool prevent = false;
    bool triggering = false, analogReady = false, peakPresent = false, switchEnabled = false;
    bool refused = false, fourier = false;
    int32_t historyNeed = 0;
    int32_t continuity = 0;

    std::vector<Prepared> algs;       // 60, by algorithm number
    int32_t algorithmNum = 0;
    std::vector<int32_t> analogAlgs;  // numbers of the prepared algorithms of types 3..22
    std::vector<int32_t> peakAlgs;    // numbers of the algorithms of types 1, 2
    std::vector<Item> items;
    std::vector<Series> series;
    std::vector<Tracker> trackers;
    std::vector<Group> groups;
    std::vector<int32_t> order;       // item indices grouped by source

    std::vector<int32_t> confirmation, blocking, switchBlocking;
    std::vector<SwitchWord> switchWords;
    std::vector<int32_t> switchType;        // SWStartID per switch channel
    std::vector<int32_t> switchPreMs, switchPostMs, switchCompressedMs;
    std::vector<std::array<uint16_t, 8>> switchHistory;  // per switch word: frames −1 … −8
    std::vector<std::array<uint16_t, 8>> switchRegs;     // scratch, per armed word

    void clear();
};

/// Preparation (trigger_prepare.cpp).
TriggerPreparationResult prepareEngine(EngineState& e, const TriggerInput& in);

}  // namespace movanta::recording::detail
