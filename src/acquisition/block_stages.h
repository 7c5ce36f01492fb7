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
    /// Run stop: a fault record in progress is closed.
    virtual void runStopping() {}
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
