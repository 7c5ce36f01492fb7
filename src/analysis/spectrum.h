// The built-in spectrum window's computations: the transform length and the
// six windows, the division of the shown samples into segments, and the
// eleven results (power, power and phase, cross power, coherence, transfer
// function, FFT and direct correlations, 1/N-octave bands, amplitude
// probability density) for up to eight curves. Plain C++; the window only
// draws what `SpectrumEngine` leaves in its result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace movanta::analysis {

enum class FftWindowType : int32_t {
    Rectangular = 0,
    Hamming = 1,
    Hann = 2,
    Blackman = 3,
    Harris = 4,
    Triangular = 5,
};
inline constexpr int kFftWindowTypes = 6;

enum class FftResultType : int32_t {
    Power = 0,
    PowerPhase = 1,
    CrossPower = 2,
    Coherence = 3,
    Transfer = 4,
    FftAutoCorrelation = 5,
    FftCrossCorrelation = 6,
    DirectAutoCorrelation = 7,
    DirectCrossCorrelation = 8,
    Octave = 9,
    AmplitudeDensity = 10,
};
inline constexpr int kFftResultTypes = 11;

inline constexpr int kSpectrumMaxCurves = 8;
inline constexpr int kSpectrumMaxPoints = 16385;  // N/2 + 1 at the longest transform
inline constexpr int kSpectrumStore = kSpectrumMaxCurves * kSpectrumMaxPoints;
inline constexpr int kDefaultFftLength = 1024;
inline constexpr int kDefaultBandN = 3;

/// The list texts ("矩形窗" …, "功率谱" …); empty outside the lists.
std::string_view fftWindowText(int index);
std::string_view fftResultText(int index);
/// Input channels per curve: 1 or 2.
int fftResultInputs(FftResultType t);
/// True for the results whose X axis is a frequency.
bool fftResultIsSpectrum(FftResultType t);

/// The transform length a typed value gives: 128 below 256, else the
/// largest power of two not above it, 32768 from 32768 on.
int normaliseFftLength(int64_t typed);
/// The same for the typed text; a text that is not a number gives 1024.
int fftLengthFromText(std::string_view text);
/// BandN clamped to 1 … 10; a text that is not a number gives 3.
int normaliseBandN(int64_t typed);
int bandNFromText(std::string_view text);

/// Fills w[0 … n−1] with the window and returns its energy Σ w[i]².
double fillWindow(FftWindowType type, int n, double* w);

/// Segments of a view of `count` samples for a transform of length n: step
/// s = n/2 with overlap, else n; segment k covers samples k·s … k·s + n − 1,
/// those past the view being zeros.
struct SegmentPlan {
    int step = 0;
    int64_t count = 0;  // K
    int64_t start(int64_t k) const { return k * step; }
};
SegmentPlan planSegments(int64_t samples, int n, bool overlap);

/// The shown samples, read in runs: `values` the engineering values of
/// channel c (results 0 to 9), `codes` its raw A/D codes (result 10).
class SpectrumSource {
public:
    virtual ~SpectrumSource() = default;
    virtual int64_t count() const = 0;
    virtual void values(int channel, int64_t first, int n, double* out) const = 0;
    virtual void codes(int channel, int64_t first, int n, uint16_t* out) const = 0;
    /// The values of several channels over the same samples: channels[i]
    /// into out[i]. A source whose channels share frames overrides it to
    /// read each frame once; this one reads them channel by channel.
    virtual void valuesOf(std::span<const int> channels, int64_t first, int n,
                          double* const* out) const {
        for (std::size_t i = 0; i < channels.size(); ++i) values(channels[i], first, n, out[i]);
    }
};

/// No samples.
class EmptySpectrumSource : public SpectrumSource {
public:
    int64_t count() const override { return 0; }
    void values(int, int64_t, int, double*) const override {}
    void codes(int, int64_t, int, uint16_t*) const override {}
};

