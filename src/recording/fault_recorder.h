// Fault recording: every block of a recorder run passes through here. The
// block goes into the block ring; while the recorder is idle the trigger
// engine examines it; a trigger keeps the ring blocks before it, records the
// planned full-rate blocks after it and an optional compressed tail, and the
// finished record goes to the record writer on its own thread.
//
// Everything here runs on the block thread except the writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/settings.h"
#include "recording/history.h"
#include "recording/record_writer.h"
#include "recording/trigger_engine.h"

namespace movanta::recording {

enum class RecordState { Idle, Recording, Writing };

/// Block counts of a record.
struct RecordPlan {
    int32_t pre = 0;         // B_pre
    int32_t post = 0;        // B_post
    int32_t compressed = 0;  // B_cmp
    bool operator==(const RecordPlan&) const = default;
};

/// The block counts of a triggered record from its times (ms), the trigger
/// offset `offset`, the per-channel rate `fs`, NumSamp `n`, MaxBlock and the
/// compression ratio in force. B_pre is additionally kept within what the
/// ring can hold together with the two full-rate blocks every record has.
RecordPlan planRecord(int32_t preMs, int32_t postMs, int32_t compressedMs, int32_t offset, double fs,
                      int32_t n, int32_t maxBlock, int32_t compressRatio);
/// The limits of the plan applied to given counts (a manual record).
RecordPlan limitPlan(RecordPlan p, int32_t maxBlock);

/// What compression needs to know about a block.
struct CompressLayout {
    int numChn = 0;
    int numSamp = 0;
    int ratio = 1;            // r
    int pointsPerCycle = 12;  // P
    uint16_t zeroCode = 2048;
    const config::ChannelModel* channels = nullptr;
};

/// The n / r compressed frames of one block into `out` (n / r frames).
/// `previousFrame` is the frame before the block (for the edge kinds of the
/// switch channels); empty means the block's first frame.
void compressBlock(std::span<const uint16_t> block, std::span<const uint16_t> previousFrame,
                   const CompressLayout& layout, std::span<uint16_t> out);

/// The record being taken (filled at the trigger).
struct RecordDescription {
    int32_t kind = 0;  // 0 manual, 1 switch channel, 2 algorithm
    int32_t channel = 0;
    int32_t algorithm = 0;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t triggerBlock = 0;  // ring slot
    RecordPlan plan;
    int32_t recorded = 0;         // blocks stored since the trigger block, counted
    int32_t compressedPos = 0;    // next free frame in the current compressed block
    int32_t firstCompressed = 0;  // ring slot where the compressed tail starts
    int32_t lastBlock = 0;        // ring slot of the last block (when finished)
    double triggerTime = 0.0;
    bool dataGap = false;
    std::string text;  // description part of the user text
};

/// The run's geometry, known after the buffers are prepared.
struct RecorderRun {
    std::span<uint16_t> ring;  // ringBlocks × numChn × numSamp (+ 1) words
    int numChn = 0;
    int numSamp = 0;
    int ringBlocks = 1;
    bool recorderRun = true;
    std::string directory;  // record directory, ends in '/' (empty: current)
};

class FaultRecorder {
public:
    struct Hooks {
        std::function<void(const std::string&)> log;      // one event-log line
        std::function<void()> clearLog;                    // the log is emptied
        std::function<void(const std::string&)> runKind;  // status panel 1
        /// A finished record, for the view (shown like a loaded history record).
        std::function<void(const RecordDescription&)> recordFinished;
    };

    FaultRecorder(config::Configuration& cfg, Hooks hooks, int variant = 0);
    ~FaultRecorder();  // waits for the writer

