#include "spectral.h"

#include <cmath>
#include <numbers>

namespace movanta::signalprcs {
namespace {

bool powerOfTwo(size_t n) { return n && !(n & (n - 1)); }

// exp(∓2πik/n) for k = 0 … n−1, each computed directly so that no error
// accumulates along the table.
std::vector<Complex> twiddles(size_t n, bool inverse) {
    std::vector<Complex> w(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t k = 0; k < n; ++k) {
        double a = 2.0 * std::numbers::pi * double(k) / double(n);
        w[k] = Complex(std::cos(a), sign * std::sin(a));
    }
    return w;
}

void radix2(std::vector<Complex>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    const std::vector<Complex> w = twiddles(n, inverse);
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                Complex u = a[i + k], v = a[i + k + len / 2] * w[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// Any length as a convolution with a chirp, done with power-of-two transforms.
void bluestein(std::vector<Complex>& a, bool inverse) {
    const size_t n = a.size();
    size_t m = 1;
    while (m < 2 * n - 1) m <<= 1;
    const double sign = inverse ? 1.0 : -1.0;
    std::vector<Complex> chirp(n);
    for (size_t k = 0; k < n; ++k) {
        // k² mod 2n keeps the angle small and exact for long transforms.
        unsigned long long k2 = (static_cast<unsigned long long>(k) * k) % (2 * n);
        double ang = std::numbers::pi * double(k2) / double(n);
        chirp[k] = Complex(std::cos(ang), sign * std::sin(ang));
    }
    std::vector<Complex> p(m), q(m);
    for (size_t k = 0; k < n; ++k) p[k] = a[k] * chirp[k];
    q[0] = std::conj(chirp[0]);
    for (size_t k = 1; k < n; ++k) q[k] = q[m - k] = std::conj(chirp[k]);
    radix2(p, false);
    radix2(q, false);
    for (size_t k = 0; k < m; ++k) p[k] *= q[k];
    radix2(p, true);
    for (size_t k = 0; k < n; ++k) a[k] = p[k] / double(m) * chirp[k];
}

std::vector<double> taper(int len, Taper kind) {
    std::vector<double> w(static_cast<size_t>(len));
    const double step = 2.0 * std::numbers::pi / double(len - 1);
    for (int k = 0; k < len; ++k)
        w[size_t(k)] = kind == Taper::Hamming ? 0.54 - 0.46 * std::cos(step * k)
                                              : 0.5 - 0.5 * std::cos(step * k);
    return w;
}

}  // namespace

void fft(std::vector<Complex>& a, bool inverse) {
    if (a.size() <= 1) return;
    if (powerOfTwo(a.size())) {
        radix2(a, inverse);
    } else {
        bluestein(a, inverse);
    }
}

bool welch(const std::vector<double>& x0, const std::vector<double>& y0, int segLen, int nfft,
           Taper kind, double fs, WelchSums& out) {
    if (segLen < 4 || nfft < segLen) return false;
    const bool two = !y0.empty();
    if (two && y0.size() != x0.size()) return false;
    std::vector<double> x = x0, y = y0;
    if (x.size() < size_t(segLen)) {
        x.resize(size_t(segLen), 0.0);
        if (two) y.resize(size_t(segLen), 0.0);
    }
    const std::vector<double> w = taper(segLen, kind);
    double winSq = 0;
    for (double v : w) winSq += v * v;
    const double winMeanSq = winSq / segLen;
    const size_t n = size_t(nfft);
    const size_t hop = size_t(segLen - segLen / 2);

    std::vector<double> pxx(n, 0.0), pyy(n, 0.0);
    std::vector<Complex> pxy(n, Complex{});
    std::vector<Complex> fx(n), fy(n);
    int segments = 0;
    for (size_t start = 0; start + size_t(segLen) <= x.size(); start += hop) {
        std::fill(fx.begin(), fx.end(), Complex{});
        for (int k = 0; k < segLen; ++k) fx[size_t(k)] = w[size_t(k)] * x[start + size_t(k)];
        fft(fx);
        if (two) {
            std::fill(fy.begin(), fy.end(), Complex{});
            for (int k = 0; k < segLen; ++k) fy[size_t(k)] = w[size_t(k)] * y[start + size_t(k)];
            fft(fy);
        }
        for (size_t k = 0; k < n; ++k) {
            pxx[k] += fx[k].real() * fx[k].real() + fx[k].imag() * fx[k].imag();
            if (two) {
                pyy[k] += fy[k].real() * fy[k].real() + fy[k].imag() * fy[k].imag();
                pxy[k] += fy[k] * std::conj(fx[k]);
            }
        }
        ++segments;
    }
    // One-sided: each frequency takes its mirror's share (the mirror of a
    // cross term is conjugated); 0 and, for even lengths, Fs/2 have none.
    const size_t half = n % 2 == 0 ? n / 2 + 1 : (n + 1) / 2;
    const size_t lastMirrored = n % 2 == 0 ? half - 1 : half;
    out.pxx.assign(pxx.begin(), pxx.begin() + long(half));
    out.pyy.assign(pyy.begin(), pyy.begin() + long(half));
    out.pxy.assign(pxy.begin(), pxy.begin() + long(half));
    for (size_t k = 1; k < lastMirrored; ++k) {
        out.pxx[k] += pxx[n - k];
        out.pyy[k] += pyy[n - k];
        out.pxy[k] += std::conj(pxy[n - k]);
    }
    out.freq.resize(half);
    for (size_t k = 0; k < half; ++k) out.freq[k] = double(k) * (fs / double(n));
    out.scale = segments * double(segLen) * fs * winMeanSq;
    return segments > 0;
}

bool powerSpectrum(const std::vector<double>& x, int nfft, double fs, std::vector<double>& pxx,
                   std::vector<double>& freq) {
    const long n = long(x.size());
    const int segLen = int(double(n - 3) * 2.0 / 9.0);  // toward zero
    WelchSums s;
    if (!welch(x, {}, segLen, std::max(nfft, segLen), Taper::Hamming, fs, s)) return false;
    pxx.resize(s.pxx.size());
    for (size_t k = 0; k < pxx.size(); ++k) pxx[k] = s.pxx[k] / s.scale;
    freq = std::move(s.freq);
    return true;
}

bool crossEstimate(const std::vector<double>& x, const std::vector<double>& y, int nfft, double fs,
                   CrossKind kind, std::vector<double>& out, std::vector<double>& freq) {
    if (y.size() != x.size() || x.empty()) return false;
    WelchSums s;
    if (!welch(x, y, nfft, nfft, Taper::Hann, fs, s)) return false;
    out.resize(s.pxy.size());
    for (size_t k = 0; k < out.size(); ++k) {
        switch (kind) {
        case CrossKind::CrossSpectrum:
            out[k] = std::abs(s.pxy[k] / s.scale);
            break;
        case CrossKind::Transfer:
            out[k] = std::abs(s.pxy[k] / s.pxx[k]);
            break;
        case CrossKind::Coherence: {
            const Complex c = s.pxy[k];
            out[k] = (c * std::conj(c)).real() / s.pxx[k] / s.pyy[k];
            break;
        }
        }
    }
    freq = std::move(s.freq);
    return true;
}

bool correlation(const std::vector<double>& x, const std::vector<double>& y, double fs,
                 std::vector<double>& r, std::vector<double>& lags) {
    const size_t n = x.size();
    const bool cross = !y.empty();
    if (n < 2 || (cross && y.size() != n)) return false;
    const size_t maxlag = n - 1;
    size_t m = 1;
    while (m < n + maxlag) m <<= 1;
    // R(k) = Σ x(i + k)·y(i) for k = −maxlag … maxlag, through transforms of
    // the zero-padded signals.
    std::vector<Complex> a(m), b(m);
    for (size_t i = 0; i < n; ++i) {
        a[i] = x[i];
        b[i] = cross ? y[i] : x[i];
    }
    fft(a);
    fft(b);
    for (size_t k = 0; k < m; ++k) a[k] *= std::conj(b[k]);
    fft(a, true);
    r.resize(2 * maxlag + 1);
    for (size_t j = 0; j <= 2 * maxlag; ++j) {
        long lag = long(j) - long(maxlag);
        size_t at = lag >= 0 ? size_t(lag) : m - size_t(-lag);
        r[j] = a[at].real() / double(m);
    }
    double norm;
    if (cross) {
        double sx = 0, sy = 0;
        for (size_t i = 0; i < n; ++i) {
            sx += x[i] * x[i];
            sy += y[i] * y[i];
        }
        norm = std::sqrt(sx * sy);
    } else {
        norm = r[maxlag];
    }
    // A silent signal has no normalised correlation: the values stay NaN and
    // the display says so.
    for (double& v : r) v /= norm;
    lags.resize(r.size());
    for (size_t j = 0; j < r.size(); ++j) lags[j] = (double(j) - double(maxlag)) / fs;
    return true;
}

}  // namespace movanta::signalprcs
