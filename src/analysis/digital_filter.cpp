#include "analysis/digital_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>

#include "base/numbers.h"

namespace movanta::analysis {

namespace {

constexpr const char* kSettingsKey = "FilterSetting";

int32_t choice(int32_t v, int32_t last) {
    return v >= 0 && v <= last ? v : 0;
}

/// Outputs between two progress reports.
constexpr int32_t kProgressStep = 8192;

bool report(const ProgressFn& progress, int64_t done, int64_t total) {
    return !progress || progress(done, total);
}

uint16_t clampWord(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

}  // namespace

// ---------------------------------------------------------------- settings

void FilterSettings::load(base::SettingsStore& store) {
    const base::SettingsKey k = store.key(kSettingsKey);
    const FilterSettings d;
    FilterType = choice(k.readInt("FilterType", d.FilterType), 4);
    FilterChnType = choice(k.readInt("FilterChnType", d.FilterChnType), 2);
    FilterTimeType = choice(k.readInt("FilterTimeType", d.FilterTimeType), 2);
    LowPassType = choice(k.readInt("LowPassType", d.LowPassType), 1);
    LowPassWindowType = choice(k.readInt("LowPassWindowType", d.LowPassWindowType), 4);
    LowPassFrq = k.readFloat("LowPassFrq", d.LowPassFrq);
    LowPassOrder = k.readInt("LowPassOrder", d.LowPassOrder);
    IIRCoeA = k.readFloat("IIRCoeA", d.IIRCoeA);
}

void FilterSettings::save(base::SettingsStore& store) const {
    base::SettingsKey k = store.key(kSettingsKey);
    k.writeInt("FilterType", FilterType);
    k.writeInt("FilterChnType", FilterChnType);
    k.writeInt("FilterTimeType", FilterTimeType);
    k.writeInt("LowPassType", LowPassType);
    k.writeInt("LowPassWindowType", LowPassWindowType);
    k.writeFloat("LowPassFrq", LowPassFrq);
    k.writeInt("LowPassOrder", LowPassOrder);
    k.writeFloat("IIRCoeA", IIRCoeA);
}

// ---------------------------------------------------------------- entries

int32_t typedOrder(const std::string& text) {
    const auto v = base::parseDouble(text);
    if (!v) return FilterSettings{}.LowPassOrder;
    if (*v < 0) return 1;
    return std::min(base::truncToInt(*v), kMaxFirOrder);
}

double typedCutoff(const std::string& text) {
    const auto v = base::parseDouble(text);
    return v && *v >= 0.0 ? *v : 0.1;
}

double typedIirCoefficient(const std::string& text) {
    return std::clamp(base::parseDouble(text).value_or(FilterSettings{}.IIRCoeA), 0.0, 1.0);
}

int32_t typedFilterChannel(const std::string& text, int32_t analog) {
    return std::clamp(base::parseInt(text).value_or(0), 0, std::max(0, analog - 1));
}

std::string channelNameHint(const std::string& channelName) {
    return "通道名称：" + channelName;
}

std::string sampleRateLabel(double sampleRate) {
    return "采样频率=" + base::formatFixed(sampleRate, 2) + "Hz";
}

std::string cutoffText(double fc) {
    return base::formatFixed(fc, 2);
}
std::string coefficientText(double a) {
    return base::formatGeneral(a, 15);
}

int32_t effectiveOrder(int32_t order) {
    return std::clamp(order, kMinFirOrder, kMaxFirOrder);
}

// ---------------------------------------------------------------- FIR design

std::vector<float> designFir(int32_t order, double fc, double fs, FirWindow window) {
    const int32_t N = effectiveOrder(order);
    const double pi = 4.0 * std::atan(1.0);
    const double wc = fs > 0.0 ? 2.0 * pi * fc / fs : 0.0;
    const int32_t n = (N - 1) / 2;  // at least 1
    std::vector<float> c(static_cast<std::size_t>(N));
    for (int32_t i = 1; i <= N; ++i) {
        const double h = i == n ? wc / pi : std::sin(wc * (i - n)) / (pi * (i - n));
        double w = 1.0;
        switch (window) {
            case FirWindow::Rectangle:
                break;
            case FirWindow::Triangle:
                w = 1.0 - 2.0 * std::abs(i - n) / N;
                break;
            case FirWindow::Hanning:
                w = 0.5 * (1.0 - std::cos(pi * i / n));
                break;
            case FirWindow::Hamming:
                w = 0.54 - 0.46 * std::cos(pi * i / n);
                break;
            case FirWindow::Blackman:
                w = 0.42 - 0.5 * std::cos(pi * i / n) + 0.08 * std::cos(2.0 * pi * i / n);
                break;
        }
        c[static_cast<std::size_t>(i - 1)] = static_cast<float>(h * w);
    }
    return c;
}

std::vector<double> firResponse(std::span<const float> taps) {
    std::size_t S = 1;
    while (S < taps.size()) S *= 2;
    if (S < 2) S = 2;
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> mag(S / 2);
    // At most 1024 taps: a direct transform of the half spectrum is quick.
    for (std::size_t k = 1; k <= S / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            const double ang =
                -2.0 * pi * static_cast<double>((k * i) % S) / static_cast<double>(S);
            sum +=
                static_cast<double>(taps[i]) * std::complex<double>(std::cos(ang), std::sin(ang));
        }
        mag[k - 1] = std::abs(sum);
    }
    return mag;
}

int64_t iirIntegerCoefficient(double a) {
    // In double precision 0.95 × 10⁶ rounds up to 950000; the coefficient is
    // defined by the truncation of the exact product.
    const long double v = static_cast<long double>(a) * 1000000.0L;
    const int64_t A = std::isfinite(static_cast<double>(v)) && std::fabs(v) < 1e15L
                          ? static_cast<int64_t>(v)
                          : (v > 0 ? 999999 : 1);
    return std::clamp<int64_t>(A, 1, 999999);
}

// ---------------------------------------------------------------- one channel

void spikeLimitColumn(std::span<const uint16_t> in, std::span<uint16_t> out, int32_t first,
                      int32_t last) {
    // The first two words of the span have no two predecessors in it.
    for (int32_t i = first + 2; i <= last; ++i) {
        const uint16_t m = std::max(in[i - 1], in[i - 2]);
        out[i] = in[i] >= m ? m : in[i];
    }
}

bool firColumn(std::span<const float> taps, std::span<const uint16_t> in, std::span<uint16_t> out,
               int32_t first, int32_t last, float fullScale, const ProgressFn& progress,
               int64_t doneBefore, int64_t total) {
    const int32_t N = static_cast<int32_t>(taps.size());
    const int64_t L = static_cast<int64_t>(in.size());
    if (N < kMinFirOrder || L == 0 || first > last) return true;
    const int32_t e = (N - 1) / 2 - 1;
    const int32_t count = last - first + 1;
    // The samples the window holds over the whole span: position j of the
    // view is ext[j − (first + e − N + 1)]. Those taken before the first
    // output (the pre-filled window) wrap around the view; those read as the
    // window moves on are 0 beyond its end.
    const int64_t base = static_cast<int64_t>(first) + e - N + 1;
    std::vector<float> ext(static_cast<std::size_t>(count) + N - 1);
    for (std::size_t m = 0; m < ext.size(); ++m) {
        const int64_t j = base + static_cast<int64_t>(m);
        if (j <= static_cast<int64_t>(first) + e - 1)
            ext[m] = in[static_cast<std::size_t>(((j % L) + L) % L)];
        else
            ext[m] = j < L ? in[static_cast<std::size_t>(j)] : 0.0f;
    }
    // 32 outputs at a time in eight 4-float vectors: each output keeps its
    // own sum over the taps in tap order, so the result is the same as one
    // output after the other, while the 32 sums proceed side by side.
    using V4 = float __attribute__((vector_size(16)));
    constexpr int kVectors = 8;
    constexpr int kLanes = 4 * kVectors;
    const float* x = ext.data();
    const float* c = taps.data();
    auto store = [&](int32_t r, float y) {
        if (!(y > 0.0f)) y = 0.0f;
        if (y > fullScale) y = fullScale;
        out[static_cast<std::size_t>(first + r)] = static_cast<uint16_t>(static_cast<int32_t>(y));
    };
    int32_t r = 0;
    int32_t nextReport = kProgressStep;
    for (; r + kLanes <= count; r += kLanes) {
        V4 acc[kVectors] = {};
        const float* xr = x + r + N;
        for (int32_t k = 1; k <= N; ++k) {
            const float ck = c[k - 1];
            const V4 cv = {ck, ck, ck, ck};
            const float* xs = xr - k;
            for (int v = 0; v < kVectors; ++v) {
                V4 xv;
                std::memcpy(&xv, xs + 4 * v, sizeof xv);
                acc[v] += cv * xv;
            }
        }
        for (int v = 0; v < kVectors; ++v)
            for (int l = 0; l < 4; ++l) store(r + 4 * v + l, acc[v][l]);
        if (r + kLanes >= nextReport) {
            nextReport += kProgressStep;
            if (!report(progress, doneBefore + r + kLanes, total)) return false;
        }
    }
    for (; r < count; ++r) {
        float y = 0.0f;
        for (int32_t k = 1; k <= N; ++k) y += c[k - 1] * x[r + N - k];
        store(r, y);
    }
    return true;
}

void iirFloatColumn(double a, std::span<const uint16_t> in, std::span<uint16_t> out, int32_t first,
                    int32_t last) {
    if (first > last) return;
    double y = in[first];
    out[first] = in[first];
    for (int32_t i = first + 1; i <= last; ++i) {
        y = in[i] * (1.0 - a) + y * a;
        out[i] = clampWord(static_cast<int64_t>(y));
    }
}

void iirIntegerColumn(double a, std::span<const uint16_t> in, std::span<uint16_t> out,
                      int32_t first, int32_t last) {
    if (first > last) return;
    constexpr int64_t kOne = 1000000;
    const int64_t A = iirIntegerCoefficient(a);
    int64_t v = static_cast<int64_t>(in[first]) * kOne;
    out[first] = clampWord((v + 500000) / kOne);
    for (int32_t i = first + 1; i <= last; ++i) {
        v = (v * A + 500000) / kOne + static_cast<int64_t>(in[i]) * (kOne - A);
        out[i] = clampWord((v + 500000) / kOne);
    }
}

// ---------------------------------------------------------------- one run

bool FilterPlan::empty() const {
    if (channels.empty() || first > last) return true;
    return type != FilterType::SpikeLimiter && type != FilterType::LowPass;
}

FilterPreparation prepareFilter(const FilterRequest& r) {
    FilterPreparation out;
    FilterPlan& p = out.plan;
    const FilterSettings& s = r.settings;
    p.type = static_cast<FilterType>(choice(s.FilterType, 4));

    // 1. The channels.
    switch (static_cast<FilterChannels>(choice(s.FilterChnType, 2))) {
        case FilterChannels::All:
            for (int32_t c = 0; c < r.analog; ++c) p.channels.push_back(c);
            break;
        case FilterChannels::Displayed:
            for (int32_t c : r.displayedAnalog)
                if (c >= 0 && c < r.analog &&
                    std::find(p.channels.begin(), p.channels.end(), c) == p.channels.end())
                    p.channels.push_back(c);
            break;
        case FilterChannels::One:
            if (r.analog > 0)
                p.channels.push_back(typedFilterChannel(r.filterChannelText, r.analog));
            break;
    }

    // 2. The span, within the view.
    int64_t first = 0, last = static_cast<int64_t>(r.frames) - 1;
    switch (static_cast<FilterSpan>(choice(s.FilterTimeType, 2))) {
        case FilterSpan::WholeView:
            break;
        case FilterSpan::Screen:
            first = r.xStart;
            last = static_cast<int64_t>(r.xStart) + r.displayWidth - 1;
            break;
        case FilterSpan::BetweenMarks:
            first = static_cast<int64_t>(r.xStart) + r.mark1 - 1;
            last = static_cast<int64_t>(r.xStart) + r.mark2 - 1;
            if (first > last) std::swap(first, last);
            break;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, static_cast<int64_t>(r.frames) - 1);
    p.first = static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX));
    p.last = static_cast<int32_t>(std::max<int64_t>(last, -1));

    // 3. Copying into another channel.
    if (r.saveTo && r.analog > 0) {
        const int32_t target = typedFilterChannel(r.saveChannelText, r.analog);
        if (p.channels.size() == 1 && p.channels[0] != target) {
            p.copyFrom = p.channels[0];
            p.channels[0] = target;
        } else {
            out.warning = config::DialogMessage{kCopyRefusedText, kCopyRefusedCaption};
        }
    }

    // 4. The low-pass filter.
    p.lowPass = static_cast<LowPassKind>(choice(s.LowPassType, 1));
    p.iirA = std::clamp(s.IIRCoeA, 0.0, 1.0);
    p.integer = r.integer;
    p.fullScale = static_cast<float>(std::clamp(r.fullScale, 0, 65535));
    if (p.type == FilterType::LowPass && p.lowPass == LowPassKind::Fir) {
        double fc = std::max(s.LowPassFrq, 0.0);
        if (r.sampleRate > 0.0 && fc > r.sampleRate / 2.0) {
            fc = r.sampleRate / 2.0;
            out.cutoffText = cutoffText(fc);
        }
        p.taps = designFir(s.LowPassOrder, fc, r.sampleRate,
                           static_cast<FirWindow>(choice(s.LowPassWindowType, 4)));
    }
    return out;
}

