/*
 * Models the recorder's start-trigger decisions for tests. prepare converts each configured set
 * point into integer code thresholds, writes them back into the trigger settings, builds the
 * combined-channel series and zero-crossing trackers the algorithms need, and decides whether
 * analog, peak/trough and switch triggering are enabled. evaluateBlock is then called once per
 * sample block. It appends the block to the retained frame history and runs the switch, peak and
 * analog checks, filling a TriggerRecord once a check is confirmed. Confirmation counts, blocking
 * counts and continuity_ (advanced through addContinuity) persist across blocks, so prepare must
 * run before the first block.
 */
#include "trigger_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace movanta::recording::testing {

namespace {

int32_t toI32(double v) {
    // Truncation toward zero; values outside int32 wrap like a 64-bit
    // conversion cut to 32 bits (the generators stay well inside the range).
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::trunc(v))));
}

}  // namespace

// Reads back an integer threshold that prepare stored bit-for-bit in float set-point slot `slot`
// of algorithm k; memcpy keeps the bit pattern rather than converting the float value.
int32_t TriggerReference::i32(int k, int slot) const {
    int32_t v;
    std::memcpy(&v, &trg_.algorithms[k].SetPoint[slot], 4);
    return v;
}

// Resets all per-run state. Only when the recorder runs with maxBlock above 1 does it validate and
// convert the algorithms. The thresholds are written into *in.triggers first and then copied into
// trg_, so both carry the converted slots.
TriggerPreparationResult TriggerReference::prepare(const TriggerInput& in) {
    TriggerPreparationResult r;
    const config::ChannelModel& cm = *in.channels;
    config::TriggerSettings& ts = *in.triggers;
    sr_ = in.sampleRate;
    zf_ = in.zeroCode;
    fsf_ = in.fullScaleCode;
    // Z_ is the zero code truncated toward zero; code() returns it for frames before the first
    // block, and the trackers use it as the crossing level.
    Z_ = static_cast<int32_t>(std::trunc(zf_));
    numSamp_ = in.numSamp;
    numChn_ = in.numChn;
    N_ = ts.ConfirmTriggerNum;
    prevent_ = ts.IDPreventSameAlgorithm != 0;
    series_.clear();
    trackers_.clear();
    // conf_ counts consecutive confirmations per algorithm. blockAlg_ and blockSw_ hold the
    // remaining release count while an algorithm or switch channel is blocked after firing.
    conf_.assign(config::kMaxAlgorithms, 0);
    blockAlg_.assign(config::kMaxAlgorithms, 0);
    blockSw_.assign(192, 0);
    // written_ is a per-algorithm bitmask of the set-point slots filled by prepare, with bit 0
    // standing for slot 4.
    written_.assign(config::kMaxAlgorithms, 0);
    peakSlot_.assign(config::kMaxAlgorithms, false);
    historyNeed_ = 0;
    frames_.clear();
    base_ = 0;

    // 1. points per cycle, compression ratio
    P_ = std::max(1, static_cast<int>(std::trunc(sr_ / static_cast<double>(cm.ACFrq))));
    // Example: sr_ 1200 and ACFrq 50 give P_ = 24 samples per cycle; a sample rate below ACFrq
    // still yields 1.
    r.pointsPerCycle = P_;
    // A CompressRatio of 0 or 1 falls back to P_.
    r.compressRatio = cm.CompressRatio <= 1 ? P_ : cm.CompressRatio;
    // delta_ is the spacing of the twelve samples per cycle used by the Fourier filters, 2 for P_
    // 24. It is exact only when P_ is a multiple of 12, which the check further down enforces for
    // Fourier algorithms.
    delta_ = P_ / 12;
    // 2.
    analogReady_ = false;
    peak_ = false;
    triggering_ = false;
    // Switch triggering starts from IDStartBin and is cleared later if no switch channel has a
    // start ID.
    switch_ = ts.IDStartBin != 0;
    continuity_ = 0;
    int H = 0;
    // The count is clamped to 0..kMaxAlgorithms, so a negative or oversized Algorithm_Num never
    // indexes past the algorithm table.
    const int n = std::clamp(ts.Algorithm_Num, 0, config::kMaxAlgorithms);
    const int analogNum = cm.Analog_Num;

    // setI, setF and setD write converted thresholds into slots 4 and up, while slots 0-2 keep the
    // user's set points, and each records its slots in written_. setD stores a double across slots
    // 4 and 5 and so marks bits 0 and 1.
    auto setI = [&](int k, int slot, int32_t v) {
        std::memcpy(&ts.algorithms[k].SetPoint[slot], &v, 4);
        written_[k] |= 1u << (slot - 4);
    };
    auto setF = [&](int k, int slot, float v) {
        ts.algorithms[k].SetPoint[slot] = v;
        written_[k] |= 1u << (slot - 4);
    };
    auto setD = [&](int k, double v) {
        std::memcpy(&ts.algorithms[k].SetPoint[4], &v, 8);
        written_[k] |= 3u;
    };
    auto coeA = [&](int c) { return static_cast<double>(cm.analog[c].ChnCoeA); };
    auto coeB = [&](int c) { return static_cast<double>(cm.analog[c].ChnCoeB); };
    // A scales an engineering value to code counts above zero, (fsf_ − zf_)·v/(ChnCoeB·5); e.g. a
    // span of 10000, ChnCoeB 2 and v 1 give 1000. SQ is twice its square (2000000), the form
    // compared with fundamental magnitudes a²+b². RAW is an absolute code including the zero
    // offset and ChnCoeA. PR scales A again by a second channel's ChnCoeB.
    auto A = [&](double v, int c) { return (fsf_ - zf_) * v / (coeB(c) * 5); };
    auto SQ = [&](double v, int c) { double a = A(v, c); return toI32(2 * a * a); };
    auto RAW = [&](double v, int c) { return toI32(zf_ + (v - coeA(c)) * (fsf_ - zf_) / (coeB(c) * 5)); };
    auto PR = [&](double v, int c1, int c2) { return toI32((fsf_ - zf_) * A(v, c1) / (coeB(c2) * 5)); };

    // Set in pass 2 when any algorithm other than types 3, 4 and 9 needs the twelve-point filters;
    // it decides whether the cycle and block-size checks apply.
    bool fourier = false;
    // Every error returns early with analogReady_ still false. Because fourier is only set in pass
    // 2, a channel or capacity error leaves fourier false and the start is not refused.
    auto prepareAlgorithms = [&]() {
        // channel check
        for (int k = 0; k < n; ++k) {
            const auto& a = ts.algorithms[k];
            for (int j = 0; j < a.usedChannels(); ++j) {
                // Each used channel must index an analog channel; one bad channel aborts all
                // algorithm setup, peak/trough included.
                if (a.Channel[j] < 0 || a.Channel[j] >= analogNum) {
                    r.log.push_back("\r\n 错误: 启动算法" + std::to_string(k) + ",第" + std::to_string(j + 1) +
                                    "通道: " + std::to_string(a.Channel[j]) + " 非法!");
                    return;
                }
            }
        }
        // peak / trough
        bool anyPeak = false;
        for (int k = 0; k < n; ++k) {
            const auto& a = ts.algorithms[k];
            // Types 1 and 2 compare raw samples as 16-bit codes, so the threshold is RAW truncated
            // to uint16 and widened back.
            if (a.Type != 1 && a.Type != 2) continue;
            const int32_t L = RAW(a.SetPoint[0], a.Channel[0]);
            setI(k, 4, static_cast<int32_t>(static_cast<uint16_t>(L)));
            peakSlot_[k] = true;
            anyPeak = true;
        }
        if (anyPeak) {
            peak_ = true;
            r.log.push_back("\r\n 提示:有峰值或谷值启动算法!");
        }
        // pass 1: combined series and trackers
        bool anyItem = false;
        // Returns the index of an identical series if one exists, so algorithms on the same
        // channels share one series. Returns -1 once 80 series exist.
        auto addSeries = [&](int kind, int a, int b, int c) -> int {
            int i = findSeries(kind, a, b, c);
            if (i >= 0) return i;
            if (series_.size() >= 80) return -1;
            Series s;
            s.kind = kind;
            s.a = a;
            s.b = b;
            s.c = c;
            series_.push_back(s);
            return static_cast<int>(series_.size()) - 1;
        };
        for (int k = 0; k < n; ++k) {
            const auto& a = ts.algorithms[k];
            const int t = a.Type;
            // Pass 1 only allocates shared series and trackers for types 3..22; thresholds follow
            // in pass 2.
            if (t < 3 || t > 22) continue;
            anyItem = true;
            const std::string head = "\r\n 提示:算法" + std::to_string(k);
            if (t == 10) {
                if (addSeries(0, a.Channel[0], a.Channel[1], a.Channel[2]) < 0) {
                    r.log.push_back(head + ": 总组合通道数多于80");
                    return;
                }
            } else if (t == 22) {
                // For each group of three channels, type 22 needs a combined series plus a kind-2
                // series derived from it. The kind-2 entry names its source as analogNum plus the
                // source index, so the name never equals a real channel number, and it always
                // lands after its source in series_.
                for (int g = 0; g < 2; ++g) {
                    int ns = addSeries(0, a.Channel[3 * g], a.Channel[3 * g + 1], a.Channel[3 * g + 2]);
                    int inc = ns < 0 ? -1 : addSeries(2, analogNum + ns, 0, 0);
                    if (inc < 0) {
                        r.log.push_back(head + ": 组合通道数超过80");
                        return;
                    }
                }
            } else if (t == 15 || t == 16 || t == 21) {
                // Types 15, 16 and 21 share one zero-crossing tracker per channel, with at most 40
                // trackers.
                int i = findTracker(a.Channel[0]);
                if (i < 0) {
                    if (trackers_.size() >= 40) {
                        r.log.push_back(head + (t == 15 ? ": 求频率的通道数太多!" : ": 求频率的通道太多!"));
                        return;
                    }
                    Tracker tr;
                    tr.channel = a.Channel[0];
                    trackers_.push_back(tr);
                    i = static_cast<int>(trackers_.size()) - 1;
                }
                // A tracker used for rate of change keeps 65 past crossings instead of 9.
                if (t == 21) trackers_[i].servesRate = true;
            }
        }
        // Without any type in 3..22, analog setup stops here, though a peak/trough algorithm found
        // above has already set peak_.
        if (!anyItem) {
            r.log.push_back("\r\n 注:无有效的启动算法需处理!");
            return;
        }
        // pass 2: thresholds, history need
        for (int k = 0; k < n; ++k) {
            const auto& a = ts.algorithms[k];
            const int t = a.Type;
            if (t < 3 || t > 22) continue;
            const auto& c = a.Channel;
            const double sp0 = a.SetPoint[0], sp1 = a.SetPoint[1], sp2 = a.SetPoint[2];
            // need is how many samples back the algorithm reads; the default P_ covers one
            // twelve-point window.
            int need = P_;
            switch (t) {
            case 3: case 4: case 9:
                // DC types compare the four-sample mean with a raw code, so four samples suffice.
                setI(k, 4, RAW(sp0, c[0]));
                need = 4;
                break;
            case 5: case 6: case 7: case 18:
                setI(k, 4, SQ(sp0, c[0]));
                break;
            case 8: case 11: case 12:
                setI(k, 4, SQ(sp0, c[0]));
                setI(k, 6, SQ(sp0, c[1]));
                setI(k, 8, SQ(sp0, c[2]));
                break;
            case 10: {
                double x = A(sp0, c[0]);
                // The combined-series threshold is 18·A², nine times the SQ form used for single
                // channels.
                setI(k, 4, toI32(18 * x * x));
                need = P_ + 2 * delta_;
                break;
            }
            case 13: {
                setI(k, 4, SQ(sp0, c[0]));
                setI(k, 6, SQ(sp1, c[0]));
                // Slot 8 holds the squared ratio limit, since it is compared with a ratio of
                // squared magnitudes. The ChnCoeB quotient converts between the two channels'
                // scales.
                double q = coeB(c[0]) / coeB(c[1]) * sp2;
                setF(k, 8, static_cast<float>(q * q));
                break;
            }
            case 14:
                setI(k, 4, PR(sp0, c[0], c[2]));
                break;
            case 15:
                // Eight periods at frequency sp0 span 8·sr_/sp0 samples; e.g. sr_ 1200 and sp0
                // 49.5 give 193. period() measures eight periods, so a larger count means a lower
                // frequency.
                setI(k, 4, toI32(8 * sr_ / sp0));
                setI(k, 6, SQ(sp1, c[0]));
                need = 3 * P_ / 2;
                break;
            case 16: {
                // runAnalog compares this with m·per², which amounts to m/(8·sr_/per)² >
                // 2·A(sp0)², a squared amplitude over squared frequency. It is kept as a double
                // because 2·(8·sr_·A)² far exceeds int32, e.g. 1.8e14 for sr_ 1200 and A 1000.
                double x = 8 * sr_ * A(sp0, c[0]);
                setD(k, 2 * x * x);
                need = 3 * P_ / 2;
                break;
            }
            case 17:
                setI(k, 4, SQ(sp0, c[0]));
                // Type 17 mixes a raw DC limit on channel 3 with a scaled product limit.
                setI(k, 6, RAW(sp1, c[3]));
                setI(k, 8, PR(sp2, c[0], c[4]));
                break;
            case 19: case 20:
                setI(k, 4, SQ(sp0, c[0]));
                setI(k, 6, SQ(sp1, c[1]));
                break;
            case 21:
                // rate() returns (pmax−pmin)/(t64·pmax·pmin). Multiplied by 8·sr_² that is the
                // frequency change per second across the measured span, so dividing sp0 by 8·sr_²
                // lets the two be compared directly.
                setF(k, 4, static_cast<float>(sp0 / (8 * sr_ * sr_)));
                setI(k, 6, SQ(sp1, c[0]));
                setI(k, 8, SQ(sp1, c[1]));
                setI(k, 10, SQ(sp1, c[2]));
                need = 3 * P_ / 2;
                break;
            case 22: {
                double x0 = A(sp0, c[0]), x1 = A(sp1, c[3]);
                setI(k, 4, toI32(18 * x0 * x0));
                setI(k, 6, toI32(18 * x1 * x1));
                setI(k, 8, toI32(18 * (fsf_ - zf_) * A(sp2, c[3]) / (coeB(c[0]) * 5)));
                // The kind-2 series reaches back about a cycle further than its source, so type 22
                // needs two cycles plus 2·delta_.
                need = 2 * P_ + 2 * delta_;
                break;
            }
            default:
                break;
            }
            // historyNeed_ is the longest look-back of any algorithm; runAnalog waits until that
            // many samples exist.
            historyNeed_ = std::max(historyNeed_, need);
            if (t >= 5 && t != 9) fourier = true;  // 3, 4 and 9 work on the DC mean only
        }
        analogReady_ = true;
    };

    // Triggering is only considered while the recorder runs with maxBlock above 1; otherwise it
    // stays off with no history frames.
    if (in.recorderRun && in.maxBlock > 1) {
        if (n > 0 && ts.IDStartAnalog != 0) prepareAlgorithms();
        bool anySw = false;
        for (int c = 0; c < cm.SW_Num; ++c) anySw = anySw || cm.sw[c].SWStartID != 0;
        if (cm.SW_Num == 0 || !anySw) switch_ = false;
        if (analogReady_ && fourier) {
            // Fourier algorithms need P_ to be a multiple of 12 so delta_ is exact (P_ 24 passes,
            // P_ 20 fails). They also need blocks of at least two cycles that split into whole
            // half-cycle steps; e.g. P_ 24 requires numSamp_ ≥ 48 and divisible by 12.
            if (P_ < 12 || P_ % 12 != 0) {
                r.log.push_back("\r\n 警告：录波启动要求每周波采样点为12的整数倍!");
                analogReady_ = false;
            }
            if (analogReady_ && (numSamp_ < 2 * P_ || numSamp_ % (P_ / 2) != 0)) {
                r.log.push_back("\r\n 警告：交流量启动时每块采样数应为" + std::to_string(P_ / 2) + "的整数倍!");
                analogReady_ = false;
            }
        }
        // Refusal happens only here. DC-only, peak or switch setups proceed even when analog setup
        // failed.
        if (!analogReady_ && fourier) {
            r.refused = true;
            r.notice = "启动失败，由于采样块数与启动算法冲突。";
        } else {
            // Triggering is on as soon as any one of the three kinds is usable.
            if (analogReady_ || peak_ || switch_) {
                r.log.push_back("\r\n 注：已启用记录启动算法！");
                triggering_ = true;
                std::fill(conf_.begin(), conf_.end(), 0);
            } else {
                r.log.push_back("\r\n 注：未启用记录启动算法！");
            }
            // History frames are 3·P_/2 for analog triggering (36 for P_ 24), 4 for switch-only
            // triggering, otherwise 0.
            H = analogReady_ ? 3 * P_ / 2 : (switch_ ? 4 : 0);
        }
    } else {
        H = 0;
        triggering_ = false;
    }
    // Taken after the thresholds were written, so trg_ carries the converted slots read by i32 and
    // u32.
    trg_ = ts;
    ch_ = cm;
    r.historyFrames = H;
    r.triggeringEnabled = triggering_;
    r.analogReady = analogReady_;
    r.peakTroughPresent = peak_;
    r.switchEnabled = switch_;
    r.historyNeed = historyNeed_;
    return r;
}

