/*
 * Turns a stream of sample blocks into triggered fault records. Each block goes into a ring of
 * slots and is evaluated by the trigger engine. When a trigger fires, the recorder keeps the
 * pre-trigger blocks already in the ring, stores the post-trigger blocks at full rate, and then
 * stores a tail of blocks compressed by the channel ratio. The state moves Idle → Recording →
 * Writing → Idle. A finished record stays in the ring until handOver copies its slots into one of
 * two writer buffers, together with a header and the configuration record; the block thread waits
 * for the writer only when a new block would overwrite those slots. runPrepared must succeed
 * before block does anything, runStarting resets the per-run state, and runStopping closes a
 * record that is still open.
 */
#include "recording/fault_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/ole_date.h"
#include "config/config_record.h"

namespace movanta::recording {

namespace {

// Once this many records are counted, m_count stops growing, so it cannot wrap however long a run
// lasts.
constexpr int32_t kTriggerCountCap = 40000;
// Characters of log text after which dataLost asks the host to clear the log and restarts the
// count.
constexpr std::size_t kLogLimit = 1000;
// The writer buffers allocated in runPrepared and counted in runBytes: one record can be written
// while the next is copied out.
constexpr int kWriterBuffers = 2;

// Maps an analog trigger type to the reason used in the log line and in the record text; index 0
// and any type outside 1 to 22 give an empty reason.
const char* algorithmReason(int type) {
    static const char* const texts[] = {
        "", "超过峰值", "低于谷值", "直流信号过大", "直流信号过小", "交流信号过大", "交流信号过小",
        "单元件横差启动", "定子对称过负荷", "转子过电流", "负序过电流", "过电流", "过电压", "定子接地",
        "逆功率", "低频率", "过激磁", "低励及失磁", "主变零序过流", "主变零序过压", "主变间隙过流过压",
        "机组振荡", "负序增量方向"};
    return type >= 1 && type <= 22 ? texts[type] : "";
}

// Does the same for a switch trigger's start condition, 1 to 5.
const char* switchReason(int startId) {
    static const char* const texts[] = {"", "高电平", "低电平", "上升沿", "下降沿", "变位"};
    return startId >= 1 && startId <= 5 ? texts[startId] : "";
}

// Rounds up for positive operands: ceilDiv(800, 500) = 2 and ceilDiv(1000, 500) = 2.
int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

/// Characters as the event log counts them (UTF-8 code points).
std::size_t textLength(const std::string& s) {
    std::size_t n = 0;
    // A byte of the form 10xxxxxx continues a code point and is not counted, so "ab" followed by
    // one three-byte character counts as 3.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

/// The 12-point fundamental of the trigger engine, x[0] … x[11] δ apart.
void fundamental(const int32_t* x, int32_t& a, int32_t& b) {
    // a and b are the cosine and sine sums (up to sign) of a 12-point transform at 30° steps,
    // divided by 6 (half of 12). The >> 1 gives the 0.5 weight, and u − u/8 − u/128 ≈ 0.867·u
    // gives the weight near √3/2, all in integer arithmetic.
    const int32_t u = x[11] + x[1] - x[7] - x[5];
    a = (((x[10] + x[2] - x[8] - x[4]) >> 1) + (x[0] - x[6]) + u - (u >> 3) - (u >> 7)) / 6;
    const int32_t v = x[10] + x[8] - x[4] - x[2];
    b = (((x[11] + x[7] - x[5] - x[1]) >> 1) + (x[9] - x[3]) + v - (v >> 3) - (v >> 7)) / 6;
}

}  // namespace

// ---------------------------------------------------------------- planning

RecordPlan limitPlan(RecordPlan p, int32_t maxBlock) {
    // Pre-trigger blocks beyond what the ring holds beside the two full-rate
    // blocks would be blocks the ring has already overwritten.
    p.pre = std::clamp(p.pre, 0, std::max(maxBlock - 2, 0));
    // Worked example with maxBlock 20 and a plan of 5 pre, 20 post and 5 compressed: pre stays 5,
    // post is cut to 20 − 5 − 4 = 11, and compressed is cut to 20 − 5 − 11 − 2 = 2.
    if (p.pre + p.post > maxBlock - 4) p.post = maxBlock - p.pre - 4;
    if (p.post <= 1) p.post = 2;
    if (p.pre + p.post + p.compressed > maxBlock - 2) p.compressed = maxBlock - p.pre - p.post - 2;
    // A negative count left by the cut above becomes 0.
    if (p.compressed < 1) p.compressed = 0;
    return p;
}

// Turns milliseconds into whole blocks of n frames, with the trigger's offset in its block
// shifting the split. Take fs 10000, n 500, offset 200, 100 ms pre and 200 ms post: a = 1000
// frames → ceil(800/500) = 2 pre blocks, and b = 2000 → ceil(2200/500) = 5 post blocks, counting
// the trigger block.
RecordPlan planRecord(int32_t preMs, int32_t postMs, int32_t compressedMs, int32_t offset, double fs,
                      int32_t n, int32_t maxBlock, int32_t compressRatio) {
    RecordPlan p;
    if (n <= 0) return p;
    const int64_t t = offset;
    const auto a = static_cast<int64_t>(std::trunc(preMs * fs * 0.001));
    p.pre = a - t > 0 ? static_cast<int32_t>(ceilDiv(a - t, n)) : 0;
    const auto b = static_cast<int64_t>(std::trunc(postMs * fs * 0.001));
    p.post = static_cast<int32_t>(b + t > 0 ? ceilDiv(b + t, n) : 0);
    const int32_t r = std::max(compressRatio, 1);
    // compressedMs / r is integer division, because each stored compressed block holds the output
    // of r input blocks. With 1000 ms, r 10, fs 10000 and n 500: 100 ms → 1000 frames → trunc(1499
    // / 500) = 2 blocks.
    p.compressed = static_cast<int32_t>(std::trunc(((compressedMs / r) * fs * 0.001 + n - 1) / n));
    return limitPlan(p, maxBlock);
}

// ---------------------------------------------------------------- compression

void compressBlock(std::span<const uint16_t> block, std::span<const uint16_t> previousFrame,
                   const CompressLayout& L, std::span<uint16_t> out) {
    // Reduces every r input frames to one output frame, so a block of n frames gives k = n / r
    // frames (500 and 10 give 50), and a remainder of n % r frames is dropped. A block or output
    // span that is too small leaves out untouched.
    const int w = L.numChn, n = L.numSamp, r = std::max(L.ratio, 1);
    const int k = n / r;
    if (w <= 0 || k <= 0 || block.size() < static_cast<std::size_t>(w) * n ||
        out.size() < static_cast<std::size_t>(w) * k)
        return;
    const config::ChannelModel& m = *L.channels;
    const int analog = std::clamp(m.Analog_Num, 0, std::min(w, config::kMaxAnalog));
    // The spacing in frames between the 12 points of one cycle; 120 points per cycle gives 10.
    const int delta = L.pointsPerCycle / 12;
    auto at = [&](int frame, int word) -> uint16_t {
        return block[static_cast<std::size_t>(frame) * w + static_cast<std::size_t>(word)];
    };
    // The cycle of type 1 can reach past the block's end; those points are
    // taken one cycle (or as many cycles as needed) earlier, where a steady
    // signal has the same phase, and at worst from the last frame.
    auto cyclePoint = [&](int frame) {
        while (frame >= n && L.pointsPerCycle > 0 && frame - L.pointsPerCycle >= 0) frame -= L.pointsPerCycle;
        return std::min(frame, n - 1);
    };
    for (int j = 0; j < k; ++j) {
        const int f0 = j * r;
        uint16_t* o = out.data() + static_cast<std::size_t>(j) * w;
        // Words that no kind covers (switch words' unused bits) come from the middle frame.
        for (int c = 0; c < w; ++c) o[c] = at(f0 + r / 2, c);
        for (int c = 0; c < analog; ++c) {
            const int kind = m.analog[static_cast<std::size_t>(c)].ChnACompressType;
            uint32_t sum = 0;
            uint16_t lo = 0xFFFF, hi = 0;
            for (int i = 0; i < r; ++i) {
                const uint16_t v = at(f0 + i, c);
                sum += v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            // What stands for the r frames depends on the kind. Kind 0 keeps the middle frame, 1
            // takes the fundamental's RMS plus the zero code, 2 the mean, 3 the maximum and 4 the
            // minimum. Any other kind alternates the maximum (even output frames) and the minimum
            // (odd ones).
            switch (kind) {
            case 0: break;
            case 1: {
                int32_t x[12];
                // The 12 points start at the group's first frame, delta apart, so the cycle can
                // run past the block's end; cyclePoint handles that.
                for (int i = 0; i < 12; ++i) x[i] = at(cyclePoint(f0 + i * delta), c);
                int32_t a = 0, b = 0;
                fundamental(x, a, b);
                const double rms = std::sqrt((static_cast<double>(a) * a + static_cast<double>(b) * b) / 2.0);
                // The result is truncated and clamped to the 16-bit code range.
                o[c] = static_cast<uint16_t>(std::clamp(std::trunc(rms + L.zeroCode), 0.0, 65535.0));
                break;
            }
            case 2: o[c] = static_cast<uint16_t>(sum / static_cast<uint32_t>(r)); break;
            case 3: o[c] = hi; break;
            case 4: o[c] = lo; break;
            default: o[c] = (j % 2) ? lo : hi; break;
            }
        }
        // Each switch channel is one bit of a frame word; the first channel whose word lies beyond
        // the frame ends the loop.
        const int sw = std::clamp(m.SW_Num, 0, config::kMaxSwitch);
        for (int s = 0; s < sw; ++s) {
            const int word = m.switchWord(s);
            if (word >= w) break;
            const uint16_t mask = static_cast<uint16_t>(1u << config::ChannelModel::switchBit(s));
            int kind = m.sw[static_cast<std::size_t>(s)].SWBCompressType;
            // Kinds 5 and above alternate between all-set for odd output frames and any-set for
            // even ones.
            if (kind >= 5) kind = (j % 2) ? 1 : 2;
            bool all = true, any = false, rise = false, fall = false;
            // The level before the group comes from the previous input frame. For the block's
            // first group it comes from the previous block's last frame, or, when there is none
            // (m_lastFrame empty at a run's start), from the group's own first frame, so no edge
            // is seen at its start.
            bool before = f0 > 0 ? (at(f0 - 1, word) & mask) != 0
                                 : (previousFrame.size() > static_cast<std::size_t>(word)
                                        ? (previousFrame[static_cast<std::size_t>(word)] & mask) != 0
                                        : (at(0, word) & mask) != 0);
            for (int i = 0; i < r; ++i) {
                const bool bit = (at(f0 + i, word) & mask) != 0;
                all = all && bit;
                any = any || bit;
                rise = rise || (!before && bit);
                fall = fall || (before && !bit);
                before = bit;
            }
            // Kind 0 and unknown kinds keep the middle frame's bit. Kinds 3 and 4 set the bit when
            // any rising or falling edge occurred in the group, counting the step from the level
            // before it.
            bool v = (at(f0 + r / 2, word) & mask) != 0;
            switch (kind) {
            case 1: v = all; break;
            case 2: v = any; break;
            case 3: v = rise; break;
            case 4: v = fall; break;
            default: break;
            }
            // Only this channel's bit changes; the word's other bits keep the middle-frame value
            // set at the top of the loop.
            o[word] = static_cast<uint16_t>(v ? (o[word] | mask) : (o[word] & ~mask));
        }
    }
}

// ---------------------------------------------------------------- the recorder

FaultRecorder::FaultRecorder(config::Configuration& cfg, Hooks hooks, int variant)
    : m_cfg(cfg), m_hooks(std::move(hooks)), m_variant(variant) {}

// Does not return while the writer still has submitted records in hand.
FaultRecorder::~FaultRecorder() { m_writer.waitIdle(); }

void FaultRecorder::log(const std::string& line) {
    // m_logChars grows by code points whether or not a log hook is set; dataLost compares it with
    // kLogLimit.
    m_logChars += textLength(line);
    if (m_hooks.log) m_hooks.log(line);
}

TriggerPreparationResult FaultRecorder::prepareTriggers() {
    TriggerInput in;
    in.channels = &m_cfg.channels;
    in.triggers = &m_cfg.triggers;
    in.sampleRate = m_cfg.card.ChnFrq;
    in.zeroCode = m_cfg.card.VZero;
    in.fullScaleCode = m_cfg.card.VMax;
    in.numSamp = m_cfg.card.NumSamp;
    in.numChn = m_cfg.card.NumChn;
    in.maxBlock = m_cfg.recorder.MaxBlock;
    in.recorderRun = true;
    TriggerPreparationResult r = m_engine.prepare(in);
    // A refused preparation turns triggering off for the run, and the result handed back is
    // corrected to match.
    m_triggering = r.triggeringEnabled && !r.refused;
    r.triggeringEnabled = m_triggering;
    // Ratio and points are kept at least 1 because they serve as divisors (n / m_ratio, m_numSamp
    // % m_ratio, m_points / 2).
    m_ratio = std::max(r.compressRatio, 1);
    m_points = std::max(r.pointsPerCycle, 1);
    return r;
}

// Resets the per-run state: slot position, stored and trigger counts, and any pending or manual
// record. Triggering stays off until prepareTriggers runs, and the ratio and points come from the
// configuration until then.
void FaultRecorder::runStarting() {
    m_state = RecordState::Idle;
    m_rec = {};
    m_trigger = {};
    m_write = 0;
    m_wraps = 0;
    m_stored = 0;
    m_manual = false;
    m_count = 0;
    m_firstTime = 0.0;
    m_gap = false;
    m_limitDisabled = false;
    m_pendingBlocks = 0;
    m_ready = false;
    // Without a trigger preparation (no ring) nothing fires in this run.
    m_triggering = false;
    m_ratio = std::max(m_cfg.channels.CompressRatio, 1);
    m_points = std::max(config::pointsPerCycle(m_cfg.card.ChnFrq, m_cfg.channels.ACFrq), 1);
}

// Sums the memory a run needs besides the ring: one block of scratch, one frame, and for a
// recorder run with a ring, two buffers of a whole ring each. Example: 8 words per frame, 500
// frames and 100 blocks give 4000 + 8 + 4000 × 200 = 804008 words, or 1608016 bytes.
uint64_t FaultRecorder::runBytes(int32_t numChn, int32_t numSamp, int32_t ringBlocks, bool recorderRun) {
    const uint64_t block = static_cast<uint64_t>(std::max(numChn, 0)) * static_cast<uint64_t>(std::max(numSamp, 0));
    const uint64_t blocks = static_cast<uint64_t>(std::max(ringBlocks, 1));
    uint64_t words = block + static_cast<uint64_t>(std::max(numChn, 0));
    uint64_t writer = 0;
    if (recorderRun && blocks > 1 &&
        (__builtin_mul_overflow(block, blocks * kWriterBuffers, &writer) || __builtin_add_overflow(words, writer, &words)))
        return std::numeric_limits<uint64_t>::max();  // far beyond any machine
    uint64_t bytes = 0;
    return __builtin_mul_overflow(words, sizeof(uint16_t), &bytes) ? std::numeric_limits<uint64_t>::max() : bytes;
}

// The recorder becomes ready only if the geometry is nonzero, the ring holds ringBlocks blocks,
// and the scratch, last-frame and writer memory can be had. Otherwise m_ready stays false and
// block ignores every call.
bool FaultRecorder::runPrepared(const RecorderRun& run) {
    m_ring = run.ring;
    m_numChn = std::max(run.numChn, 0);
    m_numSamp = std::max(run.numSamp, 0);
    m_ringBlocks = std::max(run.ringBlocks, 1);
    m_directory = run.directory;
    if (m_directory.empty()) {
        // The writer thread must not depend on the process's current
        // directory staying where the run started.
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (!ec) m_directory = cwd.string() + "/";
    }
    m_ready = false;
    if (m_numChn == 0 || m_numSamp == 0 || m_ring.size() < blockWords() * m_ringBlocks) return false;
    try {
        m_scratch.assign(blockWords(), 0);
        m_lastFrame.assign(static_cast<std::size_t>(m_numChn), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Empty at a run's start, so the first compressed group has no previous frame and
    // compressBlock takes the group's own first frame as the level before it.
    m_lastFrame.clear();
    // The largest record the ring allows is MaxBlock blocks. Two buffers let
    // one record be written while the next is copied out.
    if (run.recorderRun && m_ringBlocks > 1 &&
        !m_writer.allocate(kWriterBuffers, blockWords() * static_cast<std::size_t>(m_ringBlocks)))
        return false;
    m_ready = true;
    return true;
}

void FaultRecorder::dataLost() {
    log("  警告:AD采集数据有丢失!");
    // Past kLogLimit characters, the host log is cleared and counting starts again.
    if (m_logChars > kLogLimit) {
        if (m_hooks.clearLog) m_hooks.clearLog();
        m_logChars = 0;
    }
    // A loss breaks the engine's trigger continuity, and m_gap marks the next record's DataGap.
    m_engine.resetContinuity();
    m_gap = true;
}

// A true modulo that also maps negative indices into the ring: with 10 slots, −1 gives 9 and 12
// gives 2.
int32_t FaultRecorder::wrapSlot(int64_t i) const {
    const int64_t m = m_ringBlocks;
    return static_cast<int32_t>(((i % m) + m) % m);
}

void FaultRecorder::store(std::span<const uint16_t> frames) {
    std::memcpy(slot(m_write), frames.data(), blockWords() * sizeof(uint16_t));
}

// m_stored counts every block of the run; m_write wraps to slot 0 after the last slot.
void FaultRecorder::advance() {
    ++m_stored;
    if (++m_write >= m_ringBlocks) {
        m_write = 0;
        ++m_wraps;
    }
}

// Tells whether slot s lies in the pending range, counted from its start modulo the ring. With
// start 8, 5 blocks and 10 slots, the range is slots 8, 9, 0, 1, 2; s = 1 gives wrapSlot(−7) = 3 <
// 5, so it holds.
bool FaultRecorder::pendingHolds(int32_t s) const {
    if (m_pendingBlocks <= 0) return false;
    return wrapSlot(static_cast<int64_t>(s) - m_pendingStart) < m_pendingBlocks;
}

bool FaultRecorder::requestManualTrigger() {
    // A manual trigger needs a ring and no record in progress or waiting; it fires on the next
    // block.
    if (!m_ready || m_state != RecordState::Idle || m_ringBlocks < 2) return false;
    m_manual = true;
    return true;
}

void FaultRecorder::block(std::span<const uint16_t> frames, std::span<const uint16_t> window, double stamp,
                          bool recorderRun) {
    if (!m_ready || frames.size() < blockWords()) return;
    if (!recorderRun || m_ringBlocks < 2) {
        // Without a ring the block only replaces slot 0 for the view.
        m_write = 0;
        store(frames);
        return;
    }
    const config::TriggerSettings& ts = m_cfg.triggers;

    // Trigger-count limit.
    bool suppressed = false;
    // Once TriggerUpNum records are counted, a range of 0 disables automatic triggering for the
    // rest of the run. Otherwise, blocks within TriggerTimeRange seconds of the first counted
    // trigger are suppressed (stamps are in days, hence / 86400), and the first block after that
    // window restarts the count. With a 60 s range, a block 30 s after the first trigger is
    // suppressed.
    if (ts.TriggerUpNum >= 1 && m_count >= ts.TriggerUpNum) {
        if (ts.TriggerTimeRange == 0) {
            m_limitDisabled = true;
            log("提示：触发记录总次数超过" + std::to_string(ts.TriggerUpNum) + ",屏蔽自动触发功能!");
        } else if (stamp - ts.TriggerTimeRange / 86400.0 < m_firstTime) {
            suppressed = true;
            m_engine.resetContinuity();
            m_gap = true;
        } else {
            m_count = 0;
        }
    }

    if (m_state == RecordState::Writing) {
        // The finished record still waits for a writer buffer. Its blocks
        // stay in the ring until copied: before this block would overwrite
        // one of them, the block thread waits for the writer.
        handOver(pendingHolds(m_write));
    }

    // When handOver found a buffer it set the state back to Idle, so this block is handled as an
    // idle block and can trigger.
    if (m_state == RecordState::Writing) {
        // Only the repeat-blocking counters move (when that is set).
        m_engine.evaluateBlock(window, false, false, m_trigger);
        store(frames);
        advance();
    } else if (m_state == RecordState::Recording) {
        m_engine.evaluateBlock(window, false, false, m_trigger);
        // After post full-rate blocks, the rest go through compression, and recorded then grows
        // only when a ring slot fills.
        if (m_rec.recorded >= m_rec.plan.post && m_rec.plan.compressed > 0) {
            compressInto(frames);
        } else {
            store(frames);
            ++m_rec.recorded;
            advance();
        }
        // recorded started at 1 for the trigger block, so the record ends after post + compressed
        // slots.
        if (m_rec.recorded >= m_rec.plan.post + m_rec.plan.compressed) finishRecord();
    } else {
        // The block is stored before evaluation, and advance comes after openRecord, so that
        // openRecord's trigger block is the slot this block now holds.
        store(frames);
        bool started = false;
        if (m_manual) {
            m_trigger = {};
            m_trigger.recording = 1;
            m_rec = {};
            // A manual record keeps one pre-trigger block plus the configured full-rate and
            // compressed counts, fitted to the ring.
            m_rec.plan = limitPlan({1, m_cfg.recorder.FaultBlockNum, m_cfg.recorder.CompressFaultBlockNum},
                                   m_ringBlocks);
            // It starts even while the count limit suppresses automatic triggers; only the engine
            // evaluation is skipped then.
            if (!suppressed) m_engine.evaluateBlock(window, false, false, m_trigger);
            started = true;
        } else {
            const bool enabled = m_triggering && !m_limitDisabled;
            // A suppressed or disabled block still passes so that the switch
            // history stays current; nothing can fire from it.
            m_engine.evaluateBlock(window, true, suppressed || !enabled, m_trigger);
            if (enabled && !suppressed) {
                if (m_trigger.recording) {
                    m_engine.clearConfirmation();
                    m_rec = {};
                    // The new record's plan comes from the firing trigger's own times and offset.
                    m_rec.plan = planRecord(m_trigger.preMs, m_trigger.postMs, m_trigger.compressedMs,
                                            m_trigger.offset, m_cfg.card.ChnFrq, m_numSamp, m_ringBlocks,
                                            m_ratio);
                    started = true;
                }
                // Only blocks evaluated with triggering live add their frames to the engine's
                // continuity; data loss, suppression and each finished record reset it.
                m_engine.addContinuity(m_numSamp);
            }
        }
        if (started) openRecord(stamp);
        advance();
    }
    // The block's last frame becomes the edge reference for compressing the next block.
    if (m_numChn > 0 && m_numSamp > 0) {
        const auto last = frames.subspan(static_cast<std::size_t>(m_numSamp - 1) * m_numChn, m_numChn);
        m_lastFrame.assign(last.begin(), last.end());
    }
}

void FaultRecorder::openRecord(double stamp) {
    RecordDescription& r = m_rec;
    r.kind = m_trigger.kind;
    r.channel = m_trigger.channel;
    r.algorithm = m_trigger.algorithm;
    r.type = m_trigger.type;
    r.offset = m_trigger.offset;
    r.triggerBlock = m_write;
    r.recorded = 1;
    r.compressedPos = 0;
    r.triggerTime = stamp;
    r.dataGap = false;
    m_gap = false;
    m_state = RecordState::Recording;
    // Blocks that came before this run's first block are not in the ring.
    r.plan.pre = static_cast<int32_t>(std::min<int64_t>(r.plan.pre, m_stored));
    if (m_hooks.runKind) m_hooks.runKind("触发");
    log(" 开始触发记录于:" + base::formatLong(stamp) + "  记录文件名为:F" + base::formatCompact(stamp) + ".DAT");

    const config::ChannelModel& m = m_cfg.channels;
    // The offset is moved back by this many frames below: 3 for a switch trigger, none for a
    // manual one, and for an analog trigger ConfirmTriggerNum − 1 points for types 1 and 2, or
    // that many half cycles otherwise.
    int32_t back = 0;
    if (r.kind == 1) {
        const std::string reason = switchReason(r.type);
        const std::string name =
            r.channel >= 0 && r.channel < config::kMaxSwitch ? m.sw[static_cast<std::size_t>(r.channel)].SWName : "";
        log("  开关量通道 " + std::to_string(r.channel) + reason + "触发记录!");
        r.text = "开关量通道 " + std::to_string(r.channel) + "(" + name + ")," + reason + "触发记录";
        back = 3;
    } else if (r.kind == 2) {
        const std::string reason = algorithmReason(r.type);
        const std::string name =
            r.channel >= 0 && r.channel < config::kMaxAnalog ? m.analog[static_cast<std::size_t>(r.channel)].ChnName : "";
        log("  模拟量通道:" + std::to_string(r.channel) + ",第" + std::to_string(r.algorithm) + "算法:" + reason +
            " 触发记录!");
        r.text = "模拟量通道:" + std::to_string(r.channel) + "(" + name + "),第" + std::to_string(r.algorithm) +
                 "算法:" + reason + " 触发记录";
        const int32_t n = std::max(m_cfg.triggers.ConfirmTriggerNum, 1) - 1;
        // Example: ConfirmTriggerNum 3 and 120 points per cycle give n = 2, so 2 frames for types
        // 1 and 2 and 2 × 60 = 120 frames for the others.
        back = (r.type == 1 || r.type == 2) ? n : n * (m_points / 2);
    } else {
        log("  手动触发记录!");
        r.text = "手动触发记录功能";
    }
    // The offset marks the first point at which the condition held; that
    // point can lie in an earlier block (more than one when the confirmation
    // spans more than a block).
    // With no pre-trigger block left to give, the record grows by the
    // earlier block instead, as far as this run has stored blocks and the
    // ring has room.
    r.offset -= back;
    int64_t grown = 0;
    const int64_t preAtTrigger = r.plan.pre;
    // Each pass moves the trigger block one slot earlier and adds numSamp to the offset. While
    // pre-trigger blocks remain, one becomes a recorded block, so the record keeps its length.
    // With none left, the record gains an earlier stored block if the run has one and the ring has
    // a slot to spare. post grows with recorded, so the end test waits for the same later blocks.
    // Example: numSamp 500, offset 2 and back 10 give −8, then 492.
    while (r.offset < 0) {
        const bool grows = r.plan.pre == 0;
        if (grows && (m_stored - preAtTrigger - grown <= 0 ||
                      r.plan.pre + r.plan.post + r.plan.compressed + 1 > m_ringBlocks)) {
            r.offset = 0;  // nothing earlier to take: the first frame we have
            break;
        }
        r.offset += m_numSamp;
        r.triggerBlock = wrapSlot(static_cast<int64_t>(r.triggerBlock) - 1);
        if (grows) ++grown;
        else --r.plan.pre;
        ++r.recorded;
        ++r.plan.post;
    }
    const std::string when = base::formatLong(stamp);
    // The record text is the test condition, a CRLF, the trigger description, and the trigger time
    // in brackets.
    r.text = m_testCondition + "\r\n" + r.text + "[" + when + "]";
    // Compression packs n / ratio frames per block into slots of n frames, which needs n to be a
    // multiple of the ratio.
    if (r.plan.compressed > 0 && m_numSamp % m_ratio != 0) {
        r.plan.compressed = 0;
        log("  压缩记录的条件(每块采样数与压缩倍数)不满足！");
    }
    // The compressed tail starts in the slot after the last full-rate block; the post blocks begin
    // at the trigger block.
    if (r.plan.compressed > 0) r.firstCompressed = wrapSlot(static_cast<int64_t>(r.triggerBlock) + r.plan.post);
}

// Puts each incoming block's k = n / ratio compressed frames into the current slot at frame
// position compressedPos, and counts the slot and advances the ring only when it is full. With n
// 500 and ratio 10, 10 incoming blocks fill one slot, so 2 compressed blocks cover 20 incoming
// blocks.
void FaultRecorder::compressInto(std::span<const uint16_t> frames) {
    RecordDescription& r = m_rec;
    const int n = m_numSamp;
    const int k = n / m_ratio;
    CompressLayout L{m_numChn, n, m_ratio, m_points,
                     static_cast<uint16_t>(std::clamp(static_cast<int>(m_cfg.card.VZero), 0, 65535)),
                     &m_cfg.channels};
    compressBlock(frames, m_lastFrame, L, m_scratch);
    const std::size_t w = static_cast<std::size_t>(m_numChn);
    const int q = r.compressedPos;
    const int first = std::min(k, n - q);
    std::memcpy(slot(m_write) + static_cast<std::size_t>(q) * w, m_scratch.data(), first * w * sizeof(uint16_t));
    // Frames that do not fit in the current slot go to the start of the next one, except on the
    // record's last block.
    const bool lastBlock = r.recorded + 1 >= r.plan.post + r.plan.compressed;
    if (k > first && !lastBlock) {
        const int32_t next = wrapSlot(static_cast<int64_t>(m_write) + 1);
        std::memcpy(slot(next), m_scratch.data() + first * w, (k - first) * w * sizeof(uint16_t));
    }
    int nq = q + k;
    // nq − n is the number of frames already placed in the next slot, where the next block
    // continues.
    if (nq >= n) {
        ++r.recorded;
        advance();
        nq -= n;
    }
    r.compressedPos = nq;
}

void FaultRecorder::finishRecord() {
    RecordDescription& r = m_rec;
    m_manual = false;
    m_trigger.recording = 0;
    m_engine.resetContinuity();
    // The slot before m_write is the last one filled; a partly filled compressed slot at a run
    // stop lies beyond it and is not kept.
    r.lastBlock = wrapSlot(static_cast<int64_t>(m_write) - 1);
    r.dataGap = r.dataGap || m_gap;
    // Blocks of the compressed tail actually stored (a run stop can end a
    // record early, and a partly filled compressed block is not kept).
    r.plan.compressed = std::clamp(r.recorded - r.plan.post, 0, r.plan.compressed);
    if (m_hooks.runKind) m_hooks.runKind(triggeringEnabled() ? "录波" : "监控");
    log("  保存记录/历史数据块数=" + std::to_string(r.plan.pre + r.recorded));
    if (m_hooks.recordFinished) m_hooks.recordFinished(r);
    // The count is capped, and the first counted record, including the first after the limit
    // window restarted the count, opens the window.
    if (m_count < kTriggerCountCap) ++m_count;
    if (m_count == 1) m_firstTime = r.triggerTime;
    // The record's slots, from the first pre-trigger block through the last, stay pending until
    // handOver copies them.
    m_pendingStart = wrapSlot(static_cast<int64_t>(r.triggerBlock) - r.plan.pre);
    m_pendingBlocks = r.plan.pre + r.recorded;
    m_state = RecordState::Writing;
    // Tries for a buffer without waiting. If none is free, the record stays Writing and block
    // retries on each block, waiting only when the next block would land in the pending range.
    handOver(false);
}

// Copies a record's blocks out of the ring, with every count clamped to what the ring holds: pre
// at most slots − 1, the total between 1 and slots, and the offset inside a block. In the copy the
// trigger block sits at index pre, and the compressed blocks are the last ones.
HistoryRecord FaultRecorder::copyFinished(const RecordDescription& r) const {
    HistoryRecord h;
    const std::size_t bw = blockWords();
    if (bw == 0 || m_ring.size() < bw) return h;
    const int32_t slots = static_cast<int32_t>(std::min<std::size_t>(m_ring.size() / bw, m_ringBlocks));
    const int32_t pre = std::clamp(r.plan.pre, 0, std::max(0, slots - 1));
    const int32_t total = std::clamp(pre + r.recorded, 1, slots);
    h.words.resize(static_cast<std::size_t>(total) * bw);
    const int32_t first = wrapSlot(static_cast<int64_t>(r.triggerBlock) - pre);
    for (int32_t i = 0; i < total; ++i) {
        const int32_t s = wrapSlot(static_cast<int64_t>(first) + i);
        std::copy_n(m_ring.data() + static_cast<std::size_t>(s) * bw, bw,
                    h.words.data() + static_cast<std::size_t>(i) * bw);
    }
    h.blocks = total;
    h.framesPerBlock = m_numSamp;
    h.frameWords = m_numChn;
    h.triggerBlock = std::min(pre, total - 1);
    h.triggerOffset = std::clamp(r.offset, 0, std::max(0, m_numSamp - 1));
    h.triggerTime = r.triggerTime;
    h.sampleRate = static_cast<float>(m_cfg.card.ChnFrq);
    h.compressRatio = m_ratio;
    h.compressType = m_cfg.channels.CompressType;
    h.compressedBlocks = std::clamp(r.plan.compressed, 0, total);
    h.compressedTailStart = h.compressedBlocks > 0 ? total - h.compressedBlocks : -1;
    h.triggerKind = r.kind;
    h.triggerChannel = r.channel;
    h.algorithmNo = r.algorithm;
    h.triggerType = r.type;
    h.text = r.text;
    return h;
}

bool FaultRecorder::handOver(bool wait) {
    if (m_state != RecordState::Writing) return true;
    // Without a buffer index the record stays Writing and false is returned.
    const int buffer = wait ? m_writer.acquireWait() : m_writer.acquire();
    if (buffer < 0) return false;
    RecordDescription& r = m_rec;
    const std::size_t bw = blockWords();
    const int32_t total = m_pendingBlocks;
    const std::size_t capacity = m_writer.bufferWords() / std::max<std::size_t>(bw, 1);
    // A record larger than a buffer is cut to the buffer's block count, and TotalBlocks gives the
    // cut count.
    const int32_t blocks = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(total), capacity));
    // The blocks from trigger block − B_pre through the last block, in one
    // piece or two when the range wraps past the ring's end.
    uint16_t* out = m_writer.buffer(buffer);
    // A range that wraps is copied in two pieces: with 10 slots, start 8 and 5 blocks, slots 8 and
    // 9 are copied first, then 0 to 2.
    const int32_t first = std::min(blocks, m_ringBlocks - m_pendingStart);
    std::memcpy(out, slot(m_pendingStart), static_cast<std::size_t>(first) * bw * sizeof(uint16_t));
    if (blocks > first)
        std::memcpy(out + static_cast<std::size_t>(first) * bw, slot(0),
                    static_cast<std::size_t>(blocks - first) * bw * sizeof(uint16_t));

    WriteJob job;
    job.directory = m_directory;
    job.buffer = buffer;
    job.dataWords = static_cast<std::size_t>(blocks) * bw;
    job.fileNum = m_cfg.recorder.FileNum;
    RecordHeader& h = job.header;
    const config::ChannelModel& m = m_cfg.channels;
    h.FrameWords = static_cast<int16_t>(m_numChn);
    h.Total_Line = m.Total_Line;
    h.Analog_Num = m.Analog_Num;
    h.SW_Num = m.SW_Num;
    h.NumSamp = m_numSamp;
    h.SampleRate = m_cfg.card.ChnFrq;
    h.ADBit = m_cfg.card.ADBit;
    h.TriggerTime = r.triggerTime;
    h.PreBlocks = r.plan.pre;
    h.TriggerOffset = r.offset;
    h.TotalBlocks = blocks;
    h.DataBytes = static_cast<int32_t>(job.dataWords * 2);
    h.CompressRatio = m_ratio;
    h.CompressType = m.CompressType;
    h.CompressedBlocks = r.plan.compressed;
    h.DataGap = r.dataGap ? 1 : 0;
    h.TriggerKind = r.kind;
    h.TriggerChannel = r.channel;
    h.AlgorithmNo = r.algorithm;
    h.TriggerType = r.type;
    // The configuration record is packed from the configuration as it stands at hand-over.
    config::packConfigRecord(m_cfg, m_variant, job.configRecord);
    job.userText = r.text;
    m_writer.submit(std::move(job));
    // Clearing the pending range releases its slots, so block no longer waits for them.
    m_pendingBlocks = 0;
    m_state = RecordState::Idle;
    return true;
}

// Ends a record still in progress with what it has stored and waits for a buffer for it, so
// nothing is left pending in the ring at the stop.
void FaultRecorder::runStopping() {
    if (!m_ready) return;
    if (m_state == RecordState::Recording) finishRecord();
    if (m_state == RecordState::Writing) handOver(true);
    m_manual = false;
}

void FaultRecorder::waitForWriter() { m_writer.waitIdle(); }

// Gives the slot where the last record's compressed tail starts only while that record is the
// newest content of the ring: it is not recording, the record had a compressed tail, and no block
// has been stored after its last one.
std::optional<int32_t> FaultRecorder::ringTailStart() const {
    if (m_state == RecordState::Recording || m_rec.plan.compressed <= 0 || m_ringBlocks < 2) return std::nullopt;
    if (m_rec.lastBlock != wrapSlot(static_cast<int64_t>(m_write) - 1)) return std::nullopt;
    return m_rec.firstCompressed;
}

}  // namespace movanta::recording
