/*
 * Helpers for the spectrum window: its stored settings, the shown part of a result, axis divisions
 * and texts, readout and number page, and the recompute slice. All are free functions with no
 * shared state. Settings are read through one field table, then `normalised`. `shownPoints` gives
 * the X window that `shownRange` scans, and its range feeds `divisions` and `divisionText`. The
 * readout, the cells and the table all format through `shownValue` and `number`, so a value in dB
 * reads the same everywhere.
 */
#include "analysis/spectrum_view.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace movanta::analysis {

namespace {

// Any nonzero stored value counts as on, so a switch saved as 5 reads back as 1.
int32_t onOff(int32_t v) { return v != 0 ? 1 : 0; }

// The stored values and their defaults, in the order they are written.
struct Field {
    const char* name;
    int32_t RawFftSettings::*member;
};
constexpr Field kFields[] = {
    {"idTopmost", &RawFftSettings::idTopmost},
    {"FFTLength", &RawFftSettings::FFTLength},
    {"FFTWindowType", &RawFftSettings::FFTWindowType},
    {"FFTResultType", &RawFftSettings::FFTResultType},
    {"MultiAxial", &RawFftSettings::MultiAxial},
    {"DataOverlap", &RawFftSettings::DataOverlap},
    {"LogAxial", &RawFftSettings::LogAxial},
    {"RealtimeSpectrum", &RawFftSettings::RealtimeSpectrum},
    {"XGridOn", &RawFftSettings::XGridOn},
    {"YGridOn", &RawFftSettings::YGridOn},
    {"InstValueOn", &RawFftSettings::InstValueOn},
    {"InstTransparentOn", &RawFftSettings::InstTransparentOn},
    {"WhiteBG", &RawFftSettings::WhiteBG},
    {"XZoomRawFFT", &RawFftSettings::XZoomRawFFT},
    {"YZoomRawFFT", &RawFftSettings::YZoomRawFFT},
    {"XPointRawFFT", &RawFftSettings::XPointRawFFT},
    {"idXPointRawFFT", &RawFftSettings::idXPointRawFFT},
    {"BandN", &RawFftSettings::BandN},
};

// NaN is found by v != v, since it compares unequal to itself. Non-finite values get fixed words;
// finite ones go through base::formatGeneral with 6.
std::string number(double v) {
    if (!std::isfinite(v)) return v != v ? "NAN" : (v > 0 ? "INF" : "-INF");
    return base::formatGeneral(v, 6);
}

}  // namespace

RawFftSettings normalised(RawFftSettings s) {
    s.idTopmost = onOff(s.idTopmost);
    s.FFTLength = normaliseFftLength(s.FFTLength);
    s.FFTWindowType = std::clamp(s.FFTWindowType, 0, kFftWindowTypes - 1);
    s.FFTResultType = std::clamp(s.FFTResultType, 0, kFftResultTypes - 1);
    s.MultiAxial = onOff(s.MultiAxial);
    s.DataOverlap = onOff(s.DataOverlap);
    s.LogAxial = onOff(s.LogAxial);
    s.RealtimeSpectrum = onOff(s.RealtimeSpectrum);
    s.XGridOn = onOff(s.XGridOn);
    s.YGridOn = onOff(s.YGridOn);
    s.InstValueOn = onOff(s.InstValueOn);
    s.InstTransparentOn = onOff(s.InstTransparentOn);
    s.WhiteBG = onOff(s.WhiteBG);
    s.XZoomRawFFT = std::clamp(s.XZoomRawFFT, 1, kXZoomMax);
    s.YZoomRawFFT = std::clamp(s.YZoomRawFFT, 1, kYZoomMax);
    // Only a lower bound here; the upper bound depends on the curve's point count and is applied
    // in shownPoints.
    s.XPointRawFFT = std::max(s.XPointRawFFT, kXPointMin);
    s.idXPointRawFFT = onOff(s.idXPointRawFFT);
    s.BandN = normaliseBandN(s.BandN);
    return s;
}

RawFftSettings readRawFft(const base::SettingsKey& key) {
    RawFftSettings s;
    // The current member, still at its struct default, is passed as the default, so a missing key
    // keeps that default before normalising.
    for (const Field& f : kFields) s.*f.member = key.readInt(f.name, s.*f.member);
    return normalised(s);
}

