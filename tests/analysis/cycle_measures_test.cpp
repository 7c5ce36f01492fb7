#include "analysis/cycle_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace movanta::analysis {
namespace {

const double kPi = std::acos(-1.0);

/// Frames given in time order, stored as a ring whose oldest frame is buffer
/// frame `oldest`.
struct Ring {
    std::vector<uint16_t> words;
    int32_t stride = 1;
    int32_t frames = 0;
    int64_t oldest = 0;

    Ring(const std::vector<uint16_t>& timeOrder, int32_t stride_, int64_t oldest_)
        : words(timeOrder.size()),
          stride(stride_),
          frames(static_cast<int32_t>(timeOrder.size()) / stride_),
          oldest(oldest_) {
        for (int64_t q = 0; q < frames; ++q)
            for (int32_t w = 0; w < stride; ++w)
                words[((q + oldest) % frames) * stride + w] = timeOrder[q * stride + w];
    }
    FrameView view(int64_t tailStart = -1) const {
        return FrameView(words, stride, frames, oldest, tailStart < 0 ? frames : tailStart);
    }
};

Scaling scaling(double rate, int32_t N) {
    Scaling s;
    s.zeroCode = 2048.0;
    s.fullScaleCode = 4096.0;  // 2048 codes = 5 V
    s.sampleRate = rate;
    s.pointsPerCycle = N;
    return s;
}

/// Channels of sines as the simulated source makes them: `period` frames
/// a cycle, channel c ahead by shifts[c] frames, ±5 % of the span (0.25 V)
/// around the zero code, truncated to whole codes (or rounded).
std::vector<uint16_t> sines(int frames, int period, std::vector<int> shifts, bool truncate = true) {
    const int stride = static_cast<int>(shifts.size());
    std::vector<uint16_t> w(static_cast<std::size_t>(frames) * stride);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < stride; ++c) {
            const double x = (i + shifts[c]) % period;
            const double v = 2048.0 + std::sin(2 * kPi / period * x) * (4095.0 - 2048.0) * 0.05;
            w[i * stride + c] = static_cast<uint16_t>(truncate ? std::trunc(v) : std::round(v));
        }
    return w;
}

TEST(CycleMeasures, SineOf50HzAt10kHz) {
    Scaling s = scaling(10000.0, 200);
    s.fullScaleCode = 4095.0;
    const Ring r(sines(4000, 200, {0, 66}), 2, 0);
    const FrameView f = r.view();
    const AnalogTrace ch0{0, 0.0, 1.0, "V"}, ch1{1, 0.0, 1.0, "V"};
    for (int64_t q : {5, 199, 1000, 3999}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(cycleRms(f, s, ch0, q).text, "0.1768V");
        EXPECT_NEAR(*harmonic(f, s, ch0, q, 1).value, 0.1768, 1e-4);
        EXPECT_LT(std::abs(*harmonic(f, s, ch0, q, 3).value), 5e-4);
        EXPECT_EQ(frequency(f, s, ch0, q, 1).text, "50.00 Hz");
        EXPECT_EQ(frequency(f, s, ch0, q, 2).text, "50.00 Hz");
        EXPECT_EQ(frequency(f, s, ch0, q, 4).text, "50.00 Hz");
        // Channel 1 leads by 66 of 200 frames: 118.8°.
        const double shift = std::fmod(
            *phaseAngle(f, s, ch1, q).value - *phaseAngle(f, s, ch0, q).value + 360.0, 360.0);
        EXPECT_NEAR(shift, 118.8, 0.05);
    }
    // Coefficients of 10 A per volt and 1 A: the level enters the average
    // and the RMS, not the harmonic.
    const Ring rounded(sines(4000, 200, {0}, false), 1, 0);
    const AnalogTrace amps{0, 1.0, 10.0, "A"};
    const double rms1 = 0.25 / std::sqrt(2.0) * 10.0;
    EXPECT_NEAR(*cycleAverage(rounded.view(), s, amps, 1000).value, 1.0, 1e-3);
    EXPECT_NEAR(*cycleRms(rounded.view(), s, amps, 1000).value, std::hypot(1.0, rms1), 1e-3);
    EXPECT_NEAR(*harmonic(rounded.view(), s, amps, 1000, 1).value, rms1, 1e-3);
    EXPECT_EQ(cycleAverage(rounded.view(), s, amps, 1000).text.substr(0, 2), "1.");
    EXPECT_EQ(cycleAverage(rounded.view(), s, amps, 1000).text.back(), 'A');
}

