// The offline evaluation of one trigger algorithm at one frame: the channel
// check, the frames each type needs, the quantities gathered straight from
// the frames, and the verdict with its report.
#include "recording/offline_evaluation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/numbers.h"
#include "recording/offline_evaluation_impl.h"

namespace movanta::recording {

namespace offline {

Setup::Setup(const config::Configuration& c, const EvaluationFrames& data, HarmonicMethod m)
    : cfg(c), method(m) {
    // Setup points into data.words without owning it, so data must outlive every use of this
    // Setup.
    words = data.words.data();
    stride = std::max(0, data.stride);
    // held counts whole frames in the vector. With 1000 words and a stride of 8 it is 125, and a
    // claimed 200 frames is cut to 125. A zero stride gives no frames.
    const int64_t held = stride > 0 ? static_cast<int64_t>(data.words.size()) / stride : 0;
    frames = std::clamp<int64_t>(data.frames, 0, held);
    fs = data.sampleRate;
    P = config::pointsPerCycle(fs, c.channels.ACFrq);
    // For P = 48: delta 4 is the spacing of the 12-point grid, sixth is 8, and skip is 24 frames.
    delta = P / 12;
    sixth = P / 6;
    // skip is at least 1, so the crossing search always moves back.
    skip = std::max(1, P / 2);
    zero = c.card.VZero;
    span = static_cast<double>(c.card.VMax) - zero;
    // A full-scale code equal to the zero code counts as a span of one code.
    if (!(std::isfinite(span)) || span == 0.0) span = 1.0;
    Z = base::truncToInt(zero);
    // centre is the zero code held to the 16-bit code range.
    centre = std::clamp(Z, 0, 65535);
    // No channel index may reach past the words of a frame or the configured analog count.
    analogLimit = std::min(std::clamp(c.channels.Analog_Num, 0, config::kMaxAnalog), stride);
}

TypeNeeds typeNeeds(int32_t type) {
    TypeNeeds n;
    // Each mask has bit k set when role k, the k-th entry of the algorithm's channel list, needs
    // that quantity; 0b111 means roles 0 to 2.
    switch (type) {
        case 1:
        case 2: n.codeRoles = 0b1; break;
        case 3:
        case 4:
        case 9: n.sumRoles = 0b1; break;
        case 5:
        case 6:
        case 7:
        case 18: n.fundRoles = 0b1; break;
        case 8:
        case 11:
        case 12: n.fundRoles = 0b111; break;
        case 10:
            n.series = SeriesKind::NegativeSequence;
            n.seriesCount = 1;
            break;
        case 13:
            n.fundRoles = 0b1;
            n.thirdRoles = 0b11;
            break;
        case 14: n.fundRoles = 0b1111; break;
        case 15:
            n.fundRoles = 0b1;
            n.frequency = FrequencyKind::Interpolated;
            break;
        case 16:
            n.fundRoles = 0b1;
            n.frequency = FrequencyKind::Whole;
            break;
        case 17:
            n.fundRoles = 0b1110111;  // Ch0..Ch2 and Ch4..Ch6
            n.sumRoles = 0b1000;      // Ch3
            break;
        case 19:
        case 20: n.fundRoles = 0b11; break;
        case 21:
            n.fundRoles = 0b111;
            n.frequency = FrequencyKind::Rate;
            break;
        case 22:
            n.series = SeriesKind::Increment;
            n.seriesCount = 2;
            break;
        // Unknown types need nothing.
        default: break;
    }
    return n;
}

Plan planFor(const Setup& s, const config::TriggerAlgorithm& a) {
    Plan p;
    p.type = a.Type;
    p.ch = a.Channel;
    const bool known = a.Type >= 1 && a.Type < config::kAlgorithmTypeCount;
    // Every channel the type reads is checked, whatever `UsedChn` says: a
    // record from a file or a peer may claim fewer than the type uses.
    const int reads =
        std::max(a.usedChannels(), known ? std::clamp(config::algorithmType(a.Type).channelCount, 0,
                                                      config::kMaxAlgorithmChannels)
                                         : 0);
    for (int k = 0; k < reads; ++k)
        if (p.ch[k] < 0 || p.ch[k] >= s.analogLimit) p.legal = false;
    p.needs = typeNeeds(a.Type);
    // need is the first frame with enough earlier frames for the type; -1 means the type can never
    // be computed.
    p.need = firstComputableFrame(a.Type, s.P, s.method);
    return p;
}

void twiddles(int32_t P, const std::vector<int64_t>*& cosTable, const std::vector<int64_t>*& sinTable) {
    // One table per thread, kept for the last cycle length: the marks ask
    // for many algorithms at the same frame, the search for one data set.
    thread_local int32_t cachedP = 0;
    thread_local std::vector<int64_t> c, s;
    if (cachedP != P) {
        // The cache is marked empty before rebuilding, so if an assign throws bad_alloc a later
        // call with the same P rebuilds instead of using half-filled tables.
        cachedP = 0;
        c.assign(static_cast<std::size_t>(P), 0);
        s.assign(static_cast<std::size_t>(P), 0);
        const double pi = std::acos(-1.0);
        // Entries are cos and sin scaled by 2^kTwiddleBits and rounded to integers.
        const double scale = static_cast<double>(1 << kTwiddleBits);
        for (int32_t k = 0; k < P; ++k) {
            const double w = 2.0 * pi * k / P;
            c[static_cast<std::size_t>(k)] = std::llround(std::cos(w) * scale);
            s[static_cast<std::size_t>(k)] = std::llround(std::sin(w) * scale);
        }
        cachedP = P;
    }
    // The pointers stay valid for the thread's life, but a later call with another P rewrites the
    // tables they point to.
    cosTable = &c;
    sinTable = &s;
}

Measured frequencyFrom(const double* positions, int count, double fs) {
    if (count < 2) return {};
    // Positions are collected newest first, so the first minus the last is positive. count - 1
    // intervals over that span give the frequency: 5 positions spanning 800 samples at 10000 Hz
    // give 4 × 10000 / 800 = 50.
    const double span = positions[0] - positions[count - 1];
    if (!(span > 0.0)) return {};
    return {true, (count - 1) * fs / span};
}

Measured rateFrom(const double* positions, int count, double fs) {
    if (count < kRateCrossings) return {};
    double shortest = 0.0, longest = 0.0;
    // Fifteen windows of 8 intervals each, starting every 4 positions, so positions 0 to 64 are
    // read.
    for (int j = 0; j < 15; ++j) {
        const double span = positions[4 * j] - positions[4 * j + 8];
        if (j == 0 || span < shortest) shortest = span;
        if (j == 0 || span > longest) longest = span;
    }
    if (!(shortest > 0.0)) return {};
    // Example: windows of 1600 and 1610 samples at 10000 Hz give 50 and about 49.69 Hz; the
    // difference of about 0.31 is scaled by 5/6 to about 0.26.
    return {true, (8.0 / shortest - 8.0 / longest) * fs * 5.0 / 6.0};
}

namespace {

constexpr const char* kAbove = "满足条件(>)";
constexpr const char* kBelow = "满足条件(<)";
constexpr const char* kAtLeast = "满足条件(>=)";
constexpr const char* kNotMet = "不满足条件";
constexpr const char* kSetPoint = "  定值 = ";

std::string exponent(double v) {
    return base::formatExponent(v, 5, 1);
}

double modulus(const Phasor& p) {
    return std::sqrt(p.re * p.re + p.im * p.im);
}
/// Active and reactive product of two RMS phasors: Re and Im of u × conj(i).
double active(const Phasor& u, const Phasor& i) {
    return u.re * i.re + u.im * i.im;
}
double reactive(const Phasor& u, const Phasor& i) {
    return u.im * i.re - u.re * i.im;
}
Phasor difference(const Phasor& a, const Phasor& b) {
    return {a.re - b.re, a.im - b.im};
}

/// The quantities in engineering units and the report lines.
class Judge {
public:
    Judge(const Setup& s, const config::TriggerAlgorithm& a, const Plan& p, const Inputs& in,
          std::string* text)
        : m_s(s), m_a(a), m_p(p), m_in(in), m_text(text), m_perCode(5.0 / s.span) {}