void writeRawFft(base::SettingsKey& key, const RawFftSettings& s) {
    for (const Field& f : kFields) key.writeInt(f.name, s.*f.member);
}

XWindow shownPoints(int points, const RawFftSettings& s, int position) {
    XWindow w;
    if (points <= 0) return w;
    // For example, 513 points at X magnification 4 give 128; with a point count set and
    // XPointRawFFT 100 they give 100.
    int count = s.idXPointRawFFT ? std::max(s.XPointRawFFT, kXPointMin)
                                 : points / std::clamp(s.XZoomRawFFT, 1, kXZoomMax);
    // At least two points (or all of them when there are fewer), at most all. For example, a point
    // count of 100 over a 50-point curve shows 50.
    count = std::clamp(count, std::min(2, points), points);
    w.count = count;
    // The scroll position is clamped so the window stays inside: 513 points, count 128, position
    // 500 give first 385.
    w.first = std::clamp(position, 0, points - count);
    return w;
}

// The floor keeps zero and negative values finite, at −150 dB.
double shownValue(double v, bool log) { return log ? 10.0 * std::log10(std::max(v, 1e-15)) : v; }

YRange shownRange(const SpectrumResult& r, XWindow x, int curve, bool common, bool log,
                  int yZoom) {
    double lo = INFINITY, hi = -INFINITY;
    const int curves = static_cast<int>(r.curves.size());
    // With `common` every curve is scanned; otherwise only `curve`, and none when that index is
    // past the last curve.
    for (int c = common ? 0 : curve; c < (common ? curves : std::min(curve + 1, curves)); ++c) {
        const auto& v = r.curves[c].values;
        const int end = std::min<int>(x.first + x.count, static_cast<int>(v.size()));
        for (int i = std::max(0, x.first); i < end; ++i) {
            const double y = shownValue(v[i], log);
            if (!std::isfinite(y)) continue;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    // No finite value was seen, so the default range 0 … 1 is returned.
    if (!(lo <= hi)) return {};
    if (hi == lo) {
        // A flat curve: a unit band around it.
        lo -= 0.5;
        hi += 0.5;
    }
    // For example, lo 0, hi 10 and Y magnification 4 give a span of 2.5: a linear range becomes 0
    // … 2.5, a dB range 7.5 … 10.
    const double span = (hi - lo) / std::clamp(yZoom, 1, kYZoomMax);
    return log ? YRange{hi - span, hi} : YRange{lo, lo + span};
}

std::vector<double> divisions(double lo, double hi, int most) {
    std::vector<double> out;
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || most < 1) return out;
    // For example, 0 … 7 with most 5: raw 1.4, p 1, and the first multiple not below raw is 2, so
    // lines fall at 0, 2, 4, 6. When raw is 6 to 9.99 × p, none of 1, 2 and 5 fits and the step
    // becomes 10p.
    const double raw = (hi - lo) / most;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * p;
    for (const double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) {
            step = m * p;
            break;
        }
    // The small tolerance keeps a lo that already lies on a line from being pushed up a step by
    // rounding.
    const double first = std::ceil(lo / step - 1e-9) * step;
    // The count bound caps the output at most + 2 values, whatever rounding does.
    for (int k = 0; k <= most + 1; ++k) {
        const double v = first + k * step;
        if (v > hi + step * 1e-9) break;
        // A value within rounding of zero is written as exactly 0, so its label does not show a
        // tiny signed residue.
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

std::string divisionText(double v, double step) {
    if (!(step > 0) || !std::isfinite(step)) return number(v);
    const double mag = std::max(std::fabs(v), step);
    // Huge magnitudes or very fine steps fall back to 4 significant digits instead of fixed
    // decimals.
    if (mag >= 1e6 || step < 1e-4) return base::formatGeneral(v, 4);
    // Decimals follow the step: a step of 0.2 gives ceil(0.699) = 1 decimal, a step of 2 gives 0.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    return base::formatFixed(v, decimals);
}

std::string xAxisCaption(const SpectrumResult& r) {
    switch (r.type) {
        case FftResultType::FftAutoCorrelation:
        case FftResultType::FftCrossCorrelation:
        case FftResultType::DirectAutoCorrelation:
        case FftResultType::DirectCrossCorrelation: return "延时(s)";
        case FftResultType::AmplitudeDensity: return r.xEngineering ? "工程值" : "A/D码";
        default: return "频率(Hz)";
    }
}

std::string yAxisCaption(const SpectrumResult& r, bool log) {
    std::string s;
    switch (r.type) {
        case FftResultType::PowerPhase: s = "功率/相位(度)"; break;
        case FftResultType::Coherence: s = "相干"; break;
        case FftResultType::Transfer: s = "增益"; break;
        case FftResultType::FftAutoCorrelation:
        case FftResultType::FftCrossCorrelation:
        case FftResultType::DirectAutoCorrelation:
        case FftResultType::DirectCrossCorrelation: s = "相关系数"; break;
        case FftResultType::AmplitudeDensity: s = "概率"; break;
        default: s = "功率"; break;
    }
    return log ? s + "(dB)" : s;
}

int pointAt(const SpectrumResult& r, double x) {
    if (r.points <= 0) return 0;
    // A zero step maps every x to point 0. Otherwise x is rounded to the nearest point: step 0.977
    // and x 50 give k 51.2, which is point 51.
    const double k = r.xStep != 0.0 ? (x - r.xFirst) / r.xStep : 0.0;
    if (!std::isfinite(k)) return 0;
    return static_cast<int>(std::clamp(std::floor(k + 0.5), 0.0, static_cast<double>(r.points - 1)));
}

int peakPoint(const SpectrumResult& r) {
    if (!r.valid || r.curves.empty() || r.curves[0].values.empty()) return -1;
    const auto v = r.curves[0].values;
    // The size check keeps begin + 1 valid. On ties max_element returns the first largest point.
    const std::size_t from = fftResultIsSpectrum(r.type) && v.size() > 1 ? 1 : 0;
    return static_cast<int>(std::max_element(v.begin() + from, v.end()) - v.begin());
}

std::vector<std::string> readoutLines(const SpectrumResult& r, int i, bool log) {
    std::vector<std::string> out;
    if (!r.valid || i < 0 || i >= r.points) return out;
    const double x = pointX(r, i);
    switch (r.type) {
        case FftResultType::FftAutoCorrelation:
        case FftResultType::FftCrossCorrelation:
        case FftResultType::DirectAutoCorrelation:
        case FftResultType::DirectCrossCorrelation:
            out.push_back("τ=" + number(x) + "s");
            break;
        case FftResultType::AmplitudeDensity: out.push_back("x=" + number(x)); break;
        // Frequencies always show three decimals; delays and amplitudes use the general format.
        default: out.push_back("f=" + base::formatFixed(x, 3) + "Hz"); break;
    }
    for (const auto& c : r.curves) {
        // A curve shorter than the point count gives no line for this point.
        if (i >= static_cast<int>(c.values.size())) continue;
        out.push_back(std::string(c.caption) + ": " + number(shownValue(c.values[i], log)));
    }
    return out;
}

std::string numberCell(const SpectrumResult& r, int row, int column, bool log) {
    if (row < 0 || row >= r.points) return {};
    if (column == 0) return number(pointX(r, row));
    const int c = column - 1;
    // A column past the curves, or a row past that curve's values, gives an empty cell.
    if (c >= static_cast<int>(r.curves.size()) || row >= static_cast<int>(r.curves[c].values.size()))
        return {};
    return number(shownValue(r.curves[c].values[row], log));
}

std::string numberTable(const SpectrumResult& r, bool log) {
    std::string out;
    if (!r.valid) return out;
    out += xAxisCaption(r);
    for (const auto& c : r.curves) {
        out += '\t';
        out += c.caption;
    }
    out += "\r\n";
    const int columns = 1 + static_cast<int>(r.curves.size());
    for (int i = 0; i < r.points; ++i) {
        for (int c = 0; c < columns; ++c) {
            if (c) out += '\t';
            out += numberCell(r, i, c, log);
        }
        out += "\r\n";
    }
    return out;
}

double recomputeSliceSeconds(double blockPeriodSeconds) {
    // A zero, negative or NaN period gives the minimum. For example, a 50 ms block gives 3 ms, and
    // a 200 ms block gives 12 ms, clamped to 6 ms.
    if (!(blockPeriodSeconds > 0.0)) return 0.0005;
    return std::clamp(0.06 * blockPeriodSeconds, 0.0005, 0.006);
}

bool recomputedDuringRun(FftResultType t) {
    return t != FftResultType::DirectAutoCorrelation && t != FftResultType::DirectCrossCorrelation;
}

}  // namespace movanta::analysis