// Linear search on the exact (kind, a, b, c) tuple; returns -1 when absent.
int TriggerReference::findSeries(int kind, int a, int b, int c) const {
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i].kind == kind && series_[i].a == a && series_[i].b == b && series_[i].c == c)
            return static_cast<int>(i);
    return -1;
}

// Returns -1 when no tracker watches ch. period() and rate() index with the result, relying on
// prepare having created a tracker for channel 0 of every type 15, 16 and 21 algorithm.
int TriggerReference::findTracker(int ch) const {
    for (std::size_t i = 0; i < trackers_.size(); ++i)
        if (trackers_[i].channel == ch) return static_cast<int>(i);
    return -1;
}

// Adds the given samples to the running count. A sum that goes negative or above 0x7FFFF000 is
// replaced by 100·P_ (2400 for P_ 24), which stays above every historyNeed_ instead of wrapping.
void TriggerReference::addContinuity(int32_t samples) {
    int64_t sum = static_cast<int64_t>(continuity_) + samples;
    if (sum < 0 || sum > 0x7FFFF000) sum = static_cast<int64_t>(P_) * 100;
    continuity_ = static_cast<int32_t>(sum);
}

// Resets only the confirmation counts; blocking counts and continuity_ are kept.
void TriggerReference::clearConfirmation() { std::fill(conf_.begin(), conf_.end(), 0); }

