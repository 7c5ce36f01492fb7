// What the spectrum window shows of a result, worked out without a toolkit:
// its stored settings (`RawFFT`), the part of the curves on screen under the
// X and Y magnifications, the axis divisions and their texts, the readout at
// the cursor line, the number page as a text table, and how often the
// recorder may recompute. The window only draws what these return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/spectrum.h"
#include "base/settings_store.h"

namespace movanta::analysis {

/// The window's settings, stored as integers under `RawFFT`.
struct RawFftSettings {
    int32_t idTopmost = 0;
    int32_t FFTLength = kDefaultFftLength;
    int32_t FFTWindowType = 0;
    int32_t FFTResultType = 0;
    int32_t MultiAxial = 0;
    int32_t DataOverlap = 0;
    int32_t LogAxial = 0;
    int32_t RealtimeSpectrum = 0;
    int32_t XGridOn = 1;
    int32_t YGridOn = 1;
    int32_t InstValueOn = 1;
    int32_t InstTransparentOn = 1;
    int32_t WhiteBG = 1;
    int32_t XZoomRawFFT = 1;
    int32_t YZoomRawFFT = 1;
    int32_t XPointRawFFT = 100;
    int32_t idXPointRawFFT = 0;
    int32_t BandN = kDefaultBandN;
    bool operator==(const RawFftSettings&) const = default;
};
inline constexpr int kXZoomMax = 1000;
inline constexpr int kYZoomMax = 100;
inline constexpr int kXPointMin = 20;

/// Every value brought into its range: the length normalised, the list
/// indices and magnifications clamped, at least 20 X points, BandN 1 … 10,
/// switches 0 or 1.
RawFftSettings normalised(RawFftSettings s);
/// Reads the 18 values (a missing or unreadable one takes its default) and
/// normalises them.
RawFftSettings readRawFft(const base::SettingsKey& key);
/// Writes all 18 values.
void writeRawFft(base::SettingsKey& key, const RawFftSettings& s);

/// The points of a curve on screen: `count` points from `first`. With a
/// point count (`idXPointRawFFT`) `XPointRawFFT` of them, else the points
/// divided by the X magnification; never fewer than two nor more than there
/// are. `position` (the scroll bar) is the first point, kept inside.
struct XWindow {
    int first = 0;
    int count = 0;
};
XWindow shownPoints(int points, const RawFftSettings& s, int position);

/// The value as drawn: 10·log10(max(v, 1e-15)) dB with `log`, else v.
double shownValue(double v, bool log);

/// The Y range of curve `curve` (all curves when `common`) over the shown
/// points, as drawn, narrowed by the Y magnification: a linear range keeps
/// its bottom (small components grow), a dB range its top.
struct YRange {
    double lo = 0.0, hi = 1.0;
};
YRange shownRange(const SpectrumResult& r, XWindow x, int curve, bool common, bool log,
                  int yZoom);

/// Division lines of a range: about `most` steps of 1, 2 or 5 × 10^k; the
/// values at the lines inside [lo, hi].
std::vector<double> divisions(double lo, double hi, int most);
/// A division's text, with as many decimals as its step needs.
std::string divisionText(double v, double step);

/// The X axis caption of a result ("频率(Hz)", "延时(s)", "A/D码", "工程值";
/// a 1/N-octave band is drawn at its centre frequency) and its Y axis
/// caption ("(dB)" appended with `log`).
std::string xAxisCaption(const SpectrumResult& r);
std::string yAxisCaption(const SpectrumResult& r, bool log);
/// X of point i.
inline double pointX(const SpectrumResult& r, int i) { return r.xFirst + r.xStep * i; }

/// The readout at point i: the X line ("f=50.000Hz", "τ=0.0012s", "x=…")
/// and one line per curve ("caption: value").
std::vector<std::string> readoutLines(const SpectrumResult& r, int i, bool log);
/// The point nearest to X value x (clamped into the curve).
int pointAt(const SpectrumResult& r, double x);
/// The point of the largest value of curve 0 past the mean (bin 0) of a
/// spectrum; -1 without a result.
int peakPoint(const SpectrumResult& r);

/// The number page as text: a header (X caption, then the curves'
/// captions), then one row per point; columns split by tabs, rows ended by
/// CR LF. Values in dB with `log`.
std::string numberTable(const SpectrumResult& r, bool log);
/// One cell of the number page: column 0 the X value, then the curves.
std::string numberCell(const SpectrumResult& r, int row, int column, bool log);

/// How often the recorder may recompute: after a computation that took d
/// seconds the next one is due 10·d after its start, so recomputing never
/// takes more than a tenth of the time however long the case.
class RecomputeBudget {
public:
    bool due(double now) const { return now >= m_next; }
    /// When the next one is due.
    double next() const { return m_next; }
    void spent(double start, double end) { m_next = start + 10.0 * (end - start); }
    void reset() { m_next = 0.0; }

private:
    double m_next = 0.0;
};

/// How long one step of a recomputation spread over blocks may go on:
/// 6 % of the block period, so that the unit still running at the deadline
/// (two transforms of the longest length, half a millisecond on a quiet
/// machine, twice that on a busy one) ends within a tenth of it; between
/// half a millisecond and 6 ms.
double recomputeSliceSeconds(double blockPeriodSeconds);

/// The results recomputed with the recorder's pictures: all but the direct
/// correlations, whose sums grow with the samples times the lags.
bool recomputedDuringRun(FftResultType t);

}  // namespace movanta::analysis