bool applyFilter(std::span<uint16_t> words, int32_t stride, int32_t frames, const FilterPlan& plan,
                 const ProgressFn& progress) {
    if (plan.empty() || stride <= 0 || frames <= 0) return true;
    if (static_cast<int64_t>(frames) * stride > static_cast<int64_t>(words.size())) return false;
    const std::size_t s = static_cast<std::size_t>(stride);
    const int32_t first = plan.first, last = std::min(plan.last, frames - 1);
    const int64_t perChannel = static_cast<int64_t>(last) - first + 1;
    const int64_t total = perChannel * static_cast<int64_t>(plan.channels.size());
    std::vector<uint16_t> in(static_cast<std::size_t>(frames)), out(in.size());
    int64_t done = 0;
    if (!report(progress, 0, total)) return false;
    for (int32_t ch : plan.channels) {
        if (ch < 0 || ch >= stride) continue;
        for (int32_t j = 0; j < frames; ++j) in[j] = words[j * s + ch];
        if (plan.copyFrom && *plan.copyFrom >= 0 && *plan.copyFrom < stride)
            for (int32_t j = first; j <= last; ++j) in[j] = words[j * s + *plan.copyFrom];
        out = in;
        if (plan.type == FilterType::SpikeLimiter) {
            spikeLimitColumn(in, out, first, last);
        } else if (plan.lowPass == LowPassKind::Fir) {
            if (!firColumn(plan.taps, in, out, first, last, plan.fullScale, progress, done, total))
                return false;
        } else if (plan.integer) {
            iirIntegerColumn(plan.iirA, in, out, first, last);
        } else {
            iirFloatColumn(plan.iirA, in, out, first, last);
        }
        done += perChannel;
        if (!report(progress, done, total)) return false;
        for (int32_t j = first; j <= last; ++j) words[j * s + ch] = out[j];
    }
    return true;
}

}  // namespace movanta::analysis
