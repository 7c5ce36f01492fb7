// The built-in spectrum window's computations: the transform length and the
// six windows, the division of the shown samples into segments, and the
// eleven results (power, power and phase, cross power, coherence, transfer
// function, FFT and direct correlations, 1/N-octave bands, amplitude
// probability density) for up to eight curves. Plain C++; the window only
// draws what `SpectrumEngine` leaves in its result.
#pragma once

#include <array>
#include <chrono>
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
    /// The same for the codes.
    virtual void codesOf(std::span<const int> channels, int64_t first, int n,
                         uint16_t* const* out) const {
        for (std::size_t i = 0; i < channels.size(); ++i) codes(channels[i], first, n, out[i]);
    }
    /// True when channel c's values are offset + scale·(code − zero), with
    /// the three; a copy may then keep the codes alone.
    virtual bool linear(int /*channel*/, double& /*offset*/, double& /*scale*/,
                        double& /*zero*/) const {
        return false;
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
///
/// A computation may be done at once (`compute`) or spread over several
/// calls (`begin`, then `step` until it returns true): it is cut into units
/// of at most two transforms of a segment (or about a million products of a
/// direct correlation), so that a step ends soon after its deadline. The result
/// shown keeps its own rows until the next computation is finished.
class SpectrumEngine {
public:
    using Clock = std::chrono::steady_clock;
    SpectrumEngine();
    /// Computes `r` over the source; the result stays until the next call.
    const SpectrumResult& compute(const SpectrumRequest& r, const SpectrumSource& src);
    /// Starts computing `r` over `src`, which must stay unchanged and alive
    /// until the computation is finished or begun anew. The request is copied.
    void begin(const SpectrumRequest& r, const SpectrumSource& src);
    /// Goes on with the computation begun, at least one unit, until the
    /// deadline; true when it finished in this call (the result is new).
    bool step(Clock::time_point deadline);
    /// The same for at most `units` units.
    bool stepUnits(int64_t units);
    /// A computation begun and not yet finished.
    bool busy() const { return m_src != nullptr; }
    /// Units done and in all of the computation begun.
    int64_t unitsDone() const { return m_unit; }
    int64_t units() const { return m_units; }
    const SpectrumResult& result() const { return m_result; }

private:
    template <class More>
    bool advance(More more);
    void unit(int64_t u);
    void finish();
    void powerUnit(int64_t u);
    void powerPhaseUnit(int c);
    void pairUnit(int64_t u);
    void directUnit(int64_t u);
    void densityUnit(int c);
    /// Reads one segment of `channels` from `first` into the fetch rows; the
    /// samples there (zeros after them).
    int64_t fetch(std::span<const int> channels, int64_t first);
    /// The same for `have` samples already read into x (zeros after them).
    void transformSamples(const double* x, int64_t have, int n, float* re, float* im);
    /// Curve k's caption: "a-b" (or "a" when `joined` is false) and the
    /// short name.
    std::string_view caption(int k, std::string_view a, std::string_view b, bool joined,
                             std::string_view shortName);
    std::string_view name(int k) const;
    /// Where curve k of the computation begun lies in the rows, and its caption.
    void place(int k, std::size_t offset, int length, std::string_view a, std::string_view b,
               bool joined, std::string_view shortName);
    /// Curve row k of the computation begun.
    double* row(int k);
    void correlationFromSpectrum(int n, const double* sre, const double* sim, double* out,
                                 std::optional<double> r0 = std::nullopt);

    std::vector<double> m_store;       // the result's curves × points
    std::vector<double> m_work;        // the same for the computation begun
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
    FftWindowType m_windowType = FftWindowType::Rectangular;
    int m_windowLength = 0;  // the window filled (0: none yet)

    // The computation begun.
    SpectrumRequest m_job;
    const SpectrumSource* m_src = nullptr;  // null: none
    int64_t m_unit = 0, m_units = 0;
    int m_n = 0, m_curves = 0;
    SegmentPlan m_plan;
    int64_t m_lags = 0, m_runs = 0;  // direct correlations
    int m_runLength = 0;
    double m_xx = 0.0, m_yy = 0.0;
    int m_bins = 0, m_shift = 0;     // amplitude density
    struct Pending {
        FftResultType type = FftResultType::Power;
        bool valid = false;
        int points = 0;
        double xFirst = 0.0, xStep = 1.0;
        bool xEngineering = false;
        int segments = 0;
    } m_next;
    struct Place {
        std::size_t offset = 0;
        int length = 0;
        std::string_view a, b;
        bool joined = false;
        std::string_view shortName;
    };
    std::array<Place, kSpectrumMaxCurves> m_places{};
    int m_placed = 0;
};

/// A copy of some channels of a source, so that a computation spread over
/// several blocks reads one unchanging picture while the live view moves on.
/// Of channels whose values are linear in their codes only the codes are
/// copied (a quarter of the bytes), and the values are worked out as they
/// are read, as the source does. Its room grows to the largest picture taken
/// and is kept, so taking the same screen again allocates nothing.
class SpectrumSnapshot : public SpectrumSource {
public:
    /// Copies all of src's samples of `channels` (the first eight different
    /// ones): their values, or their codes with `codes`.
    void take(const SpectrumSource& src, std::span<const int> channels, bool codes);
    int64_t count() const override { return m_count; }
    /// Channels or samples not taken read as zeros.
    void values(int channel, int64_t first, int n, double* out) const override;
    void codes(int channel, int64_t first, int n, uint16_t* out) const override;

private:
    static constexpr int kTakeRun = 65536;
    int row(int channel) const;  // −1: not taken

    std::vector<double> m_values;  // channel after channel, count each
    std::vector<uint16_t> m_codes;  // the same, for codes
    bool m_linear = false;          // the codes were taken for values
    std::array<int, kSpectrumMaxCurves> m_channels{};
    std::array<double, kSpectrumMaxCurves> m_offset{}, m_scale{}, m_zero{};
    int m_taken = 0;
    int64_t m_count = 0;
    bool m_codesTaken = false;
};

}  // namespace movanta::analysis
