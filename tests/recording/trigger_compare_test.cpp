// Randomised comparison of the trigger engine with the plain reference model:
// identical settings and blocks go to both, and the preparation results, the
// set-point slots, every block's trigger record and all counters must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/channel_model.h"
#include "config/trigger_algorithm.h"
#include "recording/trigger_engine.h"
#include "trigger_reference.h"

namespace movanta::recording {
namespace {

using config::ChannelModel;
using config::TriggerSettings;
using testing::TriggerReference;

// Used only for the phase step and the three-phase offsets of the generator.
constexpr double kPi = 3.14159265358979323846;
// Zero code: it is passed to both sides as the zero code, pads the history before the first block
// and is the default centre of every analog signal.
constexpr double kZero = 2048.0;
// Full-scale code handed to both sides; k(c) divides the span kFull − kZero = 2047 codes by
// ChnCoeB·5.
constexpr double kFull = 4095.0;

// Writes every field of a record into one line, so a mismatch message shows the engine and
// reference records side by side.
std::string recordText(const TriggerRecord& r) {
    std::ostringstream o;
    o << "{rec " << r.recording << " kind " << r.kind << " off " << r.offset << " ch " << r.channel << " alg "
      << r.algorithm << " type " << r.type << " post " << r.postMs << " cmp " << r.compressedMs << " pre "
      << r.preMs << "}";
    return o.str();
}

// Log lines begin with "\r\n"; turning CR and LF into visible \r and \n keeps each failure message
// on one line.
std::string escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\r') o += "\\r";
        else if (c == '\n') o += "\\n";
        else o += c;
    }
    return o;
}

/// One analog signal: a sine with a third harmonic, noise, an optional
/// frequency ramp and an amplitude step.
struct Signal {
    // All in A/D codes: dc is the centre, amp the peak of the fundamental, h3 the peak of the
    // third harmonic, noise the standard deviation of Gaussian noise.
    double dc = kZero, amp = 0, h3 = 0, noise = 0;
    // freq in Hz, ramp in Hz per second of frame time, phase in radians carried from frame to
    // frame.
    double freq = 50, ramp = 0, phase = 0;
    // From frame stepAt on the fundamental is multiplied by stepFactor; −1 means no step.
    int64_t stepAt = -1;
    double stepFactor = 1;
};

struct SwitchPattern {
    int mode = 0;  // 0 constant, 1 runs, 2 random bits
    bool value = false;
    int runMin = 1, runMax = 10;
    // Frames still left in the current run of mode 1; starting at 0 makes the first frame flip the
    // initial value.
    int left = 0;
};

// Fills frames word by word and draws from the case's shared generator, so a case stays
// reproducible only while the order of draws is unchanged.
class Generator {
public:
    // One Signal per analog channel and one SwitchPattern per switch channel; sr is the sample
    // rate used for the phase step.
    Generator(std::mt19937& rng, int analog, int sw, double sr) : rng_(rng), sr_(sr) {
        sig_.resize(analog);
        swp_.resize(sw);
    }
    std::vector<Signal> sig_;
    std::vector<SwitchPattern> swp_;

    /// Produces one frame of `words` words at global frame `t`.
    void frame(int64_t t, int analogNum, int swNum, int words, uint16_t* out) {
        std::normal_distribution<double> gauss(0.0, 1.0);
        for (int c = 0; c < analogNum; ++c) {
            Signal& s = sig_[c];
            // Instantaneous frequency freq + ramp·t/sr, kept within 20..80 Hz; for example freq 50
            // and ramp 5 at frame 1200 and 600 Hz gives 60 Hz.
            const double f = std::clamp(s.freq + s.ramp * static_cast<double>(t) / sr_, 20.0, 80.0);
            // The phase accumulates by 2π·f/sr per frame, so a ramp bends the period smoothly; at
            // 50 Hz and 600 Hz that is π/6, twelve frames per cycle.
            s.phase += 2 * kPi * f / sr_;
            double amp = s.amp * ((s.stepAt >= 0 && t >= s.stepAt) ? s.stepFactor : 1.0);
            double v = s.dc + amp * std::sin(s.phase) + s.h3 * std::sin(3 * s.phase + 0.3) +
                       (s.noise > 0 ? s.noise * gauss(rng_) : 0.0);
            // Rounded and clamped to the code range 0..4095.
            out[c] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
        }
        // Switch words start at zero because the bits below are ORed in.
        for (int w = analogNum; w < words; ++w) out[w] = 0;
        for (int c = 0; c < swNum; ++c) {
            SwitchPattern& p = swp_[c];
            bool b = p.value;
            if (p.mode == 1) {
                if (p.left <= 0) {
                    p.value = !p.value;
                    p.left = std::uniform_int_distribution<int>(p.runMin, p.runMax)(rng_);
                }
                --p.left;
                b = p.value;
            } else if (p.mode == 2) {
                // One random bit per frame, costing one draw per channel per frame.
                b = (rng_() & 1) != 0;
            }
            // Switch c lives in word analogNum + c/16, bit c%16; with three analog channels,
            // switch 21 sets bit 5 of word 4.
            if (b) out[analogNum + c / 16] |= static_cast<uint16_t>(1u << (c % 16));
        }
    }

private:
    std::mt19937& rng_;
    double sr_;
};