TriggerCounters TriggerReference::counters() const {
    TriggerCounters c;
    c.confirmation = conf_;
    c.algorithmBlocking = blockAlg_;
    c.switchBlocking = blockSw_;
    c.continuity = continuity_;
    return c;
}

// frame is relative to the current block's first frame, so negative values reach into earlier
// blocks kept in frames_. Frames before the very first block read as the zero code, masked to 16
// bits like real samples.
int32_t TriggerReference::code(int64_t frame, int word) const {
    const int64_t abs = base_ + frame;
    if (abs < 0) return static_cast<uint16_t>(Z_);
    return frames_[static_cast<std::size_t>(abs * numChn_ + word)];
}

// Switch bits are packed sixteen per word after the analog words; switch 18 is bit 2 of word
// Analog_Num+1.
bool TriggerReference::bit(int64_t frame, int sw) const {
    const int word = ch_.Analog_Num + sw / 16;
    return ((code(frame, word) >> (sw % 16)) & 1) != 0;
}

// Twelve-point DFT of the fundamental, with x[0] the newest sample. The weights 0.5 and √3/2 are
// done with integer shifts: >>1 halves, and u − u/8 − u/128 gives 0.8672·u ≈ 0.866·u. Dividing by
// 6 scales the result to peak amplitude, and m = a²+b² is formed in unsigned 32-bit arithmetic.
TriggerReference::Fund TriggerReference::fundamentalOf(const int32_t x[12]) const {
    Fund f;
    const int32_t u = x[11] + x[1] - x[7] - x[5];
    f.a = (((x[10] + x[2] - x[8] - x[4]) >> 1) + (x[0] - x[6]) + u - (u >> 3) - (u >> 7)) / 6;
    const int32_t v = x[10] + x[8] - x[4] - x[2];
    f.b = (((x[11] + x[7] - x[5] - x[1]) >> 1) + (x[9] - x[3]) + v - (v >> 3) - (v >> 7)) / 6;
    f.m = static_cast<uint32_t>(f.a) * static_cast<uint32_t>(f.a) +
          static_cast<uint32_t>(f.b) * static_cast<uint32_t>(f.b);
    return f;
}