TEST(CycleMeasures, PhaseAngleQuadrants) {
    // N = 4: the window ending at q numbers its frames k = 1 … 4, so
    // Re = R(q) − R(q − 2) and Im = R(q − 3) − R(q − 1).
    const Scaling s = scaling(200.0, 4);
    const Ring r({3048, 2048, 1048, 2048, 3048, 2048, 1048, 2048, 3048, 2048}, 1, 0);
    const FrameView f = r.view();
    const AnalogTrace t{0, 0.0, 1.0, "V"};
    EXPECT_EQ(phaseAngle(f, s, t, 4).text, "∠90.00°");
    EXPECT_EQ(phaseAngle(f, s, t, 6).text, "∠270.00°");
    EXPECT_EQ(phaseAngle(f, s, t, 5).text, "∠180.00°");
    EXPECT_EQ(phaseAngle(f, s, t, 7).text, "∠0.00°");
    // Within the first N − 1 frames the window starts at the mark (k = 0 … 3).
    EXPECT_EQ(phaseAngle(f, s, t, 0).text, "∠90.00°");
    EXPECT_EQ(phaseAngle(f, s, t, 2).text, "∠270.00°");
    // A flat cycle has no angle: arccos(0) with the magnitude replaced by 1.
    const Ring flat(std::vector<uint16_t>(10, 2048), 1, 0);
    EXPECT_EQ(phaseAngle(flat.view(), s, t, 5).text, "∠90.00°");
}

TEST(CycleMeasures, CycleWindowPlacement) {
    // A ramp shows which frames the window holds: its mean word.
    std::vector<uint16_t> ramp(60);
    for (int i = 0; i < 60; ++i) ramp[i] = static_cast<uint16_t>(2048 + i);
    const Scaling s = scaling(1000.0, 20);
    const AnalogTrace codes{0, 0.0, 2048.0 / 5.0, "c"};  // the engineering value is R − Z0
    const Ring r(ramp, 1, 0);
    struct Case {
        int64_t q;
        const char* text;
    };
    for (const Case& c : {Case{19, "9.5000c"}, Case{18, "27.5000c"}, Case{0, "9.5000c"},
                          Case{59, "49.5000c"}, Case{30, "20.5000c"}})
        EXPECT_EQ(cycleAverage(r.view(), s, codes, c.q).text, c.text) << c.q;
    // A buffer shorter than two cycles, a word beyond the frame, a frame
    // beyond the buffer.
    const Ring shortRing(std::vector<uint16_t>(39, 2048), 1, 0);
    EXPECT_EQ(cycleAverage(shortRing.view(), s, codes, 30).text, "未知");
    EXPECT_EQ(cycleRms(r.view(), s, AnalogTrace{1}, 30).text, "未知");
    EXPECT_EQ(harmonic(r.view(), s, codes, 60, 1).text, "未知");
    EXPECT_FALSE(cycleAverage(FrameView(), s, codes, 0).value);
}

