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
      m_work(kSpectrumStore),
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

std::string_view SpectrumEngine::name(int k) const {
    return k >= 0 && k < static_cast<int>(m_job.names.size()) ? std::string_view(m_job.names[k])
                                                                : std::string_view{};
}

void SpectrumEngine::place(int k, std::size_t offset, int length, std::string_view a,
                           std::string_view b, bool joined, std::string_view shortName) {
    m_places[static_cast<std::size_t>(k)] = {offset, length, a, b, joined, shortName};
    m_placed = std::max(m_placed, k + 1);
}

double* SpectrumEngine::row(int k) {
    return m_work.data() + static_cast<std::size_t>(k) * kSpectrumMaxPoints;
}

void SpectrumEngine::transformSamples(const double* x, int64_t have, int n, float* re,
                                      float* im) {
    for (int i = 0; i < have; ++i) re[i] = static_cast<float>(x[i] * m_window[i]);
    std::fill(re + std::max<int64_t>(have, 0), re + n, 0.0f);
    fftReal(re, im, n);
}

int64_t SpectrumEngine::fetch(std::span<const int> channels, int64_t first) {
    const int64_t have = std::clamp<int64_t>(m_src->count() - first, 0, m_n);
    if (have > 0) m_src->valuesOf(channels, first, static_cast<int>(have), m_fetchRows.data());
    return have;
}

const SpectrumResult& SpectrumEngine::compute(const SpectrumRequest& r, const SpectrumSource& src) {
    begin(r, src);
    advance([] { return true; });
    return m_result;
}

bool SpectrumEngine::step(Clock::time_point deadline) {
    return advance([deadline] { return Clock::now() < deadline; });
}

bool SpectrumEngine::stepUnits(int64_t units) {
    return advance([&units] { return --units > 0; });
}

template <class More>
bool SpectrumEngine::advance(More more) {
    if (!m_src) return false;
    while (m_unit < m_units) {
        unit(m_unit++);
        if (m_unit < m_units && !more()) return false;
    }
    finish();
    return true;
}

