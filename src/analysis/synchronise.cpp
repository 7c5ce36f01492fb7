#include "analysis/synchronise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numbers.h"

namespace movanta::analysis {

std::string defaultDelayText(double sampleRate, int32_t stride) {
    if (sampleRate <= 0.0 || stride <= 0) return base::formatFixed(0.0, 2);
    return base::formatFixed(1e6 / sampleRate / stride, 2);
}

double typedDelay(const std::string& typed, const std::string& defaultText) {
    if (const auto v = base::parseDouble(typed)) return *v;
    return base::parseDouble(defaultText).value_or(0.0);
}

int32_t interpolateAt(int32_t a, int32_t b, int32_t c, double T, double t, int32_t fullScale) {
    // q(t) = a + B t + C t² with B = (4 (b − a) − (c − a)) / (2T) and
    // C = ((c − a) − 2 (b − a)) / (2T²), taken over one denominator: with
    // whole microseconds the numerator is an exact integer and the one
    // rounding cannot push a value across a whole number.
    const long double lt = t, lT = T;
    const long double n1 = 4.0L * (b - a) - (c - a);
    const long double n2 = static_cast<long double>(c - a) - 2.0L * (b - a);
    const long double den = 2.0L * lT * lT;
    const long double q = (den * a + n1 * lt * lT + n2 * lt * lt) / den;
    if (!(q > 0.0L)) return 0;  // also NaN
    if (q >= static_cast<long double>(fullScale)) return std::max(fullScale, 0);
    return static_cast<int32_t>(q);  // truncation toward zero
}

void synchroniseChannels(std::span<uint16_t> words, int32_t stride, int32_t frames,
                         const SyncParams& p) {
    if (frames < 3 || stride <= 0 || p.sampleRate <= 0.0 || !std::isfinite(p.delayUs)) return;
    if (static_cast<int64_t>(frames) * stride > static_cast<int64_t>(words.size())) return;
    const int32_t analog = std::min(p.analog, stride);
    const int32_t fullScale = std::clamp(p.fullScale, 0, 65535);
    const double T = 1e6 / p.sampleRate;
    const std::size_t s = static_cast<std::size_t>(stride);
    std::vector<uint16_t> old(static_cast<std::size_t>(frames));
    for (int32_t k = 1; k < analog; ++k) {
        // The channel's samples as they were before the command.
        for (int32_t j = 0; j < frames; ++j) old[j] = words[j * s + k];
        const double tau = k * p.delayUs;
        const double tMid = std::trunc(T - tau);
        const double tLast = std::trunc(2.0 * T - tau);
        auto put = [&](int32_t j, int32_t v) { words[j * s + k] = static_cast<uint16_t>(v); };
        put(0, interpolateAt(old[0], old[1], old[2], T, -tau, fullScale));
        for (int32_t j = 1; j + 1 < frames; ++j)
            put(j, interpolateAt(old[j - 1], old[j], old[j + 1], T, tMid, fullScale));
        put(frames - 1,
            interpolateAt(old[frames - 3], old[frames - 2], old[frames - 1], T, tLast, fullScale));
    }
}

}  // namespace movanta::analysis