/// What a computation is asked for.
struct SpectrumRequest {
    FftResultType result = FftResultType::Power;
    FftWindowType window = FftWindowType::Rectangular;
    int length = kDefaultFftLength;  // normalised before use
    bool overlap = false;
    int bandN = kDefaultBandN;
    double rate = 1000.0;  // samples per second of the shown data
    /// The channels in display order (indices for the source) and their names.
    std::vector<int> channels;
    std::vector<std::string> names;
    /// Result 10: A/D resolution, zero and full-scale codes, and the first
    /// channel's coefficients for engineering units on a single channel.
    int adBits = 16;
    double vZero = 32768.0, vMax = 65535.0;
    double coeA = 0.0, coeB = 1.0;
};

/// One curve; both views point into the engine and stay valid until its
/// next computation.
struct SpectrumCurve {
    std::string_view caption;  // at most 30 bytes in GBK
    std::span<const double> values;
};

struct SpectrumResult {
    FftResultType type = FftResultType::Power;
    bool valid = false;
    int points = 0;      // values per curve
    double xFirst = 0;   // X of point 0
    double xStep = 1;    // X between points: Hz, seconds of delay, code or unit
    bool xEngineering = false;  // result 10 on one channel: X in engineering units
    int segments = 0;    // K of the segmented results
    std::vector<SpectrumCurve> curves;
};

/// The curve caption: channel name and the result's short name, cut on a
/// character boundary to 30 bytes of GBK.
std::string spectrumCaption(std::string_view channelName, std::string_view shortName);

/// Computes the results. Every work buffer is allocated once, at
/// construction, at the size of the largest case, so a computation per block
/// allocates nothing (a curve caption is rebuilt only when its channel names
/// or the result change).
class SpectrumEngine {
public:
    SpectrumEngine();
    /// Computes `r` over the source; the result stays until the next call.
    const SpectrumResult& compute(const SpectrumRequest& r, const SpectrumSource& src);
    const SpectrumResult& result() const { return m_result; }

private:
    /// Bins 0 … n/2 of the windowed segment into re and im.
    void transformSegment(const SpectrumSource& src, int channel, int64_t first, int n,
                          float* re, float* im);
    /// The same for `have` samples already read into x (zeros after them).
    void transformSamples(const double* x, int64_t have, int n, float* re, float* im);
    /// Curve k's caption: "a-b" (or "a" when `joined` is false) and the
    /// short name.
    std::string_view caption(int k, std::string_view a, std::string_view b, bool joined,
                             std::string_view shortName);
    void addCurve(int k, std::span<const double> values, std::string_view a,
                  std::string_view b, bool joined, std::string_view shortName);
    std::span<double> curve(int k, int points);
    void powerLike(const SpectrumRequest& r, const SpectrumSource& src);
    void powerPhase(const SpectrumRequest& r, const SpectrumSource& src);
    void pairs(const SpectrumRequest& r, const SpectrumSource& src);
    void directCorrelation(const SpectrumRequest& r, const SpectrumSource& src);
    void density(const SpectrumRequest& r, const SpectrumSource& src);
    void correlationFromSpectrum(int n, const double* sre, const double* sim, double* out,
                                 std::optional<double> r0 = std::nullopt);

    std::vector<double> m_store;       // curves × points
    std::vector<double> m_window;      // N
    std::vector<double> m_fetch;       // one segment of samples per curve (curves × N)
    std::array<double*, kSpectrumMaxCurves> m_fetchRows{};
    std::vector<double> m_acc[4];      // accumulators over segments (N each)
    std::vector<float> m_re[2], m_im[2];  // transform work of two channels
    std::vector<uint16_t> m_codes;
    SpectrumResult m_result;
    // Captions and what they were built from, kept between computations.
    struct Caption {
        std::string text, a, b, shortName;
        bool joined = false;
    };
    std::array<Caption, kSpectrumMaxCurves> m_captions;
    double m_energy = 1.0;
};

}  // namespace movanta::analysis
