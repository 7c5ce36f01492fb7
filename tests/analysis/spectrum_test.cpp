// The spectrum window's computations: length and band normalisation, the
// windows, the segments, and the eleven results on signals whose answers
// are known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/spectrum.h"

using namespace movanta::analysis;

namespace {

/// Channels held as vectors of values; codes are the values rounded.
class VectorSource : public SpectrumSource {
public:
    explicit VectorSource(std::vector<std::vector<double>> ch) : m_ch(std::move(ch)) {}
    int64_t count() const override { return m_ch.empty() ? 0 : m_ch[0].size(); }
    void values(int c, int64_t first, int n, double* out) const override {
        for (int i = 0; i < n; ++i) out[i] = m_ch[c][first + i];
    }
    void codes(int c, int64_t first, int n, uint16_t* out) const override {
        for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(std::lround(m_ch[c][first + i]));
    }

private:
    std::vector<std::vector<double>> m_ch;
};

std::vector<double> sine(int samples, double cycles, int n, double amplitude = 1.0,
                         double phase = 0.0) {
    std::vector<double> v(samples);
    for (int i = 0; i < samples; ++i) v[i] = amplitude * std::sin(2 * M_PI * cycles * i / n + phase);
    return v;
}

SpectrumRequest request(FftResultType t, int channels, int n = 1024) {
    SpectrumRequest r;
    r.result = t;
    r.length = n;
    r.rate = n;  // 1 Hz per bin
    for (int c = 0; c < channels; ++c) {
        r.channels.push_back(c);
        r.names.push_back("U" + std::to_string(c + 1));
    }
    return r;
}

TEST(SpectrumSettings, TypedLengthsAndBandCounts) {
    struct Case {
        int64_t typed;
        int length;
    } cases[] = {{100, 128},     {255, 128},     {256, 256},     {3000, 2048},
                 {16384, 16384}, {32767, 16384}, {32768, 32768}, {70000, 32768}};
    for (const auto& c : cases) EXPECT_EQ(normaliseFftLength(c.typed), c.length) << c.typed;
    EXPECT_EQ(fftLengthFromText("3000"), 2048);
    EXPECT_EQ(fftLengthFromText("abc"), 1024);
    EXPECT_EQ(normaliseBandN(0), 1);
    EXPECT_EQ(normaliseBandN(11), 10);
    EXPECT_EQ(normaliseBandN(4), 4);
    EXPECT_EQ(bandNFromText("x"), 3);
}

TEST(SpectrumSettings, WindowValuesAndEnergy) {
    struct Case {
        FftWindowType type;
        double first, middle;
    } cases[] = {{FftWindowType::Rectangular, 1.0, 1.0}, {FftWindowType::Hamming, 0.08, 1.0},
                 {FftWindowType::Hann, 0.0, 1.0},        {FftWindowType::Blackman, 0.0, 1.0},
                 {FftWindowType::Harris, 0.00006, 1.0},  {FftWindowType::Triangular, 0.0, 1.0}};
    const int n = 129;  // odd, so the middle point is i = 64 exactly
    std::vector<double> w(n);
    for (const auto& c : cases) {
        const double e = fillWindow(c.type, n, w.data());
        EXPECT_NEAR(w[0], c.first, 1e-12) << static_cast<int>(c.type);
        EXPECT_NEAR(w[n - 1], c.first, 1e-12) << static_cast<int>(c.type);
        EXPECT_NEAR(w[64], c.middle, 1e-12) << static_cast<int>(c.type);
        double sum = 0;
        for (double v : w) sum += v * v;
        EXPECT_DOUBLE_EQ(e, sum);
    }
    // The triangle: 2i/(N−1) up to (N−1)/2, 2 − 2i/(N−1) above.
    fillWindow(FftWindowType::Triangular, 5, w.data());
    EXPECT_EQ(std::vector<double>(w.begin(), w.begin() + 5),
              (std::vector<double>{0.0, 0.5, 1.0, 0.5, 0.0}));
}

TEST(SpectrumSettings, Segments) {
    struct Case {
        int64_t samples;
        int n;
        bool overlap;
        int64_t segments, secondStart;
    } cases[] = {
        {100, 1024, false, 1, 1024},   // shorter than N: one padded segment
        {1024, 1024, false, 1, 1024},  //
        {1024, 1024, true, 2, 512},    // exactly N with overlap: the second half and zeros
        {3000, 1024, false, 3, 1024},  //
        {3000, 1024, true, 6, 512},
    };
    for (const auto& c : cases) {
        const SegmentPlan p = planSegments(c.samples, c.n, c.overlap);
        EXPECT_EQ(p.count, c.segments) << c.samples << " " << c.overlap;
        EXPECT_EQ(p.start(1), c.secondStart);
    }
}

TEST(SpectrumResults, PowerOfA64CycleSineIsAQuarterInItsBin) {
    SpectrumEngine e;
    VectorSource src({sine(1024, 64, 1024)});
    const auto& r = e.compute(request(FftResultType::Power, 1), src);
    ASSERT_TRUE(r.valid);
    ASSERT_EQ(r.curves.size(), 1u);
    EXPECT_EQ(r.points, 513);
    EXPECT_DOUBLE_EQ(r.xStep, 1.0);
    EXPECT_NEAR(r.curves[0].values[64], 0.25, 1e-6);
    EXPECT_NEAR(r.curves[0].values[63], 0.0, 1e-9);
    EXPECT_EQ(r.curves[0].caption, "U1:功率谱");
}

TEST(SpectrumResults, PowerAveragesOverSegmentsAndOverlap) {
    // Four whole segments of the same sine: the average is the single
    // segment's power; with overlap the last of eight half-steps is half zeros.
    SpectrumEngine e;
    VectorSource src({sine(4096, 16, 1024)});
    auto r = request(FftResultType::Power, 1);
    EXPECT_NEAR(e.compute(r, src).curves[0].values[16], 0.25, 1e-6);
    EXPECT_EQ(e.result().segments, 4);
    r.overlap = true;
    r.window = FftWindowType::Hann;
    const auto& o = e.compute(r, src);
    EXPECT_EQ(o.segments, 8);
    EXPECT_GT(o.curves[0].values[16], o.curves[0].values[40] * 1e4);
}

TEST(SpectrumResults, PowerAndPhase) {
    // cos → 0°, sin → −90° (a purely imaginary bin), at bin 8.
    SpectrumEngine e;
    VectorSource src({sine(256, 8, 256, 1.0, M_PI / 2), sine(256, 8, 256)});
    const auto& r = e.compute(request(FftResultType::PowerPhase, 2, 256), src);
    ASSERT_EQ(r.curves.size(), 4u);
    EXPECT_NEAR(r.curves[0].values[8], 0.25, 1e-6);
    EXPECT_NEAR(r.curves[1].values[8], 0.0, 1e-3);
    EXPECT_NEAR(r.curves[3].values[8], -90.0, 1e-3);
    EXPECT_EQ(r.curves[1].caption, "U1:相位");
}

TEST(SpectrumResults, CoherenceAndTransferOfPairs) {
    const auto x = sine(2048, 10, 1024);
    std::vector<double> doubled(x), zero(x.size(), 0.0), noise(x.size());
    for (auto& v : doubled) v *= 2;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (auto& v : noise) v = u(rng);
    SpectrumEngine e;
    // Pairs 1-2 and 3-4: identical channels, then a channel against zero.
    VectorSource src({x, doubled, noise, zero});
    auto req = request(FftResultType::Coherence, 4);
    req.window = FftWindowType::Hamming;
    const auto& coh = e.compute(req, src);
    ASSERT_EQ(coh.curves.size(), 2u);
    for (int b = 1; b < 512; b += 37) {
        EXPECT_NEAR(coh.curves[0].values[b], 1.0, 1e-5) << b;
        EXPECT_EQ(coh.curves[1].values[b], 0.0) << b;
    }
    req.result = FftResultType::Transfer;
    const auto& tf = e.compute(req, src);
    EXPECT_NEAR(tf.curves[0].values[10], 2.0, 1e-5);
    EXPECT_EQ(tf.curves[1].values[10], 0.0);
    // Cross power of x with 2x is twice the power of x.
    req.result = FftResultType::Power;
    const double power = e.compute(req, src).curves[0].values[10];
    req.result = FftResultType::CrossPower;
    EXPECT_NEAR(e.compute(req, src).curves[0].values[10], 2 * power, 1e-5);
}

TEST(SpectrumResults, TwoInputResultsNeedTwoChannels) {
    SpectrumEngine e;
    VectorSource src({sine(1024, 5, 1024)});
    for (auto t : {FftResultType::CrossPower, FftResultType::Coherence, FftResultType::Transfer,
                   FftResultType::FftCrossCorrelation, FftResultType::DirectCrossCorrelation}) {
        const auto& r = e.compute(request(t, 1), src);
        EXPECT_FALSE(r.valid) << static_cast<int>(t);
        EXPECT_TRUE(r.curves.empty());
    }
}

TEST(SpectrumResults, Correlations) {
    // A sine's autocorrelation is a cosine of the same period; lag 0 is 1.
    // From whole segments the FFT's is circular, and the overlap correction
    // N/(N − k) scales it.
    const int n = 1024;
    SpectrumEngine e;
    VectorSource src({sine(4 * n, 16, n)});
    for (auto t : {FftResultType::FftAutoCorrelation, FftResultType::DirectAutoCorrelation}) {
        const auto& r = e.compute(request(t, 1, n), src);
        ASSERT_TRUE(r.valid);
        EXPECT_NEAR(r.curves[0].values[0], 1.0, 1e-6);
        for (int k : {8, 16, 32, 100}) {
            const double scale = t == FftResultType::FftAutoCorrelation ? n / double(n - k) : 1.0;
            EXPECT_NEAR(r.curves[0].values[k], std::cos(2 * M_PI * 16 * k / n) * scale, 0.02)
                << static_cast<int>(t) << " lag " << k;
        }
        EXPECT_DOUBLE_EQ(r.xStep, 1.0 / n);
    }
    // A constant-zero channel: lag 0 divides by 1e-10 (FFT) or 1 (direct), all zeros.
    VectorSource zero({std::vector<double>(n, 0.0)});
    for (auto t : {FftResultType::FftAutoCorrelation, FftResultType::DirectAutoCorrelation}) {
        const auto& r = e.compute(request(t, 1, n), zero);
        for (double v : r.curves[0].values) ASSERT_EQ(v, 0.0);
    }
}

TEST(SpectrumResults, CrossCorrelationPeaksAtTheDelay) {
    // y is x delayed by 5 samples (random x, zeros before); both FFT and
    // direct cross-correlation peak at lag 5 (among the short lags: the
    // long ones average a few products and scatter widely), near the
    // correlation coefficient 1, whatever the sign of the lag-0 term.
    const int n = 1024, delay = 5;
    std::vector<double> x(n / 2), y(n / 2, 0.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (auto& v : x) v = u(rng);
    for (int i = delay; i < n / 2; ++i) y[i] = x[i - delay];
    SpectrumEngine e;
    VectorSource src({x, y});
    for (auto t : {FftResultType::FftCrossCorrelation, FftResultType::DirectCrossCorrelation}) {
        const auto& r = e.compute(request(t, 2, n), src);
        ASSERT_TRUE(r.valid);
        const auto v = r.curves[0].values;
        int best = 0;
        for (int k = 1; k < 64; ++k)
            if (v[k] > v[best]) best = k;
        EXPECT_EQ(best, delay) << static_cast<int>(t);
        EXPECT_NEAR(v[delay], 1.0, 0.05) << static_cast<int>(t);
    }
}

TEST(SpectrumResults, OctaveBands) {
    // Bin 64 of a 1024-point transform at 1 Hz per bin, third-octave bands
    // (d = 2^(1/6)): band j spans bins nearest(j/d) … nearest(j·d).
    SpectrumEngine e;
    VectorSource src({sine(1024, 64, 1024)});
    auto req = request(FftResultType::Octave, 1);
    req.bandN = 3;
    const auto& r = e.compute(req, src);
    const auto v = r.curves[0].values;
    EXPECT_NEAR(v[64], 0.25, 1e-6);  // bins 57 … 72
    EXPECT_NEAR(v[72], 0.25, 1e-6);  // bins 64 … 81
    EXPECT_LT(v[50], 1e-9);          // bins 45 … 56
    // b0 = 1, b1 = nearest(512 / d) = 456; outside them 0.1 × the smallest band.
    double smallest = 1e9;
    for (int j = 1; j <= 456; ++j) smallest = std::min(smallest, v[j]);
    EXPECT_DOUBLE_EQ(v[0], 0.1 * smallest);
    EXPECT_DOUBLE_EQ(v[457], 0.1 * smallest);
    EXPECT_DOUBLE_EQ(v[512], 0.1 * smallest);
}

TEST(SpectrumResults, OctaveBandsMatchPlainSumsBesideAStrongPeak) {
    // Weak noise beside a sine 10^6 times stronger: every band against its
    // plain sum of P² from the power spectrum, each within its own precision.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1e-6);
    std::vector<double> x = sine(8192, 100, 8192);
    for (double& v : x) v += noise(rng);
    VectorSource src({x});
    for (const int bandN : {1, 3, 10}) {
        SpectrumEngine power, octave;
        auto req = request(FftResultType::Power, 1, 8192);
        const auto p = power.compute(req, src).curves[0].values;
        req.result = FftResultType::Octave;
        req.bandN = bandN;
        const auto v = octave.compute(req, src).curves[0].values;
        const double d = std::pow(2.0, 0.5 / bandN);
        const int b1 = static_cast<int>(std::floor(4096 / d + 0.5));
        for (int j = 1; j <= b1; ++j) {
            const int k0 = static_cast<int>(std::floor(j / d + 0.5));
            const int k1 = std::min(4096, static_cast<int>(std::floor(j * d + 0.5)));
            double sum = 0;
            for (int k = k0; k <= k1; ++k) sum += p[k] * p[k];
            ASSERT_NEAR(v[j], std::sqrt(sum), 1e-9 * std::sqrt(sum) + 1e-300) << bandN << " band " << j;
        }
    }
}

TEST(SpectrumResults, AmplitudeDensity) {
    // Raw codes of a 12-bit card: one bin per code; a single channel's X is
    // in its engineering units (A + B × volts), several channels' in codes.
    std::vector<double> codes(1000, 1000.0);
    for (int i = 0; i < 250; ++i) codes[i] = 3000.0;
    SpectrumEngine e;
    VectorSource src({codes, codes, codes});
    auto req = request(FftResultType::AmplitudeDensity, 1);
    req.adBits = 12;
    req.vZero = 2048;
    req.vMax = 4095;
    req.coeA = 1.0;
    req.coeB = 10.0;
    const auto& one = e.compute(req, src);
    ASSERT_EQ(one.points, 4096);
    EXPECT_DOUBLE_EQ(one.curves[0].values[1000], 0.75);
    EXPECT_DOUBLE_EQ(one.curves[0].values[3000], 0.25);
    EXPECT_TRUE(one.xEngineering);
    EXPECT_NEAR(one.xFirst + 4095 * one.xStep, 1.0 + 10.0 * 5.0, 1e-9);  // full scale
    EXPECT_NEAR(one.xFirst + 2048 * one.xStep, 1.0, 1e-9);               // zero code
    req = request(FftResultType::AmplitudeDensity, 3);
    req.adBits = 16;  // 65536 bins leave room for two channels
    const auto& three = e.compute(req, src);
    EXPECT_EQ(three.curves.size(), 2u);
    EXPECT_FALSE(three.xEngineering);
    EXPECT_DOUBLE_EQ(three.xStep, 1.0);
    EXPECT_DOUBLE_EQ(three.curves[1].values[3000], 0.25);
}

}  // namespace

TEST(SpectrumResults, ASpreadComputationMatchesOneAtOnceAndKeepsTheShownResultTillDone) {
    // Random channels, read through a snapshot taken once; the channel list
    // names one channel twice (a pair of it with itself, two curves of it).
    const int n = 256, samples = 1500;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 4000.0);
    std::vector<std::vector<double>> ch(3, std::vector<double>(samples));
    for (auto& c : ch)
        for (auto& v : c) v = std::round(u(rng));
    const VectorSource src(ch);
    const VectorSource other({sine(n, 7, n)});
    for (int t = 0; t < kFftResultTypes; ++t) {
        SpectrumRequest r = request(static_cast<FftResultType>(t), 0, n);
        r.channels = {0, 0, 1, 2};
        r.names = {"Ua", "Ua", "Ub", "Uc"};
        r.overlap = true;
        r.adBits = 12;
        SpectrumEngine whole, spread;
        const SpectrumResult& expected = whole.compute(r, src);
        ASSERT_TRUE(expected.valid) << fftResultText(t);
        // The result shown before: a power spectrum of another signal.
        const auto before = spread.compute(request(FftResultType::Power, 1, n), other).curves[0].values;
        const std::vector<double> shown(before.begin(), before.end());
        SpectrumSnapshot snap;
        snap.take(src, r.channels, r.result == FftResultType::AmplitudeDensity);
        spread.begin(r, snap);
        int steps = 1;
        while (!spread.stepUnits(1)) {
            ++steps;
            ASSERT_TRUE(spread.busy());
            ASSERT_EQ(spread.result().type, FftResultType::Power) << fftResultText(t);
            ASSERT_TRUE(std::equal(shown.begin(), shown.end(),
                                   spread.result().curves[0].values.begin()))
                << fftResultText(t) << " step " << steps;
        }
        EXPECT_FALSE(spread.busy());
        EXPECT_EQ(steps, spread.units()) << fftResultText(t);
        EXPECT_GT(steps, 2) << fftResultText(t);
        const SpectrumResult& got = spread.result();
        ASSERT_EQ(got.type, expected.type);
        EXPECT_EQ(got.points, expected.points) << fftResultText(t);
        EXPECT_EQ(got.segments, expected.segments) << fftResultText(t);
        EXPECT_EQ(got.xStep, expected.xStep) << fftResultText(t);
        ASSERT_EQ(got.curves.size(), expected.curves.size()) << fftResultText(t);
        for (std::size_t c = 0; c < got.curves.size(); ++c) {
            EXPECT_EQ(got.curves[c].caption, expected.curves[c].caption);
            EXPECT_TRUE(std::ranges::equal(got.curves[c].values, expected.curves[c].values))
                << fftResultText(t) << " curve " << c;
        }
    }
    // What a snapshot did not take reads as zeros, and nothing past its end.
    SpectrumSnapshot snap;
    snap.take(src, std::vector<int>{2}, false);
    std::vector<double> out(4, -1.0);
    snap.values(1, 0, 4, out.data());
    EXPECT_EQ(out, std::vector<double>(4, 0.0));
    snap.values(2, samples - 2, 4, out.data());
    EXPECT_EQ(out, std::vector<double>(4, 0.0));
    snap.values(2, samples - 4, 4, out.data());
    EXPECT_EQ(out, std::vector<double>(ch[2].end() - 4, ch[2].end()));
}