// Third harmonic from the same twelve samples. At 30° spacing its cosine and sine take only 0 and
// ±1, so a uses the even samples and b the odd ones.
TriggerReference::Fund TriggerReference::thirdOf(const int32_t x[12]) const {
    Fund f;
    f.a = (x[0] + x[4] + x[8] - x[2] - x[6] - x[10]) / 6;
    f.b = (x[11] + x[7] + x[3] - x[9] - x[5] - x[1]) / 6;
    f.m = static_cast<uint32_t>(f.a) * static_cast<uint32_t>(f.a) +
          static_cast<uint32_t>(f.b) * static_cast<uint32_t>(f.b);
    return f;
}

// Samples ch at s, s−delta_, …, s−11·delta_, newest first, so the window covers eleven twelfths of
// a cycle ending at s.
TriggerReference::Fund TriggerReference::channelFundamental(int ch, int s) const {
    int32_t x[12];
    for (int k = 0; k < 12; ++k) x[k] = code(s - k * delta_, ch);
    return fundamentalOf(x);
}

TriggerReference::Fund TriggerReference::channelThird(int ch, int s) const {
    int32_t x[12];
    for (int k = 0; k < 12; ++k) x[k] = code(s - k * delta_, ch);
    return thirdOf(x);
}

// Mean of the four latest samples up to s, rounded down by the arithmetic shift.
int32_t TriggerReference::dcMean(int ch, int s) const {
    return (code(s, ch) + code(s - 1, ch) + code(s - 2, ch) + code(s - 3, ch)) >> 2;
}

