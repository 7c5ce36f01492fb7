// Plain models of the analysis formulas, written straight from their
// definitions and sharing nothing with the code under test: the tests compare
// the optimised routines with them on random data.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace movanta::testing {

/// Synchronisation with a whole-microsecond frame period `T` and channel
/// delay `d`, in exact integer arithmetic: q(t) × 2T² is an integer.
inline void referenceSynchronise(std::vector<uint16_t>& w, int stride, int frames, int analog,
                                 int64_t T, int64_t d, int64_t fullScale) {
    if (frames < 3) return;
    const std::vector<uint16_t> old = w;
    auto x = [&](int j, int k) { return static_cast<int64_t>(old[j * stride + k]); };
    auto q = [&](int64_t a, int64_t b, int64_t c, int64_t t) {
        const int64_t num =
            2 * T * T * a + (4 * (b - a) - (c - a)) * t * T + ((c - a) - 2 * (b - a)) * t * t;
        const int64_t v = num / (2 * T * T);  // C++ division truncates toward zero
        return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, fullScale));
    };
    for (int k = 1; k < analog; ++k) {
        const int64_t tau = k * d;
        w[0 * stride + k] = q(x(0, k), x(1, k), x(2, k), -tau);
        for (int j = 1; j <= frames - 2; ++j)
            w[j * stride + k] = q(x(j - 1, k), x(j, k), x(j + 1, k), T - tau);
        w[(frames - 1) * stride + k] =
            q(x(frames - 3, k), x(frames - 2, k), x(frames - 1, k), 2 * T - tau);
    }
}

/// The FIR pass on one channel of the view buffer, in place, as it is
/// described: an N-word window pre-filled before the span, shifted by one
/// word per output, the sum taken in single precision in tap order.
inline void referenceFir(std::vector<uint16_t>& w, int stride, int frames, int ch,
                         const std::vector<float>& c, int p, int q, float fullScale) {
    const int N = static_cast<int>(c.size());
    const int e = (N - 1) / 2 - 1;
    auto addr = [&](long j) {
        long r = j % frames;
        if (r < 0) r += frames;
        return static_cast<std::size_t>(r) * stride + ch;
    };
    std::vector<uint16_t> window(N);
    for (int m = 0; m < N - 1; ++m) window[m + 1] = w[addr(static_cast<long>(p) + e - N + 1 + m)];
    for (int i = p; i <= q; ++i) {
        for (int m = 0; m + 1 < N; ++m) window[m] = window[m + 1];
        window[N - 1] = i + e >= frames ? 0 : w[addr(i + e)];
        float y = 0.0f;
        for (int k = 1; k <= N; ++k) {
            const float term = c[k - 1] * static_cast<float>(window[N - k]);
            y = y + term;
        }
        if (y < 0.0f) y = 0.0f;
        if (y > fullScale) y = fullScale;
        w[addr(i)] = static_cast<uint16_t>(std::trunc(y));
    }
}

/// The windowed-sinc taps c[1..N] (element i − 1), window 0 Rectangle,
/// 1 Triangle, 2 Hanning, 3 Hamming, 4 Blackman.
inline std::vector<float> referenceTaps(int N, double fc, double fs, int window) {
    const double pi = 4 * std::atan(1.0);
    const double wc = 2 * pi * fc / fs;
    const int n = (N - 1) / 2;
    std::vector<float> c;
    for (int i = 1; i <= N; ++i) {
        const double h = i == n ? wc / pi : std::sin(wc * (i - n)) / (pi * (i - n));
        const double w = window == 1   ? 1 - 2.0 * std::abs(i - n) / N
                         : window == 2 ? 0.5 * (1 - std::cos(pi * i / n))
                         : window == 3 ? 0.54 - 0.46 * std::cos(pi * i / n)
                         : window == 4
                             ? 0.42 - 0.5 * std::cos(pi * i / n) + 0.08 * std::cos(2 * pi * i / n)
                             : 1.0;
        c.push_back(static_cast<float>(h * w));
    }
    return c;
}

inline void referenceSpike(std::vector<uint16_t>& w, int stride, int ch, int p, int q) {
    uint16_t b = 0, c = 0;  // the two previous input words
    for (int i = p; i <= q; ++i) {
        const uint16_t x = w[i * stride + ch];
        const uint16_t m = std::max(b, c);
        if (i >= p + 2 && x >= m) w[i * stride + ch] = m;
        c = b;
        b = x;
    }
}

inline void referenceIirFloat(std::vector<uint16_t>& w, int stride, int ch, int p, int q,
                              double a) {
    double y = w[p * stride + ch];
    for (int i = p + 1; i <= q; ++i) {
        y = w[i * stride + ch] * (1 - a) + y * a;
        w[i * stride + ch] = static_cast<uint16_t>(std::trunc(y));
    }
}

inline void referenceIirInteger(std::vector<uint16_t>& w, int stride, int ch, int p, int q,
                                int64_t A) {
    int64_t v = static_cast<int64_t>(w[p * stride + ch]) * 1000000;
    w[p * stride + ch] = static_cast<uint16_t>((v + 500000) / 1000000);
    for (int i = p + 1; i <= q; ++i) {
        v = (v * A + 500000) / 1000000 + static_cast<int64_t>(w[i * stride + ch]) * (1000000 - A);
        w[i * stride + ch] = static_cast<uint16_t>((v + 500000) / 1000000);
    }
}

/// The derived channels of one source channel x over M samples.
inline std::vector<uint16_t> referenceIntegral(const std::vector<int64_t>& x, int64_t Z, int64_t F,
                                               int64_t D, bool removeMean) {
    std::vector<uint16_t> y;
    int64_t S = 0;
    for (std::size_t j = 0; j < x.size(); ++j) {
        S = S + x[j] - Z;
        const int64_t v = removeMean ? S - S / static_cast<int64_t>(j + 1) : S;
        y.push_back(static_cast<uint16_t>(std::clamp(v / D + Z, int64_t{0}, F)));
    }
    return y;
}

inline std::vector<uint16_t> referenceDifference(const std::vector<int64_t>& x, int64_t Z,
                                                 int64_t F, int64_t D, int64_t K) {
    std::vector<uint16_t> y;
    for (std::size_t j = 0; j < x.size(); ++j) {
        const int64_t v = static_cast<int64_t>(j) < K ? Z : (x[j] - x[j - K]) / D + Z;
        y.push_back(static_cast<uint16_t>(std::clamp(v, int64_t{0}, F)));
    }
    return y;
}

/// The default divisor of a channel's integral (running values with the
/// mean removed) or difference (lag 1).
inline int64_t referenceDivisor(const std::vector<int64_t>& x, int64_t Z, int64_t F,
                                bool integral) {
    std::vector<int64_t> v;
    int64_t S = 0;
    for (std::size_t j = 0; j < x.size(); ++j) {
        S += x[j] - Z;
        if (integral)
            v.push_back(S - S / static_cast<int64_t>(j + 1));
        else if (j >= 1)
            v.push_back(x[j] - x[j - 1]);
    }
    const int64_t vmin = v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    const int64_t vmax = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    return std::max<int64_t>({vmax / (F - Z) + 1, (Z - vmin - 1) / Z + 1, 1});
}

}  // namespace movanta::testing
