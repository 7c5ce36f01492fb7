#include "analysis/fft.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace movanta::analysis {

namespace {

constexpr float kS = 0.70710678118654752f;  // cos 45°
// Lengths from 2^kTiledFrom on, whose data outgrow the first-level cache,
// are put in order tile by tile; shorter ones by a list of swaps.
constexpr int kTiledFrom = 13;

/// Twiddles of every radix-8 stage: for the stage over spans of L points
/// (Q = L/8 butterflies per span), W_L^(q·j) for q = 1 … 7 and j < Q, each q
/// in a run of its own so that the butterfly loop reads them in order.
/// Computed in double precision and rounded once.
struct Twiddles {
    std::vector<float> re, im;
    std::array<std::size_t, 16> offset{};  // by log2 L
    /// The pairs (k, bitrev(k)), k < bitrev(k), of every length, by log2 N:
    /// the final reordering then only moves data.
    std::array<std::vector<uint32_t>, 16> swaps;

    Twiddles() {
        std::size_t total = 0;
        for (int lg = 3; lg <= 15; ++lg) {
            offset[lg] = total;
            total += 7 * (std::size_t{1} << (lg - 3));
        }
        re.resize(total);
        im.resize(total);
        for (int lg = 3; lg <= 15; ++lg) {
            const std::size_t L = std::size_t{1} << lg, Q = L / 8;
            for (std::size_t q = 1; q < 8; ++q)
                for (std::size_t j = 0; j < Q; ++j) {
                    const double a = -2.0 * M_PI * static_cast<double>(q * j) / static_cast<double>(L);
                    re[offset[lg] + (q - 1) * Q + j] = static_cast<float>(std::cos(a));
                    im[offset[lg] + (q - 1) * Q + j] = static_cast<float>(std::sin(a));
                }
        }
        for (int lg = 1; lg < kTiledFrom; ++lg) {  // longer ones are reordered tile by tile
            const uint32_t n = 1u << lg;
            for (uint32_t k = 1; k + 1 < n; ++k) {
                uint32_t r = 0;
                for (int b = 0; b < lg; ++b)
                    if (k & (1u << b)) r |= 1u << (lg - 1 - b);
                if (k < r) swaps[lg].push_back(k << 16 | r);
            }
        }
    }
};

const Twiddles& twiddles() {
    static const Twiddles t;
    return t;
}

/// The eight-point transform of a0 … a7 (in place, by reference), its
/// outputs left in bit-reversed order: a[s] holds Y[bitrev3(s)], so that
/// after all stages one bit reversal orders the whole result.
struct Eight {
    float r[8], i[8];
    void run() {
        // a_m ± a_(m+4); the differences turned by W8^m.
        float br[4], bi[4], cr[4], ci[4];
        for (int m = 0; m < 4; ++m) {
            br[m] = r[m] + r[m + 4];
            bi[m] = i[m] + i[m + 4];
            cr[m] = r[m] - r[m + 4];
            ci[m] = i[m] - i[m + 4];
        }
        {  // W8^1 = s(1 − j), W8^2 = −j, W8^3 = s(−1 − j)
            const float x1 = cr[1], y1 = ci[1];
            cr[1] = kS * (x1 + y1);
            ci[1] = kS * (y1 - x1);
            const float x2 = cr[2], y2 = ci[2];
            cr[2] = y2;
            ci[2] = -x2;
            const float x3 = cr[3], y3 = ci[3];
            cr[3] = kS * (y3 - x3);
            ci[3] = -kS * (x3 + y3);
        }
        // Two four-point transforms: even outputs from b, odd ones from c.
        four(br, bi, 0);  // Y0 Y4 Y2 Y6 → slots 0 1 2 3
        four(cr, ci, 4);  // Y1 Y5 Y3 Y7 → slots 4 5 6 7
    }
    void four(const float* xr, const float* xi, int at) {
        const float d0r = xr[0] + xr[2], d0i = xi[0] + xi[2];
        const float d1r = xr[1] + xr[3], d1i = xi[1] + xi[3];
        const float e0r = xr[0] - xr[2], e0i = xi[0] - xi[2];
        const float e1r = xi[1] - xi[3], e1i = xr[3] - xr[1];  // (x1 − x3)·(−j)
        r[at + 0] = d0r + d1r;
        i[at + 0] = d0i + d1i;
        r[at + 1] = d0r - d1r;
        i[at + 1] = d0i - d1i;
        r[at + 2] = e0r + e1r;
        i[at + 2] = e0i + e1i;
        r[at + 3] = e0r - e1r;
        i[at + 3] = e0i - e1i;
    }
};

// Slot s of an eight-point butterfly holds output q = bitrev3(s).
constexpr int kSlotOutput[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// The butterflies j … j + B − 1 of a span whose eight inputs (and twiddle
/// runs) lie `Q` apart: r[m·Q + j] for m = 0 … 7.
template <int B>
inline void radix8Run(float* __restrict r, float* __restrict i, int Q, int j,
                      const float* __restrict twr, const float* __restrict twi) {
    // Long spans put the eight inputs, and the twiddle runs, a power of two
    // apart, where they share cache sets; they are taken a cache line at a
    // time into this block so that none is evicted before it is used up.
    alignas(64) float ar[8][B], ai[8][B], wr[7][B], wi[7][B];
    for (int m = 0; m < 8; ++m)
        for (int t = 0; t < B; ++t) {
            ar[m][t] = r[m * Q + j + t];
            ai[m][t] = i[m * Q + j + t];
        }
    for (int q = 0; q < 7; ++q)
        for (int t = 0; t < B; ++t) {
            wr[q][t] = twr[q * Q + j + t];
            wi[q][t] = twi[q * Q + j + t];
        }
    for (int t = 0; t < B; ++t) {
        Eight e;
        for (int m = 0; m < 8; ++m) {
            e.r[m] = ar[m][t];
            e.i[m] = ai[m][t];
        }
        e.run();
        ar[0][t] = e.r[0];
        ai[0][t] = e.i[0];
        for (int s = 1; s < 8; ++s) {
            const int q = kSlotOutput[s] - 1;
            ar[s][t] = e.r[s] * wr[q][t] - e.i[s] * wi[q][t];
            ai[s][t] = e.r[s] * wi[q][t] + e.i[s] * wr[q][t];
        }
    }
    for (int m = 0; m < 8; ++m)
        for (int t = 0; t < B; ++t) {
            r[m * Q + j + t] = ar[m][t];
            i[m * Q + j + t] = ai[m][t];
        }
}

/// One radix-8 stage over spans of L points with twiddles.
__attribute__((noinline)) void radix8(float* __restrict re, float* __restrict im, int n, int L,
                                      const float* __restrict twr, const float* __restrict twi) {
    const int Q = L / 8;
    constexpr int B = 16;
    for (int g = 0; g < n; g += L) {
        float* __restrict r = re + g;
        float* __restrict i = im + g;
        if (Q % B == 0) {
            for (int j = 0; j < Q; j += B) radix8Run<B>(r, i, Q, j, twr, twi);
            continue;
        }
#if defined(__GNUC__) && !defined(__clang__)  // clang has no such hint
#pragma GCC ivdep
#endif
        for (int j = 0; j < Q; ++j) {
            Eight e;
            for (int m = 0; m < 8; ++m) {
                e.r[m] = r[j + m * Q];
                e.i[m] = i[j + m * Q];
            }
            e.run();
            r[j] = e.r[0];
            i[j] = e.i[0];
            for (int s = 1; s < 8; ++s) {
                const int q = kSlotOutput[s];
                const float wr = twr[(q - 1) * Q + j], wi = twi[(q - 1) * Q + j];
                r[j + s * Q] = e.r[s] * wr - e.i[s] * wi;
                i[j + s * Q] = e.r[s] * wi + e.i[s] * wr;
            }
        }
    }
}

/// The last stage when it is radix 8: spans of eight points, no twiddles.
__attribute__((noinline)) void radix8Last(float* __restrict re, float* __restrict im, int n) {
    for (int g = 0; g < n; g += 8) {
        Eight e;
        for (int m = 0; m < 8; ++m) {
            e.r[m] = re[g + m];
            e.i[m] = im[g + m];
        }
        e.run();
        for (int s = 0; s < 8; ++s) {
            re[g + s] = e.r[s];
            im[g + s] = e.i[s];
        }
    }
}

/// The last stage when it is radix 4: spans of four points, outputs in
/// bit-reversed order (Y0 Y2 Y1 Y3).
void radix4Last(float* __restrict re, float* __restrict im, int n) {
    for (int g = 0; g < n; g += 4) {
        float* r = re + g;
        float* i = im + g;
        const float d0r = r[0] + r[2], d0i = i[0] + i[2];
        const float d1r = r[1] + r[3], d1i = i[1] + i[3];
        const float e0r = r[0] - r[2], e0i = i[0] - i[2];
        const float e1r = i[1] - i[3], e1i = r[3] - r[1];
        r[0] = d0r + d1r;
        i[0] = d0i + d1i;
        r[1] = d0r - d1r;
        i[1] = d0i - d1i;
        r[2] = e0r + e1r;
        i[2] = e0i + e1i;
        r[3] = e0r - e1r;
        i[3] = e0i - e1i;
    }
}

void radix2Last(float* __restrict re, float* __restrict im, int n) {
    for (int g = 0; g < n; g += 2) {
        const float ar = re[g], ai = im[g], br = re[g + 1], bi = im[g + 1];
        re[g] = ar + br;
        im[g] = ai + bi;
        re[g + 1] = ar - br;
        im[g + 1] = ai - bi;
    }
}

void bitReverse(float* __restrict re, float* __restrict im, const std::vector<uint32_t>& swaps) {
    for (const uint32_t pair : swaps) {
        const uint32_t k = pair >> 16, r = pair & 0xFFFF;
        const float tr = re[k], ti = im[k];
        re[k] = re[r];
        im[k] = im[r];
        re[r] = tr;
        im[r] = ti;
    }
}

/// Reverses the bit order of the indices of a length of 2^lg ≥ 256 tile by
/// tile: index (a, b, c) with a the top 4 bits and c the low 4 bits goes to
/// (rev c, rev b, rev a). Every tile is read and written a cache line (16
/// floats, one c or one rev a run) at a time; swapping entry by entry would
/// jump by half the length at every step, into the same few cache sets.
void bitReverseTiled(float* __restrict re, float* __restrict im, int lg) {
    constexpr int t = 4, T = 1 << t;
    const int mid = lg - 2 * t;
    const int hi = lg - t;
    auto rev = [](int v, int bits) {
        int r = 0;
        for (int k = 0; k < bits; ++k)
            if (v & (1 << k)) r |= 1 << (bits - 1 - k);
        return r;
    };
    static constexpr std::array<uint8_t, T> kRev4 = {0, 8, 4, 12, 2, 10, 6, 14,
                                                     1, 9, 5, 13, 3, 11, 7, 15};
    alignas(64) float ar[T][T], ai[T][T], br[T][T], bi[T][T];
    for (int b = 0; b < (1 << mid); ++b) {
        const int rb = rev(b, mid);
        if (rb < b) continue;
        for (int a = 0; a < T; ++a)
            for (int c = 0; c < T; ++c) {
                const int x = (a << hi) | (b << t) | c, y = (a << hi) | (rb << t) | c;
                ar[a][c] = re[x];
                ai[a][c] = im[x];
                br[a][c] = re[y];
                bi[a][c] = im[y];
            }
        for (int a = 0; a < T; ++a)
            for (int c = 0; c < T; ++c) {
                const int x = (a << hi) | (b << t) | c, y = (a << hi) | (rb << t) | c;
                re[y] = ar[kRev4[c]][kRev4[a]];
                im[y] = ai[kRev4[c]][kRev4[a]];
                re[x] = br[kRev4[c]][kRev4[a]];
                im[x] = bi[kRev4[c]][kRev4[a]];
            }
    }
}

void forward(float* re, float* im, int n) {
    const Twiddles& tw = twiddles();
    int lg = 0;
    while ((1 << lg) < n) ++lg;
    int L = n, left = lg;
    while (left > 3) {
        radix8(re, im, n, L, tw.re.data() + tw.offset[left], tw.im.data() + tw.offset[left]);
        L /= 8;
        left -= 3;
    }
    switch (left) {
        case 3: radix8Last(re, im, n); break;
        case 2: radix4Last(re, im, n); break;
        case 1: radix2Last(re, im, n); break;
        default: break;
    }
    if (lg >= kTiledFrom)
        bitReverseTiled(re, im, lg);
    else
        bitReverse(re, im, tw.swaps[lg]);
}

}  // namespace

bool fftLengthValid(int n) {
    return n >= kFftMinLength && n <= kFftMaxLength && (n & (n - 1)) == 0;
}

bool fft(float* re, float* im, int n, bool inverse) {
    if (!fftLengthValid(n) || !re || !im) return false;
    if (!inverse) {
        forward(re, im, n);
        return true;
    }
    // The inverse is the forward transform with the parts exchanged on the
    // way in and out: swap(F(swap(x))) reverses the kernel's sign.
    forward(im, re, n);
    const float scale = 1.0f / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
        re[k] *= scale;
        im[k] *= scale;
    }
    return true;
}

}  // namespace movanta::analysis
