#include "analysis/spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/fft.h"
#include "base/gbk.h"
#include "base/numbers.h"

namespace movanta::analysis {

namespace {

constexpr std::string_view kWindowTexts[kFftWindowTypes] = {
    "矩形窗", "Hamming窗", "Hann窗", "Blackman窗", "Harris窗", "三角窗"};
constexpr std::string_view kResultTexts[kFftResultTypes] = {
    "功率谱",     "功率谱+相位", "互功率谱",   "相干函数",  "传递函数",    "FFT自相关",
    "FFT互相关", "直接自相关",  "直接互相关", "1/N倍频谱", "幅度概率密度"};
// The result's short name in curve captions.
constexpr std::string_view kShortNames[kFftResultTypes] = {
    "功率谱", "功率", "互功率谱", "相干", "传递函数", "自相关",
    "互相关", "自相关", "互相关", "倍频谱", "概率密度"};

constexpr int kRun = 4096;  // samples fetched at a time by the direct correlations
constexpr int kMaxCodes = 131080;  // histogram bins × channels at most

int64_t nearest(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

}  // namespace

std::string_view fftWindowText(int index) {
    return index >= 0 && index < kFftWindowTypes ? kWindowTexts[index] : std::string_view{};
}

std::string_view fftResultText(int index) {
    return index >= 0 && index < kFftResultTypes ? kResultTexts[index] : std::string_view{};
}

int fftResultInputs(FftResultType t) {
    switch (t) {
        case FftResultType::CrossPower:
        case FftResultType::Coherence:
        case FftResultType::Transfer:
        case FftResultType::FftCrossCorrelation:
        case FftResultType::DirectCrossCorrelation: return 2;
        default: return 1;
    }
}

bool fftResultIsSpectrum(FftResultType t) {
    switch (t) {
        case FftResultType::Power:
        case FftResultType::PowerPhase:
        case FftResultType::CrossPower:
        case FftResultType::Coherence:
        case FftResultType::Transfer:
        case FftResultType::Octave: return true;
        default: return false;
    }
}

int normaliseFftLength(int64_t typed) {
    if (typed < 256) return 128;
    if (typed >= kFftMaxLength) return kFftMaxLength;
    int n = 256;
    while (2LL * n <= typed) n *= 2;
    return n;
}

int fftLengthFromText(std::string_view text) {
    const auto v = base::parseInt(text);
    return v ? normaliseFftLength(*v) : kDefaultFftLength;
}

int normaliseBandN(int64_t typed) {
    return static_cast<int>(std::clamp<int64_t>(typed, 1, 10));
}

int bandNFromText(std::string_view text) {
    const auto v = base::parseInt(text);
    return v ? normaliseBandN(*v) : kDefaultBandN;
}

double fillWindow(FftWindowType type, int n, double* w) {
    if (n <= 0) return 0.0;
    const double d = n > 1 ? static_cast<double>(n - 1) : 1.0;
    double e = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = 2.0 * M_PI * i / d;
        double v = 1.0;
        switch (type) {
            case FftWindowType::Rectangular: v = 1.0; break;
            case FftWindowType::Hamming: v = 0.54 - 0.46 * std::cos(x); break;
            case FftWindowType::Hann: v = 0.5 - 0.5 * std::cos(x); break;
            case FftWindowType::Blackman:
                v = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
                break;
            case FftWindowType::Harris:
                v = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                    0.01168 * std::cos(3 * x);
                break;
            case FftWindowType::Triangular:
                v = i <= (n - 1) / 2 ? 2.0 * i / d : 2.0 - 2.0 * i / d;
                break;
        }
        w[i] = v;
        e += v * v;
    }
    return e;
}

SegmentPlan planSegments(int64_t samples, int n, bool overlap) {
    SegmentPlan p;
    p.step = overlap ? n / 2 : n;
    if (p.step < 1) p.step = 1;
    p.count = samples > 0 ? (samples + p.step - 1) / p.step : 0;
    return p;
}

std::string spectrumCaption(std::string_view channelName, std::string_view shortName) {
    std::string s(channelName);
    s += ':';
    s += shortName;
    return base::cutToGbkBytes(s, 30);
}

SpectrumEngine::SpectrumEngine()
    : m_store(kSpectrumStore),
      m_window(kFftMaxLength),
      m_fetch(static_cast<std::size_t>(kSpectrumMaxCurves) * kFftMaxLength),
      m_codes(kRun) {
    for (int c = 0; c < kSpectrumMaxCurves; ++c)
        m_fetchRows[static_cast<std::size_t>(c)] =
            m_fetch.data() + static_cast<std::size_t>(c) * kFftMaxLength;
    for (auto& a : m_acc) a.assign(kFftMaxLength, 0.0);
    m_acc[2].assign(2 * kFftMaxLength, 0.0);  // also the octave bands' P² and front sums
    for (int c = 0; c < 2; ++c) {
        m_re[c].assign(kFftMaxLength, 0.0f);
        m_im[c].assign(kFftMaxLength, 0.0f);
    }
    m_result.curves.reserve(kSpectrumMaxCurves);
    for (auto& c : m_captions) {
        c.text.reserve(64);
        c.a.reserve(64);
        c.b.reserve(64);
        c.shortName.reserve(32);
    }
}

std::string_view SpectrumEngine::caption(int k, std::string_view a, std::string_view b,
                                         bool joined, std::string_view shortName) {
    Caption& c = m_captions[static_cast<std::size_t>(k)];
    if (c.text.empty() || c.a != a || c.b != b || c.joined != joined || c.shortName != shortName) {
        c.a.assign(a);
        c.b.assign(b);
        c.joined = joined;
        c.shortName.assign(shortName);
        std::string name(a);
        if (joined) {
            name += '-';
            name += b;
        }
        c.text = spectrumCaption(name, shortName);
    }
    return c.text;
}

void SpectrumEngine::addCurve(int k, std::span<const double> values, std::string_view a,
                              std::string_view b, bool joined, std::string_view shortName) {
    m_result.curves.push_back({caption(k, a, b, joined, shortName), values});
}

std::span<double> SpectrumEngine::curve(int k, int points) {
    return {m_store.data() + static_cast<std::size_t>(k) * kSpectrumMaxPoints,
            static_cast<std::size_t>(points)};
}

void SpectrumEngine::transformSegment(const SpectrumSource& src, int channel, int64_t first,
                                      int n, float* re, float* im) {
    const int64_t have = std::clamp<int64_t>(src.count() - first, 0, n);
    if (have > 0) src.values(channel, first, static_cast<int>(have), m_fetch.data());
    transformSamples(m_fetch.data(), have, n, re, im);
}

void SpectrumEngine::transformSamples(const double* x, int64_t have, int n, float* re,
                                      float* im) {
    for (int i = 0; i < have; ++i) re[i] = static_cast<float>(x[i] * m_window[i]);
    std::fill(re + std::max<int64_t>(have, 0), re + n, 0.0f);
    fftReal(re, im, n);
}

const SpectrumResult& SpectrumEngine::compute(const SpectrumRequest& r, const SpectrumSource& src) {
    // The result is reset field by field: its curve list keeps its room.
    m_result.curves.clear();
    m_result.valid = false;
    m_result.points = 0;
    m_result.xFirst = 0.0;
    m_result.xStep = 1.0;
    m_result.xEngineering = false;
    m_result.segments = 0;
    m_result.type = r.result;
    const int n = normaliseFftLength(r.length);
    m_energy = fillWindow(r.window, n, m_window.data());
    if (m_energy <= 0.0) m_energy = 1.0;
    const int inputs = fftResultInputs(r.result);
    if (static_cast<int>(r.channels.size()) < inputs || src.count() <= 0) return m_result;

    switch (r.result) {
        case FftResultType::Power:
        case FftResultType::FftAutoCorrelation:
        case FftResultType::Octave: powerLike(r, src); break;
        case FftResultType::PowerPhase: powerPhase(r, src); break;
        case FftResultType::CrossPower:
        case FftResultType::Coherence:
        case FftResultType::Transfer:
        case FftResultType::FftCrossCorrelation: pairs(r, src); break;
        case FftResultType::DirectAutoCorrelation:
        case FftResultType::DirectCrossCorrelation: directCorrelation(r, src); break;
        case FftResultType::AmplitudeDensity: density(r, src); break;
    }
    return m_result;
}

// Fills out[0 … N/2] with the normalised correlation of the (full, N-point)
// spectrum sre + j·sim: the inverse transform's real part over lag 0's (or
// over `r0` when given), corrected for the shrinking overlap N/(N − k).
void SpectrumEngine::correlationFromSpectrum(int n, const double* sre, const double* sim,
                                             double* out, std::optional<double> given) {
    float* re = m_re[0].data();
    float* im = m_im[0].data();
    for (int k = 0; k < n; ++k) {
        re[k] = static_cast<float>(sre[k]);
        im[k] = static_cast<float>(sim ? sim[k] : 0.0);
    }
    fft(re, im, n, true);
    double r0 = given ? *given : re[0];
    if (std::fabs(r0) < 1e-10) r0 = 1e-10;
    for (int k = 0; k <= n / 2; ++k)
        out[k] = re[k] / r0 * static_cast<double>(n) / static_cast<double>(n - k);
}

void SpectrumEngine::powerLike(const SpectrumRequest& r, const SpectrumSource& src) {
    const int n = normaliseFftLength(r.length);
    const int half = n / 2;
    const SegmentPlan plan = planSegments(src.count(), n, r.overlap);
    const int curves = std::min<int>(static_cast<int>(r.channels.size()), kSpectrumMaxCurves);
    const double fs = r.rate > 0 ? r.rate : 1.0;
    const double norm = static_cast<double>(plan.count) * m_energy * m_energy;
    m_result.points = half + 1;
    m_result.segments = static_cast<int>(plan.count);
    m_result.xStep = r.result == FftResultType::FftAutoCorrelation ? 1.0 / fs : fs / n;
    // Segment by segment, all curves' samples are read in one pass over the
    // frames (a frame holds every channel: read channel by channel, each
    // frame would be fetched once per curve). Each curve accumulates its
    // power in its own output row, in the same order as one curve at a time.
    const std::span<const int> channels(r.channels.data(), static_cast<std::size_t>(curves));
    for (int c = 0; c < curves; ++c) std::ranges::fill(curve(c, half + 1), 0.0);
    for (int64_t k = 0; k < plan.count; ++k) {
        const int64_t first = plan.start(k);
        const int64_t have = std::clamp<int64_t>(src.count() - first, 0, n);
        if (have > 0) src.valuesOf(channels, first, static_cast<int>(have), m_fetchRows.data());
        for (int c = 0; c < curves; ++c) {
            transformSamples(m_fetchRows[static_cast<std::size_t>(c)], have, n, m_re[0].data(),
                             m_im[0].data());
            double* p = curve(c, half + 1).data();
            for (int b = 0; b <= half; ++b) {
                const double xr = m_re[0][b], xi = m_im[0][b];
                p[b] += xr * xr + xi * xi;
            }
        }
    }
    for (int c = 0; c < curves; ++c) {
        double* p = curve(c, half + 1).data();
        for (int b = 0; b <= half; ++b) p[b] /= norm;
        auto out = curve(c, half + 1);  // p's own row (the power is read before it is overwritten)
        if (r.result == FftResultType::FftAutoCorrelation) {
            double* sym = m_acc[1].data();
            for (int b = 0; b <= half; ++b) sym[b] = 2.0 * M_PI * p[b];
            for (int b = half + 1; b < n; ++b) sym[b] = sym[n - b];
            correlationFromSpectrum(n, sym, nullptr, out.data());
        } else if (r.result == FftResultType::Octave) {  // 1/N-octave bands
            const double df = fs / n;
            const double d = std::pow(2.0, 0.5 / normaliseBandN(r.bandN));
            const int64_t b0 = std::clamp<int64_t>(nearest(1.0 / df), 0, (half + 1) / 10);
            const int64_t b1 = std::clamp<int64_t>(nearest(half / d), 0, half);
            // The bands overlap and widen with j: summed one by one they
            // cost O(N²). Both band edges only move up with j, so the band
            // is a sliding window over P², kept as two parts: a front part
            // whose sums from each bin to its end were summed once, back to
            // front, and a back part summed as bins enter. A band is a front
            // sum plus the back sum: O(1) a band, every bin summed into each
            // part at most once. Nothing is ever subtracted, so a weak band
            // beside a strong peak keeps its precision (a running total
            // minus another would not).
            double* sq = m_acc[2].data();  // P², bins 0 … half
            double* fromBin = sq + n;      // front part: Σ P² from bin k to its end
            for (int k = 0; k <= half; ++k) sq[k] = p[k] * p[k];
            int64_t split = 0, next = 0;  // front part [lo, split), back part [split, next)
            double backSum = 0.0;
            auto bandSum = [&](int64_t lo, int64_t hi) {  // Σ over lo … hi, lo and hi not falling
                if (lo >= split) {  // front used up: the back part from lo becomes the front
                    next = std::max(next, lo);
                    split = next;
                    double sum = 0.0;
                    for (int64_t k = split - 1; k >= lo; --k) fromBin[k] = sum += sq[k];
                    backSum = 0.0;
                }
                for (; next <= hi; ++next) backSum += sq[next];
                return (lo < split ? fromBin[lo] : 0.0) + backSum;
            };
            double smallest = std::numeric_limits<double>::infinity();
            for (int64_t j = b0; j <= b1; ++j) {
                const int64_t k0 = std::clamp<int64_t>(nearest(j / d), 0, half);
                const int64_t k1 = std::clamp<int64_t>(nearest(j * d), 0, half);
                out[j] = std::sqrt(k0 <= k1 ? bandSum(k0, k1) : 0.0);
                smallest = std::min(smallest, out[j]);
            }
            if (!std::isfinite(smallest)) smallest = 0.0;
            for (int64_t j = 0; j <= half; ++j)
                if (j < b0 || j > b1) out[j] = 0.1 * smallest;
        }
        addCurve(c, out, c < static_cast<int>(r.names.size()) ? r.names[c] : std::string_view{},
                 {}, false, kShortNames[static_cast<int>(r.result)]);
    }
    m_result.valid = curves > 0;
}

void SpectrumEngine::powerPhase(const SpectrumRequest& r, const SpectrumSource& src) {
    const int n = normaliseFftLength(r.length);
    const int half = n / 2;
    const int channels =
        std::min<int>(static_cast<int>(r.channels.size()), kSpectrumMaxCurves / 2);
    const double fs = r.rate > 0 ? r.rate : 1.0;
    m_result.points = half + 1;
    m_result.segments = 1;
    m_result.xStep = fs / n;
    const double norm = m_energy * m_energy;
    for (int c = 0; c < channels; ++c) {
        transformSegment(src, r.channels[c], 0, n, m_re[0].data(), m_im[0].data());
        auto power = curve(2 * c, half + 1);
        auto phase = curve(2 * c + 1, half + 1);
        for (int b = 0; b <= half; ++b) {
            const double xr = m_re[0][b], xi = m_im[0][b];
            power[b] = (xr * xr + xi * xi) / norm;
            // atan2 gives ±90° for a purely imaginary bin and 0 for an empty one.
            phase[b] = std::atan2(xi, xr) * 180.0 / M_PI;
        }
        const std::string_view name =
            c < static_cast<int>(r.names.size()) ? std::string_view(r.names[c]) : std::string_view{};
        addCurve(2 * c, power, name, {}, false, "功率");
        addCurve(2 * c + 1, phase, name, {}, false, "相位");
    }
    m_result.valid = channels > 0;
}

void SpectrumEngine::pairs(const SpectrumRequest& r, const SpectrumSource& src) {
    const int n = normaliseFftLength(r.length);
    const int half = n / 2;
    const SegmentPlan plan = planSegments(src.count(), n, r.overlap);
    const int curves = std::min<int>(static_cast<int>(r.channels.size()) / 2, kSpectrumMaxCurves / 2);
    const double fs = r.rate > 0 ? r.rate : 1.0;
    const bool correlation = r.result == FftResultType::FftCrossCorrelation;
    const int bins = half + 1;  // the rest of a real signal's spectrum is their mirror
    double* sxx = m_acc[0].data();
    double* syy = m_acc[1].data();
    double* sre = m_acc[2].data();
    double* sim = m_acc[3].data();
    const double K = static_cast<double>(plan.count);
    const double norm = K * m_energy * m_energy;
    m_result.points = half + 1;
    m_result.segments = static_cast<int>(plan.count);
    m_result.xStep = correlation ? 1.0 / fs : fs / n;
    for (int c = 0; c < curves; ++c) {
        std::fill(sxx, sxx + bins, 0.0);
        std::fill(syy, syy + bins, 0.0);
        std::fill(sre, sre + bins, 0.0);
        std::fill(sim, sim + bins, 0.0);
        for (int64_t k = 0; k < plan.count; ++k) {
            transformSegment(src, r.channels[2 * c], plan.start(k), n, m_re[0].data(),
                             m_im[0].data());
            transformSegment(src, r.channels[2 * c + 1], plan.start(k), n, m_re[1].data(),
                             m_im[1].data());
            for (int b = 0; b < bins; ++b) {
                const double xr = m_re[0][b], xi = m_im[0][b];
                const double yr = m_re[1][b], yi = m_im[1][b];
                sxx[b] += xr * xr + xi * xi;
                syy[b] += yr * yr + yi * yi;
                // conj(X)·Y
                sre[b] += xr * yr + xi * yi;
                sim[b] += xr * yi - xi * yr;
            }
        }
        auto out = curve(c, half + 1);
        switch (r.result) {
            case FftResultType::CrossPower:
                for (int b = 0; b <= half; ++b) out[b] = std::hypot(sre[b], sim[b]) / norm;
                break;
            case FftResultType::Coherence:
                for (int b = 0; b <= half; ++b) {
                    const double d = sxx[b] * syy[b];
                    out[b] = d != 0.0 ? (sre[b] * sre[b] + sim[b] * sim[b]) / d : 0.0;
                }
                break;
            case FftResultType::Transfer:
                // Cross power over the first channel's power: the common
                // factor K·E² cancels; no power gives 0.
                for (int b = 0; b <= half; ++b)
                    out[b] = sxx[b] != 0.0 ? std::hypot(sre[b], sim[b]) / sxx[b] : 0.0;
                break;
            default: {  // FFT cross-correlation from the averaged cross spectrum
                // Normalised by √(Rxx(0)·Ryy(0)), which lag 0 of the inverse
                // transforms of Sxx and Syy give (Σ over bins / N): the cross
                // term at lag 0 may be near zero or negative, and dividing by
                // it would scale the curve at random or turn its peak over.
                for (int b = half + 1; b < n; ++b) {
                    sxx[b] = sxx[n - b];
                    syy[b] = syy[n - b];
                    sre[b] = sre[n - b];
                    sim[b] = -sim[n - b];
                }
                const double scale = 2.0 * M_PI / K;
                double ex = 0, ey = 0;
                for (int b = 0; b < n; ++b) {
                    sre[b] *= scale;
                    sim[b] *= scale;
                    ex += sxx[b];
                    ey += syy[b];
                }
                correlationFromSpectrum(n, sre, sim, out.data(), scale * std::sqrt(ex * ey) / n);
                break;
            }
        }
        const std::string_view a = 2 * c < static_cast<int>(r.names.size())
                                       ? std::string_view(r.names[2 * c])
                                       : std::string_view{};
        const std::string_view b = 2 * c + 1 < static_cast<int>(r.names.size())
                                       ? std::string_view(r.names[2 * c + 1])
                                       : std::string_view{};
        addCurve(c, out, a, b, true, kShortNames[static_cast<int>(r.result)]);
    }
    m_result.valid = curves > 0;
}

void SpectrumEngine::directCorrelation(const SpectrumRequest& r, const SpectrumSource& src) {
    const int n = normaliseFftLength(r.length);
    const int64_t C = src.count();
    const bool cross = r.result == FftResultType::DirectCrossCorrelation;
    const int64_t lags = std::min<int64_t>(n / 2 + 1, C - 5);
    const int curves = cross ? std::min<int>(static_cast<int>(r.channels.size()) / 2, 4)
                             : std::min<int>(static_cast<int>(r.channels.size()), 8);
    const double fs = r.rate > 0 ? r.rate : 1.0;
    m_result.points = static_cast<int>(std::max<int64_t>(lags, 0));
    m_result.xStep = 1.0 / fs;
    if (lags <= 0) return;
    // x runs through a ring of the last `ring` samples (a power of two above
    // the longest lag); y is read in runs.
    const int ring = kFftMaxLength;
    double* hist = m_acc[0].data();
    double* runX = m_acc[1].data();
    double* runY = m_acc[2].data();
    for (int c = 0; c < curves; ++c) {
        const int chX = cross ? r.channels[2 * c] : r.channels[c];
        const int chY = cross ? r.channels[2 * c + 1] : chX;
        auto out = curve(c, static_cast<int>(lags));
        std::fill(out.begin(), out.end(), 0.0);
        double xx = 0, yy = 0;
        // R(k) = Σ x[i]·y[i+k]: at each j add x[j−k]·y[j] for the lags the
        // history holds.
        for (int64_t first = 0; first < C; first += kRun) {
            const int len = static_cast<int>(std::min<int64_t>(kRun, C - first));
            src.values(chX, first, len, runX);
            if (cross)
                src.values(chY, first, len, runY);
            else
                std::copy(runX, runX + len, runY);
            for (int t = 0; t < len; ++t) {
                xx += runX[t] * runX[t];
                yy += runY[t] * runY[t];
                const int64_t j = first + t;
                hist[j & (ring - 1)] = runX[t];
                const int64_t top = std::min<int64_t>(lags - 1, j);
                const double y = runY[t];
                for (int64_t k = 0; k <= top; ++k) out[k] += hist[(j - k) & (ring - 1)] * y;
            }
        }
        for (int64_t k = 0; k < lags; ++k) out[k] /= static_cast<double>(C - k);
        // A cross-correlation is normalised by √(Rxx(0)·Ryy(0)), as the
        // FFT's is; an autocorrelation by R(0), which is the same.
        double r0 = cross ? std::sqrt(xx * yy) / static_cast<double>(C) : out[0];
        if (r0 == 0.0) r0 = 1.0;
        for (int64_t k = 0; k < lags; ++k) out[k] /= r0;
        const int names = static_cast<int>(r.names.size());
        if (cross && 2 * c + 1 < names)
            addCurve(c, out, r.names[2 * c], r.names[2 * c + 1], true,
                     kShortNames[static_cast<int>(r.result)]);
        else
            addCurve(c, out, !cross && c < names ? std::string_view(r.names[c]) : std::string_view{},
                     {}, false, kShortNames[static_cast<int>(r.result)]);
    }
    m_result.valid = curves > 0;
}

void SpectrumEngine::density(const SpectrumRequest& r, const SpectrumSource& src) {
    const int b = std::clamp(r.adBits, 1, 32);
    const int bins = b <= 16 ? 1 << b : 65536;
    const int shift = b <= 16 ? 0 : b - 16;
    const int curves = std::min<int>({static_cast<int>(r.channels.size()), kSpectrumMaxCurves,
                                      kMaxCodes / bins});
    const int64_t C = src.count();
    // The store holds 8 × 16385 values; wide histograms take it in runs of
    // `bins`, the captions' spans pointing into it.
    const double binWidth = static_cast<double>(1 << std::min(shift, 30));
    for (int c = 0; c < curves; ++c) {
        std::span<double> out(m_store.data() + static_cast<std::size_t>(c) * bins,
                              static_cast<std::size_t>(bins));
        std::fill(out.begin(), out.end(), 0.0);
        for (int64_t first = 0; first < C; first += kRun) {
            const int len = static_cast<int>(std::min<int64_t>(kRun, C - first));
            src.codes(r.channels[c], first, len, m_codes.data());
            for (int t = 0; t < len; ++t) {
                const int bin = std::min<int>(m_codes[t] >> shift, bins - 1);
                out[bin] += 1.0;
            }
        }
        for (double& v : out) v /= static_cast<double>(C);
        addCurve(c, out, c < static_cast<int>(r.names.size()) ? std::string_view(r.names[c])
                                                              : std::string_view{},
                 {}, false, kShortNames[10]);
    }
    m_result.points = bins;
    m_result.xStep = binWidth;
    if (curves == 1) {
        // One channel: X in its engineering units, value = A + B·volts.
        double span = r.vMax - r.vZero;
        if (span == 0.0) span = 1.0;
        m_result.xEngineering = true;
        m_result.xStep = binWidth * 5.0 / span * r.coeB;
        m_result.xFirst = r.coeA - r.vZero * 5.0 / span * r.coeB;
    }
    m_result.valid = curves > 0;
}

}  // namespace movanta::analysis