TEST(CycleMeasures, FrequencySearchDirection) {
    // 50 Hz at 1 kHz starting at a rising zero crossing: crossings at 0, 20, 40 …
    const Scaling s = scaling(1000.0, 20);
    const AnalogTrace t{0, 0.0, 1.0, "V"};
    const Ring r(sines(200, 20, {0}), 1, 0);
    // 10 frames after the start the search goes forwards: one cycle needs
    // the crossings at 20 and 40.
    EXPECT_EQ(frequency(Ring(sines(45, 20, {0}), 1, 0).view(), s, t, 10, 1).text, "50.00 Hz");
    EXPECT_EQ(frequency(Ring(sines(35, 20, {0}), 1, 0).view(), s, t, 10, 1).text, "未知");
    EXPECT_EQ(frequency(r.view(), s, t, 10, 4).text, "50.00 Hz");
    // 31 frames before the mark hold one crossing, not two, and after it
    // there is one more: backwards needs m + 1 crossings, forwards two.
    EXPECT_EQ(frequency(Ring(sines(45, 20, {0}), 1, 0).view(), s, t, 30, 1).text, "未知");
    EXPECT_EQ(frequency(Ring(sines(65, 20, {0}), 1, 0).view(), s, t, 30, 1).text, "50.00 Hz");
    // Backwards needs m + 1 crossings; else the walk goes forwards, where
    // two crossings are enough.
    EXPECT_EQ(frequency(r.view(), s, t, 45, 4).text, "50.00 Hz");
    // A signal that never crosses the zero code.
    const Ring flat(std::vector<uint16_t>(200, 3000), 1, 0);
    EXPECT_EQ(frequency(flat.view(), s, t, 100, 1).text, "未知");
    // Interpolation: 2048 is crossed a quarter of the way from 2000 to 2200.
    std::vector<uint16_t> saw(100);
    for (int i = 0; i < 100; ++i) saw[i] = static_cast<uint16_t>(1800 + 100 * ((i + 2) % 8));
    const Ring sr(saw, 1, 0);
    EXPECT_EQ(frequency(sr.view(), s, t, 90, 2).text, "125.00 Hz");
}

TEST(CycleMeasures, BinaryFrequencyAndSpeed) {
    // Bit 3 high for 10 of every 20 frames at 1 kHz: 50 Hz.
    std::vector<uint16_t> w(200);
    for (int i = 0; i < 200; ++i) w[i] = static_cast<uint16_t>(((i / 10) % 2) ? 0x0008 : 0x0100);
    const Ring r(w, 1, 0);
    const Scaling s = scaling(1000.0, 20);
    EXPECT_EQ(binaryFrequency(r.view(), s, BinaryTrace{0, 3}, 150, 4).text, "50.00Hz");
    EXPECT_EQ(binaryFrequency(r.view(), s, BinaryTrace{0, 4}, 150, 1).text, "未知");
    EXPECT_EQ(binaryFrequency(r.view(), s, BinaryTrace{0, 3}, 12, 1).text, "未知");
    SpeedSettings sp;
    sp.periods = 2;
    sp.scale = 60.0;
    sp.unit = "r/min";
    EXPECT_EQ(binarySpeed(r.view(), s, BinaryTrace{0, 3}, 150, sp).text, "3000.0r/min");

    // The same pulses as analog levels, threshold 2500, crossings timed at
    // the first frame at or above it.
    std::vector<uint16_t> a(200);
    for (int i = 0; i < 200; ++i) a[i] = ((i / 10) % 2) ? 3000 : 2000;
    const Ring ar(a, 1, 0);
    sp.threshold = 2500;
    EXPECT_EQ(analogSpeed(ar.view(), s, AnalogTrace{0}, 150, sp).text, "3000.0r/min");
    sp.threshold = 3500;
    EXPECT_EQ(analogSpeed(ar.view(), s, AnalogTrace{0}, 150, sp).text, "未知");
}

