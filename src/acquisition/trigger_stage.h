// The trigger part of per-block processing: prepares the trigger engine at a
// recorder start and lets it examine every block, keeping the continuity
// count and the lost-data reaction. Fault recording takes the fired triggers
// from here.
#pragma once

#include <functional>
#include <string>

#include "acquisition/block_stages.h"
#include "config/settings.h"
#include "recording/trigger_engine.h"

namespace movanta::acquisition {

class TriggerStage : public BlockStages {
public:
    using LogFn = std::function<void(const std::string&)>;
    TriggerStage(config::Configuration& cfg, LogFn log) : m_cfg(cfg), m_log(std::move(log)) {}

    TriggerPreparation prepareTriggers() override;
    void runStarting() override;
    void dataLost() override;
    void faultRecording(const BlockContext& ctx, std::span<uint16_t> window) override;

    /// A trigger that fired and has not been taken yet (recording = 1).
    const recording::TriggerRecord& pendingTrigger() const { return m_record; }
    /// Fault recording has finished with the trigger: evaluation may fire again.
    void releaseTrigger();
    /// With a fault recorder attached a fired trigger stays pending until
    /// `releaseTrigger`; without one it is released after its block.
    void setRecorderAttached(bool attached) { m_recorderAttached = attached; }
    /// What the trigger had, for tests.
    int32_t triggerCount() const { return m_fired; }
    const recording::TriggerEngine& engine() const { return m_engine; }
    int compressRatio() const { return m_compressRatio; }

private:
    config::Configuration& m_cfg;
    LogFn m_log;
    recording::TriggerEngine m_engine;
    recording::TriggerRecord m_record;
    bool m_triggering = false;
    bool m_recorderAttached = false;
    int32_t m_fired = 0;
    int m_compressRatio = 1;
};

}  // namespace movanta::acquisition
