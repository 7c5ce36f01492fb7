#include "acquisition/fault_stage.h"

namespace movanta::acquisition {

FaultStage::FaultStage(config::Configuration& cfg, Host& host, int variant)
    : m_host(host),
      m_recorder(cfg,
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

uint64_t FaultStage::runBytes(const BufferGeometry& g, bool recorderRun) const {
    return recording::FaultRecorder::runBytes(g.numChn, g.numSamp, g.ringBlocks, recorderRun);
}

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

void FaultStage::runStopping() {
    m_recorder.runStopping();
    reportWriteFailures();
}

void FaultStage::manualTrigger() { m_recorder.requestManualTrigger(); }

void FaultStage::waitForWriter() {
    m_recorder.waitForWriter();
    reportWriteFailures();
}

void FaultStage::housekeeping() { reportWriteFailures(); }

void FaultStage::reportWriteFailures() {
    for (const recording::RecordWriter::Failure& f : m_recorder.takeWriteFailures()) {
        m_host.appendLog("  警告:记录文件未能保存! " + f.path + " (" + f.why + ")");
        const std::string notice = "记录文件未能保存: " + f.path;
        if (m_warning) m_warning(notice);
        else m_host.setPanel(kPanelNotice, notice);
    }
}

void FaultStage::dataLost() { m_recorder.dataLost(); }

void FaultStage::faultRecording(const BlockContext& ctx, std::span<uint16_t> window) {
    m_recorder.block(ctx.frames, window, ctx.timeStamp, ctx.recorderRun);
    reportWriteFailures();
}

}  // namespace movanta::acquisition