TEST(CycleMeasures, CounterSpeed) {
    // A down-counter losing 100 counts a frame at 1 kHz, wrapping once
    // between frames 20 and 21.
    std::vector<uint16_t> w(40);
    for (int i = 0; i < 40; ++i) w[i] = static_cast<uint16_t>((2050 - 100 * i + 65536) % 65536);
    const Ring r(w, 1, 0);
    const Scaling s = scaling(1000.0, 20);
    SpeedSettings sp;
    sp.samples = 10;
    sp.unit = "Hz";
    // Before the mark: frames 15 … 25 with one wrap, which adds 65535 (one
    // short of a whole turn of the 16-bit counter): 999 pulses in 10 ms.
    EXPECT_EQ(counterSpeed(r.view(), s, AnalogTrace{0}, 25, sp).text, "99900.0Hz");
    // No wrap: 1000 counts over 10 frames.
    EXPECT_EQ(counterSpeed(r.view(), s, AnalogTrace{0}, 12, sp).text, "100000.0Hz");
    // Too few frames before the mark: the frames after it, as long as they last.
    EXPECT_EQ(counterSpeed(r.view(), s, AnalogTrace{0}, 5, sp).text, "100000.0Hz");
    sp.samples = 35;
    EXPECT_EQ(counterSpeed(r.view(), s, AnalogTrace{0}, 5, sp).text, "未知");
    sp.samples = 0;  // counts as 1
    EXPECT_EQ(counterSpeed(r.view(), s, AnalogTrace{0}, 12, sp).text, "100000.0Hz");
}

// ---------------------------------------------------------------- references

/// The cycle window as the rule states it, on a plain time-ordered array.
std::vector<double> plainWindow(const std::vector<uint16_t>& x, int N, int64_t q, int* firstK) {
    std::vector<double> w;
    if (q >= N - 1) {
        for (int k = 1; k <= N; ++k) w.push_back(x[q - N + k]);
        *firstK = 1;
    } else {
        for (int k = 0; k < N; ++k) w.push_back(x[q + k]);
        *firstK = 0;
    }
    return w;
}

TEST(CycleMeasures, MatchPlainReferenceOnRandomData) {
    std::mt19937 rng(15);
    for (int round = 0; round < 300; ++round) {
        const int N = std::uniform_int_distribution<int>(1, 64)(rng);
        const int frames = 2 * N + std::uniform_int_distribution<int>(0, 100)(rng);
        std::vector<uint16_t> x(frames);
        const bool sixteenBit = round % 2;
        for (auto& v : x)
            v = static_cast<uint16_t>(
                std::uniform_int_distribution<int>(0, sixteenBit ? 65535 : 4095)(rng));
        Scaling s;
        s.zeroCode = sixteenBit ? 32767.5 : 2048.0 + 0.25 * (round % 4);
        s.fullScaleCode = sixteenBit ? 65535.0 : 4095.0;
        s.sampleRate = 1000.0;
        s.pointsPerCycle = N;
        const AnalogTrace t{0, std::uniform_real_distribution<double>(-5, 5)(rng),
                            std::uniform_real_distribution<double>(-3, 3)(rng), "V"};
        const int64_t q = std::uniform_int_distribution<int64_t>(0, frames - 1)(rng);
        const int n = std::uniform_int_distribution<int>(0, 7)(rng);
        const Ring r(x, 1, 0);
        SCOPED_TRACE(testing::Message() << "round " << round << " N " << N << " q " << q);

        int firstK = 0;
        const std::vector<double> w = plainWindow(x, N, q, &firstK);
        const double k5 = 5.0 / (s.fullScaleCode - s.zeroCode);
        double sum = 0, sq = 0, re1 = 0, im1 = 0, ren = 0, imn = 0;
        for (int i = 0; i < N; ++i) {
            const double e = t.coeA + t.coeB * (w[i] - s.zeroCode) * k5;
            const int k = firstK + i;
            sum += w[i];
            sq += e * e;
            re1 += std::cos(k * 2 * kPi / N) * w[i];
            im1 += std::sin(k * 2 * kPi / N) * w[i];
            ren += std::cos(k * 2 * kPi * n / N) * (w[i] - s.zeroCode);
            imn += std::sin(k * 2 * kPi * n / N) * (w[i] - s.zeroCode);
        }
        const double avg = t.coeA + t.coeB * (sum / N - s.zeroCode) * k5;
        const double rms = std::sqrt(sq / N);
        double A = std::sqrt(re1 * re1 + im1 * im1);
        if (A < 1e-10) A = 1.0;
        double angle = std::acos(std::clamp(im1 / A, -1.0, 1.0));
        if (angle != 0.0 && re1 < 0) angle = 2 * kPi - angle;
        const double harm = std::sqrt((ren * ren + imn * imn) * 0.5) * k5 * 2.0 / N * t.coeB;

        const double scale = std::abs(t.coeA) + std::abs(t.coeB) * 5.0 + 1.0;
        EXPECT_NEAR(*cycleAverage(r.view(), s, t, q).value, avg, 1e-9 * scale);
        EXPECT_NEAR(*cycleRms(r.view(), s, t, q).value, rms, 1e-9 * scale);
        EXPECT_NEAR(*harmonic(r.view(), s, t, q, n).value, harm, 1e-9 * scale);
        // Near 0° and 360° the angle may land on either side of the wrap.
        const double deg = *phaseAngle(r.view(), s, t, q).value;
        const double diff = std::fmod(std::abs(deg - angle * 180 / kPi), 360.0);
        EXPECT_LT(std::min(diff, 360.0 - diff), 1e-6);
    }
}

