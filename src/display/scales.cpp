/*
 * Builds the rulers of the waveform plot: the X scale, as frame counts from the trigger or as
 * time, and the Y level labels of a channel. computeXScale picks the division count and then
 * either the sample ruler or the time ruler. The sample ruler visits only the frames that can
 * carry a tick. The time ruler rounds a time step, walks majors and minors in a chosen unit, and
 * hands a compressed tail to its own millisecond ruler. Every tick goes through pushTick in
 * ascending x, and sourceIndex maps view frames in the tail to source frames, so labels show
 * uncompressed time.
 */
#include "display/scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/numbers.h"
#include "base/ole_date.h"

namespace movanta::display {

namespace {

// Milliseconds in a day: the length of the "d" unit, and the factor from the day-based date-times
// to ms.
constexpr double kDayMs = 86400000.0;

// Magnitudes below 1e-12 print as "0", so rounding dust at the trigger does not print as a tiny
// exponent.
std::string general(double v, int digits) {
    if (std::fabs(v) < 1e-12) return "0";
    return base::formatGeneral(v, digits);
}

}  // namespace

// Rounds a step up to the next multiple of a fifth of the power of ten at or above it.
// Non-positive, NaN or infinite steps give 1.
double roundTimeStep(double s) {
    if (!(s > 0.0) || !std::isfinite(s)) return 1.0;
    // For s = 0.37: p = 1, ceil(1.85) = 2, giving 0.4. For s = 3: p = 10, ceil(1.5) = 2, giving 4.
    // For s = 10: p = 10, giving 10.
    const double p = std::pow(10.0, std::ceil(std::log10(s)));
    // 1e-9 guards against 5 s / p landing just above a whole number.
    return std::ceil(5.0 * s / p - 1e-9) * p * 0.2;
}

// Picks the display unit for a raw step of s ms, with its length in ms and its minor ticks per
// major. Days get 10 minors from ten days up, else 24.
TimeUnit timeUnitFor(double s) {
    if (s >= kDayMs) return {"d", kDayMs, s >= 10.0 * kDayMs ? 10 : 24};
    if (s > 1800000.0) return {"h", 3600000.0, 12};
    if (s > 30000.0) return {"m", 60000.0, 12};
    if (s > 500.0) return {"s", 1000.0, 10};
    if (s > 0.5) return {"ms", 1.0, 10};
    return {"us", 0.001, 10};
}

// Frames per major division: the largest series value not above displayWidth / divisions. Below 5
// the quotient itself is used. For 1000 frames over 8 divisions, z = 125 gives 100.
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

// Labels a frame offset r as time. The unit switches at 2 days, 2 h, 2 min and 5 s, and under 10
// ms it uses microseconds. 3000 frames at 1000 Hz is 3000 ms, so it stays in "ms".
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

// v is in ms. The tail and oscilloscope ticks use only s, ms and us.
std::string tailLabel(double v) {
    const double a = std::fabs(v);
    if (a >= 1000.0) return general(v / 1000.0, 5) + "s";
    if (a >= 1.0) return general(v, 7) + "ms";
    return general(v * 1000.0, 7) + "us";
}

std::string oscilSampleLabel(int64_t r, double sampleRate) {
    const double t = static_cast<double>(r) / (sampleRate > 0 ? sampleRate : 1.0) * 1000.0;
    const double a = std::fabs(t);
    if (a >= 10000.0) return general(t / 1000.0, 5) + "s";
    if (a < 10.0) return general(t * 1000.0, 7) + "us";
    return general(t, 7) + "ms";
}

// Writes the whole days, hours, minutes and seconds longer than the unit, then the rest in the
// unit. 3 723 500 ms in "s" gives "1h2m3.5s".
std::string relativeAnchor(double valueMs, const TimeUnit& unit) {
    std::string out = valueMs < 0 ? "-" : "";
    double v = std::fabs(valueMs);
    static constexpr struct {
        const char* name;
        double ms;
    } kParts[] = {{"d", kDayMs}, {"h", 3600000.0}, {"m", 60000.0}, {"s", 1000.0}};
    for (const auto& part : kParts) {
        // Parts are ordered longest first, so the first one no longer than the unit ends the loop.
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
    // out.size() > 1 means a part was written, not just the sign, so a zero rest is left off. "-"
    // alone still gets "0s".
    if (rest < 1e-9 && out.size() > 1) return out;
    return out + general(rest, digits) + name;
}

// Formats the date-time `days` with a two-digit year, to the precision of the unit: minutes,
// hours, the date, or seconds for all other units.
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

// View frames before tailStart are source frames. Each tail frame stands for `ratio` source frames
// and is placed at their middle. With tailStart 100 and ratio 4, q = 102 maps to 100 + 8 + 2 =
// 110.
double sourceIndex(int64_t q, int64_t tailStart, int32_t ratio) {
    if (q < tailStart) return static_cast<double>(q);
    const int32_t r = std::max(1, ratio);
    return static_cast<double>(tailStart) + static_cast<double>(q - tailStart) * r + r / 2;
}

namespace {

// A remainder in 0 … m − 1 even for negative a, which plain % does not give.
int64_t floorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

/// The first multiple of m at or after a.
int64_t ceilMultiple(int64_t a, int64_t m) {
    // ceilMultiple(−7, 5) = −7 + 2 = −5.
    return a + floorMod(-a, m);
}

/// Appends a tick (they come in ascending x). Ticks closer than 2 pixels to
/// the one before would only thicken the ruler: a minor tick is left out, a
/// major one replaces the minor ticks it crowds and is itself left out next
/// to a major one, except where the compressed tail's scale begins.
void pushTick(XScale& out, Tick t) {
    // A tick that opens the tail's scale never counts as crowding the one before, so the boundary
    // stays marked.
    auto crowds = [&] {
        const Tick& last = out.ticks.back();
        return t.x - last.x < 2 && !(t.inTail && !last.inTail);
    };
    // Minors are removed first, so a major survives where only minors crowd it.
    if (t.kind == TickKind::Major)
        while (!out.ticks.empty() && out.ticks.back().kind != TickKind::Major && crowds())
            out.ticks.pop_back();
    if (!out.ticks.empty() && crowds()) return;
    out.ticks.push_back(std::move(t));
}

/// Which minor ticks of a major division are drawn: every one (1), only the
/// half one (minor / 2) or none (minor), so that they stay 2 pixels apart.
int32_t minorStride(double pixelsPerMajor, int32_t minor) {
    // With 15 pixels per major and 10 minors, 1.5 < 2 but 7.5 ≥ 2, so the stride is 5 and only the
    // half tick is drawn.
    if (pixelsPerMajor / minor >= 2.0) return 1;
    if (pixelsPerMajor / 2.0 >= 2.0 && minor % 2 == 0) return minor / 2;
    return minor;
}

void sampleScale(const XScaleInput& in, int32_t d, XScale& out) {
    // Before the tail, majors fall where the frame offset from the trigger is a multiple of Z.
    // Minor and half ticks at Z / 10 and Z / 2 need Z > 9, which also keeps those moduli away from
    // zero.
    const int64_t Z = sampleStep(in.displayWidth, d);
    // Only the frames that can carry a tick are visited: multiples of Z / 10
    // (or Z / 2, or Z when those would crowd closer than 2 pixels).
    int64_t m = Z;
    if (Z > 9) {
        // With W = 800, 1000 frames and Z = 100: 0.8 × 10 = 8 ≥ 2 pixels, so m = 10.
        const double pixelsPerFrame = static_cast<double>(in.W) / in.displayWidth;
        if (pixelsPerFrame * static_cast<double>(Z / 10) >= 2.0)
            m = Z / 10;
        else if (pixelsPerFrame * static_cast<double>(Z / 2) >= 2.0)
            m = Z / 2;
    }
    const int64_t qEnd = static_cast<int64_t>(in.xStart) + in.displayWidth;
    const int64_t P = in.tailStart;
    auto visit = [&](int64_t q) {
        const int64_t j = q - in.xStart;
        // Same mapping as the time ruler: frame j of the view sits W·j / displayWidth pixels right
        // of S.
        const int32_t x =
            in.S + static_cast<int32_t>(static_cast<int64_t>(in.W) * j / in.displayWidth);
        const bool tail = q >= P;
        const int64_t i = static_cast<int64_t>(sourceIndex(q, P, in.compressionRatio));
        const int64_t r = i - in.triggerFrame;
        // In the tail, ticks follow the view frame, because source offsets there jump by the
        // ratio.
        const int64_t walk = tail ? q : r;
        Tick t;
        t.x = x;
        t.inTail = tail;
        if (tail ? (q == P || q % Z == 0) : (r % Z == 0)) {
            t.kind = TickKind::Major;
            t.label = in.oscilloscope ? oscilSampleLabel(r, in.sampleRate) : sampleLabel(r, in.sampleRate);
            t.trigger = r == 0 && !in.oscilloscope;
        } else if (Z > 9 && walk % (Z / 10) == 0) {
            t.kind = walk % (Z / 2) == 0 ? TickKind::Half : TickKind::Minor;
        } else {
            return;
        }
        pushTick(out, std::move(t));
    };
    // Before the tail the relative index r = q − z walks the multiples.
    const int64_t z = in.triggerFrame;
    // Starts at the first frame at or after xStart whose offset from the trigger is a multiple of
    // m.
    for (int64_t q = ceilMultiple(in.xStart - z, m) + z; q < std::min(qEnd, P); q += m) visit(q);
    // In the tail: its first frame, then the multiples of the view frame.
    const int64_t tailBegin = std::max<int64_t>(in.xStart, P);
    if (tailBegin < qEnd) {
        // The tail's first frame is always a major when it lies in view. The loop skips it so it
        // is not pushed twice.
        if (tailBegin == P) visit(P);
        for (int64_t q = ceilMultiple(tailBegin, m); q < qEnd; q += m)
            if (q != P) visit(q);
    }
}

// Millisecond ruler over the compressed tail, from tailX to the plot's right edge. tE and tB are
// the times of its first and last view frames.
void tailScale(const XScaleInput& in, int32_t d, XScale& out, double tE, double tB, int64_t pView,
               int64_t bView) {
    // About two majors per division, in proportion to the share of the screen the tail takes.
    const int64_t n = std::max<int64_t>(1, 2 * int64_t{d} * (bView - pView) / in.displayWidth);
    // Returns when the tail has no time span, before dividing by it.
    if (!(tB > tE)) return;
    const double s = roundTimeStep((tB - tE) / static_cast<double>(n));
    const int32_t x0 = out.tailX, x1 = in.S + in.W;
    const double first = std::floor(tE / s) * s;
    const int32_t kStep = minorStride(s / (tB - tE) * (x1 - x0), 10);
    // The rounded step is at least the raw one: n + 2 majors cover the tail.
    for (int64_t j = 0; j <= n + 2; ++j) {
        const double major = first + static_cast<double>(j) * s;
        if (major > tB + 1e-9) break;
        for (int k = 0; k < 10; k += kStep) {
            const double t = major + s * k / 10.0;
            if (t < tE - 1e-9 || t > tB + 1e-9) continue;
            Tick tk;
            tk.x = x0 + static_cast<int32_t>((t - tE) / (tB - tE) * (x1 - x0));
            tk.kind = k == 0 ? TickKind::Major : (k == 5 ? TickKind::Half : TickKind::Minor);
            tk.inTail = true;
            if (k == 0) tk.label = tailLabel(t);
            pushTick(out, std::move(tk));
        }
    }
}

// Time ruler for the uncompressed part (a to e), with times in ms from the trigger frame. If the
// view reaches the tail, that part ends at tailStart and tailScale covers the rest.
void timeScale(const XScaleInput& in, int32_t d, XScale& out) {
    const double rate = in.sampleRate > 0 ? in.sampleRate : 1.0;
    const int64_t aView = in.xStart, bView = in.xStart + in.displayWidth - 1;
    const bool reachesTail = bView >= in.tailStart;
    const double a = sourceIndex(aView, in.tailStart, in.compressionRatio);
    const double b = sourceIndex(bView, in.tailStart, in.compressionRatio);
    const double e = reachesTail ? static_cast<double>(in.tailStart) : b;
    const int64_t eView = reachesTail ? in.tailStart : bView;
    auto ms = [&](double src) { return (src - in.triggerFrame) / rate * 1000.0; };
    double ta = ms(a), te = ms(e), tb = ms(b);
    if (reachesTail) {
        out.tailShown = true;
        out.tailX = in.S + static_cast<int32_t>(static_cast<int64_t>(in.W) *
                                                std::max<int64_t>(0, in.tailStart - in.xStart) /
                                                in.displayWidth);
    }
    // Skipped when the view begins inside the tail.
    if (ta < te) {
        const int64_t n =
            std::max<int64_t>(1, static_cast<int64_t>(2.0 * d * (e - a) / in.displayWidth));
        double s = (te - ta) / static_cast<double>(n);
        const TimeUnit unit = timeUnitFor(s);
        // Step and ends are changed into the chosen unit before rounding, so the step rounds to
        // whole unit values.
        s /= unit.unitMs;
        ta /= unit.unitMs;
        te /= unit.unitMs;
        double t0 = 0.0, d0 = 0.0;
        // In absolute mode the time of day of the trigger is added, so majors fall on clock
        // values. d0 keeps the whole days for the anchor's date.
        if (in.absoluteTime) {
            d0 = std::floor(in.triggerTime);
            t0 = (in.triggerTime - d0) * kDayMs / unit.unitMs;
            ta += t0;
            te += t0;
        }
        s = roundTimeStep(s);
        double f = std::floor(ta / s) * s;
        // f is the first major at or after ta. l is the first at or after te.
        if (f < ta - 1e-9 * std::max(1.0, std::fabs(ta))) f += s;
        const double l = std::ceil(te / s) * s;
        out.firstMajorSeconds = (f - t0) * unit.unitMs / 1000.0;
        const double span = te - ta;
        // Pixels the span covers. Without a tail this is W·(dw − 1)/dw, e.g. 799.2 for W = 800 and
        // 1000 frames, matching the sample ruler's position for the last frame.
        const double scale = static_cast<double>(in.W) * (in.displayWidth - 1) / in.displayWidth *
                             static_cast<double>(eView - in.xStart + 1) / in.displayWidth;
        // The rounded step is at least the raw one, so n + 2 majors cover the
        // screen; the bound holds even where rounding noise says otherwise.
        const double majorsLeft = std::floor((l - f) / s + 1e-9);
        const int64_t majors =
            majorsLeft < static_cast<double>(n + 2) ? static_cast<int64_t>(majorsLeft) : n + 2;
        const double eps = 1e-9 * std::max(1.0, std::fabs(te) + std::fabs(ta));
        const int32_t kStep = minorStride(s / span * scale, unit.minor);
        // j = −1 takes in the minor ticks between ta and the first major f.
        for (int64_t j = -1; j <= majors; ++j) {
            for (int32_t k = 0; k < unit.minor; k += kStep) {
                const double tu =
                    (static_cast<double>(k) / unit.minor + static_cast<double>(j)) * s + f;
                if (tu < ta - eps || tu > te + eps) continue;
                Tick tk;
                // The small addition keeps a tick that falls on a whole pixel from
                // truncating to the one before through rounding noise.
                tk.x = in.S + static_cast<int32_t>(std::trunc((tu - ta) / span * scale + 1e-7));
                if (k == 0) {
                    tk.kind = TickKind::Major;
                    const double rel = (tu - t0) * unit.unitMs;
                    if (in.oscilloscope) {
                        // The tick's own time, to the nanosecond (rounding
                        // dust would write 1 ms as "1000us").
                        tk.label = tailLabel(std::round(rel * 1e6) / 1e6);
                        pushTick(out, std::move(tk));
                        continue;
                    }
                    // Labels count from the first major, f, in steps of s. The j = 0 tick carries
                    // the full value of f as the anchor.
                    tk.label = general(static_cast<double>(j) * s, 7) + unit.name;
                    // Only the relative ruler marks the trigger, at a major within 1e-7 ms of it.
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
                pushTick(out, std::move(tk));
            }
        }
    }
    // The tail's scale starts at the later of tailStart and xStart, so a view that begins inside
    // the tail is all tail.
    if (reachesTail)
        tailScale(in, d, out,
                  ms(sourceIndex(std::max<int64_t>(in.tailStart, in.xStart), in.tailStart,
                                 in.compressionRatio)),
                  tb, std::max<int64_t>(in.tailStart, in.xStart), bView);
}

}  // namespace

// At least 5 divisions are allowed, however narrow the plot.
int32_t maxXDivisions(int32_t plotWidth) {
    return std::max(5, plotWidth / kMinDivisionPixels);
}

int32_t drawnXDivisions(int32_t divisions, int32_t plotWidth) {
    return std::clamp(divisions, 1, maxXDivisions(plotWidth));
}

XScale computeXScale(const XScaleInput& in) {
    XScale out;
    // An empty scale comes back for a zero-width view or plot, and both ruler paths divide by
    // displayWidth.
    if (in.displayWidth <= 0 || in.W <= 0) return out;
    const int32_t d = drawnXDivisions(in.divisions, in.W);
    if (in.timeAligned || in.absoluteTime)
        timeScale(in, d, out);
    else
        sampleScale(in, d, out);
    return out;
}

namespace {

// Four labels at 0.2 and 0.4 of the height above and below the centre. A level above the centre
// (negative frac) gets a positive k, since y grows downward.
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
        // For coeB 0.5, yZoom 2 and k = 2 with no DC display: v = 0.5, written "Y0+0.500" with the
        // unit. A negative k formats its own minus sign.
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
    // For the channel kinds 2 and 3, the levels are scaled through fullScaleCode and the gain g
    // instead of coeB alone.
    if (ch.ChnIDDC == 2 || ch.ChnIDDC == 3) {
        double g = ch.ChnPreAmp;
        if (ch.ChnIDDC == 2 && in.ampGain > 0 && in.sampleRate > 0)
            g = ch.ChnPreAmp / in.sampleRate * in.ampGain;
        // A zero gain is taken as 1 so the division below stays finite.
        if (g == 0.0) g = 1.0;
        const double yz = std::max(1, in.yZoom);
        // Without DC display o = −5, which cancels the +5 below, leaving k / yz. With yz 1, code
        // 1000, g 1, coeB 1 and coeA 0, k = 2 gives "200".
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
    // Two-state traces: "1" 0.4 of the height above the centre, "0" as far below.
    return {{in.yc - 0.4 * in.height, "1"}, {in.yc + 0.4 * in.height, "0"}};
}

}  // namespace movanta::display
