// Trigger preparation and evaluation: at a recorder start the configured
// algorithms become working thresholds in A/D units and a set of shared
// computation items; then every block is examined by the switch, peak/trough
// and analog evaluators in exact integer arithmetic, so that the same data
// and settings fire at the same sample every time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/settings.h"

namespace movanta::recording {

/// What the evaluator that fired hands to fault recording.
struct TriggerRecord {
    int32_t recording = 0;  // 1 from the firing until fault recording has finished the record
    int32_t kind = 0;       // 0 manual, 1 switch channel, 2 algorithm
    int32_t offset = 0;     // frame within the current block
    int32_t channel = 0;    // the switch channel, or the algorithm's Channel[0]
    int32_t algorithm = 0;  // algorithm number (kind 2)
    int32_t type = 0;       // SWStartID or the algorithm's Type
    int32_t postMs = 0;
    int32_t compressedMs = 0;
    int32_t preMs = 0;
    bool operator==(const TriggerRecord&) const = default;
};

/// The settings preparation reads. `triggers` is the live list: preparation
/// writes the working thresholds into SetPoint slots 4 … 11.
struct TriggerInput {
    const config::ChannelModel* channels = nullptr;
    config::TriggerSettings* triggers = nullptr;
    double sampleRate = 10000.0;  // per channel, Hz
    double zeroCode = 2048.0;     // Z_f
    double fullScaleCode = 4095.0;  // FS_f
    int numSamp = 300;
    int numChn = 4;
    int maxBlock = 200;
    bool recorderRun = true;
};

struct TriggerPreparationResult {
    bool refused = false;      // the block-size conflict: the run must not start
    std::string notice;        // the deferred notice of a refusal
    std::vector<std::string> log;  // event-log lines, in order
    int pointsPerCycle = 1;    // P
    int compressRatio = 1;     // CompressRatio in force for the run (P when 1 or less)
    int historyFrames = 0;     // H
    bool triggeringEnabled = false;
    bool analogReady = false;
    bool peakTroughPresent = false;
    bool switchEnabled = false;
    int historyNeed = 0;       // the prepared algorithms' largest history need, samples
};

/// Per-algorithm and per-switch counters, for tests and the report.
struct TriggerCounters {
    std::vector<int32_t> confirmation;      // per algorithm (60)
    std::vector<int32_t> algorithmBlocking; // per algorithm (60)
    std::vector<int32_t> switchBlocking;    // per switch channel (192)
    int32_t continuity = 0;
};

/// One computation item as the last evaluated point left it, for tests.
struct TriggerItemState {
    int32_t source = 0;  // analog channel, Analog_Num + combined series, or tracker number
    int32_t kind = 0;    // 1 fundamental, 3 third harmonic, 6 period, 7 frequency rate, 21 DC mean
    int32_t a = 0, b = 0;
    uint32_t m = 0;
    int32_t value = 0;   // DC mean or 8-cycle period
    float rate = 0.0f;   // frequency rate
};

class TriggerEngine {
public:
    TriggerEngine();
    ~TriggerEngine();
    TriggerEngine(const TriggerEngine&) = delete;
    TriggerEngine& operator=(const TriggerEngine&) = delete;

    /// Run start. Sizes everything the run needs (no allocation per block later).
    TriggerPreparationResult prepare(const TriggerInput& in);

    /// Examines one block. `window` holds H history frames followed by
    /// NumSamp frames, NumChn words each. `idle`: no fault record is in
    /// progress or being written; `suppressed`: the trigger-count limit holds
    /// triggers back. A firing evaluator fills `record` (recording := 1).
    void evaluateBlock(std::span<const uint16_t> window, bool idle, bool suppressed,
                       TriggerRecord& record);

    /// Continuity: + NumSamp after each block evaluated while idle; reset to
    /// 0 after lost blocks or a suppressed trigger.
    void addContinuity(int32_t samples);
    void resetContinuity();
    /// All confirmation counts to 0 (after a trigger fired).
    void clearConfirmation();

    TriggerCounters counters() const;
    int32_t continuity() const;

    /// Computation items registered by the last preparation (shared items counted once).
    int itemCount() const;
    TriggerItemState item(int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace movanta::recording