    /// Recorder start: trigger preparation.
    TriggerPreparationResult prepareTriggers();
    /// Recorder start: state idle, counters 0.
    void runStarting();
    /// The buffers are ready. False when the writer's memory runs out.
    bool runPrepared(const RecorderRun& run);
    /// Bytes `runPrepared` allocates for a run of this geometry (the writer's
    /// buffers and the scratch block), so that a start can refuse a run that
    /// would not fit before anything is allocated.
    static uint64_t runBytes(int32_t numChn, int32_t numSamp, int32_t ringBlocks, bool recorderRun);
    /// Lost blocks: warning, continuity restarts, data gap.
    void dataLost();
    /// One block: its NumSamp frames, the evaluation window (H history
    /// frames then the block's frames), its time stamp.
    void block(std::span<const uint16_t> frames, std::span<const uint16_t> window, double stamp,
               bool recorderRun);
    /// Run stop: a record in progress is closed and handed to the writer.
    void runStopping();
    /// `menuTriggerFault`: true when the request was taken.
    bool requestManualTrigger();
    /// The test condition text that leads every record's user text.
    void setTestCondition(std::string text) { m_testCondition = std::move(text); }
    /// Blocks until every finished record is written.
    void waitForWriter();
    /// A finished record copied out of the ring, shaped like a loaded history
    /// record: ring blocks trigger block − B_pre (wrapping) through the last
    /// block, trigger block B_pre, and a compressed tail when B_cmp > 0. Call
    /// it when the record finishes; its slots hold the record until the ring
    /// wraps past them.
    HistoryRecord copyFinished(const RecordDescription& r) const;

    RecordState state() const { return m_state; }
    int32_t writeIndex() const { return m_write; }
    int64_t wrapCount() const { return m_wraps; }
    int32_t triggerCount() const { return m_count; }
    bool manualRequested() const { return m_manual; }
    bool triggeringEnabled() const { return m_triggering && !m_limitDisabled; }
    const RecordDescription& current() const { return m_rec; }
    /// The data gap flag as recording left it: set by lost or suppressed
    /// blocks, cleared when a record opens. A saved ring carries it.
    bool dataGap() const { return m_gap; }
    /// The slot where the compressed tail of the last record begins, when
    /// the ring ends in it (no block was stored after that record).
    std::optional<int32_t> ringTailStart() const;
    const TriggerEngine& engine() const { return m_engine; }
    int compressRatio() const { return m_ratio; }
    /// Record files the writer could not write since the last call.
    std::vector<RecordWriter::Failure> takeWriteFailures() { return m_writer.takeFailures(); }
    int writtenFiles() const { return m_writer.written(); }
    int failedFiles() const { return m_writer.failed(); }

private:
    void log(const std::string& line);
    void store(std::span<const uint16_t> frames);
    void advance();
    void compressInto(std::span<const uint16_t> frames);
    void openRecord(double stamp);
    void finishRecord();
    bool handOver(bool wait);
    bool pendingHolds(int32_t slot) const;
    std::size_t blockWords() const { return static_cast<std::size_t>(m_numChn) * static_cast<std::size_t>(m_numSamp); }
    uint16_t* slot(int32_t i) { return m_ring.data() + static_cast<std::size_t>(i) * blockWords(); }
    int32_t wrapSlot(int64_t i) const;

    config::Configuration& m_cfg;
    Hooks m_hooks;
    int m_variant;
    TriggerEngine m_engine;
    TriggerRecord m_trigger;
    RecordWriter m_writer;

    // run
    std::span<uint16_t> m_ring;
    int m_numChn = 0, m_numSamp = 0, m_ringBlocks = 1;
    bool m_ready = false;
    std::string m_directory;
    bool m_triggering = false;
    bool m_limitDisabled = false;
    int m_ratio = 1;
    int m_points = 12;
    std::vector<uint16_t> m_scratch;    // compressed frames of one block
    std::vector<uint16_t> m_lastFrame;  // the previous block's last frame

    RecordState m_state = RecordState::Idle;
    RecordDescription m_rec;
    int32_t m_pendingStart = 0, m_pendingBlocks = 0;  // finished, not yet copied out
    int32_t m_write = 0;
    int64_t m_wraps = 0;
    int64_t m_stored = 0;  // blocks stored in the ring in this run
    int32_t m_count = 0;
    double m_firstTime = 0.0;
    bool m_manual = false;
    bool m_gap = false;
    std::size_t m_logChars = 0;
    std::string m_testCondition;
};

}  // namespace movanta::recording
