// A deliberately plain model of trigger preparation and evaluation, used to
// check the optimised engine. Every quantity is computed at the point where
// it is needed, straight from the frames seen since the run started; nothing
// is shared between algorithms and nothing is grouped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/trigger_engine.h"

namespace movanta::recording::testing {

class TriggerReference {
public:
    TriggerPreparationResult prepare(const TriggerInput& in);
    void evaluateBlock(std::span<const uint16_t> window, bool idle, bool suppressed,
                       TriggerRecord& record);
    void addContinuity(int32_t samples);
    void resetContinuity() { continuity_ = 0; }
    void clearConfirmation();
    TriggerCounters counters() const;
    int32_t continuity() const { return continuity_; }

    /// Set-point slots 4 … 11 that preparation wrote for algorithm k
    /// (bit i set: slot 4 + i written; for peak/trough only the low 16 bits
    /// of slot 4 are meaningful).
    uint32_t writtenSlots(int k) const { return k < static_cast<int>(written_.size()) ? written_[k] : 0u; }
    bool peakSlot(int k) const { return k < static_cast<int>(peakSlot_.size()) && peakSlot_[k]; }

private:
    struct Series {
        int kind = 0;  // 0 three times negative sequence, 2 increment
        int a = 0, b = 0, c = 0;
        int32_t w[24] = {};
    };
    struct Tracker {
        int channel = 0;
        bool servesRate = false;
        std::vector<int32_t> carried;
        std::vector<int32_t> current;
    };
    struct Fund {
        int32_t a = 0, b = 0;
        uint32_t m = 0;
    };

    int32_t code(int64_t frame, int word) const;  // frame relative to the current block
    bool bit(int64_t frame, int sw) const;
    Fund fundamentalOf(const int32_t x[12]) const;
    Fund thirdOf(const int32_t x[12]) const;
    Fund channelFundamental(int ch, int s) const;
    Fund channelThird(int ch, int s) const;
    int32_t dcMean(int ch, int s) const;
    int findSeries(int kind, int a, int b, int c) const;
    int findTracker(int ch) const;
    int32_t period(int ch, int s) const;
    float rate(int ch, int s) const;
    void runSwitch(bool canFire, TriggerRecord& rec);
    void runPeak(TriggerRecord& rec);
    void runAnalog(bool canFire, TriggerRecord& rec);
    void fire(int k, int s, int32_t preMs, TriggerRecord& rec);
    int32_t i32(int k, int slot) const;
    uint32_t u32(int k, int slot) const { return static_cast<uint32_t>(i32(k, slot)); }

    // run constants and copies of the settings
    config::ChannelModel ch_;
    config::TriggerSettings trg_;
    double sr_ = 0, zf_ = 0, fsf_ = 0;
    int32_t Z_ = 0;
    int P_ = 1, delta_ = 0, numSamp_ = 0, numChn_ = 0, N_ = 1;
    int historyNeed_ = 0;
    bool prevent_ = false;
    bool analogReady_ = false, peak_ = false, switch_ = false, triggering_ = false;

    std::vector<Series> series_;
    std::vector<Tracker> trackers_;
    std::vector<int32_t> conf_, blockAlg_, blockSw_;
    std::vector<uint32_t> written_;
    std::vector<bool> peakSlot_;
    int32_t continuity_ = 0;

    std::vector<uint16_t> frames_;  // every frame handed in since the run started
    int64_t base_ = 0;              // index of frame 0 of the current block
};

}  // namespace movanta::recording::testing