// Returns the samples spanned by the last eight crossing intervals at or before s. Carried
// crossings from earlier blocks, rebased to negative positions, are followed by this block's
// crossings up to s; e.g. crossings at 0, 24, …, 192 give 192. With fewer than nine crossings it
// reports 8·P_, the span of eight nominal cycles.
int32_t TriggerReference::period(int ch, int s) const {
    const Tracker& t = trackers_[findTracker(ch)];
    int j = 0;
    for (int32_t pos : t.current) j += pos <= s ? 1 : 0;
    const int cs = static_cast<int>(t.carried.size());
    if (cs + j < 9) return 8 * P_;
    std::vector<int32_t> all(t.carried);
    all.insert(all.end(), t.current.begin(), t.current.end());
    return all[cs + j - 1] - all[cs + j - 9];
}

// Needs 65 crossings: t64 spans 64 intervals. Fourteen overlapping eight-interval spans, stepped
// four crossings apart, give the longest and shortest eight-cycle periods. Until 65 crossings
// exist the result is 0.
float TriggerReference::rate(int ch, int s) const {
    const Tracker& t = trackers_[findTracker(ch)];
    int j = 0;
    for (int32_t pos : t.current) j += pos <= s ? 1 : 0;
    const int cs = static_cast<int>(t.carried.size());
    if (cs + j < 65) return 0.0f;
    std::vector<int32_t> all(t.carried);
    all.insert(all.end(), t.current.begin(), t.current.end());
    auto at = [&](int idx) { return all[cs + idx]; };
    const int32_t t64 = at(j - 1) - at(j - 65);
    int32_t pmax = INT32_MIN, pmin = INT32_MAX;
    for (int i = 0; i <= 52; i += 4) {
        const int32_t p = at(j - 1 - i) - at(j - 9 - i);
        pmax = std::max(pmax, p);
        pmin = std::min(pmin, p);
    }
    return static_cast<float>(static_cast<double>(pmax - pmin) /
                              (static_cast<double>(t64) * pmax * pmin));
}

// window must end with the new block of numSamp_·numChn_ words, and only that tail is appended.
// base_ is taken before the append, so it is this block's first frame index, the frame that
// code(0, …) reads.
void TriggerReference::evaluateBlock(std::span<const uint16_t> window, bool idle, bool suppressed,
                                     TriggerRecord& record) {
    // keep every frame of the block
    const std::size_t blockWords = static_cast<std::size_t>(numSamp_) * numChn_;
    base_ = static_cast<int64_t>(frames_.size() / numChn_);
    frames_.insert(frames_.end(), window.end() - static_cast<std::ptrdiff_t>(blockWords), window.end());

    // Frames are appended before this test, so history stays contiguous even when no check runs.
    if (!triggering_) return;
    // While idle and suppressed nothing runs. While not idle, checks run only with prevent_ set,
    // to keep blocking counts current, and only idle blocks can start a record.
    if (idle && suppressed) return;
    if (!idle && !prevent_) return;
    const bool canFire = idle;
    if (switch_) runSwitch(canFire, record);
    if (idle && peak_ && record.recording == 0) runPeak(record);
    // Analog checks also run during a recording when prevent_ is set, so blocked algorithms can
    // count down.
    if (analogReady_ && (record.recording == 0 || prevent_)) runAnalog(canFire, record);
}