    const config::AnalogChannel& channel(int role) const { return m_s.cfg.channels.analog[m_p.ch[role]]; }
    double coeB(int role) const { return channel(role).ChnCoeB; }
    double setPoint(int k) const { return m_a.SetPoint[k]; }

    /// V: the engineering value of a code; D: of the mean of four codes.
    double instantaneous(int role) const {
        const config::AnalogChannel& ch = channel(role);
        // The code's distance from the zero code, scaled by volts per code and ChnCoeB, plus
        // ChnCoeA.
        return (m_in.code[role] - m_s.zero) * m_perCode * ch.ChnCoeB + ch.ChnCoeA;
    }
    double dc(int role) const {
        const config::AnalogChannel& ch = channel(role);
        // Same as instantaneous, but for the mean of four codes: the sum is multiplied by 0.25.
        return (static_cast<double>(m_in.sum4[role]) * 0.25 - m_s.zero) * m_perCode * ch.ChnCoeB + ch.ChnCoeA;
    }
    /// A and T3: the RMS of the fundamental and the third harmonic.
    double ac(int role) const { return modulus(m_in.fund[role]) * m_perCode * coeB(role); }
    double third(int role) const { return modulus(m_in.third[role]) * m_perCode * coeB(role); }
    /// K: volts squared per product of two code differences.
    double K() const { return m_perCode * m_perCode; }

