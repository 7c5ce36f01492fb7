#include "acquisition/fault_stage.h"

namespace movanta::acquisition {

FaultStage::FaultStage(config::Configuration& cfg, Host& host, int variant)
    : m_recorder(cfg,
                 recording::FaultRecorder::Hooks{
                     [&host](const std::string& line) { host.appendLog(line); },
                     [&host] { host.setLogText(""); },
                     [&host](const std::string& text) { host.setPanel(kPanelRunKind, text); },
                     [this](const recording::RecordDescription& r) {
                         if (m_recordFinished) m_recordFinished(r);
                     }},
                 variant) {}

TriggerPreparation FaultStage::prepareTriggers() {
    const recording::TriggerPreparationResult r = m_recorder.prepareTriggers();
    TriggerPreparation prep;
    prep.ok = !r.refused;
    prep.historyFrames = r.historyFrames;
    prep.triggeringEnabled = r.triggeringEnabled;
    prep.log = r.log;
    prep.notice = r.notice;
    return prep;
}

void FaultStage::runStarting() { m_recorder.runStarting(); }

bool FaultStage::runPrepared(std::span<uint16_t> ring, const BufferGeometry& g, bool recorderRun) {
    recording::RecorderRun run;
    run.ring = ring;
    run.numChn = g.numChn;
    run.numSamp = g.numSamp;
    run.ringBlocks = g.ringBlocks;
    run.recorderRun = recorderRun;
    // Run start made the record directory current (or fell back to the
    // program directory); the recorder fixes it as an absolute path.
    run.directory.clear();
    return m_recorder.runPrepared(run);
}

void FaultStage::runStopping() { m_recorder.runStopping(); }

void FaultStage::manualTrigger() { m_recorder.requestManualTrigger(); }

void FaultStage::waitForWriter() { m_recorder.waitForWriter(); }

void FaultStage::dataLost() { m_recorder.dataLost(); }

void FaultStage::faultRecording(const BlockContext& ctx, std::span<uint16_t> window) {
    m_recorder.block(ctx.frames, window, ctx.timeStamp, ctx.recorderRun);
}

}  // namespace movanta::acquisition
