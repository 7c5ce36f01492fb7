// The fault-recording part of per-block processing: prepares the trigger
// engine at a recorder start and hands every block to the fault recorder,
// which stores it in the ring, evaluates triggers, records and writes the
// record files. The window's log and status line are reached through Host.
#pragma once

#include <functional>
#include <string>

#include "acquisition/block_stages.h"
#include "acquisition/host.h"
#include "config/settings.h"
#include "recording/fault_recorder.h"

namespace movanta::acquisition {

class FaultStage : public BlockStages {
public:
    FaultStage(config::Configuration& cfg, Host& host, int variant);

    TriggerPreparation prepareTriggers() override;
    void runStarting() override;
    uint64_t runBytes(const BufferGeometry& g, bool recorderRun) const override;
    bool runPrepared(std::span<uint16_t> ring, const BufferGeometry& g, bool recorderRun) override;
    void runStopping() override;
    void manualTrigger() override;
    void waitForWriter() override;
    void housekeeping() override;
    void dataLost() override;
    void faultRecording(const BlockContext& ctx, std::span<uint16_t> window) override;

    /// The test condition text (kept by the history part) that leads every record's user text.
    void setTestCondition(std::string text) { m_recorder.setTestCondition(std::move(text)); }
    recording::FaultRecorder& recorder() { return m_recorder; }

    /// Called on the block thread as each record finishes (the window shows it).
    using RecordFinishedHandler = std::function<void(const recording::RecordDescription&)>;
    void setRecordFinishedHandler(RecordFinishedHandler handler) { m_recordFinished = std::move(handler); }
    /// Where warnings go (a record that could not be written); without one
    /// they go straight to the notice panel.
    void setWarningHandler(std::function<void(const std::string&)> handler) { m_warning = std::move(handler); }

private:
    /// A record that could not be written is lost: say so in the log and
    /// the status line, with where and why.
    void reportWriteFailures();

    Host& m_host;
    recording::FaultRecorder m_recorder;
    RecordFinishedHandler m_recordFinished;
    std::function<void(const std::string&)> m_warning;
};

}  // namespace movanta::acquisition
