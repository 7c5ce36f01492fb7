/*
 * Fans each BlockStages call out to the listed stages in the order given. Calls with no answer
 * reach every stage. prepareTriggers and runPrepared stop at the first stage that fails, and
 * recorderStarting stops at the first refusal after telling the stages before it that the start
 * failed. prepareTriggers, runBytes, recorderStarting and recorderStopped merge the stages'
 * answers into one.
 */
#include "acquisition/stage_chain.h"

#include <algorithm>

namespace movanta::acquisition {

StageChain::StageChain(std::vector<BlockStages*> stages) {
    for (BlockStages* s : stages)
        if (s) m_stages.push_back(s);
}

TriggerPreparation StageChain::prepareTriggers() {
    TriggerPreparation all;
    for (BlockStages* s : m_stages) {
        TriggerPreparation p = s->prepareTriggers();
        // After any stage refuses, ok stays false and the loop breaks, so later stages are never
        // prepared. The notice kept is the first non-empty one, since an empty notice does not
        // block a later one.
        all.ok = all.ok && p.ok;
        all.historyFrames = std::max(all.historyFrames, p.historyFrames);
        all.triggeringEnabled = all.triggeringEnabled || p.triggeringEnabled;
        all.log.insert(all.log.end(), p.log.begin(), p.log.end());
        if (all.notice.empty()) all.notice = p.notice;
        if (!p.ok) break;
    }
    return all;
}

void StageChain::runStarting() {
    for (BlockStages* s : m_stages) s->runStarting();
}

uint64_t StageChain::runBytes(const BufferGeometry& g, bool recorderRun) const {
    uint64_t total = 0;
    for (const BlockStages* s : m_stages) {
        const uint64_t b = s->runBytes(g, recorderRun);
        // The byte counts add with saturation. If total is 10 and a stage asks for UINT64_MAX − 5,
        // the sum is UINT64_MAX instead of wrapping round to 4.
        total = b > UINT64_MAX - total ? UINT64_MAX : total + b;
    }
    return total;
}

bool StageChain::runPrepared(std::span<uint16_t> ring, const BufferGeometry& g, bool recorderRun) {
    // Stops at the first stage that fails. The stages before it stay prepared and are not undone,
    // and the stages after it are not called.
    for (BlockStages* s : m_stages)
        if (!s->runPrepared(ring, g, recorderRun)) return false;
    return true;
}

void StageChain::startChecked(const RunStart& run) {
    for (BlockStages* s : m_stages) s->startChecked(run);
}

StartAnswer StageChain::recorderStarting(const RunStart& run) {
    StartAnswer all;
    for (std::size_t i = 0; i < m_stages.size(); ++i) {
        const StartAnswer a = m_stages[i]->recorderStarting(run);
        if (a.refused) {
            // Only stages 0 … i − 1 took the start. The refusing stage's own answer is returned
            // unchanged, and the stages after it are never asked.
            for (std::size_t k = 0; k < i; ++k) m_stages[k]->recorderStartFailed();
            return a;
        }
        all.saving = all.saving || a.saving;
    }
    return all;
}

void StageChain::recorderStartFailed() {
    for (BlockStages* s : m_stages) s->recorderStartFailed();
}

void StageChain::runStopping() {
    for (BlockStages* s : m_stages) s->runStopping();
}

StopAnswer StageChain::recorderStopped() {
    StopAnswer all;
    for (BlockStages* s : m_stages) {
        StopAnswer a = s->recorderStopped();
        // A later stage's non-empty notice replaces an earlier one, so the last one asked for
        // wins.
        if (!a.notice.empty()) all.notice = std::move(a.notice);
        all.monitoringOn = all.monitoringOn || a.monitoringOn;
    }
    return all;
}

void StageChain::manualTrigger() {
    for (BlockStages* s : m_stages) s->manualTrigger();
}

void StageChain::waitForWriter() {
    for (BlockStages* s : m_stages) s->waitForWriter();
}

void StageChain::housekeeping() {
    for (BlockStages* s : m_stages) s->housekeeping();
}

void StageChain::dataLost() {
    for (BlockStages* s : m_stages) s->dataLost();
}

void StageChain::composite(const BlockContext& ctx) {
    for (BlockStages* s : m_stages) s->composite(ctx);
}

void StageChain::continuousSave(const BlockContext& ctx) {
    for (BlockStages* s : m_stages) s->continuousSave(ctx);
}

void StageChain::scheduledSave(const BlockContext& ctx) {
    for (BlockStages* s : m_stages) s->scheduledSave(ctx);
}

void StageChain::faultRecording(const BlockContext& ctx, std::span<uint16_t> history) {
    for (BlockStages* s : m_stages) s->faultRecording(ctx, history);
}

}  // namespace movanta::acquisition