void SpectrumEngine::begin(const SpectrumRequest& r, const SpectrumSource& src) {
    m_job = r;  // assigned in place: the names keep their room
    m_src = &src;
    m_unit = 0;
    m_units = 0;
    m_placed = 0;
    m_next = Pending{};
    m_next.type = r.result;
    m_n = normaliseFftLength(r.length);
    // Filling the longest window costs about a millisecond of cosines: kept
    // while its type and length stay.
    if (m_windowType != r.window || m_windowLength != m_n) {
        m_energy = fillWindow(r.window, m_n, m_window.data());
        if (m_energy <= 0.0) m_energy = 1.0;
        m_windowType = r.window;
        m_windowLength = m_n;
    }
    const int64_t count = src.count();
    const int channels = static_cast<int>(r.channels.size());
    if (channels < fftResultInputs(r.result) || count <= 0) return;
    const int half = m_n / 2;
    const double fs = r.rate > 0 ? r.rate : 1.0;
    const std::string_view shortName = kShortNames[static_cast<int>(r.result)];
    switch (r.result) {
        case FftResultType::Power:
        case FftResultType::FftAutoCorrelation:
        case FftResultType::Octave:
            m_plan = planSegments(count, m_n, r.overlap);
            m_curves = std::min(channels, kSpectrumMaxCurves);
            m_next.points = half + 1;
            m_next.segments = static_cast<int>(m_plan.count);
            m_next.xStep = r.result == FftResultType::FftAutoCorrelation ? 1.0 / fs : fs / m_n;
            // Every segment's transform of every curve, then each curve's
            // finishing.
            m_units = (m_plan.count + 1) * m_curves;
            for (int c = 0; c < m_curves; ++c) {
                std::fill(row(c), row(c) + half + 1, 0.0);
                place(c, static_cast<std::size_t>(c) * kSpectrumMaxPoints, half + 1, name(c), {},
                      false, shortName);
            }
            break;
        case FftResultType::PowerPhase:
            m_curves = std::min(channels, kSpectrumMaxCurves / 2);
            m_next.points = half + 1;
            m_next.segments = 1;
            m_next.xStep = fs / m_n;
            m_units = m_curves;
            for (int c = 0; c < m_curves; ++c) {
                place(2 * c, static_cast<std::size_t>(2 * c) * kSpectrumMaxPoints, half + 1, name(c),
                      {}, false, "功率");
                place(2 * c + 1, static_cast<std::size_t>(2 * c + 1) * kSpectrumMaxPoints, half + 1,
                      name(c), {}, false, "相位");
            }
            break;
        case FftResultType::CrossPower:
        case FftResultType::Coherence:
        case FftResultType::Transfer:
        case FftResultType::FftCrossCorrelation:
            m_plan = planSegments(count, m_n, r.overlap);
            m_curves = std::min(channels / 2, kSpectrumMaxCurves / 2);
            m_next.points = half + 1;
            m_next.segments = static_cast<int>(m_plan.count);
            m_next.xStep = r.result == FftResultType::FftCrossCorrelation ? 1.0 / fs : fs / m_n;
            // Each pair: its segments, then its finishing.
            m_units = (m_plan.count + 1) * m_curves;
            for (int c = 0; c < m_curves; ++c)
                place(c, static_cast<std::size_t>(c) * kSpectrumMaxPoints, half + 1, name(2 * c),
                      name(2 * c + 1), true, shortName);
            break;
        case FftResultType::DirectAutoCorrelation:
        case FftResultType::DirectCrossCorrelation: {
            const bool cross = r.result == FftResultType::DirectCrossCorrelation;
            m_lags = std::min<int64_t>(half + 1, count - 5);
            m_curves = cross ? std::min(channels / 2, 4) : std::min(channels, 8);
            m_next.points = static_cast<int>(std::max<int64_t>(m_lags, 0));
            m_next.xStep = 1.0 / fs;
            if (m_lags <= 0) return;
            // A curve's samples in runs, then its normalising. A run's sums
            // (its samples times the lags) are kept near a million products,
            // so that a unit stays short; the sums are the same whatever the
            // run, being added in the same order.
            m_runLength = static_cast<int>(std::clamp<int64_t>((int64_t{1} << 20) / m_lags, 16, kRun));
            m_runs = (count + m_runLength - 1) / m_runLength;
            m_units = (m_runs + 1) * m_curves;
            for (int c = 0; c < m_curves; ++c) {
                const std::size_t at = static_cast<std::size_t>(c) * kSpectrumMaxPoints;
                if (cross && 2 * c + 1 < static_cast<int>(r.names.size()))
                    place(c, at, static_cast<int>(m_lags), name(2 * c), name(2 * c + 1), true, shortName);
                else
                    place(c, at, static_cast<int>(m_lags), cross ? std::string_view{} : name(c), {},
                          false, shortName);
            }
            break;
        }
        case FftResultType::AmplitudeDensity: {
            const int b = std::clamp(r.adBits, 1, 32);
            m_bins = b <= 16 ? 1 << b : 65536;
            m_shift = b <= 16 ? 0 : b - 16;
            m_curves = std::min({channels, kSpectrumMaxCurves, kMaxCodes / m_bins});
            m_units = m_curves;
            // The store holds 8 × 16385 values; wide histograms take it in
            // runs of `bins`.
            const double binWidth = static_cast<double>(1 << std::min(m_shift, 30));
            m_next.points = m_bins;
            m_next.xStep = binWidth;
            if (m_curves == 1) {
                // One channel: X in its engineering units, value = A + B·volts.
                double span = r.vMax - r.vZero;
                if (span == 0.0) span = 1.0;
                m_next.xEngineering = true;
                m_next.xStep = binWidth * 5.0 / span * r.coeB;
                m_next.xFirst = r.coeA - r.vZero * 5.0 / span * r.coeB;
            }
            for (int c = 0; c < m_curves; ++c)
                place(c, static_cast<std::size_t>(c) * m_bins, m_bins, name(c), {}, false, shortName);
            break;
        }
    }
    m_next.valid = m_curves > 0;
}

void SpectrumEngine::unit(int64_t u) {
    switch (m_job.result) {
        case FftResultType::Power:
        case FftResultType::FftAutoCorrelation:
        case FftResultType::Octave: powerUnit(u); break;
        case FftResultType::PowerPhase: powerPhaseUnit(static_cast<int>(u)); break;
        case FftResultType::CrossPower:
        case FftResultType::Coherence:
        case FftResultType::Transfer:
        case FftResultType::FftCrossCorrelation: pairUnit(u); break;
        case FftResultType::DirectAutoCorrelation:
        case FftResultType::DirectCrossCorrelation: directUnit(u); break;
        case FftResultType::AmplitudeDensity: densityUnit(static_cast<int>(u)); break;
    }
}

