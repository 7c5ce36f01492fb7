#include "recording/channel_calibration.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "config/channel_model.h"
#include "recording/temperature_tables.h"

namespace movanta::recording {

namespace {

/// A cell's number, or nothing when it is empty or not entirely a number.
std::optional<double> number(const std::string& text) {
    std::string t = text;
    t.erase(0, t.find_first_not_of(" \t"));
    t.erase(t.find_last_not_of(" \t") + 1);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string calibrationKindText(int kind) {
    if (kind == 0) return config::channelKindText(1);
    if (kind == 4) return "补偿K型";
    return config::channelKindText(kind);
}

int32_t calibrationPoints(double channelFrq, double acFrq) {
    if (!(acFrq > 0.0)) return 10;
    return std::max(10, base::truncToInt(channelFrq / acFrq));
}

CaptureValue captureValue(const CaptureInput& in) {
    CaptureValue r;
    if (in.stride <= 0 || in.channel < 0 || in.channel >= in.stride) return r;
    const int64_t held = static_cast<int64_t>(in.words.size()) / in.stride;
    // Never more frames than the snapshot holds.
    const int64_t n = std::min<int64_t>(std::max(in.points, 1), held);
    if (n <= 0) return r;
    const int64_t first = held - n;
    double sum = 0.0;
    for (int64_t k = 0; k < n; ++k) sum += in.words[static_cast<std::size_t>((first + k) * in.stride + in.channel)];
    const double z = in.zeroCode;
    double span = in.fullScaleCode - in.zeroCode;
    if (!(std::isfinite(span)) || span == 0.0) span = 1.0;
    const double N = static_cast<double>(n);
    r.points = static_cast<int32_t>(n);
    switch (in.kind) {
        case 0: {
            const double w = 2.0 * std::acos(-1.0) / N;
            double re = 0.0, im = 0.0;
            for (int64_t k = 0; k < n; ++k) {
                const double x = in.words[static_cast<std::size_t>((first + k) * in.stride + in.channel)];
                re += x * std::cos(static_cast<double>(n - k) * w);
                im += x * std::sin(static_cast<double>(n - k) * w);
            }
            r.value = std::sqrt((re * re + im * im) / 2.0) / span * 5.0 * 2.0 / N;
            r.dcOffset = (sum / N - z) / span * 5.0;
            break;
        }
        case 2:
            r.value = in.ampGain != 0 ? sum * in.channelFrq / N / in.ampGain : sum / N;
            break;
        case 3: r.value = sum / N; break;
        default: r.value = (sum / N - z) / span * 5.0; break;
    }
    return r;
}

Coefficients computeCoefficients(const CalibrationRow& row) {
    Coefficients c;
    if (blank(row.lowTarget)) {
        c.skipped = true;
        return c;
    }
    const int kind = row.kind == 9 ? 1 : row.kind;
    double u1 = 0.0, t1 = 0.0;
    if (const auto v = number(row.lowVolts)) u1 = *v;
    else c.lowVolts = "0.0";
    if (const auto v = number(row.lowTarget)) t1 = *v;
    else c.lowTarget = "0.0";
    if (kind == 0) {
        c.B = u1 == 0.0 ? 1.0 : t1 / u1;
        c.A = -row.dcOffset * c.B;
        return c;
    }
    if (blank(row.highTarget)) {
        c = Coefficients{};
        c.skipped = true;
        return c;
    }
    double u2 = 5.0, t2 = 5.0;
    if (const auto v = number(row.highVolts)) u2 = *v;
    else c.highVolts = "5.0";
    if (const auto v = number(row.highTarget)) t2 = *v;
    else c.highTarget = "5.0";
    // Temperature targets become the quantity the channel measures.
    auto measured = [&](double t) {
        switch (kind) {
            case 4: return TempToK(t) - TempToK(row.ambient);
            case 5: return TempToK(t);
            case 6: return t / kJDegreesPerVolt - row.ambient / kJDegreesPerVolt;
            case 7: return t / kJDegreesPerVolt;
            case 8: return TempToPt(t);
            default: return t;
        }
    };
    t1 = measured(t1);
    t2 = measured(t2);
    if (u1 == u2) {
        c.failed = true;
        return c;
    }
    c.B = (t1 - t2) / (u1 - u2);
    c.A = t1 - u1 * c.B;
    return c;
}

std::string coefficientText(double v) { return base::formatGeneral(v, 9); }

std::string captureText(double v) { return base::formatFixed(v, 4); }

}  // namespace movanta::recording