// Scans every sample for each switch channel with start ID 1..5. IDs 1 and 2 need four samples set
// or clear. IDs 3 and 4 need four samples of the old state followed by four of the new, and 5
// accepts either edge. Only the first match can start the record, because rec.recording is
// checked.
void TriggerReference::runSwitch(bool canFire, TriggerRecord& rec) {
    for (int s = 0; s < numSamp_; ++s) {
        for (int c = 0; c < ch_.SW_Num; ++c) {
            const auto& sw = ch_.sw[c];
            const int id = sw.SWStartID;
            if (id < 1 || id > 5) continue;
            auto b = [&](int k) { return bit(s - k, c); };
            // For level IDs with prevent_, a blocked channel counts down while the input stays out
            // of its firing state and restarts at N_ whenever it returns to it; detection is
            // skipped meanwhile.
            if ((id == 1 || id == 2) && prevent_ && blockSw_[c] > 0) {
                const bool nonFiring = id == 1 ? !b(0) : b(0);
                if (nonFiring) --blockSw_[c];
                else blockSw_[c] = N_;
                continue;
            }
            const int need = id <= 2 ? 3 : (id <= 4 ? 7 : 1);
            // Early in a block the look-back crosses into the previous block, which is only
            // accepted when continuity_ says those samples belong to the same stream.
            if (!(continuity_ > 0 || s >= need)) continue;
            auto all = [&](int from, bool v) {
                for (int k = from; k < from + 4; ++k)
                    if (b(k) != v) return false;
                return true;
            };
            bool cond = false;
            switch (id) {
            case 1: cond = all(0, true); break;
            case 2: cond = all(0, false); break;
            case 3: cond = all(4, false) && all(0, true); break;
            case 4: cond = all(4, true) && all(0, false); break;
            case 5: cond = (all(4, false) && all(0, true)) || (all(4, true) && all(0, false)); break;
            }
            if (cond && canFire && rec.recording == 0) {
                rec.recording = 1;
                rec.kind = 1;
                rec.offset = s;
                rec.channel = c;
                rec.algorithm = 0;
                rec.type = id;
                rec.postMs = sw.SWRecordTime;
                rec.compressedMs = sw.SWCompressRecordTime;
                // Adds three sample periods, 3000/sr_ ms (2.5 ms at 1200 Hz), to the pre-record
                // time and rounds the sum to whole ms.
                rec.preMs = static_cast<int32_t>(std::lround(sw.SWPreRecordTime + 3000.0 / sr_));
                // For IDs 1 and 2 with prevent_, this blocks the channel until its level has been
                // out of the firing state for N_ consecutive samples.
                blockSw_[c] = N_;
            }
        }
    }
}

// Checks every sample against each peak threshold (type 1, above) or trough threshold (type 2,
// below) as unsigned 16-bit codes. conf_ counts consecutive samples in the firing state, and any
// other sample resets it; the first algorithm reaching N_ fills the record and ends the scan.
void TriggerReference::runPeak(TriggerRecord& rec) {
    const int n = std::clamp(trg_.Algorithm_Num, 0, config::kMaxAlgorithms);
    for (int s = 0; s < numSamp_; ++s) {
        for (int k = 0; k < n; ++k) {
            const auto& a = trg_.algorithms[k];
            if (a.Type != 1 && a.Type != 2) continue;
            const uint16_t x = static_cast<uint16_t>(code(s, a.Channel[0]));
            const uint16_t L = static_cast<uint16_t>(i32(k, 4) & 0xFFFF);
            const bool cond = a.Type == 1 ? x > L : x < L;
            if (cond) {
                if (++conf_[k] >= N_) {
                    rec.recording = 1;
                    rec.kind = 2;
                    rec.offset = s;
                    rec.channel = a.Channel[0];
                    rec.algorithm = k;
                    rec.type = a.Type;
                    rec.postMs = a.RecordTime;
                    rec.compressedMs = a.CompressRecordTime;
                    rec.preMs = a.PreRecordTime;
                    return;
                }
            } else {
                conf_[k] = 0;
            }
        }
    }
}

// Fills the record for analog algorithm k at sample s and starts its blocking count at N_.
void TriggerReference::fire(int k, int s, int32_t preMs, TriggerRecord& rec) {
    const auto& a = trg_.algorithms[k];
    rec.recording = 1;
    rec.kind = 2;
    rec.offset = s;
    rec.channel = a.Channel[0];
    rec.algorithm = k;
    rec.type = a.Type;
    rec.postMs = a.RecordTime;
    rec.compressedMs = a.CompressRecordTime;
    rec.preMs = preMs;
    blockAlg_[k] = N_;
}

