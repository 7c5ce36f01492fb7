/*
 * Reads and writes the oscilloscope settings as named integer values of one settings key, and
 * repairs them against the run's channel counts before a run draws with them. Loading takes the
 * scalar fallbacks from a default-constructed OscilSettings and the per-trace fallbacks from
 * literals. Each trace's values are named by a stem plus the 1-based trace number, except the
 * channel value, whose two names come from a table. The run-only switches are neither read nor
 * written. normaliseOscilAtRunStart is meant to follow loading, because loading keeps whatever the
 * store holds.
 */
#include "config/oscil_settings.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace movanta::config {

namespace {
// The two channel names differ in more than their digit, so they cannot be built with name() and
// must keep these exact spellings to find stored values.
constexpr const char* kChnNames[2] = {"ChnAd1", "ChnAD2"};
// The suffix is 1-based: trace 0 gives "UseChn1" and trace 1 gives "UseChn2".
std::string name(const char* stem, int t) { return stem + std::to_string(t + 1); }
}  // namespace

void loadOscilKey(base::SettingsKey k, OscilSettings& s) {
    const OscilSettings d;
    s.Interval = k.readInt("Interval", d.Interval);
    s.Topmost = k.readInt("Topmost", d.Topmost);
    for (int t = 0; t < 2; ++t) {
        OscilTrace& tr = s.trace[t];
        // These literal fallbacks match OscilTrace's member defaults.
        tr.chn = k.readInt(kChnNames[t], 0);
        tr.use = k.readInt(name("UseChn", t), 1);
        tr.acdc = k.readInt(name("ACDC", t), 0);
        tr.yOffset = k.readInt(name("YOffset", t), 0);
        tr.yZoom = k.readInt(name("YZoom", t), 1);
        tr.neg = k.readInt(name("Neg", t), 0);
    }
    s.FixChn = k.readInt("FixChn", d.FixChn);
    s.FixMode = k.readInt("FixMode", d.FixMode);
    s.FixVolt = k.readInt("FixVolt", d.FixVolt);
    s.MeasTime = k.readInt("MeasTime", d.MeasTime);
    s.MeasVolt = k.readInt("MeasVolt", d.MeasVolt);
}

void saveOscilKey(base::SettingsKey k, const OscilSettings& s) {
    k.writeInt("Interval", s.Interval);
    k.writeInt("Topmost", s.Topmost);
    for (int t = 0; t < 2; ++t) {
        const OscilTrace& tr = s.trace[t];
        k.writeInt(kChnNames[t], tr.chn);
        k.writeInt(name("UseChn", t), tr.use);
        k.writeInt(name("ACDC", t), tr.acdc);
        k.writeInt(name("YOffset", t), tr.yOffset);
        k.writeInt(name("YZoom", t), tr.yZoom);
        k.writeInt(name("Neg", t), tr.neg);
    }
    k.writeInt("FixChn", s.FixChn);
    k.writeInt("FixMode", s.FixMode);
    k.writeInt("FixVolt", s.FixVolt);
    k.writeInt("MeasTime", s.MeasTime);
    k.writeInt("MeasVolt", s.MeasVolt);
}

void normaliseOscilAtRunStart(OscilSettings& s, int32_t analog, int32_t binary, double zeroCode,
                              double fullScale) {
    // Channels count analog first, then binary, and negative counts add nothing: 4 analog and 2
    // binary give 6, so valid chn is 0 … 5; with 0 channels every chn becomes 0.
    const int32_t count = std::max(0, analog) + std::max(0, binary);
    for (OscilTrace& t : s.trace) {
        if (t.chn < 0 || t.chn >= count) t.chn = 0;
        if (t.yOffset < -kOscilOffsetLimit || t.yOffset > kOscilOffsetLimit) t.yOffset = 0;
        if (std::find(kOscilZooms.begin(), kOscilZooms.end(), t.yZoom) == kOscilZooms.end())
            t.yZoom = kOscilZooms.back();
        if (t.acdc < 0 || t.acdc > 2) t.acdc = 0;
        t.use = t.use ? 1 : 0;
        t.neg = t.neg ? 1 : 0;
    }
    if (s.trace[0].chn == s.trace[1].chn) {
        const int32_t c = s.trace[0].chn;
        // Trace 2 moves to the next channel, or the previous one at the top: with count 6 and both
        // traces on 5, trace 2 goes to 4; with count 1 both stay on 0.
        s.trace[1].chn = c + 1 < count ? c + 1 : std::max(0, c - 1);
    }
    if (s.FixChn != 1 && s.FixChn != 2) s.FixChn = 1;
    // This comes after the FixChn check, so with one analog channel the lock is always on trace 1,
    // whatever was stored.
    if (analog < 2) {
        s.trace[0].use = 1;
        s.trace[1].use = 0;
        s.FixChn = 1;
    }
    // At least one trace stays visible.
    if (!s.trace[0].use && !s.trace[1].use) s.trace[0].use = 1;
    // The level is a 16-bit code; one beyond the card's range would never
    // be crossed.
    if (s.FixVolt < 0 || s.FixVolt > 0xFFFF || s.FixVolt > fullScale)
        s.FixVolt = base::truncToInt(zeroCode);
    // For example, 0 becomes 20, 3 becomes 5 and 150 stays 150.
    s.Interval = oscilTimerPeriod(s.Interval);
    s.MeasTime = s.MeasTime ? 1 : 0;
    s.MeasVolt = s.MeasVolt ? 1 : 0;
}

int32_t oscilTimerPeriod(int32_t interval) {
    if (interval <= 0) return 20;
    return std::max(interval, kMinOscilInterval);
}

int32_t typedOscilInterval(std::string_view text) {
    // Text that does not parse counts as 0 and so gives 20; "2" gives 5.
    return oscilTimerPeriod(base::parseInt(text).value_or(0));
}

uint16_t clampLockLevel(double level, double fullScale) {
    // The top is trunc(fullScale) kept within 0 … 65535, so a cast to 16 bits never wraps.
    const double top = std::clamp(std::trunc(fullScale), 0.0, 65535.0);
    // Written as a negated test so that NaN, zero and negative levels all give 0.
    if (!(level > 0.0)) return 0;
    // The fraction is dropped, then the level is capped: 5000.7 on a 4095 card gives 4095, and
    // 100.9 gives 100.
    return static_cast<uint16_t>(std::min(std::trunc(level), top));
}

}  // namespace movanta::config
