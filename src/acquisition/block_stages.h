// The stages of per-block processing that other parts of the recorder fill
// in: composite display, continuous and scheduled saving, and fault
// recording with trigger preparation (the network roles have their own
// seam, network_port.h). Every default does nothing, so
// the block loop runs before those parts exist.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "acquisition/block_buffers.h"

namespace movanta::acquisition {

struct BlockContext {
    std::span<uint16_t> frames;  // NumSamp frames of NumChn words
    uint16_t sequence = 0;
    double timeStamp = 0.0;      // date-time of the block's first frame
    bool recorderRun = false;
};

/// A run's start as run control fixed it, for the stages that keep files.
struct RunStart {
    bool recorderRun = false;
    int numChn = 0;
    int numSamp = 0;
    int32_t maxBlock = 0;
    double rate = 1.0;       // per-channel frames per second
    int32_t endBlock = 0;    // 0: no limit
    double startTime = 0.0;  // date-time of the start
};

/// A stage's answer when a recorder run is about to start acquiring.
struct StartAnswer {
    bool refused = false;  // the run does not start (the stage said why)
    bool saving = false;   // continuous saving is on for this run
};

/// What a stage asks for when a recorder run has stopped.
struct StopAnswer {
    std::string notice;         // a deferred notice
    bool monitoringOn = false;  // live monitoring is switched on
};

/// Result of trigger preparation at a recorder start.
struct TriggerPreparation {
    bool ok = true;
    int historyFrames = 0;        // H
    bool triggeringEnabled = false;
    std::vector<std::string> log;  // event-log lines, in order
    std::string notice;            // a deferred notice (the refusal)
};

class BlockStages {
public:
    virtual ~BlockStages() = default;

    /// Run start: trigger preparation (recorder runs with a ring only).
    virtual TriggerPreparation prepareTriggers() { return {}; }
    /// Run start: counters of fault recording (trigger count, first trigger).
    virtual void runStarting() {}
    /// Run start, before anything is allocated: the bytes this stage will
    /// allocate for a run of this geometry.
    virtual uint64_t runBytes(const BufferGeometry& g, bool recorderRun) const {
        (void)g, (void)recorderRun;
        return 0;
    }
    /// Run start, after the buffers are prepared: the block ring and the
    /// run's geometry. False stops the start (no memory for recording).
    virtual bool runPrepared(std::span<uint16_t> ring, const BufferGeometry& g, bool recorderRun) {
        (void)ring, (void)g, (void)recorderRun;
        return true;
    }
    /// The start checks of a run passed (a recorder, oscilloscope or
    /// console run, the console's when its station's configuration came).
    virtual void startChecked(const RunStart& run) { (void)run; }
    /// A recorder run is about to start acquiring (after the start checks,
    /// before the card or the simulated source starts): a stage may ask the
    /// user (Host::question) and open its files, or refuse the start.
    virtual StartAnswer recorderStarting(const RunStart& run) {
        (void)run;
        return {};
    }
    /// The recorder start failed after `recorderStarting` (the card would
    /// not start): what was opened for it is closed.
    virtual void recorderStartFailed() {}
    /// Run stop: a fault record in progress is closed, scheduled files end.
    virtual void runStopping() {}
    /// A recorder run has stopped (the run state is idle again).
    virtual StopAnswer recorderStopped() { return {}; }
    /// `menuTriggerFault`: a manual record is requested (recorder run active).
    virtual void manualTrigger() {}
    /// Program exit: records handed to the writer are written before it ends.
    virtual void waitForWriter() {}
    /// Once a second, with or without a run: report what finished meanwhile.
    virtual void housekeeping() {}

    /// A gap in the sequence numbers of a recorder run.
    virtual void dataLost() {}
    virtual void composite(const BlockContext&) {}
    virtual void continuousSave(const BlockContext&) {}
    virtual void scheduledSave(const BlockContext&) {}
    /// Trigger-count limit, evaluation, ring write and recording. `history`
    /// holds H history frames followed by the block's frames.
    virtual void faultRecording(const BlockContext&, std::span<uint16_t> history) { (void)history; }
};

}  // namespace movanta::acquisition