// First updates each frequency tracker with this block's rising zero crossings. It then steps
// through the block every half cycle, updates the combined series and evaluates each analog
// algorithm with hysteresis. A condition fires after N_ consecutive confirming steps, and with
// prevent_ a fired algorithm stays blocked until its release condition holds for N_ consecutive
// steps.
void TriggerReference::runAnalog(bool canFire, TriggerRecord& rec) {
    // step 1: frequency trackers
    for (Tracker& t : trackers_) {
        int32_t prev;
        // A fresh stream drops old crossings and uses sample 0 as the previous value, so no
        // crossing is reported at sample 0.
        if (continuity_ == 0) {
            t.carried.clear();
            prev = code(0, t.channel);
        } else {
            std::vector<int32_t> all(t.carried);
            all.insert(all.end(), t.current.begin(), t.current.end());
            // Keeps the last 9 crossings (65 for rate trackers) and shifts them by numSamp_ so
            // they count from this block's start; e.g. 230 in a 240-sample block becomes −10.
            const std::size_t K = std::min<std::size_t>(t.servesRate ? 65 : 9, all.size());
            t.carried.assign(all.end() - static_cast<std::ptrdiff_t>(K), all.end());
            for (int32_t& p : t.carried) p -= numSamp_;
            prev = code(-1, t.channel);
        }
        t.current.clear();
        const uint32_t Z = static_cast<uint32_t>(Z_);
        int s = 0;
        while (s < numSamp_) {
            const int32_t x = code(s, t.channel);
            // A rising crossing is a previous code below the zero code and a current code at or
            // above it, compared unsigned.
            if (static_cast<uint32_t>(prev) < Z && Z <= static_cast<uint32_t>(x)) {
                t.current.push_back(s);
                // After a crossing the next 2·P_/3 samples are skipped (17 for P_ 24), so one
                // crossing is not counted twice within two thirds of a cycle. prev restarts from
                // the sample just before the resume point.
                s += 2 * P_ / 3 + 1;
                if (s < numSamp_) prev = code(s - 1, t.channel);
            } else {
                prev = x;
                ++s;
            }
        }
    }

    const int n = std::clamp(trg_.Algorithm_Num, 0, config::kMaxAlgorithms);
    const int step = std::max(1, P_ / 2);
    const int analogNum = ch_.Analog_Num;
    // Time of the N_−1 earlier confirming half-cycle steps, in ms, added to PreRecordTime; e.g. N_
    // 3, P_ 24 and sr_ 1200 give 20 ms.
    const double preExtra = static_cast<double>(N_ - 1) * P_ * 1000.0 / (2.0 * sr_);

    for (int s = 0; s < numSamp_; s += step) {
        // Once a record has started, scanning stops unless prevent_ needs the blocking counts kept
        // current.
        if (rec.recording != 0 && !prevent_) break;
        // 2a: combined series
        for (Series& se : series_) {
            // Each step shifts the 24-value window down by six and adds six new values, so w[23−k]
            // holds the series at s−k·delta_. A kind-0 value combines channel a minus b now with b
            // minus c two delta_ earlier.
            if (se.kind == 0) {
                std::memmove(se.w, se.w + 6, 18 * sizeof(int32_t));
                for (int L = 0; L < 6; ++L) {
                    const int t = s - L * delta_;
                    se.w[23 - L] = code(t, se.a) - code(t, se.b) + code(t - 2 * delta_, se.b) -
                                   code(t - 2 * delta_, se.c);
                }
            } else {
                // A kind-2 series reads its source, which comes earlier in series_ and so was
                // already updated this step. It keeps 12 values, each the source value minus the
                // one 11 positions older.
                const Series& src = series_[se.a - analogNum];
                std::memmove(se.w + 12, se.w + 18, 6 * sizeof(int32_t));
                for (int L = 0; L < 6; ++L) se.w[23 - L] = src.w[23 - L] - src.w[12 - L];
            }
        }
        // Series windows are always updated, but algorithms wait until continuity_+s+1 reaches
        // historyNeed_, so every window they read holds real samples.
        if (static_cast<int64_t>(continuity_) + s + 1 < historyNeed_) continue;

        // Fundamental of a series from its 12 newest window values.
        auto seriesFund = [&](int idx) {
            int32_t x[12];
            for (int k = 0; k < 12; ++k) x[k] = series_[idx].w[23 - k];
            return fundamentalOf(x);
        };
        auto F = [&](int c) { return channelFundamental(c, s); };
        // The release test is below 90 % of the threshold, giving hysteresis against the fire
        // test.
        auto lt09 = [](double v, double t) { return v < 0.9 * t; };

        for (int k = 0; k < n; ++k) {
            const auto& a = trg_.algorithms[k];
            const int t = a.Type;
            if (t < 3 || t > 22) continue;
            const auto& c = a.Channel;
            bool fireCond = false, release = false;
            switch (t) {
            // DC limits release with a 10 % margin; e.g. T0 1000 releases below 900 for type 3 and
            // above 1100 for type 4.
            case 3: case 9: {
                const int64_t d = dcMean(c[0], s), T0 = i32(k, 4);
                fireCond = d > T0;
                release = 10 * d < 9 * T0;
                break;
            }
            case 4: {
                const int64_t d = dcMean(c[0], s), T0 = i32(k, 4);
                fireCond = d < T0;
                release = 10 * d > 11 * T0;
                break;
            }
            case 5: case 7: case 18: {
                const uint32_t m = F(c[0]).m, T0 = u32(k, 4);
                fireCond = m > T0;
                release = lt09(m, T0);
                break;
            }
            case 6: {
                const uint32_t m = F(c[0]).m, T0 = u32(k, 4);
                fireCond = m < T0;
                release = static_cast<double>(m) > 1.1 * static_cast<double>(T0);
                break;
            }
            case 8: case 11: case 12: {
                const uint32_t m0 = F(c[0]).m, m1 = F(c[1]).m, m2 = F(c[2]).m;
                const uint32_t T0 = u32(k, 4), T1 = u32(k, 6), T2 = u32(k, 8);
                fireCond = m0 > T0 || m1 > T1 || m2 > T2;
                release = lt09(m0, T0) && lt09(m1, T1) && lt09(m2, T2);
                break;
            }
            case 10: {
                const uint32_t m = seriesFund(findSeries(0, c[0], c[1], c[2])).m, T0 = u32(k, 4);
                fireCond = m > T0;
                release = lt09(m, T0);
                break;
            }
            case 13: {
                const uint32_t m3n = channelThird(c[1], s).m;
                // Skips the algorithm while channel 1 has no third harmonic, which avoids a zero
                // divisor in the ratio.
                if (m3n == 0) continue;
                const uint32_t mf = F(c[0]).m, m3s = channelThird(c[0], s).m;
                const uint32_t T0 = u32(k, 4), T1 = u32(k, 6);
                const float T2 = trg_.algorithms[k].SetPoint[8];
                const float ratio = static_cast<float>(m3s) / static_cast<float>(m3n);
                fireCond = mf > T0 || (m3s > T1 && ratio > T2);
                release = lt09(mf, T0) && ratio < 0.9 * static_cast<double>(T2);
                break;
            }
            case 14: {
                const Fund ua = F(c[0]), ub = F(c[1]), ia = F(c[2]), ib = F(c[3]);
                // Real part of the product of the two difference phasors; it fires when this falls
                // below T0.
                const int64_t p = static_cast<int64_t>(ua.a - ub.a) * (ia.a - ib.a) +
                                  static_cast<int64_t>(ua.b - ub.b) * (ia.b - ib.b);
                const int64_t T0 = i32(k, 4);
                fireCond = p < T0;
                release = 10 * p > 11 * T0 && p > 0;
                break;
            }
            case 15: {
                const int64_t per = period(c[0], s), T0 = i32(k, 4);
                // per > T0 means the frequency is under sp0, and it only counts while channel 0's
                // fundamental exceeds the slot 6 level.
                fireCond = per > T0 && F(c[0]).m > u32(k, 6);
                release = 10 * per < 9 * T0;
                break;
            }
            case 16: {
                const double per = period(c[0], s);
                const double prod = static_cast<double>(F(c[0]).m) * per * per;
                double T0;
                std::memcpy(&T0, &trg_.algorithms[k].SetPoint[4], 8);
                fireCond = prod > T0;
                release = prod < 0.9 * T0;
                break;
            }
            case 17: {
                const Fund ua = F(c[0]), ub = F(c[1]), uc = F(c[2]), ia = F(c[4]), ib = F(c[5]), ic = F(c[6]);
                const int64_t a1 = ua.a - ub.a, b1 = ua.b - ub.b;
                const int64_t a2 = a1 - uc.a, b2 = b1 - uc.b;
                const int64_t q = -((static_cast<int64_t>(ua.b) * ia.a - static_cast<int64_t>(ua.a) * ia.b) +
                                    (b1 * ib.a - a1 * ib.b) + (b2 * ic.a - a2 * ic.b));
                const int64_t d = dcMean(c[3], s), T1 = i32(k, 6), T2 = i32(k, 8);
                fireCond = d < T1 && q < T2;
                release = 10 * d > 11 * T1;
                break;
            }
            case 19: {
                const uint32_t m0 = F(c[0]).m, m1 = F(c[1]).m, T0 = u32(k, 4), T1 = u32(k, 6);
                fireCond = m0 < T0 && m1 > T1;
                release = lt09(m1, T1);
                break;
            }
            case 20: {
                const uint32_t m0 = F(c[0]).m, m1 = F(c[1]).m, T0 = u32(k, 4), T1 = u32(k, 6);
                fireCond = m0 > T0 || m1 > T1;
                release = lt09(m0, T0) && lt09(m1, T1);
                break;
            }
            case 21: {
                // Rate of change is checked only when the running sample index is a multiple of
                // 32·P_, i.e. every 32 cycles (768 samples at P_ 24); other steps skip this
                // algorithm.
                if ((static_cast<int64_t>(continuity_) + s) % (32LL * P_) != 0) continue;
                const float r = rate(c[0], s);
                const float T0 = trg_.algorithms[k].SetPoint[4];
                fireCond = r > T0 && F(c[0]).m > u32(k, 6) && F(c[1]).m > u32(k, 8) && F(c[2]).m > u32(k, 10);
                release = r < 0.9 * static_cast<double>(T0);
                break;
            }
            case 22: {
                const int nsU = findSeries(0, c[0], c[1], c[2]);
                const int nsI = findSeries(0, c[3], c[4], c[5]);
                const Fund du = seriesFund(findSeries(2, analogNum + nsU, 0, 0));
                const Fund di = seriesFund(findSeries(2, analogNum + nsI, 0, 0));
                const uint32_t T0 = u32(k, 4), T1 = u32(k, 6);
                const int64_t T2 = i32(k, 8);
                // Dot product of the two kind-2 series fundamentals.
                const int64_t dot = static_cast<int64_t>(du.a) * di.a + static_cast<int64_t>(du.b) * di.b;
                fireCond = (du.m > T0 || di.m > T1) && dot > T2;
                release = lt09(du.m, T0) && lt09(di.m, T1);
                break;
            }
            default:
                continue;
            }
            // With prevent_, a blocked algorithm counts down only on release steps and restarts at
            // N_ on any other step; it neither confirms nor fires meanwhile.
            if (prevent_ && blockAlg_[k] > 0) {
                if (release) --blockAlg_[k];
                else blockAlg_[k] = N_;
            } else if (canFire && rec.recording == 0) {
                // Confirmation must hold on N_ consecutive half-cycle steps, and any failing step
                // resets the count.
                if (fireCond) {
                    if (++conf_[k] >= N_)
                        fire(k, s, static_cast<int32_t>(std::lround(a.PreRecordTime + preExtra)), rec);
                } else {
                    conf_[k] = 0;
                }
            }
        }
    }
}

}  // namespace movanta::recording::testing