TEST(CycleMeasures, NeverReadAcrossTheRingSeamOrIntoTheTail) {
    // The same frames stored as a ring with its oldest frame anywhere read
    // exactly as the plain array; a mark before a compressed tail reads as
    // if the buffer ended where the tail begins, and a mark in the tail as
    // if the buffer held the tail alone.
    std::mt19937 rng(4);
    for (int round = 0; round < 60; ++round) {
        const int N = std::uniform_int_distribution<int>(4, 25)(rng);
        const int frames = std::uniform_int_distribution<int>(2 * N, 8 * N)(rng);
        std::vector<uint16_t> x(frames);
        double phase = 0;
        for (auto& v : x) {
            phase += 2 * kPi / N * std::uniform_real_distribution<double>(0.8, 1.25)(rng);
            v = static_cast<uint16_t>(2048 + 800 * std::sin(phase) +
                                      std::uniform_int_distribution<int>(-30, 30)(rng));
        }
        const int64_t oldest = std::uniform_int_distribution<int64_t>(0, frames - 1)(rng);
        const int64_t tail = std::uniform_int_distribution<int64_t>(1, frames - 1)(rng);
        const Ring plain(x, 1, 0), ring(x, 1, oldest);
        const std::vector<uint16_t> head(x.begin(), x.begin() + tail),
            rest(x.begin() + tail, x.end());
        const Ring headOnly(head, 1, 0), tailOnly(rest, 1, 0);
        const Scaling s = scaling(1000.0, N);
        const AnalogTrace t{0, 0.0, 1.0, "V"};
        SpeedSettings sp;
        sp.threshold = 2048;
        sp.periods = 3;
        sp.samples = N;
        auto all = [&](const FrameView& f, int64_t q) {
            std::vector<std::string> texts;
            texts.push_back(cycleAverage(f, s, t, q).text);
            texts.push_back(cycleRms(f, s, t, q).text);
            texts.push_back(phaseAngle(f, s, t, q).text);
            texts.push_back(harmonic(f, s, t, q, 2).text);
            for (int m : {1, 2, 4}) texts.push_back(frequency(f, s, t, q, m).text);
            texts.push_back(binaryFrequency(f, s, BinaryTrace{0, 11}, q, 2).text);
            texts.push_back(analogSpeed(f, s, t, q, sp).text);
            texts.push_back(counterSpeed(f, s, t, q, sp).text);
            return texts;
        };
        for (int64_t q = 0; q < frames; ++q) {
            SCOPED_TRACE(testing::Message() << "round " << round << " q " << q);
            EXPECT_EQ(all(ring.view(), q), all(plain.view(), q));
            const auto withTail = all(ring.view(tail), q);
            if (q < tail)
                EXPECT_EQ(withTail, all(headOnly.view(), q));
            else
                EXPECT_EQ(withTail, all(tailOnly.view(), q - tail));
        }
    }
}

}  // namespace
}  // namespace movanta::analysis
