// The dual-trace oscilloscope's settings (`\OscilTool`): what each of the two
// traces shows and how, the phase lock, the refresh period and the mark
// switches, with the rules that make stored or typed values safe to draw
// with. Plain C++: headless and automation runs keep and normalise them too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/settings_store.h"

namespace movanta::config {

/// One trace of the oscilloscope.
struct OscilTrace {
    int32_t chn = 0;      // `ChnAd1` / `ChnAD2`: analog channels first, then binary
    int32_t use = 1;      // `UseChn1/2`
    int32_t acdc = 0;     // `ACDC1/2`: 0 AC, 1 DC, 2 ground
    int32_t yOffset = 0;  // `YOffset1/2`, units of 0.002 V, −2500 … 2500 (down is positive)
    int32_t yZoom = 1;    // `YZoom1/2`: 1, 2, 5, … 2000
    int32_t neg = 0;      // `Neg1/2`: 1 inverted
    bool operator==(const OscilTrace&) const = default;
};

struct OscilSettings {
    int32_t Interval = 150;  // refresh period in ms
    int32_t Topmost = 1;
    std::array<OscilTrace, 2> trace{};
    int32_t FixChn = 1;   // lock trace 1 or 2
    int32_t FixMode = 0;  // 0 none, 1 crest, 2 trough, 3 rising, 4 falling through the level
    int32_t FixVolt = 0;  // lock level as an A/D code (16 bits)
    int32_t MeasTime = 1;
    int32_t MeasVolt = 1;
    // Switches of the run only, not stored.
    bool detail = false;      // `CheckBoxZoom`
    bool sum = false;         // `CheckBoxAdd`
    bool difference = false;  // `CheckBoxSub`
    bool operator==(const OscilSettings&) const = default;
};

inline constexpr std::array<int32_t, 11> kOscilZooms{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000};
inline constexpr int32_t kOscilOffsetLimit = 2500;
/// The shortest refresh period the oscilloscope tick runs at.
inline constexpr int32_t kMinOscilInterval = 5;

void loadOscilKey(base::SettingsKey key, OscilSettings& s);
void saveOscilKey(base::SettingsKey key, const OscilSettings& s);

/// What a run of `analog` analog and `binary` binary channels on a card
/// with the zero code `zeroCode` and full-scale code `fullScale` needs of
/// the settings: channels outside the channel range become 0, offsets
/// outside ±2500 become 0, zooms outside the table 2000, a lock level
/// beyond full scale (or below 0) the zero code; two traces on one channel
/// move trace 2 to the next channel (the previous one at the end); with
/// fewer than two analog channels only trace 1 is in use and it is the lock
/// trace; the refresh period is at least 5 ms (20 when not positive).
void normaliseOscilAtRunStart(OscilSettings& s, int32_t analog, int32_t binary, double zeroCode,
                              double fullScale);

/// The timer period of the oscilloscope tick for a stored or typed period.
int32_t oscilTimerPeriod(int32_t interval);

/// A typed refresh period: a number > 0, else 20; at least 5.
int32_t typedOscilInterval(std::string_view text);

/// A lock level (A/D code) clamped to 0 … trunc(full scale) as 16 bits.
uint16_t clampLockLevel(double level, double fullScale);

}  // namespace movanta::config