    // The texts are formatted only when a report is wanted: the search
    // judges every algorithm at every frame without one.
    enum class Form { Exponent, Fixed2 };
    static std::string format(double v, Form f) { return f == Form::Fixed2 ? base::formatFixed(v, 2) : exponent(v); }

    void line(int role, const char* label, double v, const std::string& unit, Form f = Form::Exponent) const {
        // Nothing is formatted when there is no report text.
        if (m_text) *m_text += kLineBreak + channel(role).ChnName + label + format(v, f) + unit;
    }
    void valueLine(int role, const char* label, double v) const { line(role, label, v, channel(role).ChnUnits); }
    /// The line of set point k; returns `holds`.
    bool verdict(const char* head, int k, bool holds, const char* sign, Form f = Form::Exponent) const {
        // The verdict's truth value is returned whether or not a report is being written.
        if (m_text) *m_text += kLineBreak + (head + format(setPoint(k), f)) + ", " + (holds ? sign : kNotMet);
        return holds;
    }
    bool above(int k, double v) const { return verdict(kSetPoint, k, v > setPoint(k), kAbove); }
    bool below(int k, double v) const { return verdict(kSetPoint, k, v < setPoint(k), kBelow); }
    void append(const char* s) const {
        if (m_text) *m_text += s;
    }

    bool run() const;

private:
    static constexpr const char* kLineBreak = "\n\r";