// Totals over all cases; mismatches also limits how many failures are printed.
struct Stats {
    int cases = 0;
    int casesFired = 0;
    int refused = 0;
    int fires = 0;
    int mismatches = 0;
    int switchFires = 0;
    // Analog fires counted by the type of the firing algorithm.
    int byType[config::kAlgorithmTypeCount] = {};
};

class CaseRunner {
public:
    // The case's generator is seeded from seed alone, so the seed printed by head() rebuilds the
    // whole case.
    CaseRunner(uint32_t seed, int index, Stats& stats) : rng_(seed), seed_(seed), index_(index), stats_(stats) {}

    void run() {
        setUp();
        TriggerEngine engine;
        TriggerReference ref;
        // Each side gets its own copy of the settings because preparation writes working
        // thresholds into the set-point slots; comparePreparation reads both copies afterwards.
        TriggerSettings trE = *trg_, trR = *trg_;
        TriggerInput inE{ch_.get(), &trE, sr_, kZero, kFull, numSamp_, ch_->numChn(), maxBlock_, recorderRun_};
        TriggerInput inR = inE;
        inR.triggers = &trR;
        const TriggerPreparationResult pe = engine.prepare(inE);
        const TriggerPreparationResult pr = ref.prepare(inR);
        ++stats_.cases;
        // A preparation mismatch ends the case; a refusal is only counted once both sides agree on
        // it.
        if (!comparePreparation(pe, pr, trE, trR, ref)) return;
        if (pr.refused) {
            ++stats_.refused;
            return;
        }
        const int H = pr.historyFrames;
        const int words = ch_->numChn();
        Generator& g = *gen_;
        // frames handed in so far, preceded by zero-code frames
        constexpr int kPad = 16;
        // The first kPad + H frames hold the zero code, so the first window's history looks like a
        // run start.
        std::vector<uint16_t> delivered(static_cast<std::size_t>(kPad + H) * words, static_cast<uint16_t>(kZero));
        int64_t t = 0;
        TriggerRecord recE, recR;
        // Imitates the recorder: idle blocks may fire, a fire leads to some recording blocks and
        // optional writing blocks before idle again.
        enum { Idle, Recording, Writing } state = Idle;
        int left = 0;
        bool anyFire = false;
        if (bigContinuity_) {
            // Puts the continuity just below the int32 limit, less 0..3 blocks, so later additions
            // reach the overflow handling on both sides.
            const int32_t add = 0x7FFFF000 - numSamp_ * std::uniform_int_distribution<int>(0, 3)(rng_);
            engine.addContinuity(add);
            ref.addContinuity(add);
        }
        for (int blk = 0; blk < blocks_; ++blk) {
            bool idle = state == Idle;
            bool suppressed = false;
            // Lost blocks: continuity is reset and their frames go to a scratch buffer, so signal
            // time advances while the window's history jumps.
            if (idle && chance(0.04)) {  // blocks lost before this one
                engine.resetContinuity();
                ref.resetContinuity();
                const int lost = std::uniform_int_distribution<int>(1, 3)(rng_);
                std::vector<uint16_t> scratch(words);
                for (int64_t i = 0; i < static_cast<int64_t>(lost) * numSamp_; ++i) g.frame(t++, an_, sw_, words, scratch.data());
            }
            // A suppressed block resets continuity and, below, adds none.
            if (idle && chance(0.04)) {
                suppressed = true;
                engine.resetContinuity();
                ref.resetContinuity();
            }
            const std::size_t old = delivered.size();
            delivered.resize(old + static_cast<std::size_t>(numSamp_) * words);
            for (int s = 0; s < numSamp_; ++s) g.frame(t++, an_, sw_, words, &delivered[old + static_cast<std::size_t>(s) * words]);
            // The window is always the last H + numSamp_ frames of everything delivered.
            const std::size_t winWords = static_cast<std::size_t>(H + numSamp_) * words;
            std::span<const uint16_t> window(delivered.data() + delivered.size() - winWords, winWords);

            // Records are not reset between blocks while recording, so both sides see their
            // previous record.
            engine.evaluateBlock(window, idle, suppressed, recE);
            ref.evaluateBlock(window, idle, suppressed, recR);
            const std::string where = "block " + std::to_string(blk) + " (idle " + std::to_string(idle) +
                                      ", suppressed " + std::to_string(suppressed) + ", state " +
                                      std::to_string(static_cast<int>(state)) + ")";
            if (!(recE == recR)) {
                fail(where + ": trigger record engine " + recordText(recE) + " reference " + recordText(recR));
                return;
            }
            if (!compareCounters(engine, ref, where + " after evaluation")) return;

            // While idle and not suppressed, a fire clears the confirmation counts and every such
            // block adds numSamp_ to the continuity; a suppressed block adds nothing.
            if (state == Idle) {
                if (!suppressed) {
                    if (recR.recording) {
                        engine.clearConfirmation();
                        ref.clearConfirmation();
                    }
                    engine.addContinuity(numSamp_);
                    ref.addContinuity(numSamp_);
                }
                if (recR.recording) {
                    anyFire = true;
                    ++stats_.fires;
                    // Kind 1 is a switch-channel fire; other fires are tallied by algorithm type
                    // when it is in range.
                    if (recR.kind == 1) ++stats_.switchFires;
                    else if (recR.type >= 0 && recR.type < config::kAlgorithmTypeCount) ++stats_.byType[recR.type];
                    state = Recording;
                    // The record lasts 1..4 further blocks, evaluated as not idle.
                    left = std::uniform_int_distribution<int>(1, 4)(rng_);
                }
            } else if (state == Recording) {
                // When recording ends both records are cleared and continuity reset; 0..2 writing
                // blocks follow, and 0 goes straight back to idle.
                if (--left == 0) {
                    recE = TriggerRecord{};
                    recR = TriggerRecord{};
                    engine.resetContinuity();
                    ref.resetContinuity();
                    left = std::uniform_int_distribution<int>(0, 2)(rng_);
                    state = left > 0 ? Writing : Idle;
                }
            } else {
                if (--left <= 0) state = Idle;
            }
            if (!compareCounters(engine, ref, where + " after bookkeeping")) return;
        }
        if (anyFire) ++stats_.casesFired;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int irand(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }

    // Codes per engineering unit: 2047/(ChnCoeB·5); ChnCoeB 1 gives 409.4, ChnCoeB 100 gives
    // 4.094.
    double k(int c) const { return (kFull - kZero) / (static_cast<double>(ch_->analog[c].ChnCoeB) * 5); }
    /// Engineering value whose amplitude is `codes` A/D codes.
    double ampV(int c, double codes) const { return codes / k(c); }
    /// Engineering value whose set-point RMS makes m reach a signal of
    /// peak amplitude `codes`.
    double rmsV(int c, double codes) const { return ampV(c, codes / std::sqrt(2.0)); }
    // Engineering value of a raw code: ChnCoeA plus the distance from the zero code divided by k.
    double rawV(int c, double code) const { return ch_->analog[c].ChnCoeA + (code - kZero) / k(c); }
    // At least 5 codes, so DC-only and noise-only channels still get non-zero thresholds.
    double level(int c) const { return std::max(5.0, gen_->sig_[c].amp); }

    // Every draw here happens in a fixed order, so one seed always produces the same channels,
    // signals, switch patterns and algorithms.
    void setUp() {
        ch_ = std::make_unique<ChannelModel>();
        trg_ = std::make_unique<TriggerSettings>();
        // index_ % 50 selects the special cases below.
        const int kind = index_ % 50;
        // points per cycle and block size
        const int pick = irand(0, 99);
        if (pick < 5) sr_ = 500;           // P = 10: not a multiple of 12
        else if (pick < 15) sr_ = 610;     // P = 12 with a fractional sample time
        else if (pick < 60) sr_ = 600;     // P = 12
        else sr_ = 1200;                   // P = 24
        // P = trunc(sr/50): 500 gives 10, 610 gives 12, 1200 gives 24.
        const int P = std::max(1, static_cast<int>(sr_ / 50.0));
        const int half = std::max(1, P / 2);
        const int bs = irand(0, 99);
        // With P = 12 and half = 6 the choices are 12, 28, 24, 30 and 36 frames per block.
        if (bs < 4) numSamp_ = P;                       // too small for the grid
        else if (bs < 8) numSamp_ = 2 * P + half / 2 + 1;  // not a multiple of P/2
        else if (bs < 55) numSamp_ = 2 * P;
        else if (bs < 80) numSamp_ = 5 * half;
        else numSamp_ = 3 * P;
        recorderRun_ = !chance(0.02);
        maxBlock_ = chance(0.02) ? 1 : 200;
        bigContinuity_ = chance(0.03);
        blocks_ = irand(3, 8);
        // Long cases run 60..110 blocks at 600 Hz with blocks of 24 or 36 frames and ramping
        // frequencies, and their first two algorithms are type 21 and type 15 or 16.
        const bool longCase = kind == 7 || kind == 23 || kind == 41;
        // Both special cases need kind 13; index 13 and index 63 modulo 100 both satisfy it, and
        // each gets 48 analog channels and 60 algorithms.
        const bool registryCase = kind == 13 && index_ % 100 == 13;
        const bool trackerCase = kind == 13 && index_ % 100 == 63;
        if (longCase) {
            sr_ = 600;
            numSamp_ = chance(0.5) ? 24 : 36;
            blocks_ = irand(60, 110);
            recorderRun_ = true;
            maxBlock_ = 200;
        }

        an_ = registryCase || trackerCase ? 48 : irand(1, 8);
        sw_ = irand(0, 40);
        if (chance(0.3)) sw_ = 0;
        ch_->Analog_Num = an_;
        ch_->SW_Num = sw_;
        ch_->ACFrq = 50.0f;
        ch_->CompressRatio = irand(0, 3);
        // Scale factors spread over two orders of magnitude, each varied by ±20 % per channel.
        static const float coeBs[] = {1.0f, 0.5f, 2.5f, 10.0f, 100.0f, 57.7f};
        for (int c = 0; c < an_; ++c) {
            ch_->analog[c].ChnCoeB = coeBs[irand(0, 5)] * static_cast<float>(uni(0.8, 1.2));
            ch_->analog[c].ChnCoeA = chance(0.5) ? 0.0f : static_cast<float>(uni(-2, 2));
        }
        gen_ = std::make_unique<Generator>(rng_, an_, sw_, sr_);
        // analog signals: three-phase groups, single signals, noise, DC
        const bool allRamp = longCase;
        // Channels come in groups of three sharing one style; the last group may be shorter.
        for (int g0 = 0; g0 < an_; g0 += 3) {
            // Style 0 is noise only, 1 a DC level, 2 independent sines with random phase, 3..9 a
            // three-phase set with a common amplitude, frequency, ramp, harmonic and step.
            const int style = irand(0, 9);
            const double amp = uni(30, 1600), f = chance(0.3) ? uni(44, 56) : 50.0;
            const double ramp = (allRamp || chance(0.2)) ? uni(-5, 5) : 0.0;
            const bool swapped = chance(0.4);
            const double h3 = chance(0.5) ? uni(0, 0.3) * amp : 0.0;
            // Step frame within the first blocks_·numSamp_ frames of generator time.
            const int64_t stepAt = chance(0.4) ? irand(0, blocks_ * numSamp_) : -1;
            const double stepFactor = uni(0.1, 2.5);
            for (int c = g0; c < std::min(an_, g0 + 3); ++c) {
                Signal& s = gen_->sig_[c];
                s.dc = kZero + uni(-200, 200);
                s.noise = chance(0.6) ? uni(0, 20) : 0;
                if (style == 0) {  // noise only
                    s.amp = 0;
                    s.noise = uni(1, 300);
                } else if (style == 1) {  // slowly changing DC
                    s.amp = 0;
                    s.dc = kZero + uni(-1800, 1800);
                } else {
                    const int pos = c - g0;
                    // Phases lag by 2π/3 per position; swapped reverses the phase order.
                    const double shift = 2 * kPi / 3 * (swapped ? -1 : 1);
                    s.amp = style == 2 ? uni(30, 1600) : amp * uni(0.9, 1.1);
                    s.freq = f;
                    s.ramp = ramp;
                    s.phase = style == 2 ? uni(0, 2 * kPi) : -pos * shift;
                    s.h3 = h3 * uni(0.5, 1.5);
                    s.stepAt = stepAt;
                    s.stepFactor = stepFactor;
                }
            }
        }
        for (int c = 0; c < sw_; ++c) {
            SwitchPattern& p = gen_->swp_[c];
            p.mode = irand(0, 2);
            // Random-bit mode is kept for only 30 % of its draws, about one channel in ten.
            if (p.mode == 2 && chance(0.7)) p.mode = 1;
            p.value = chance(0.5);
            p.runMin = irand(1, 6);
            p.runMax = p.runMin + irand(0, 30);
            auto& sw = ch_->sw[c];
            // 0 in 40 % of channels, 1..5 otherwise, and 6..9 in 3 %.
            sw.SWStartID = chance(0.4) ? 0 : irand(1, 5);
            if (chance(0.03)) sw.SWStartID = irand(6, 9);
            sw.SWPreRecordTime = irand(0, 500);
            sw.SWRecordTime = irand(100, 2000);
            sw.SWCompressRecordTime = irand(0, 3) * 1000;
        }

        TriggerSettings& ts = *trg_;
        ts.ConfirmTriggerNum = irand(1, 5);
        ts.IDPreventSameAlgorithm = irand(0, 1);
        ts.IDStartBin = chance(0.7) ? 1 : 0;
        ts.IDStartAnalog = chance(0.92) ? 1 : 0;
        int n = irand(1, 8);
        if (chance(0.03)) n = 0;
        // Sixty algorithms exceed the 48 channels, so many algorithms share channels.
        if (registryCase || trackerCase) n = 60;
        ts.Algorithm_Num = n;
        for (int a = 0; a < n; ++a) {
            int type = irand(0, 22);
            if (longCase && a == 0) type = 21;
            if (longCase && a == 1) type = chance(0.5) ? 15 : 16;
            // Mostly type 22 with some type 10.
            if (registryCase) type = chance(0.8) ? 22 : 10;
            // The first 45 algorithms are types 15, 16 and 21 on channel slot % an_, the rest
            // random.
            if (trackerCase) type = a < 45 ? (irand(0, 2) == 0 ? 15 : (chance(0.5) ? 16 : 21)) : irand(0, 22);
            makeAlgorithm(ts.algorithms[a], type, registryCase || trackerCase ? a : -1);
        }
    }

    // Fills one algorithm from the type's channel and set-point counts and places its thresholds
    // near the generated signal levels, so fires are frequent.
    void makeAlgorithm(config::TriggerAlgorithm& a, int type, int slot) {
        const auto& info = config::algorithmType(type);
        a.Type = type;
        a.UsedChn = info.channelCount;
        a.SetPointNum = info.setPointCount;
        a.PreRecordTime = irand(0, 400);
        a.RecordTime = irand(100, 5200);
        a.CompressRecordTime = irand(0, 2) * 1000;
        // channels: whole three-phase groups where the type has them
        const int groups = std::max(1, an_ / 3);
        // Clamped to the last channel when an_ is not a multiple of three: an_ = 4, group 1, index
        // 2 gives channel 3.
        auto groupCh = [&](int g, int i) { return std::min(an_ - 1, 3 * g + i); };
        // The first three channels come from group g1, the rest from g2.
        const int g1 = irand(0, groups - 1), g2 = irand(0, groups - 1);
        for (int j = 0; j < a.UsedChn; ++j) {
            int c = irand(0, an_ - 1);
            if (chance(0.75)) c = groupCh(j < 3 ? g1 : g2, j % 3);
            a.Channel[j] = c;
        }
        if (type == 17 && chance(0.75)) {  // Ua Ub Uc, field, Ia Ib Ic
            for (int j = 0; j < 3; ++j) a.Channel[j] = groupCh(g1, j);
            a.Channel[3] = irand(0, an_ - 1);
            for (int j = 0; j < 3; ++j) a.Channel[4 + j] = groupCh(g2, j);
        }
        if (slot >= 0 && (type == 15 || type == 16 || type == 21)) a.Channel[0] = slot % an_;
        // In 1.5 % of algorithms one channel is set beyond an_ or negative, for the channel check.
        if (slot < 0 && a.UsedChn > 0 && chance(0.015))
            a.Channel[irand(0, a.UsedChn - 1)] = chance(0.5) ? an_ + irand(0, 90) : -irand(1, 5);
        // Zeroes every slot, including those from 4 on that preparation fills.
        for (int j = 0; j < config::kSetPointSlots; ++j) a.SetPoint[j] = 0.0f;
        const auto& c = a.Channel;
        auto ok = [&](int j) { return c[j] >= 0 && c[j] < an_; };
        for (int j = 0; j < a.UsedChn; ++j)
            if (!ok(j)) return;  // the channel check refuses it anyway
        auto f = [&] { return uni(0.2, 1.6); };
        auto setp = [&](int j, double v) { a.SetPoint[j] = static_cast<float>(v); };
        const auto& sig = gen_->sig_;
        switch (type) {
        case 1:
            // Type 1 threshold at dc + level·(−0.3..1.3), as an engineering value; type 2 mirrors
            // it below dc.
            setp(0, rawV(c[0], sig[c[0]].dc + level(c[0]) * uni(-0.3, 1.3)));
            break;
        case 2:
            setp(0, rawV(c[0], sig[c[0]].dc - level(c[0]) * uni(-0.3, 1.3)));
            break;
        case 3: case 4: case 9:
            // Around a point of the waveform, within ±1.1 amplitudes and ±30 codes.
            setp(0, rawV(c[0], sig[c[0]].dc + sig[c[0]].amp * uni(-1.1, 1.1) + uni(-30, 30)));
            break;
        case 5: case 6: case 7: case 18: case 8: case 11: case 12:
            // RMS threshold at 0.2..1.6 times the peak level.
            setp(0, rmsV(c[0], level(c[0]) * f()));
            break;
        case 10: case 19: case 20:
            setp(0, rmsV(c[0], level(c[0]) * uni(0.05, 1.5)));
            if (type != 10) setp(1, rmsV(c[1], level(c[1]) * uni(0.05, 1.5)));
            break;
        case 13: {
            setp(0, rmsV(c[0], level(c[0]) * f()));
            // Third-harmonic estimate of each channel, harmonic plus noise, at least one code.
            const double h0 = std::max(1.0, sig[c[0]].h3 + sig[c[0]].noise), h1 = std::max(1.0, sig[c[1]].h3 + sig[c[1]].noise);
            setp(1, rmsV(c[0], h0 * uni(0.1, 1.5)));
            // Ratio of the two estimates times a random factor, scaled by ChnCoeB of channel 1
            // over that of channel 0.
            setp(2, h0 / h1 * uni(0.3, 1.8) * ch_->analog[c[1]].ChnCoeB / ch_->analog[c[0]].ChnCoeB);
            break;
        }
        case 14: {  // power threshold around the product of the amplitudes
            const double target = uni(-2.5, 2.5) * level(c[0]) * level(c[2]);
            // Dividing by both k values turns a product of codes into a product of engineering
            // values.
            setp(0, target / (k(c[0]) * k(c[2])));
            break;
        }
        case 15:
            // Frequency threshold of 42.5..55 Hz, then an RMS threshold.
            setp(0, 50.0 * uni(0.85, 1.1));
            setp(1, rmsV(c[0], level(c[0]) * uni(0.05, 1.2)));
            break;
        case 16: {
            const double fr = std::max(20.0, sig[c[0]].freq);
            setp(0, ampV(c[0], level(c[0]) / (fr * std::sqrt(2.0)) * uni(0.5, 1.5) * 50.0) / 50.0);
            break;
        }
        case 17: {
            setp(0, rmsV(c[0], level(c[0]) * f()));
            setp(1, rawV(c[3], sig[c[3]].dc + sig[c[3]].amp * uni(-1.1, 1.1)));
            const double target = uni(-4, 4) * level(c[0]) * level(c[4]);
            setp(2, target / (k(c[0]) * k(c[4])));
            break;
        }
        case 21:
            // Rate threshold 0.02..4.0, then an RMS threshold.
            setp(0, uni(0.02, 4.0));
            setp(1, rmsV(c[0], level(c[0]) * uni(0.05, 1.2)));
            break;
        case 22: {
            setp(0, rmsV(c[0], level(c[0]) * uni(0.02, 1.0)));
            setp(1, rmsV(c[3], level(c[3]) * uni(0.02, 1.0)));
            const double target = uni(-3, 3) * level(c[0]) * level(c[3]);
            setp(2, target / (18.0 * k(c[0]) * k(c[3])));
            break;
        }
        default:
            break;
        }
        // Keep the squared thresholds well inside int32 even where one set
        // point serves channels of very different scale.
        std::vector<int> rms;
        // Indexes of the set points that are RMS thresholds for each type.
        switch (type) {
        case 5: case 6: case 7: case 18: case 8: case 11: case 12: case 10: case 17: rms = {0}; break;
        case 13: case 19: case 20: case 22: rms = {0, 1}; break;
        case 15: case 21: rms = {1}; break;
        default: break;
        }
        for (int j : rms) {
            double v = a.SetPoint[j];
            for (int u = 0; u < a.UsedChn; ++u) {
                // Limit whose value in codes squared times 18 is 1e9, below the int32 maximum; the
                // loop keeps the smallest over all used channels, e.g. k = 409.4 gives about 18.2.
                const double limit = std::sqrt(1e9 / 18.0) / k(c[u]);
                v = std::clamp(v, -limit, limit);
            }
            setp(j, v);
        }
    }

    // Names the seed and every setting that matters, so a failing case can be reproduced.
    std::string head() const {
        std::ostringstream o;
        o << "seed " << seed_ << " case " << index_ << " (P=" << static_cast<int>(sr_ / 50) << " sr=" << sr_
          << " NumSamp=" << numSamp_ << " analog=" << an_ << " switch=" << sw_ << " N=" << trg_->ConfirmTriggerNum
          << " prevent=" << trg_->IDPreventSameAlgorithm << " algorithms:";
        for (int a = 0; a < trg_->Algorithm_Num; ++a) {
            const auto& al = trg_->algorithms[a];
            o << " [" << a << ": type " << al.Type << " ch";
            for (int j = 0; j < al.UsedChn; ++j) o << ' ' << al.Channel[j];
            o << " sp";
            for (int j = 0; j < al.SetPointNum; ++j) o << ' ' << al.SetPoint[j];
            o << ']';
        }
        o << ")";
        return o.str();
    }

    void fail(const std::string& what) {
        ++stats_.mismatches;
        // Every mismatch is counted, but only the first 12 are reported.
        if (stats_.mismatches <= 12) ADD_FAILURE() << head() << "\n  " << what;
    }

    // Collects every differing field into one message; the fields after refused are compared only
    // when the reference did not refuse.
    bool comparePreparation(const TriggerPreparationResult& e, const TriggerPreparationResult& r,
                            const TriggerSettings& tE, const TriggerSettings& tR, const TriggerReference& ref) {
        std::ostringstream o;
        auto field = [&](const char* name, auto ev, auto rv) {
            if (ev != rv) o << name << ": engine " << ev << " reference " << rv << "; ";
        };
        field("refused", e.refused, r.refused);
        field("notice", e.notice, r.notice);
        if (e.log != r.log) {
            o << "log: engine [";
            for (const auto& l : e.log) o << '"' << escape(l) << "\" ";
            o << "] reference [";
            for (const auto& l : r.log) o << '"' << escape(l) << "\" ";
            o << "]; ";
        }
        field("P", e.pointsPerCycle, r.pointsPerCycle);
        field("compressRatio", e.compressRatio, r.compressRatio);
        if (!r.refused) {
            field("H", e.historyFrames, r.historyFrames);
            field("triggeringEnabled", e.triggeringEnabled, r.triggeringEnabled);
            field("analogReady", e.analogReady, r.analogReady);
            field("peakTroughPresent", e.peakTroughPresent, r.peakTroughPresent);
            field("switchEnabled", e.switchEnabled, r.switchEnabled);
            field("historyNeed", e.historyNeed, r.historyNeed);
        }
        // writtenSlots has bit i set for slot 4 + i; the raw 32 bits are copied because a slot may
        // hold integer or float bits.
        for (int a = 0; a < tR.Algorithm_Num; ++a) {
            const uint32_t slots = ref.writtenSlots(a);
            for (int i = 0; i < 8; ++i) {
                if (!(slots & (1u << i))) continue;
                uint32_t be, br;
                std::memcpy(&be, &tE.algorithms[a].SetPoint[4 + i], 4);
                std::memcpy(&br, &tR.algorithms[a].SetPoint[4 + i], 4);
                // For the peak slot only the low 16 bits are compared.
                if (ref.peakSlot(a)) {
                    be &= 0xFFFF;
                    br &= 0xFFFF;
                }
                if (be != br)
                    o << "algorithm " << a << " (type " << tR.algorithms[a].Type << ") slot " << 4 + i << ": engine 0x"
                      << std::hex << be << " (int " << std::dec << static_cast<int32_t>(be) << ", float "
                      << tE.algorithms[a].SetPoint[4 + i] << ") reference 0x" << std::hex << br << " (int " << std::dec
                      << static_cast<int32_t>(br) << ", float " << tR.algorithms[a].SetPoint[4 + i] << "); ";
            }
        }
        if (!o.str().empty()) {
            fail("preparation: " + o.str());
            return false;
        }
        return true;
    }

    // Compares continuity and, for each algorithm and switch channel, the confirmation and
    // blocking counts; a short engine vector is reported instead of read.
    bool compareCounters(const TriggerEngine& e, const TriggerReference& r, const std::string& where) {
        const TriggerCounters ce = e.counters(), cr = r.counters();
        std::ostringstream o;
        if (ce.continuity != cr.continuity)
            o << "continuity: engine " << ce.continuity << " reference " << cr.continuity << "; ";
        auto vec = [&](const char* name, const std::vector<int32_t>& ve, const std::vector<int32_t>& vr, int count) {
            if (static_cast<int>(ve.size()) < count) {
                o << name << ": engine holds " << ve.size() << " entries; ";
                return;
            }
            for (int i = 0; i < count; ++i)
                if (ve[i] != vr[i]) o << name << '[' << i << "]: engine " << ve[i] << " reference " << vr[i] << "; ";
        };
        vec("confirmation", ce.confirmation, cr.confirmation, trg_->Algorithm_Num);
        vec("algorithmBlocking", ce.algorithmBlocking, cr.algorithmBlocking, trg_->Algorithm_Num);
        vec("switchBlocking", ce.switchBlocking, cr.switchBlocking, sw_);
        // The engine's continuity() must also agree with its own counters.
        if (e.continuity() != ce.continuity) o << "continuity() differs from counters().continuity; ";
        if (!o.str().empty()) {
            fail(where + ": " + o.str());
            return false;
        }
        return true;
    }

    std::mt19937 rng_;
    uint32_t seed_;
    int index_;
    Stats& stats_;
    std::unique_ptr<ChannelModel> ch_;
    std::unique_ptr<TriggerSettings> trg_;
    std::unique_ptr<Generator> gen_;
    double sr_ = 600;
    int numSamp_ = 24, maxBlock_ = 200, blocks_ = 4, an_ = 1, sw_ = 0;
    bool recorderRun_ = true, bigContinuity_ = false;
};

TEST(TriggerCompare, EngineAgreesWithReferenceOnRandomCases) {
    constexpr int kCases = 12000;
    constexpr uint32_t kBaseSeed = 0x5EED2024u;
    Stats stats;
    for (int i = 0; i < kCases; ++i) {
        // Seeds spaced by a fixed step from the base, so each case index has one fixed seed.
        CaseRunner runner(kBaseSeed + static_cast<uint32_t>(i) * 7919u, i, stats);
        runner.run();
    }
    EXPECT_EQ(stats.mismatches, 0) << "cases with a mismatch (the first 12 are shown above)";
    // Refused cases are never evaluated block by block.
    const int evaluated = stats.cases - stats.refused;
    std::printf("triggers by switch channels: %d; by algorithm type:", stats.switchFires);
    // Starts at type 1; byType[0] is not printed.
    for (int t = 1; t < config::kAlgorithmTypeCount; ++t) std::printf(" %d:%d", t, stats.byType[t]);
    std::printf("\n");
    std::printf("trigger comparison: %d cases, %d refused, %d with a trigger, %d triggers\n", stats.cases,
                stats.refused, stats.casesFired, stats.fires);
    // More than one evaluated case in five must fire: with 11000 evaluated cases at least 2201
    // must fire.
    EXPECT_GT(stats.casesFired * 5, evaluated) << "too few cases fire; the comparison would say little";
}

}  // namespace
}  // namespace movanta::recording
