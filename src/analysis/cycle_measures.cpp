#include "analysis/cycle_measures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numbers.h"

namespace movanta::analysis {

namespace {

const double kPi = 4.0 * std::atan(1.0);

// Cycles longer than this take their sines and cosines from the library
// functions instead of a table, so that a table never outgrows the buffer
// it serves by much.
constexpr int32_t kLongestTabledCycle = 1 << 16;

Measurement unknown() {
    return {std::nullopt, kUnknown};
}

Measurement readout(double v, int decimals, std::string_view unit) {
    std::string text = base::formatFixed(v, decimals);
    text += unit;
    return {v, std::move(text)};
}

double codeSpan(const Scaling& s) {
    const double d = s.fullScaleCode - s.zeroCode;
    return d == 0.0 ? 1.0 : d;
}

double engineering(const AnalogTrace& t, const Scaling& s, double code) {
    return t.coeA + t.coeB * (code - s.zeroCode) / codeSpan(s) * 5.0;
}

bool readable(const FrameView& f, int32_t word, int64_t q) {
    return f.valid() && word >= 0 && word < f.stride() && q >= 0 && q < f.frames();
}

/// The zero code as the words compare with it: truncated, as a 16-bit value.
uint16_t crossingLevel(double code) {
    if (!(code > 0.0)) return 0;
    return static_cast<uint16_t>(std::min(code, 65535.0));
}

/// cos and sin of 2πj/N for j = 0 … N − 1, kept for the last N asked for:
/// the traces of one label share it.
struct CycleTable {
    int32_t n = 0;
    std::vector<double> cos, sin;
};

const CycleTable& cycleTable(int32_t n) {
    thread_local CycleTable t;
    if (t.n != n) {
        t.cos.resize(n);
        t.sin.resize(n);
        for (int32_t j = 0; j < n; ++j) {
            const double a = 2.0 * kPi * j / n;
            t.cos[j] = std::cos(a);
            t.sin[j] = std::sin(a);
        }
        t.n = n;
    }
    return t;
}

struct Fourier {
    double re = 0.0, im = 0.0;
};

/// Σ cos(k w) (R_k − offset) and Σ sin(k w) (R_k − offset) over the cycle
/// window with w = 2π order / N.
Fourier fourier(const FrameView& f, int32_t word, const CycleWindow& win, int32_t N, int64_t order,
                double offset) {
    Fourier r;
    if (N <= kLongestTabledCycle) {
        const CycleTable& t = cycleTable(N);
        const int64_t step = order % N;
        int64_t j = (step * win.firstK) % N;
        for (int32_t i = 0; i < N; ++i) {
            const double v = f.word(win.first + i, word) - offset;
            r.re += t.cos[j] * v;
            r.im += t.sin[j] * v;
            j += step;
            if (j >= N) j -= N;
        }
        return r;
    }
    const double w = 2.0 * kPi * static_cast<double>(order) / N;
    for (int32_t i = 0; i < N; ++i) {
        const double v = f.word(win.first + i, word) - offset;
        const double a = w * static_cast<double>(win.firstK + i);
        r.re += std::cos(a) * v;
        r.im += std::sin(a) * v;
    }
    return r;
}

/// The newest and oldest of the crossings found by a walk, and how many.
struct Crossings {
    int32_t count = 0;
    double first = 0.0;  // the first one found
    double last = 0.0;   // the last one found

