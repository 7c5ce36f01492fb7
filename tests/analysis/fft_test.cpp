// The FFT against a plain DFT in double precision on seeded random data.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "analysis/fft.h"

using namespace movanta::analysis;

namespace {

using cd = std::complex<double>;

/// The plain transform of bin k: Σ x[n]·e^(∓j2πnk/N), divided by N inverse.
cd dftBin(const std::vector<float>& re, const std::vector<float>& im, int k, bool inverse) {
    const int n = static_cast<int>(re.size());
    cd sum = 0;
    for (int t = 0; t < n; ++t) {
        // The angle reduced exactly in integers, so the reference stays exact at 32768.
        const double a = 2.0 * M_PI * static_cast<double>((static_cast<int64_t>(t) * k) % n) / n;
        sum += cd(re[t], im[t]) * cd(std::cos(a), inverse ? std::sin(a) : -std::sin(a));
    }
    return inverse ? sum / static_cast<double>(n) : sum;
}

struct Signal {
    std::vector<float> re, im;
};

Signal randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Signal s{std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) {
        s.re[i] = u(rng);
        s.im[i] = u(rng);
    }
    return s;
}

/// ‖X − X_ref‖ / ‖X_ref‖ over the bins compared (every bin up to 4096
/// points, 97 spread bins above, where the reference is O(N) per bin).
double relativeError(const Signal& in, const Signal& out, bool inverse) {
    const int n = static_cast<int>(in.re.size());
    const int step = n <= 4096 ? 1 : n / 97 + 1;
    double err = 0, ref = 0;
    for (int k = 0; k < n; k += step) {
        const cd want = dftBin(in.re, in.im, k, inverse);
        const cd got(out.re[k], out.im[k]);
        err += std::norm(got - want);
        ref += std::norm(want);
    }
    return std::sqrt(err / ref);
}

TEST(Fft, MatchesPlainDftAtEveryLengthBothWays) {
    for (int n = 2; n <= kFftMaxLength; n *= 2) {
        for (const bool inverse : {false, true}) {
            const Signal in = randomSignal(n, static_cast<unsigned>(n) + inverse);
            Signal out = in;
            ASSERT_TRUE(fft(out.re.data(), out.im.data(), n, inverse));
            EXPECT_LT(relativeError(in, out, inverse), 1e-5) << "N=" << n << " inverse=" << inverse;
        }
    }
}

TEST(Fft, InverseUndoesForward) {
    for (const int n : {8, 1024, 32768}) {
        const Signal in = randomSignal(n, 7);
        Signal s = in;
        fft(s.re.data(), s.im.data(), n);
        fft(s.re.data(), s.im.data(), n, true);
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max({worst, double(std::fabs(s.re[i] - in.re[i])),
                              double(std::fabs(s.im[i] - in.im[i]))});
        EXPECT_LT(worst, 1e-5) << n;
    }
}

TEST(Fft, SingleToneLandsInItsBin) {
    // A unit cosine of 3 cycles in 64 points: N/2 in bins 3 and 61, zero elsewhere.
    const int n = 64;
    std::vector<float> re(n), im(n, 0.0f);
    for (int i = 0; i < n; ++i) re[i] = static_cast<float>(std::cos(2 * M_PI * 3 * i / n));
    fft(re.data(), im.data(), n);
    for (int k = 0; k < n; ++k) {
        const double want = (k == 3 || k == 61) ? 32.0 : 0.0;
        EXPECT_NEAR(re[k], want, 1e-4) << k;
        EXPECT_NEAR(im[k], 0.0, 1e-4) << k;
    }
}

TEST(Fft, RealTransformMatchesPlainDftOfTheRealSignal) {
    for (int n = 4; n <= kFftMaxLength; n *= 2) {
        Signal in = randomSignal(n, static_cast<unsigned>(n) + 11);
        std::fill(in.im.begin(), in.im.end(), 0.0f);
        Signal out = in;
        ASSERT_TRUE(fftReal(out.re.data(), out.im.data(), n));
        // Bins 0 … N/2 against the reference; the upper half is their mirror.
        const int step = n <= 4096 ? 1 : n / 97 + 1;
        double err = 0, ref = 0;
        for (int k = 0;; k = std::min(k + step, n / 2)) {  // N/2 always among them
            const cd want = dftBin(in.re, in.im, k, false);
            err += std::norm(cd(out.re[k], out.im[k]) - want);
            ref += std::norm(want);
            if (k == n / 2) break;
        }
        EXPECT_LT(std::sqrt(err / ref), 1e-5) << "N=" << n;
    }
    std::vector<float> re(8, 1.0f), im(8, 2.0f);
    EXPECT_FALSE(fftReal(re.data(), im.data(), 2));
    EXPECT_FALSE(fftReal(re.data(), im.data(), 6));
    EXPECT_EQ(re[0], 1.0f);
}

TEST(Fft, LengthsItDoesNotTakeLeaveTheDataUntouched) {
    for (const int n : {0, 1, 3, 6, 1000, 65536, -8}) {
        std::vector<float> re(70000, 1.5f), im(70000, -2.5f);
        EXPECT_FALSE(fft(re.data(), im.data(), n)) << n;
        EXPECT_FALSE(fftLengthValid(n)) << n;
        for (std::size_t i = 0; i < re.size(); i += 997) {
            ASSERT_EQ(re[i], 1.5f);
            ASSERT_EQ(im[i], -2.5f);
        }
    }
}

}  // namespace
