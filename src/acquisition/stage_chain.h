// Several owners of per-block stages behind the one seam run control talks
// to: each call goes to every stage in the order given (the block loop
// itself fixes the order of the per-block steps), and the answers of the
// run-start and run-stop calls are combined.
#pragma once

#include <vector>

#include "acquisition/block_stages.h"

namespace movanta::acquisition {

class StageChain : public BlockStages {
public:
    /// The stages outlive the chain; null entries are skipped.
    explicit StageChain(std::vector<BlockStages*> stages);

    /// Triggering is enabled when a stage enables it; the history is the
    /// largest asked for; every stage's log lines, in order; the first notice.
    TriggerPreparation prepareTriggers() override;
    void runStarting() override;
    uint64_t runBytes(const BufferGeometry& g, bool recorderRun) const override;
    bool runPrepared(std::span<uint16_t> ring, const BufferGeometry& g, bool recorderRun) override;
    void startChecked(const RunStart& run) override;
    /// Asks each stage in order; when one refuses, the stages before it that
    /// took the start are told that it failed.
    StartAnswer recorderStarting(const RunStart& run) override;
    void recorderStartFailed() override;
    void runStopping() override;
    /// The last notice asked for; monitoring when any stage asks for it.
    StopAnswer recorderStopped() override;
    void manualTrigger() override;
    void waitForWriter() override;
    void housekeeping() override;
    void dataLost() override;
    void composite(const BlockContext& ctx) override;
    void continuousSave(const BlockContext& ctx) override;
    void scheduledSave(const BlockContext& ctx) override;
    void faultRecording(const BlockContext& ctx, std::span<uint16_t> history) override;

private:
    std::vector<BlockStages*> m_stages;
};

}  // namespace movanta::acquisition