    const Setup& m_s;
    const config::TriggerAlgorithm& m_a;
    const Plan& m_p;
    const Inputs& m_in;
    std::string* m_text;
    double m_perCode;  // volts per code
};

bool Judge::run() const {
    switch (m_p.type) {
        case 1:
        case 2: {
            const double v = instantaneous(0);
            valueLine(0, " 瞬时值 = ", v);
            // Type 1 fires above the set point and type 2 below it.
            return m_p.type == 1 ? above(0, v) : below(0, v);
        }
        case 3:
        case 4:
        case 9: {
            const double d = dc(0);
            valueLine(0, " 直流值 = ", d);
            // Type 4 fires below the set point; types 3 and 9 fire above it.
            return m_p.type == 4 ? below(0, d) : above(0, d);
        }
        case 5:
        case 6:
        case 7:
        case 18: {
            const double a = ac(0);
            valueLine(0, " 有效值 = ", a);
            // Type 6 fires below the set point; types 5, 7 and 18 fire above it.
            return m_p.type == 6 ? below(0, a) : above(0, a);
        }
        case 8:
        case 11:
        case 12: {
            bool any = false;
            for (int r = 0; r < 3; ++r) {
                const double a = ac(r);
                valueLine(r, " 有效值 = ", a);
                // All three lines are written even after one phase has exceeded the set point;
                // only the comparison is skipped.
                any = any || a > setPoint(0);
            }
            return verdict(kSetPoint, 0, any, kAbove);
        }
        case 10: {
            const double i2 = modulus(m_in.series[0]) / 3.0 * m_perCode * coeB(0);
            valueLine(0, " 负序电流 = ", i2);
            return above(0, i2);
        }
        case 13: {
            const double a = ac(0), t3s = third(0), t3n = third(1);
            valueLine(0, " 零序基波 = ", a);
            // Every comparison is made and reported before the three results are combined, so the
            // report always shows all three.
            const bool fundamental = above(0, a);
            valueLine(0, " 机端三次谐波 = ", t3s);
            const bool harmonic = above(1, t3s);
            // Without a neutral third harmonic the ratio is undefined and
            // its condition is not met.
            bool ratio = false;
            if (t3n != 0.0) {
                const double r = t3s / t3n;
                append("\n\r机端与中点三次谐波比 = ");
                if (m_text) *m_text += exponent(r);
                ratio = above(2, r);
            } else {
                append("\n\r机端与中点三次谐波比 = 不能计算");
                verdict(kSetPoint, 2, false, kAbove);
            }
            return fundamental || (harmonic && ratio);
        }
        case 14: {
            // Voltage and current are taken as differences of two phasors each; the product is
            // scaled by the ChnCoeB of roles 0 and 2 only.
            const Phasor u = difference(m_in.fund[0], m_in.fund[1]);
            const Phasor i = difference(m_in.fund[2], m_in.fund[3]);
            const double p = coeB(0) * coeB(2) * K() * active(u, i);
            line(0, " (AB相)有功功率 = ", p, "W");
            return below(0, p);
        }
        case 15: {
            if (!m_in.frequency.ok) {
                append(kNoFrequencyText);
                return false;
            }
            const double fr = m_in.frequency.value;
            line(0, " 频率 = ", fr, "Hz", Form::Fixed2);
            const bool low = verdict(kSetPoint, 0, fr < setPoint(0), kBelow, Form::Fixed2);
            const double a = ac(0);
            valueLine(0, " 有效值 = ", a);
            // The frequency must be below set point 0 and the RMS value at least set point 1.
            const bool voltage = verdict("  闭锁定值 = ", 1, a >= setPoint(1), kAtLeast);
            return low && voltage;
        }
        case 16: {
            if (!m_in.frequency.ok) {
                append(kNoFrequencyText);
                return false;
            }
            // The RMS value per hertz: 100 at 50 Hz gives 2.
            const double pu = ac(0) / m_in.frequency.value;
            line(0, " 标么值 = ", pu, "");
            return above(0, pu);
        }
        case 17: {
            // The three phase products pair voltage roles 0 to 2 with current roles 4 to 6.
            const double q = coeB(2) * coeB(6) * K() *
                             (reactive(m_in.fund[0], m_in.fund[4]) + reactive(m_in.fund[1], m_in.fund[5]) +
                              reactive(m_in.fund[2], m_in.fund[6]));
            line(2, " (三相)无功功率 = ", q, "W");
            const bool low = below(2, q);
            const double d = dc(3);
            valueLine(3, " 励磁电压 = ", d);
            // Both conditions are computed first, so both report lines appear whichever one fails.
            return below(1, d) && low;
        }
        case 19:
        case 20: {
            const double i0 = ac(0), u0 = ac(1);
            valueLine(0, " 零序电流 = ", i0);
            const bool current = m_p.type == 19 ? below(0, i0) : above(0, i0);
            valueLine(1, " 零序电压 = ", u0);
            const bool voltage = above(1, u0);
            // Type 19 needs a low current together with a high voltage; type 20 needs either one
            // above its set point.
            return m_p.type == 19 ? current && voltage : current || voltage;
        }
        case 21: {
            if (!m_in.frequency.ok) {
                append(kNoFrequencyRateText);
                return false;
            }
            const double rr = m_in.frequency.value;
            line(0, " 频率变化率 = ", rr, "Hz/s");
            const bool rate = above(0, rr);
            bool all = true;
            for (int r = 0; r < 3; ++r) {
                const double a = ac(r);
                valueLine(r, " 有效值 = ", a);
                // The current condition holds only if all three phases reach set point 1.
                all = all && a >= setPoint(1);
            }
            const bool current = verdict("  闭锁电流定值 = ", 1, all, kAtLeast);
            return rate && current;
        }
        case 22: {
            const double du = modulus(m_in.series[0]) / 3.0 * m_perCode * coeB(0);
            const double di = modulus(m_in.series[1]) / 3.0 * m_perCode * coeB(3);
            const double dir = coeB(0) * coeB(3) * K() / 9.0 * active(m_in.series[0], m_in.series[1]);
            valueLine(0, " 负序电压增量 = ", du);
            const bool voltage = above(0, du);
            valueLine(3, " 负序电流增量 = ", di);
            const bool current = above(1, di);
            line(0, " 负序增量方向 = ", dir, "W");
            const bool direction = above(2, dir);
            // All three values are reported before combining: either magnitude above its set
            // point, and the direction above set point 2.
            return (voltage || current) && direction;
        }
        default: return false;
    }
}

// ---------------------------------------------------------------- gathering at one frame

/// The RMS phasor of harmonic h of the values g(n) over the cycle ending at f.
template <typename Values>
Phasor cyclePhasor(const Setup& s, Values g, int64_t f, int h) {
    if (s.method == HarmonicMethod::Fourier) {
        int32_t x[12];
        // x[0] is the newest frame, and each later entry lies delta frames earlier, so the 12
        // points cover one cycle of 12 × delta frames.
        for (int k = 0; k < 12; ++k) x[k] = g(f - static_cast<int64_t>(k) * s.delta);
        return fourierPhasor(h == 1 ? fourier12Fundamental(x) : fourier12Third(x));
    }
    const std::vector<int64_t>& C = *s.cosTable;
    const std::vector<int64_t>& S = *s.sinTable;
    const int64_t first = f - s.P + 1;
    // The index starts at h × first mod P, which ties the phase to the absolute frame number. With
    // f at or beyond the plan's need, first is not negative, so the modulo stays non-negative.
    int64_t k = (static_cast<int64_t>(h) * first) % s.P;
    int64_t re = 0, im = 0;
    for (int64_t n = first; n <= f; ++n) {
        const int64_t v = g(n);
        re += v * C[static_cast<std::size_t>(k)];
        im -= v * S[static_cast<std::size_t>(k)];
        // The index is advanced by h each sample instead of multiplying, and wraps at P.
        k = (k + h) % s.P;
    }
    return exactPhasor(re, im, s.P);
}

Measured frequencyAt(const Setup& s, int32_t c, int64_t f, FrequencyKind kind) {
    double positions[kRateCrossings];
    const int most = crossingsFor(kind);
    const bool interpolate = kind != FrequencyKind::Whole;
    int count = 0;
    // The scan runs backward from f. After each crossing it jumps back skip frames, half a cycle,
    // so the same crossing is not counted twice. It stops at frame 2 or once `most` positions are
    // held.
    for (int64_t n = f; n >= 2 && count < most;) {
        if (crossingAt(s, n, c)) {
            positions[count++] = crossingPosition(s, n, c, interpolate);
            n -= s.skip;
        } else {
            --n;
        }
    }
    return kind == FrequencyKind::Rate ? rateFrom(positions, count, s.fs) : frequencyFrom(positions, count, s.fs);
}

Inputs gatherAt(Setup& s, const Plan& p, int64_t f) {
    Inputs in;
    const TypeNeeds& n = p.needs;
    // Only the exact method with phasor needs builds the tables. They are stored in s, which is
    // why Setup is taken by non-const reference.
    if (s.method == HarmonicMethod::Exact && (n.fundRoles || n.thirdRoles || n.seriesCount))
        twiddles(s.P, s.cosTable, s.sinTable);
    for (int k = 0; k < config::kMaxAlgorithmChannels; ++k) {
        const int32_t c = p.ch[k];
        const uint8_t bit = static_cast<uint8_t>(1u << k);
        const auto channelValues = [&s, c](int64_t t) { return s.centred(t, c); };
        if (n.codeRoles & bit) in.code[k] = s.code(f, c);
        if (n.sumRoles & bit)
            in.sum4[k] = int64_t{s.code(f, c)} + s.code(f - 1, c) + s.code(f - 2, c) + s.code(f - 3, c);
        if (n.fundRoles & bit) in.fund[k] = cyclePhasor(s, channelValues, f, 1);
        // Third harmonics are only gathered for roles 0 and 1.
        if ((n.thirdRoles & bit) && k < 2) in.third[k] = cyclePhasor(s, channelValues, f, 3);
    }
    for (int i = 0; i < n.seriesCount; ++i) {
        // Series i reads roles 3i to 3i+2: roles 0 to 2 for the first, 3 to 5 for the second,
        // matching the ChnCoeB of role 3 used for the current increment.
        const int32_t a = p.ch[3 * i], b = p.ch[3 * i + 1], c = p.ch[3 * i + 2];
        if (n.series == SeriesKind::NegativeSequence)
            in.series[i] = cyclePhasor(s, [&s, a, b, c](int64_t t) { return negativeSequence(s, a, b, c, t); }, f, 1);
        else
            in.series[i] = cyclePhasor(
                s, [&s, a, b, c](int64_t t) { return negativeSequenceIncrement(s, a, b, c, t); }, f, 1);
    }
    // Frequency is always measured on role 0.
    if (n.frequency != FrequencyKind::None) in.frequency = frequencyAt(s, p.ch[0], f, n.frequency);
    return in;
}

}  // namespace

bool judge(const Setup& s, const config::TriggerAlgorithm& a, const Plan& p, const Inputs& in,
           std::string* text) {
    // A null text judges without writing a report.
    return Judge(s, a, p, in, text).run();
}

}  // namespace offline

int64_t firstComputableFrame(int32_t type, int32_t P, HarmonicMethod method) {
    using offline::kMaxPointsPerCycle;
    // These types work on whole cycles, so P must lie in 1..kMaxPointsPerCycle for them.
    const bool cycles = type >= 5 && type != 9 && type < config::kAlgorithmTypeCount;
    if (cycles && (P < 1 || P > kMaxPointsPerCycle)) return -1;
    // The 12-point grid needs at least one frame between its points.
    if (cycles && method == HarmonicMethod::Fourier && P < 12) return -1;
    const int64_t p = P;
    switch (type) {
        case 1:
        case 2: return 0;
        case 3:
        case 4:
        case 9: return 3;
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 12:
        case 13:
        case 14:
        case 18:
        case 19:
        case 20: return p - 1;
        // Type 17 also needs four codes for its DC channel, hence at least frame 3.
        case 17: return std::max<int64_t>(p - 1, 3);
        // Types 10 and 22 need P to be a multiple of 12. With P = 48, type 10 starts at 56 and
        // type 22 at 104.
        case 10: return P % 12 == 0 ? p + p / 6 : -1;
        case 15:
        case 16: return 4 * p;
        // 64 cycles of history; with P = 48 that is frame 3072.
        case 21: return 64 * p;
        case 22: return P % 12 == 0 ? 2 * p + p / 6 : -1;
        default: return -1;
    }
}

AlgorithmEvaluation EvaluateAlgorithmAt(const config::Configuration& cfg, const EvaluationFrames& data,
                                        HarmonicMethod method, int32_t m, int64_t f) {
    AlgorithmEvaluation r;
    const config::TriggerSettings& t = cfg.triggers;
    // An index outside the configured and clamped algorithm count gives only the no-algorithm
    // text, and the algorithm does not fire.
    if (m < 0 || m >= std::clamp(t.Algorithm_Num, 0, config::kMaxAlgorithms)) {
        r.report = kNoAlgorithmText;
        return r;
    }
    const config::TriggerAlgorithm& a = t.algorithms[static_cast<std::size_t>(m)];
    try {
        r.report = std::string("算法类型: ") + config::algorithmType(a.Type).name;
        offline::Setup s(cfg, data, method);
        const offline::Plan p = offline::planFor(s, a);
        if (!p.legal) {
            r.report += kIllegalChannelText;
            return r;
        }
        // For an unknown type the report holds only the type name.
        if (a.Type < 1 || a.Type >= config::kAlgorithmTypeCount) return r;
        // The frame must lie between the plan's need and the last held frame.
        if (p.need < 0 || f < p.need || f >= s.frames) {
            r.report += kCannotComputeText;
            return r;
        }
        const offline::Inputs in = offline::gatherAt(s, p, f);
        // The verdict lines are appended to the report that already holds the type name.
        r.fires = offline::judge(s, a, p, in, &r.report);
    } catch (const std::bad_alloc&) {
        // The working memory of a long cycle could not be had.
        r.report += kNoMemoryText;
        r.fires = false;
    }
    return r;
}

}  // namespace movanta::recording
