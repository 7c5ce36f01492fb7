#include "display/scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/numbers.h"
#include "base/ole_date.h"

namespace movanta::display {

namespace {

constexpr double kDayMs = 86400000.0;

std::string general(double v, int digits) {
    if (std::fabs(v) < 1e-12) return "0";
    return base::formatGeneral(v, digits);
}

}  // namespace

double roundTimeStep(double s) {
    if (!(s > 0.0) || !std::isfinite(s)) return 1.0;
    const double p = std::pow(10.0, std::ceil(std::log10(s)));
    // 1e-9 guards against 5 s / p landing just above a whole number.
    return std::ceil(5.0 * s / p - 1e-9) * p * 0.2;
}

TimeUnit timeUnitFor(double s) {
    if (s >= kDayMs) return {"d", kDayMs, s >= 10.0 * kDayMs ? 10 : 24};
    if (s > 1800000.0) return {"h", 3600000.0, 12};
    if (s > 30000.0) return {"m", 60000.0, 12};
    if (s > 500.0) return {"s", 1000.0, 10};
    if (s > 0.5) return {"ms", 1.0, 10};
    return {"us", 0.001, 10};
}

int32_t sampleStep(int32_t displayWidth, int32_t divisions) {
    static constexpr int32_t kSeries[] = {5,     10,     20,     50,     100,    200,
                                          500,   1000,   2000,   5000,   10000,  20000,
                                          50000, 100000, 200000, 500000, 1000000};
    const int32_t z = std::max(1, displayWidth / std::max(1, divisions));
    if (z < 5) return z;
    int32_t best = 5;
    for (const int32_t v : kSeries)
        if (v <= z) best = v;
    return best;
}

std::string sampleLabel(int64_t r, double sampleRate) {
    const double t = static_cast<double>(r) / (sampleRate > 0 ? sampleRate : 1.0) * 1000.0;
    const double a = std::fabs(t);
    if (a >= 172800000.0) return general(t / kDayMs, 5) + "d";
    if (a >= 7200000.0) return general(t / 3600000.0, 5) + "h";
    if (a >= 120000.0) return general(t / 60000.0, 5) + "m";
    if (a >= 5000.0) return general(t / 1000.0, 5) + "s";
    if (a < 10.0) return general(t * 1000.0, 7) + "us";
    return general(t, 7) + "ms";
}

std::string tailLabel(double v) {
    const double a = std::fabs(v);
    if (a >= 1000.0) return general(v / 1000.0, 5) + "s";
    if (a >= 1.0) return general(v, 7) + "ms";
    return general(v * 1000.0, 7) + "us";
}

std::string relativeAnchor(double valueMs, const TimeUnit& unit) {
    std::string out = valueMs < 0 ? "-" : "";
    double v = std::fabs(valueMs);
    static constexpr struct {
        const char* name;
        double ms;
    } kParts[] = {{"d", kDayMs}, {"h", 3600000.0}, {"m", 60000.0}, {"s", 1000.0}};
    for (const auto& part : kParts) {
        if (part.ms <= unit.unitMs) break;
        if (v >= part.ms) {
            const double n = std::floor(v / part.ms);
            out += std::to_string(static_cast<int64_t>(n)) + part.name;
            v -= n * part.ms;
        }
    }
    const double rest = v / unit.unitMs;
    const std::string name = unit.name;
    int digits = 7;
    if (name == "s" || name == "m" || name == "h")
        digits = 4;
    else if (name == "d")
        digits = 5;
    if (rest < 1e-9 && out.size() > 1) return out;
    return out + general(rest, digits) + name;
}

std::string absoluteAnchor(double days, const TimeUnit& unit) {
    const auto f = base::fromOleDate(days);
    char buf[64];
    const std::string name = unit.name;
    const int yy = f.year % 100;
    if (name == "m")
        std::snprintf(buf, sizeof buf, "%02d-%d-%d %d:%02d", yy, f.month, f.day, f.hour, f.minute);
    else if (name == "h")
        std::snprintf(buf, sizeof buf, "%02d-%d-%d %dh", yy, f.month, f.day, f.hour);
    else if (name == "d")
        std::snprintf(buf, sizeof buf, "%02d-%d-%d", yy, f.month, f.day);
    else
        std::snprintf(buf, sizeof buf, "%02d-%d-%d %d:%02d:%02d", yy, f.month, f.day, f.hour,
                      f.minute, f.second);
    return buf;
}

double sourceIndex(int64_t q, int64_t tailStart, int32_t ratio) {
    if (q < tailStart) return static_cast<double>(q);
    const int32_t r = std::max(1, ratio);
    return static_cast<double>(tailStart) + static_cast<double>(q - tailStart) * r + r / 2;
}

namespace {

void sampleScale(const XScaleInput& in, XScale& out) {
    const int32_t Z = sampleStep(in.displayWidth, in.divisions);
    int32_t lastX = -1;
    for (int64_t j = 0; j < in.displayWidth; ++j) {
        const int32_t x =
            in.S + static_cast<int32_t>(static_cast<int64_t>(in.W) * j / in.displayWidth);
        const int64_t q = in.xStart + j;
        const bool tail = q >= in.tailStart;
        const int64_t i = static_cast<int64_t>(sourceIndex(q, in.tailStart, in.compressionRatio));
        const int64_t r = i - in.triggerFrame;
        const int64_t walk = tail ? q : r;
        const bool major = tail ? (q == in.tailStart || q % Z == 0) : (r % Z == 0);
        if (major) {
            Tick t;
            t.x = x;
            t.kind = TickKind::Major;
            t.label = sampleLabel(r, in.sampleRate);
            t.trigger = r == 0;
            t.inTail = tail;
            out.ticks.push_back(std::move(t));
            lastX = x;
        } else if (Z > 9 && walk % (Z / 10) == 0 && x != lastX) {
            Tick t;
            t.x = x;
            t.kind = walk % (Z / 2) == 0 ? TickKind::Half : TickKind::Minor;
            t.inTail = tail;
            out.ticks.push_back(std::move(t));
            lastX = x;
        }
    }
}

void tailScale(const XScaleInput& in, XScale& out, double tE, double tB, int64_t pView,
               int64_t bView) {
    const int32_t d = std::max(1, in.divisions);
    const int64_t n = std::max<int64_t>(1, 2 * d * (bView - pView) / in.displayWidth);
    if (!(tB > tE)) return;
    const double s = roundTimeStep((tB - tE) / static_cast<double>(n));
    const int32_t x0 = out.tailX, x1 = in.S + in.W;
    const double first = std::floor(tE / s) * s;
    for (int64_t j = 0;; ++j) {
        const double major = first + static_cast<double>(j) * s;
        if (major > tB + 1e-9) break;
        for (int k = 0; k < 10; ++k) {
            const double t = major + s * k / 10.0;
            if (t < tE - 1e-9 || t > tB + 1e-9) continue;
            Tick tk;
            tk.x = x0 + static_cast<int32_t>((t - tE) / (tB - tE) * (x1 - x0));
            tk.kind = k == 0 ? TickKind::Major : (k == 5 ? TickKind::Half : TickKind::Minor);
            tk.inTail = true;
            if (k == 0) tk.label = tailLabel(t);
            out.ticks.push_back(std::move(tk));
        }
        if (j > 100000) break;
    }
}

void timeScale(const XScaleInput& in, XScale& out) {
    const double rate = in.sampleRate > 0 ? in.sampleRate : 1.0;
    const int64_t aView = in.xStart, bView = in.xStart + in.displayWidth - 1;
    const bool reachesTail = bView >= in.tailStart;
    const double a = sourceIndex(aView, in.tailStart, in.compressionRatio);
    const double b = sourceIndex(bView, in.tailStart, in.compressionRatio);
    const double e = reachesTail ? static_cast<double>(in.tailStart) : b;
    const int64_t eView = reachesTail ? in.tailStart : bView;
    auto ms = [&](double src) { return (src - in.triggerFrame) / rate * 1000.0; };
    double ta = ms(a), te = ms(e), tb = ms(b);
    const int32_t d = std::max(1, in.divisions);
    if (reachesTail) {
        out.tailShown = true;
        out.tailX = in.S + static_cast<int32_t>(static_cast<int64_t>(in.W) *
                                                std::max<int64_t>(0, in.tailStart - in.xStart) /
                                                in.displayWidth);
    }
    if (ta < te) {
        const int64_t n =
            std::max<int64_t>(1, static_cast<int64_t>(2.0 * d * (e - a) / in.displayWidth));
        double s = (te - ta) / static_cast<double>(n);
        const TimeUnit unit = timeUnitFor(s);
        s /= unit.unitMs;
        ta /= unit.unitMs;
        te /= unit.unitMs;
        double t0 = 0.0, d0 = 0.0;
        if (in.absoluteTime) {
            d0 = std::floor(in.triggerTime);
            t0 = (in.triggerTime - d0) * kDayMs / unit.unitMs;
            ta += t0;
            te += t0;
        }
        s = roundTimeStep(s);
        double f = std::floor(ta / s) * s;
        if (f < ta - 1e-9 * std::max(1.0, std::fabs(ta))) f += s;
        const double l = std::ceil(te / s) * s;
        out.firstMajorSeconds = (f - t0) * unit.unitMs / 1000.0;
        const double span = te - ta;
        const double scale = static_cast<double>(in.W) * (in.displayWidth - 1) / in.displayWidth *
                             static_cast<double>(eView - in.xStart + 1) / in.displayWidth;
        const int64_t majors = static_cast<int64_t>(std::floor((l - f) / s + 1e-9));
        const double eps = 1e-9 * std::max(1.0, std::fabs(te) + std::fabs(ta));
        for (int64_t j = -1; j <= majors && j < 100000; ++j) {
            for (int32_t k = 0; k < unit.minor; ++k) {
                const double tu =
                    (static_cast<double>(k) / unit.minor + static_cast<double>(j)) * s + f;
                if (tu < ta - eps || tu > te + eps) continue;
                Tick tk;
                // The small addition keeps a tick that falls on a whole pixel from
                // truncating to the one before through rounding noise.
                tk.x = in.S + static_cast<int32_t>(std::trunc((tu - ta) / span * scale + 1e-7));
                if (k == 0) {
                    tk.kind = TickKind::Major;
                    tk.label = general(static_cast<double>(j) * s, 7) + unit.name;
                    const double rel = (tu - t0) * unit.unitMs;
                    tk.trigger = !in.absoluteTime && std::fabs(rel) < 1e-7;
                    if (j == 0) {
                        out.anchorX = tk.x;
                        out.anchor = in.absoluteTime
                                         ? absoluteAnchor(d0 + f * unit.unitMs / kDayMs, unit)
                                         : relativeAnchor(f * unit.unitMs, unit);
                    }
                } else {
                    tk.kind = (k == unit.minor / 2) ? TickKind::Half : TickKind::Minor;
                }
                out.ticks.push_back(std::move(tk));
            }
        }
    }
    if (reachesTail)
        tailScale(in, out,
                  ms(sourceIndex(std::max<int64_t>(in.tailStart, in.xStart), in.tailStart,
                                 in.compressionRatio)),
                  tb, std::max<int64_t>(in.tailStart, in.xStart), bView);
}

}  // namespace

XScale computeXScale(const XScaleInput& in) {
    XScale out;
    if (in.displayWidth <= 0 || in.W <= 0) return out;
    if (in.timeAligned || in.absoluteTime)
        timeScale(in, out);
    else
        sampleScale(in, out);
    return out;
}

namespace {

std::vector<YLabel> ordinaryLabels(double coeA, double coeB, const std::string& unit,
                                   const YLabelInput& in) {
    static constexpr struct {
        double frac;
        int k;
    } kLevels[] = {{-0.2, 2}, {-0.4, 4}, {0.2, -2}, {0.4, -4}};
    const double yz = std::max(1, in.yZoom);
    const double o = in.dcDisplay ? 2.0 * in.yOffset / yz : 0.0;
    std::vector<YLabel> out;
    for (const auto& lv : kLevels) {
        YLabel l;
        l.level = in.yc + lv.frac * in.height;
        const double v = coeB * (o + lv.k / yz);
        if (in.dcDisplay)
            l.text = base::formatFixed(coeA + v, 3) + unit;
        else
            l.text = std::string(lv.k > 0 ? "Y0+" : "Y0") + base::formatFixed(v, 3) + unit;
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace

std::vector<YLabel> analogYLabels(const config::AnalogChannel& ch, const YLabelInput& in) {
    if (ch.ChnIDDC == 2 || ch.ChnIDDC == 3) {
        double g = ch.ChnPreAmp;
        if (ch.ChnIDDC == 2 && in.ampGain > 0 && in.sampleRate > 0)
            g = ch.ChnPreAmp / in.sampleRate * in.ampGain;
        if (g == 0.0) g = 1.0;
        const double yz = std::max(1, in.yZoom);
        const double o = in.dcDisplay ? 2.0 * in.yOffset / yz : -5.0;
        static constexpr struct {
            double frac;
            int k;
        } kLevels[] = {{-0.2, 2}, {-0.4, 4}, {0.2, -2}, {0.4, -4}};
        std::vector<YLabel> out;
        for (const auto& lv : kLevels) {
            const double v =
                ((lv.k / yz + o + 5.0) * in.fullScaleCode * 0.1 / g) * ch.ChnCoeB + ch.ChnCoeA;
            out.push_back({in.yc + lv.frac * in.height, base::formatFixed(v, 0) + ch.ChnUnits});
        }
        return out;
    }
    return ordinaryLabels(ch.ChnCoeA, ch.ChnCoeB, ch.ChnUnits, in);
}

std::vector<YLabel> lineYLabels(const YLabelInput& in) {
    return ordinaryLabels(0.0, 1.0, "v", in);
}

std::vector<YLabel> binaryYLabels(const YLabelInput& in) {
    return {{in.yc - 0.4 * in.height, "1"}, {in.yc + 0.4 * in.height, "0"}};
}

}  // namespace movanta::display
