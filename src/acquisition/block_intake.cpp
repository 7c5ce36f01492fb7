// Block intake: the card's notification, the polling fallbacks, and each
// block's way through the stage chain.
#include "acquisition/run_controller.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/ole_date.h"

namespace movanta::acquisition {

namespace {

constexpr int kSilentTicksBeforePolling = 4;

}  // namespace

void RunController::onNotify() {
    uint64_t count;
    while (::read(m_notifyFd, &count, sizeof count) == sizeof count) {
    }
    intake();
}

void RunController::onTimerOscil() {
    if (m_runState == RunState::Oscilloscope)
        oscilTick();
    else if (m_mode == AcquisitionMode::Simulated || m_mode == AcquisitionMode::Snapshot)
        intake();
}

void RunController::watchdog() {
    if (m_runState != RunState::Recorder || m_mode == AcquisitionMode::Simulated ||
        m_mode == AcquisitionMode::Remote)
        return;
    if (m_silentTicks < kSilentTicksBeforePolling ||
        m_state.configuration().recorder.MaxBlock < 2) {
        ++m_silentTicks;
        return;
    }
    intake();
}

bool RunController::fetchSnapshot() {
    const CardDriverEntries& e = m_driver.entries();
    int32_t count = 0;
    if (!e.GetSnapshot || e.GetSnapshot(m_buffers.blockStart(), m_run.cardFrames, &count) != 1)
        return false;
    // Every snapshot starts the filter afresh.
    if (m_run.filter) m_filter.reset();
    filterAndResample();
    return true;
}

void RunController::filterAndResample() {
    const RunSettings& r = m_run;
    if (r.filter)
        m_filter.apply(m_buffers.frames(), r.cardFrames, r.numChn, r.analogNum, r.filterCoe);
    if (r.resample)
        resampleBlock(m_buffers.frames(), r.numSamp, r.resampNum, r.numChn, r.analogNum,
                      r.resampKeepLast);
}

void RunController::intake() {
    if (m_runState != RunState::Recorder || m_mode == AcquisitionMode::Remote) return;
    const config::Configuration& cfg = m_state.configuration();
    const CardDriverEntries& e = m_driver.entries();
    const int maxBatch = std::max(1, m_run.numBuf / 2);
    const double blockDays = m_run.numSamp / m_run.rate / kSecondsPerDay;
    int handled = 0;
    while (true) {
        m_stamp = base::oleNow();
        bool ok = true;
        int32_t pending = 0;
        if (m_mode == AcquisitionMode::Simulated) {
            if (m_run.maxBlock == 1 && m_paused) return;
            m_buffers.header() = static_cast<uint16_t>(m_buffers.header() + 1);
            m_sim.nextBlock(m_buffers.frames(), m_simParams);
        } else if (m_mode == AcquisitionMode::Snapshot) {
            if (m_paused) return;
            ok = fetchSnapshot();
        } else {
            ok = e.ADResult && e.ADResult(m_buffers.blockStart()) == 1;
            pending = e.QueryBuf ? e.QueryBuf() : 0;
            m_stamp -= pending * blockDays;
            if (ok) filterAndResample();
        }
        if (!ok) return;
        m_stamp -= blockDays;
        if (m_net->networkMode() == NetworkMode::Station)
            m_net->stationSendBlock(m_buffers.blockWords(), true);
        processBlock();
        ++m_processed;
        ++handled;
        if (!m_sim.replaying() && cfg.recorder.EndBlock > 0 &&
            m_processed >= cfg.recorder.EndBlock) {
            finishBatch();
            stopRecorder();
            return;
        }
        if (m_mode != AcquisitionMode::Simulated) pending = e.QueryBuf ? e.QueryBuf() : 0;
        if (m_mode == AcquisitionMode::Simulated || m_run.maxBlock <= 1) break;
        if (!(pending > m_run.numBuf / 2 && handled < maxBatch)) break;
    }
    finishBatch();
    if (m_sim.replayFinished()) {
        m_sim.closeReplay();
        stopRecorder();
    }
}

void RunController::finishBatch() {
    if (m_state.configuration().view.IDMonitor) {
        m_repaintRequested = true;
        m_viewValid = true;
    }
    m_silentTicks = 0;
    for (const auto& listener : m_afterIntake) listener();
}

void RunController::processBlock() {
    const config::Configuration& cfg = m_state.configuration();
    const RunSettings& r = m_run;
    const bool recorderRun = m_runState == RunState::Recorder;
    const bool ringRun = recorderRun && r.maxBlock > 1 && m_mode != AcquisitionMode::Snapshot;
    const uint16_t header = m_buffers.header();
    BlockContext ctx{
        std::span<uint16_t>(m_buffers.frames(), static_cast<std::size_t>(r.numChn) * r.numSamp),
        header, m_stamp, recorderRun};

    m_hasContent = true;
    if (m_runState != RunState::Idle) m_net->blockReport(header, static_cast<int>(m_runState));
    // A console joins a station's stream part-way: its first block starts
    // the sequence, and only a gap after it is a loss. A local run's first
    // block is expected to carry 0.
    if (!m_sequenceStarted && m_mode == AcquisitionMode::Remote)
        m_lastSeq = static_cast<uint16_t>(header - 1);
    m_sequenceStarted = true;
    const uint16_t expected = static_cast<uint16_t>(m_lastSeq + 1);
    if (ringRun && header != expected) m_stages->dataLost();
    int64_t seconds;
    if (ringRun) {
        m_totalBlocks += static_cast<uint16_t>(header - expected) + 1;
        seconds = static_cast<int64_t>((m_totalBlocks - 1) * r.numSamp / r.rate);
    } else {
        ++m_totalBlocks;
        seconds = static_cast<int64_t>((base::oleNow() - m_startTime) * kSecondsPerDay);
    }
    formatElapsed(seconds, m_elapsed);
    m_elapsedPending = true;
    m_lastSeq = header;
    m_stages->composite(ctx);
    if (recorderRun) m_stages->continuousSave(ctx);
    m_stages->scheduledSave(ctx);
    if (recorderRun && !cfg.view.IDMonitor && m_stamp >= m_warningUntil) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "SeqNo=%u", static_cast<unsigned>(m_lastSeq));
        m_notice.assign(buf);
        m_noticePending = true;
    }

    if (m_triggering && m_history > 0) {
        m_buffers.exchangeHistoryIn();
        const std::size_t words = static_cast<std::size_t>(r.numChn) * (m_history + r.numSamp);
        m_stages->faultRecording(ctx, m_buffers.blockBuffer().subspan(1, words));
        m_buffers.exchangeHistoryOut();
    } else {
        m_stages->faultRecording(ctx, ctx.frames);
    }
}

std::span<const uint16_t> RunController::currentBlock() {
    if (m_buffers.blockBuffer().empty()) return {};
    return m_buffers.blockWords();
}

std::size_t RunController::blockBytes() const {
    // During a run the blocks keep the size the run began with.
    const bool running = m_runState != RunState::Idle && m_ringValid;
    const config::CardSettings& c = m_state.configuration().card;
    const int numChn = running ? m_run.numChn : c.NumChn;
    const int numSamp = running ? m_run.numSamp : c.NumSamp;
    if (numChn < 1 || numSamp < 1) return 0;
    return (static_cast<std::size_t>(numChn) * static_cast<std::size_t>(numSamp) + 1) * 2;
}

}  // namespace movanta::acquisition
