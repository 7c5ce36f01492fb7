/*
 * Hands the configuration's channel, trigger and card values to the trigger engine when triggers
 * are prepared. During a recorder run it then has the engine examine every block, counts fired
 * triggers and holds a fired trigger as pending until it is released.
 */
#include "acquisition/trigger_stage.h"

namespace movanta::acquisition {

TriggerPreparation TriggerStage::prepareTriggers() {
    recording::TriggerInput in;
    in.channels = &m_cfg.channels;
    in.triggers = &m_cfg.triggers;
    in.sampleRate = m_cfg.card.ChnFrq;
    in.zeroCode = m_cfg.card.VZero;
    in.fullScaleCode = m_cfg.card.VMax;
    in.numSamp = m_cfg.card.NumSamp;
    in.numChn = m_cfg.card.NumChn;
    in.maxBlock = m_cfg.recorder.MaxBlock;
    in.recorderRun = true;
    const recording::TriggerPreparationResult r = m_engine.prepare(in);
    // After a refusal, triggering stays off, so faultRecording returns at once for every block.
    m_triggering = r.triggeringEnabled && !r.refused;
    m_compressRatio = r.compressRatio;
    TriggerPreparation prep;
    prep.ok = !r.refused;
    prep.historyFrames = r.historyFrames;
    prep.triggeringEnabled = m_triggering;
    prep.log = r.log;
    prep.notice = r.notice;
    return prep;
}

void TriggerStage::runStarting() {
    m_record = {};
    m_fired = 0;
}

void TriggerStage::dataLost() {
    if (m_log) m_log("  警告:AD采集数据有丢失!");
    m_engine.resetContinuity();
}

void TriggerStage::faultRecording(const BlockContext& ctx, std::span<uint16_t> window) {
    if (!m_triggering || !ctx.recorderRun) return;
    const bool idle = m_record.recording == 0;
    m_engine.evaluateBlock(window, idle, false, m_record);
    // While a trigger is pending, the block is still evaluated, but it adds neither to the
    // continuity count nor to the fired count.
    if (!idle) return;
    if (m_record.recording) {
        ++m_fired;
        m_engine.clearConfirmation();
    }
    m_engine.addContinuity(m_cfg.card.NumSamp);
    // Until a fault recorder takes the trigger, it is done with at once, so
    // that evaluation goes on as after a finished record.
    if (!m_recorderAttached) m_record.recording = 0;
}

void TriggerStage::releaseTrigger() { m_record.recording = 0; }

}  // namespace movanta::acquisition