void SpectrumEngine::finish() {
    m_src = nullptr;
    // The finished rows become the result's; the result shown so far kept its
    // own rows until now.
    std::swap(m_store, m_work);
    m_result.curves.clear();  // keeps its room
    m_result.type = m_next.type;
    m_result.valid = m_next.valid;
    m_result.points = m_next.points;
    m_result.xFirst = m_next.xFirst;
    m_result.xStep = m_next.xStep;
    m_result.xEngineering = m_next.xEngineering;
    m_result.segments = m_next.segments;
    for (int k = 0; k < m_placed; ++k) {
        const Place& p = m_places[static_cast<std::size_t>(k)];
        m_result.curves.push_back({caption(k, p.a, p.b, p.joined, p.shortName),
                                   std::span<const double>(m_store.data() + p.offset,
                                                           static_cast<std::size_t>(p.length))});
    }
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

void SpectrumEngine::powerUnit(int64_t u) {
    const int n = m_n, half = n / 2, curves = m_curves;
    const int64_t transforms = m_plan.count * curves;
    if (u < transforms) {
        // Segment by segment, all curves' samples are read in one pass over
        // the frames (a frame holds every channel: read channel by channel,
        // each frame would be fetched once per curve). Each curve
        // accumulates its power in its own row.
        const int64_t k = u / curves;
        const int c = static_cast<int>(u % curves);
        const int64_t first = m_plan.start(k);
        const int64_t have = std::clamp<int64_t>(m_src->count() - first, 0, n);
        if (c == 0) fetch({m_job.channels.data(), static_cast<std::size_t>(curves)}, first);
        transformSamples(m_fetchRows[static_cast<std::size_t>(c)], have, n, m_re[0].data(),
                         m_im[0].data());
        double* p = row(c);
        for (int b = 0; b <= half; ++b) {
            const double xr = m_re[0][b], xi = m_im[0][b];
            p[b] += xr * xr + xi * xi;
        }
        return;
    }
    const int c = static_cast<int>(u - transforms);
    const double fs = m_job.rate > 0 ? m_job.rate : 1.0;
    const double norm = static_cast<double>(m_plan.count) * m_energy * m_energy;
    double* p = row(c);
    for (int b = 0; b <= half; ++b) p[b] /= norm;
    double* out = p;  // p's own row (the power is read before it is overwritten)
    if (m_job.result == FftResultType::FftAutoCorrelation) {
        double* sym = m_acc[1].data();
        for (int b = 0; b <= half; ++b) sym[b] = 2.0 * M_PI * p[b];
        for (int b = half + 1; b < n; ++b) sym[b] = sym[n - b];
        correlationFromSpectrum(n, sym, nullptr, out);
    } else if (m_job.result == FftResultType::Octave) {  // 1/N-octave bands
        const double df = fs / n;
        const double d = std::pow(2.0, 0.5 / normaliseBandN(m_job.bandN));
        const int64_t b0 = std::clamp<int64_t>(nearest(1.0 / df), 0, (half + 1) / 10);
        const int64_t b1 = std::clamp<int64_t>(nearest(half / d), 0, half);
        // The bands overlap and widen with j: summed one by one they cost
        // O(N²). Both band edges only move up with j, so the band is a
        // sliding window over P², kept as two parts: a front part whose sums
        // from each bin to its end were summed once, back to front, and a
        // back part summed as bins enter. A band is a front sum plus the
        // back sum: O(1) a band, every bin summed into each part at most
        // once. Nothing is ever subtracted, so a weak band beside a strong
        // peak keeps its precision (a running total minus another would not).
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
}

void SpectrumEngine::powerPhaseUnit(int c) {
    const int n = m_n, half = n / 2;
    // One segment from the start: every channel's samples in one pass.
    if (c == 0) fetch({m_job.channels.data(), static_cast<std::size_t>(m_curves)}, 0);
    const int64_t have = std::clamp<int64_t>(m_src->count(), 0, n);
    transformSamples(m_fetchRows[static_cast<std::size_t>(c)], have, n, m_re[0].data(),
                     m_im[0].data());
    const double norm = m_energy * m_energy;
    double* power = row(2 * c);
    double* phase = row(2 * c + 1);
    for (int b = 0; b <= half; ++b) {
        const double xr = m_re[0][b], xi = m_im[0][b];
        power[b] = (xr * xr + xi * xi) / norm;
        // atan2 gives ±90° for a purely imaginary bin and 0 for an empty one.
        phase[b] = std::atan2(xi, xr) * 180.0 / M_PI;
    }
}

void SpectrumEngine::pairUnit(int64_t u) {
    const int n = m_n, half = n / 2;
    const int bins = half + 1;  // the rest of a real signal's spectrum is their mirror
    const int c = static_cast<int>(u / (m_plan.count + 1));
    const int64_t k = u % (m_plan.count + 1);
    double* sxx = m_acc[0].data();
    double* syy = m_acc[1].data();
    double* sre = m_acc[2].data();
    double* sim = m_acc[3].data();
    if (k < m_plan.count) {
        if (k == 0) {
            std::fill(sxx, sxx + bins, 0.0);
            std::fill(syy, syy + bins, 0.0);
            std::fill(sre, sre + bins, 0.0);
            std::fill(sim, sim + bins, 0.0);
        }
        // Both channels of the pair in one pass over the frames.
        const int64_t have = fetch({m_job.channels.data() + 2 * c, 2}, m_plan.start(k));
        transformSamples(m_fetchRows[0], have, n, m_re[0].data(), m_im[0].data());
        transformSamples(m_fetchRows[1], have, n, m_re[1].data(), m_im[1].data());
        for (int b = 0; b < bins; ++b) {
            const double xr = m_re[0][b], xi = m_im[0][b];
            const double yr = m_re[1][b], yi = m_im[1][b];
            sxx[b] += xr * xr + xi * xi;
            syy[b] += yr * yr + yi * yi;
            // conj(X)·Y
            sre[b] += xr * yr + xi * yi;
            sim[b] += xr * yi - xi * yr;
        }
        return;
    }
    const double K = static_cast<double>(m_plan.count);
    const double norm = K * m_energy * m_energy;
    double* out = row(c);
    switch (m_job.result) {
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
            // Cross power over the first channel's power: the common factor
            // K·E² cancels; no power gives 0.
            for (int b = 0; b <= half; ++b)
                out[b] = sxx[b] != 0.0 ? std::hypot(sre[b], sim[b]) / sxx[b] : 0.0;
            break;
        default: {  // FFT cross-correlation from the averaged cross spectrum
            // Normalised by √(Rxx(0)·Ryy(0)), which lag 0 of the inverse
            // transforms of Sxx and Syy give (Σ over bins / N): the cross
            // term at lag 0 may be near zero or negative, and dividing by it
            // would scale the curve at random or turn its peak over.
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
            correlationFromSpectrum(n, sre, sim, out, scale * std::sqrt(ex * ey) / n);
            break;
        }
    }
}

void SpectrumEngine::directUnit(int64_t u) {
    const bool cross = m_job.result == FftResultType::DirectCrossCorrelation;
    const int64_t C = m_src->count();
    const int c = static_cast<int>(u / (m_runs + 1));
    const int64_t run = u % (m_runs + 1);
    const int chX = cross ? m_job.channels[2 * c] : m_job.channels[c];
    const int chY = cross ? m_job.channels[2 * c + 1] : chX;
    double* out = row(c);
    // x runs through a ring of the last `ring` samples (a power of two above
    // the longest lag); y is read in runs. The history and both sums carry
    // over from run to run of one curve.
    const int ring = kFftMaxLength;
    double* hist = m_acc[0].data();
    double* runX = m_acc[1].data();
    double* runY = m_acc[2].data();
    if (run == 0) {
        std::fill(out, out + m_lags, 0.0);
        m_xx = m_yy = 0.0;
    }
    if (run < m_runs) {
        // R(k) = Σ x[i]·y[i+k]: at each j add x[j−k]·y[j] for the lags the
        // history holds.
        const int64_t first = run * m_runLength;
        const int len = static_cast<int>(std::min<int64_t>(m_runLength, C - first));
        m_src->values(chX, first, len, runX);
        if (cross)
            m_src->values(chY, first, len, runY);
        else
            std::copy(runX, runX + len, runY);
        for (int t = 0; t < len; ++t) {
            m_xx += runX[t] * runX[t];
            m_yy += runY[t] * runY[t];
            const int64_t j = first + t;
            hist[j & (ring - 1)] = runX[t];
            const int64_t top = std::min<int64_t>(m_lags - 1, j);
            const double y = runY[t];
            for (int64_t k = 0; k <= top; ++k) out[k] += hist[(j - k) & (ring - 1)] * y;
        }
        return;
    }
    for (int64_t k = 0; k < m_lags; ++k) out[k] /= static_cast<double>(C - k);
    // A cross-correlation is normalised by √(Rxx(0)·Ryy(0)), as the FFT's
    // is; an autocorrelation by R(0), which is the same.
    double r0 = cross ? std::sqrt(m_xx * m_yy) / static_cast<double>(C) : out[0];
    if (r0 == 0.0) r0 = 1.0;
    for (int64_t k = 0; k < m_lags; ++k) out[k] /= r0;
}

void SpectrumEngine::densityUnit(int c) {
    const int64_t C = m_src->count();
    double* out = m_work.data() + static_cast<std::size_t>(c) * m_bins;
    std::fill(out, out + m_bins, 0.0);
    for (int64_t first = 0; first < C; first += kRun) {
        const int len = static_cast<int>(std::min<int64_t>(kRun, C - first));
        m_src->codes(m_job.channels[c], first, len, m_codes.data());
        for (int t = 0; t < len; ++t) {
            const int bin = std::min<int>(m_codes[t] >> m_shift, m_bins - 1);
            out[bin] += 1.0;
        }
    }
    for (int b = 0; b < m_bins; ++b) out[b] /= static_cast<double>(C);
}

// ------------------------------------------------------------ snapshot

void SpectrumSnapshot::take(const SpectrumSource& src, std::span<const int> channels, bool codes) {
    m_taken = 0;
    for (const int ch : channels) {
        if (m_taken == kSpectrumMaxCurves) break;
        if (row(ch) < 0) m_channels[static_cast<std::size_t>(m_taken++)] = ch;
    }
    m_count = src.count();
    m_codesTaken = codes;
    m_linear = !codes;
    for (int i = 0; i < m_taken && m_linear; ++i) {
        const auto k = static_cast<std::size_t>(i);
        m_linear = src.linear(m_channels[k], m_offset[k], m_scale[k], m_zero[k]);
    }
    const bool keepCodes = codes || m_linear;
    const std::size_t need = static_cast<std::size_t>(m_taken) * static_cast<std::size_t>(m_count);
    // The room grows to the largest picture taken and stays.
    if (keepCodes ? m_codes.size() < need : m_values.size() < need)
        keepCodes ? m_codes.resize(need) : m_values.resize(need);
    const std::span<const int> taken(m_channels.data(), static_cast<std::size_t>(m_taken));
    for (int64_t first = 0; first < m_count; first += kTakeRun) {
        const int n = static_cast<int>(std::min<int64_t>(kTakeRun, m_count - first));
        const auto at = [&](int i) { return static_cast<std::size_t>(i) * m_count + first; };
        if (keepCodes) {
            std::array<uint16_t*, kSpectrumMaxCurves> rows{};
            for (int i = 0; i < m_taken; ++i) rows[static_cast<std::size_t>(i)] = m_codes.data() + at(i);
            src.codesOf(taken, first, n, rows.data());
        } else {
            std::array<double*, kSpectrumMaxCurves> rows{};
            for (int i = 0; i < m_taken; ++i) rows[static_cast<std::size_t>(i)] = m_values.data() + at(i);
            src.valuesOf(taken, first, n, rows.data());
        }
    }
}

int SpectrumSnapshot::row(int channel) const {
    for (int i = 0; i < m_taken; ++i)
        if (m_channels[static_cast<std::size_t>(i)] == channel) return i;
    return -1;
}

void SpectrumSnapshot::values(int channel, int64_t first, int n, double* out) const {
    const int i = row(channel);
    if (i < 0 || m_codesTaken || first < 0 || n <= 0 || first + n > m_count) {
        std::fill(out, out + std::max(n, 0), 0.0);
        return;
    }
    const std::size_t at = static_cast<std::size_t>(i) * m_count + first;
    if (m_linear) {
        // The source's own expression, so that a copy reads the same values.
        const auto k = static_cast<std::size_t>(i);
        const double offset = m_offset[k], scale = m_scale[k], zero = m_zero[k];
        const uint16_t* from = m_codes.data() + at;
        for (int t = 0; t < n; ++t) out[t] = offset + scale * (from[t] - zero);
        return;
    }
    std::copy(m_values.data() + at, m_values.data() + at + n, out);
}

void SpectrumSnapshot::codes(int channel, int64_t first, int n, uint16_t* out) const {
    const int i = row(channel);
    if (i < 0 || !m_codesTaken || first < 0 || n <= 0 || first + n > m_count) {
        std::fill(out, out + std::max(n, 0), uint16_t{0});
        return;
    }
    const uint16_t* from = m_codes.data() + static_cast<std::size_t>(i) * m_count + first;
    std::copy(from, from + n, out);
}

}  // namespace movanta::analysis
