// SignalPrcs.so: the recorder's own signal-processing library. It keeps the
// displayed section as an array of scaled samples, computes spectra and
// correlations on it, and writes it as a MAT file (version 4 layout) that
// numeric environments load directly.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "extproc/signal_prcs_abi.h"
#include "spectral.h"

#define SP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace movanta::signalprcs;

struct Prepared {
    bool ready = false;
    int32_t points = 0, channels = 0;
    double fs = 0;
    std::vector<double> ad;  // column-major: channel j is ad[j·points … ]

    std::vector<double> column(int32_t j) const {
        return {ad.begin() + long(j) * points, ad.begin() + long(j + 1) * points};
    }
    bool hasChannel(int32_t j) const { return ready && j >= 0 && j < channels; }
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

// The last result; the caller copies it before its next call.
struct Result {
    std::vector<double> y, x;
};
Result& result() {
    static Result r;
    return r;
}

int32_t hand(bool ok, std::vector<double>&& y, std::vector<double>&& x, double** py, double** px,
             int32_t* count) {
    if (!ok || !py || !px || !count || y.empty() || y.size() != x.size() || y.size() > 0x7fffffffu)
        return 0;
    Result& r = result();
    r.y = std::move(y);
    r.x = std::move(x);
    *py = r.y.data();
    *px = r.x.data();
    *count = int32_t(r.y.size());
    return 1;
}

void putI32(std::string& out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xFF);
}

void putF64(std::string& out, double v) {
    uint64_t u;
    static_assert(sizeof u == sizeof v);
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) out += char((u >> (8 * i)) & 0xFF);
}

// One full real double matrix of a version-4 MAT file, little-endian:
// type 0 (little-endian, double, numeric), rows, columns, no imaginary part,
// name length with its NUL, the name, then the values column by column.
void putMatrix(std::string& out, const char* name, int32_t rows, int32_t cols, const double* values) {
    putI32(out, 0);
    putI32(out, rows);
    putI32(out, cols);
    putI32(out, 0);
    const std::string n = name;
    putI32(out, int32_t(n.size() + 1));
    out += n;
    out += '\0';
    for (int64_t i = 0; i < int64_t(rows) * cols; ++i) putF64(out, values[i]);
}

}  // namespace

SP_EXPORT int32_t SendADToMatlabArray(const uint16_t* ring, int32_t, int32_t, int32_t blockFrames,
                                      int32_t ringFrames, int32_t firstBlock, int32_t stride,
                                      int32_t channels, const float* offsets, const float* coefficients,
                                      int32_t start, int32_t points, float sampleRate, float zeroCode,
                                      float fullScaleCode) {
    Prepared& p = prepared();
    p.ready = false;
    // Nothing outside the ring is read: one wrap at most, the channels
    // within a frame.
    if (!ring || !offsets || !coefficients || blockFrames < 0 || ringFrames <= 0 || firstBlock < 0 ||
        stride <= 0 || channels <= 0 || channels > stride || start < 0 || points <= 0)
        return 0;
    const int64_t base = int64_t(start) + int64_t(blockFrames) * firstBlock;
    if (base + points - 1 >= 2 * int64_t(ringFrames)) return 0;
    p.ad.resize(size_t(points) * size_t(channels));
    for (int32_t j = 0; j < channels; ++j)
        for (int32_t i = 0; i < points; ++i) {
            int64_t u = base + i;
            if (u >= ringFrames) u -= ringFrames;
            const uint16_t raw = ring[j + int64_t(stride) * u];
            // In the card's 32-bit floats, kept as a double.
            float volts = (float(raw) - zeroCode) / (fullScaleCode - zeroCode) * 5.0f;
            p.ad[size_t(j) * size_t(points) + size_t(i)] = double(offsets[j] + coefficients[j] * volts);
        }
    p.points = points;
    p.channels = channels;
    p.fs = sampleRate;
    p.ready = true;
    return 1;
}

SP_EXPORT int32_t SaveAD(const char* fileName) {
    const Prepared& p = prepared();
    if (!p.ready || !fileName || !*fileName) return 0;
    std::string bytes;
    bytes.reserve(p.ad.size() * 8 + 64);
    putMatrix(bytes, "AD", p.points, p.channels, p.ad.data());
    putMatrix(bytes, "Fs", 1, 1, &p.fs);
    // Written beside the target and renamed over it, so a failed write never
    // leaves half a file under the chosen name.
    const std::filesystem::path target = std::filesystem::u8path(fileName);
    std::filesystem::path temp = target;
    temp += ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        f.flush();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return 0;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return 0;
    }
    return 1;
}

SP_EXPORT int32_t CalcPSD(double** y, double** x, int32_t* count, int32_t channel, int32_t fftPoints) {
    const Prepared& p = prepared();
    if (!p.hasChannel(channel)) return 0;
    std::vector<double> pxx, f;
    bool ok = powerSpectrum(p.column(channel), fftPoints, p.fs, pxx, f);
    return hand(ok, std::move(pxx), std::move(f), y, x, count);
}

SP_EXPORT int32_t CalcPBurg(double**, double**, int32_t*, int32_t, int32_t) { return 0; }

namespace {
int32_t cross(double** y, double** x, int32_t* count, int32_t c1, int32_t c2, int32_t fftPoints,
              CrossKind kind) {
    const Prepared& p = prepared();
    if (!p.hasChannel(c1) || !p.hasChannel(c2)) return 0;
    std::vector<double> v, f;
    bool ok = crossEstimate(p.column(c1), p.column(c2), fftPoints, p.fs, kind, v, f);
    return hand(ok, std::move(v), std::move(f), y, x, count);
}
}  // namespace

SP_EXPORT int32_t CalcCPSD(double** y, double** x, int32_t* count, int32_t c1, int32_t c2, int32_t fftPoints) {
    return cross(y, x, count, c1, c2, fftPoints, CrossKind::CrossSpectrum);
}

SP_EXPORT int32_t CalcCohere(double** y, double** x, int32_t* count, int32_t c1, int32_t c2,
                             int32_t fftPoints) {
    return cross(y, x, count, c1, c2, fftPoints, CrossKind::Coherence);
}

SP_EXPORT int32_t CalcTFE(double** y, double** x, int32_t* count, int32_t c1, int32_t c2, int32_t fftPoints) {
    return cross(y, x, count, c1, c2, fftPoints, CrossKind::Transfer);
}

SP_EXPORT int32_t CalcAutoCorr(double** y, double** x, int32_t* count, int32_t channel, int32_t) {
    const Prepared& p = prepared();
    if (!p.hasChannel(channel)) return 0;
    std::vector<double> r, lags;
    bool ok = correlation(p.column(channel), {}, p.fs, r, lags);
    return hand(ok, std::move(r), std::move(lags), y, x, count);
}

SP_EXPORT int32_t CalcCorr(double** y, double** x, int32_t* count, int32_t c1, int32_t c2, int32_t) {
    const Prepared& p = prepared();
    if (!p.hasChannel(c1) || !p.hasChannel(c2)) return 0;
    std::vector<double> r, lags;
    bool ok = correlation(p.column(c1), p.column(c2), p.fs, r, lags);
    return hand(ok, std::move(r), std::move(lags), y, x, count);
}