    void add(double t) {
        if (count == 0) first = t;
        last = t;
        ++count;
    }
};

/// Rising crossings of `level` walking back from the pair (q − 1, q), at
/// most `wanted`, while the pair's newer frame lies 2 or more frames after
/// the run's start. `interpolate` times a crossing between the frames, else
/// at the frame at or above the level.
Crossings crossingsBefore(const FrameView& f, int32_t word, int64_t q, int64_t begin, int64_t level,
                          int64_t wanted, bool interpolate) {
    Crossings c;
    for (int64_t j = q; j - begin >= 2 && c.count < wanted; --j) {
        const int64_t older = f.word(j - 1, word), newer = f.word(j, word);
        if (older < level && newer >= level)
            c.add(interpolate ? static_cast<double>(j) - static_cast<double>(newer - level) /
                                                             static_cast<double>(newer - older)
                              : static_cast<double>(j));
    }
    return c;
}

/// Rising crossings of `level` walking forwards from the pair (q, q + 1),
/// interpolated, at most `wanted`, while the pair's newer frame lies 2 or
/// more frames before the run's end.
Crossings crossingsAfter(const FrameView& f, int32_t word, int64_t q, int64_t end, int64_t level,
                         int64_t wanted) {
    Crossings c;
    for (int64_t j = q + 1; j <= end - 2 && c.count < wanted; ++j) {
        const int64_t older = f.word(j - 1, word), newer = f.word(j, word);
        if (older < level && newer >= level)
            c.add(static_cast<double>(j) -
                  static_cast<double>(newer - level) / static_cast<double>(newer - older));
    }
    return c;
}

/// Rising edges of a binary channel walking back from the pair (q − 1, q),
/// each timed at its high frame, at most `wanted`.
Crossings edgesBefore(const FrameView& f, const BinaryTrace& t, int64_t q, int64_t begin,
                      int64_t wanted) {
    Crossings c;
    const uint16_t mask = static_cast<uint16_t>(1u << t.bit);
    for (int64_t j = q - 1; j - begin >= 1 && c.count < wanted; --j)
        if (!(f.word(j, t.word) & mask) && (f.word(j + 1, t.word) & mask))
            c.add(static_cast<double>(j + 1));
    return c;
}

/// The rate of the periods between the first and the last crossing, per second.
std::optional<double> rateOf(const Crossings& c, double sampleRate) {
    if (c.count < 2) return std::nullopt;
    const double span = std::abs(c.first - c.last);
    if (!(span > 0.0)) return std::nullopt;
    return (c.count - 1) * sampleRate / span;
}

bool binaryReadable(const FrameView& f, const BinaryTrace& t, int64_t q) {
    return readable(f, t.word, q) && t.bit >= 0 && t.bit < 16;
}

}  // namespace

std::optional<CycleWindow> cycleWindow(const FrameView& f, int32_t pointsPerCycle, int64_t q) {
    const int64_t N = pointsPerCycle;
    if (!f.valid() || N < 1 || q < 0 || q >= f.frames()) return std::nullopt;
    const FrameView::Run run = f.runOf(q);
    if (run.size() < 2 * N) return std::nullopt;
    if (q - run.begin >= N - 1) return CycleWindow{q - N + 1, 1};
    return CycleWindow{q, 0};
}

Measurement cycleAverage(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q) {
    const auto win = readable(f, t.word, q) ? cycleWindow(f, s.pointsPerCycle, q) : std::nullopt;
    if (!win) return unknown();
    int64_t sum = 0;
    for (int32_t i = 0; i < s.pointsPerCycle; ++i) sum += f.word(win->first + i, t.word);
    const double mean = static_cast<double>(sum) / s.pointsPerCycle;
    return readout(engineering(t, s, mean), 4, t.unit);
}

Measurement cycleRms(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q) {
    const auto win = readable(f, t.word, q) ? cycleWindow(f, s.pointsPerCycle, q) : std::nullopt;
    if (!win) return unknown();
    // Integer sums of the words' distance d from the whole zero code; the
    // fraction δ of the zero code is taken off afterwards:
    // mean((R − Z0)²) = mean(d²) − 2δ mean(d) + δ².
    const double whole = std::trunc(s.zeroCode);
    const int64_t zi = static_cast<int64_t>(whole);
    const double delta = s.zeroCode - whole;
    int64_t s1 = 0;
    uint64_t s2 = 0;
    for (int32_t i = 0; i < s.pointsPerCycle; ++i) {
        const int64_t d = static_cast<int64_t>(f.word(win->first + i, t.word)) - zi;
        s1 += d;
        s2 += static_cast<uint64_t>(d * d);
    }
    const double n = s.pointsPerCycle;
    const double meanD = static_cast<double>(s1) / n - delta;
    const double meanD2 =
        static_cast<double>(s2) / n - 2.0 * delta * static_cast<double>(s1) / n + delta * delta;
    // e = a + b k (R − Z0) with k = 5 / (F − Z0).
    const double a = t.coeA, bk = t.coeB * 5.0 / codeSpan(s);
    const double meanSquare = a * a + 2.0 * a * bk * meanD + bk * bk * std::max(0.0, meanD2);
    return readout(std::sqrt(std::max(0.0, meanSquare)), 4, t.unit);
}

Measurement phaseAngle(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q) {
    const auto win = readable(f, t.word, q) ? cycleWindow(f, s.pointsPerCycle, q) : std::nullopt;
    if (!win) return unknown();
    const Fourier r = fourier(f, t.word, *win, s.pointsPerCycle, 1, 0.0);
    double A = std::sqrt(r.re * r.re + r.im * r.im);
    if (A < 1e-10) A = 1.0;
    // Rounding can push the ratio a hair past ±1, where arccos has no value.
    double angle = std::acos(std::clamp(r.im / A, -1.0, 1.0));
    if (angle != 0.0 && r.re < 0.0) angle = 2.0 * kPi - angle;
    const double degrees = angle * 180.0 / kPi;
    Measurement m;
    m.value = degrees;
    m.text = "∠" + base::formatFixed(degrees, 2) + "°";
    return m;
}

Measurement harmonic(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                     int32_t n) {
    const auto win = readable(f, t.word, q) ? cycleWindow(f, s.pointsPerCycle, q) : std::nullopt;
    if (!win) return unknown();
    const int32_t N = s.pointsPerCycle;
    const Fourier r = fourier(f, t.word, *win, N, std::max(0, n), s.zeroCode);
    const double v =
        std::sqrt((r.re * r.re + r.im * r.im) * 0.5) / codeSpan(s) * 5.0 * 2.0 / N * t.coeB;
    return readout(v, 4, t.unit);
}

Measurement frequency(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                      int32_t cycles) {
    if (!readable(f, t.word, q)) return unknown();
    const int64_t m = std::max(1, cycles);
    const int64_t level = crossingLevel(s.zeroCode);
    const FrameView::Run run = f.runOf(q);
    const int64_t framesBack = q - run.begin + 1;
    std::optional<double> hz;
    if (framesBack > 20) {
        const Crossings c = crossingsBefore(f, t.word, q, run.begin, level, m + 1, true);
        if (c.count == m + 1) hz = rateOf(c, s.sampleRate);
    }
    if (!hz) hz = rateOf(crossingsAfter(f, t.word, q, run.end, level, m + 1), s.sampleRate);
    if (!hz) return unknown();
    return readout(*hz, 2, " Hz");
}

Measurement binaryFrequency(const FrameView& f, const Scaling& s, const BinaryTrace& t, int64_t q,
                            int32_t cycles) {
    if (!binaryReadable(f, t, q)) return unknown();
    const Crossings c = edgesBefore(f, t, q, f.runOf(q).begin, std::max(1, cycles) + 1);
    const auto hz = rateOf(c, s.sampleRate);
    if (!hz) return unknown();
    return readout(*hz, 2, "Hz");
}

Measurement analogSpeed(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                        const SpeedSettings& sp) {
    if (!readable(f, t.word, q)) return unknown();
    const int64_t periods = std::max(1, sp.periods);
    const Crossings c =
        crossingsBefore(f, t.word, q, f.runOf(q).begin, sp.threshold, periods + 1, false);
    const auto hz = rateOf(c, s.sampleRate);
    if (!hz) return unknown();
    return readout(sp.scale * *hz, 1, sp.unit);
}

Measurement binarySpeed(const FrameView& f, const Scaling& s, const BinaryTrace& t, int64_t q,
                        const SpeedSettings& sp) {
    if (!binaryReadable(f, t, q)) return unknown();
    const Crossings c =
        edgesBefore(f, t, q, f.runOf(q).begin, int64_t{std::max(1, sp.periods)} + 1);
    const auto hz = rateOf(c, s.sampleRate);
    if (!hz) return unknown();
    return readout(sp.scale * *hz, 1, sp.unit);
}

Measurement counterSpeed(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                         const SpeedSettings& sp) {
    if (!readable(f, t.word, q)) return unknown();
    const int64_t n = std::max(1, sp.samples);
    const FrameView::Run run = f.runOf(q);
    // The counter counts down: a word smaller than the next newer one is a wrap.
    int64_t wraps = 0, older = 0, newer = 0;
    if (n < q - run.begin + 1) {
        for (int64_t i = q; i > q - n; --i)
            if (f.word(i - 1, t.word) < f.word(i, t.word)) ++wraps;
        older = f.word(q - n, t.word);
        newer = f.word(q, t.word);
    } else {
        if (q + n >= run.end) return unknown();
        for (int64_t i = q; i < q + n; ++i)
            if (f.word(i, t.word) < f.word(i + 1, t.word)) ++wraps;
        older = f.word(q, t.word);
        newer = f.word(q + n, t.word);
    }
    const int64_t pulses = wraps * 65535 + older - newer;
    const double speed = static_cast<double>(pulses) * s.sampleRate / n * sp.scale;
    return readout(speed, 1, sp.unit);
}

}  // namespace movanta::analysis
