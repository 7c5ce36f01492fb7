// Measurements over one cycle of the line frequency, or over a few cycles,
// at one frame of the view buffer for one channel: cycle average, RMS,
// phase angle, n-th harmonic, frequency over 1, 2 or 4 cycles, the frequency
// of a binary channel and speed from a pulse signal. The marks show them in
// their labels, the oscilloscope in its readouts. Plain C++.
//
// Every function reads the raw words through a `FrameView` and never
// outside the run of frames the mark lies in (`FrameView::runOf`): a window
// or a walk never joins the ring's newest frame to its oldest nor enters or
// leaves a compressed tail. What cannot be measured reads "未知".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/frame_view.h"

namespace movanta::analysis {

inline constexpr const char* kUnknown = "未知";

/// The card's codes and the data's timing.
struct Scaling {
    double zeroCode = 2048.0;       // Z0, the code of 0 V
    double fullScaleCode = 4095.0;  // F, the code of +5 V
    double sampleRate = 1000.0;     // frames per second (> 0)
    int32_t pointsPerCycle = 20;    // N = trunc(sample rate / line frequency), at least 1
};

/// An analog channel: its word in the frame, coefficients and unit.
struct AnalogTrace {
    int32_t word = 0;
    double coeA = 0.0;
    double coeB = 1.0;
    std::string_view unit = "V";
};

/// A binary channel: bit `bit` (0 … 15) of word `word`.
struct BinaryTrace {
    int32_t word = 0;
    int32_t bit = 0;
};

/// Speed from a pulse signal, one mark's settings.
struct SpeedSettings {
    int32_t periods = 1;    // periods per measurement on analog and binary channels (≥ 1)
    int32_t samples = 1;    // frames per measurement on counter channels (≥ 1)
    int32_t threshold = 0;  // middle level of the pulse signal, A/D code
    double scale = 1.0;     // frequency (Hz) to speed
    std::string_view unit = "r/min";
};

/// A readout: the value in the unit of the text, and the text itself
/// ("0.1768V", "∠90.00°", "50.00 Hz", "1500.0r/min"); no value and the
/// text "未知" when the measurement cannot be made.
struct Measurement {
    std::optional<double> value;
    std::string text;
};

/// The N frames of the cycle window at frame q: the cycle ending at q, or,
/// within the first N − 1 frames of q's run, the cycle starting at q.
/// `firstK` numbers the window's first frame in the Fourier sums (1 for a
/// window ending at q, 0 for one starting there). Empty when q's run is
/// shorter than two cycles.
struct CycleWindow {
    int64_t first = 0;
    int32_t firstK = 0;
};
std::optional<CycleWindow> cycleWindow(const FrameView& f, int32_t pointsPerCycle, int64_t q);

/// Cycle average: the engineering value of the mean word of the cycle
/// window, 4 decimals, then the unit.
Measurement cycleAverage(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q);

/// RMS of the engineering values over the cycle window (the mean is not
/// removed), 4 decimals, then the unit.
Measurement cycleRms(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q);

/// Phase angle of the raw words' fundamental over the cycle window, in
/// degrees 0 … 360: "∠" + 2 decimals + "°".
Measurement phaseAngle(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q);

/// RMS of the n-th harmonic (n ≥ 0; n = 0 is the level) over the cycle
/// window in the channel's unit (`coeA` does not enter), 4 decimals, then
/// the unit.
Measurement harmonic(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                     int32_t n);

/// Frequency over `cycles` (1, 2 or 4) cycles from the rising crossings of
/// the zero code: backwards from q when more than 20 frames lie before it
/// and enough crossings are found there, else forwards. 2 decimals + " Hz".
Measurement frequency(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                      int32_t cycles);

/// Frequency of a binary channel from its rising edges before q, over up to
/// `cycles` periods: 2 decimals + "Hz".
Measurement binaryFrequency(const FrameView& f, const Scaling& s, const BinaryTrace& t, int64_t q,
                            int32_t cycles);

/// Speed of an analog pulse signal: rising crossings of the threshold
/// before q over up to `periods` periods, times the scale. 1 decimal, then
/// the speed unit.
Measurement analogSpeed(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                        const SpeedSettings& sp);

/// Speed of a binary pulse signal: its frequency over up to `periods`
/// periods, times the scale. 1 decimal, then the speed unit.
Measurement binarySpeed(const FrameView& f, const Scaling& s, const BinaryTrace& t, int64_t q,
                        const SpeedSettings& sp);

/// Speed of a down-counter (a counter channel on a card without a gain
/// setting): the pulses counted over `samples` frames before q (or after it
/// when fewer lie before), each wrap adding 65535, per second, times the
/// scale. 1 decimal, then the speed unit. "未知" when the frames after q end
/// first.
Measurement counterSpeed(const FrameView& f, const Scaling& s, const AnalogTrace& t, int64_t q,
                         const SpeedSettings& sp);

}  // namespace movanta::analysis
