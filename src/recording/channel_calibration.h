// Channel calibration against reference signals: what one row of the
// calibration grid shows and computes. The averaged value of a channel's
// codes for a captured signal by the kind the row calibrates, and the
// coefficients A and B (target = A + A/D voltage × B) from the lower and the
// upper signal with their typed targets. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace movanta::recording {

/// The kind text of the grid's column 3 for a channel kind: the channel
/// dialog's text, except that an AC channel is calibrated as "直流" and the
/// ambient-compensated K type shows as "补偿K型".
std::string calibrationKindText(int kind);

/// The points averaged by default: the frames of one line cycle, at least 10.
int32_t calibrationPoints(double channelFrq, double acFrq);

/// The codes a capture averages and what they are read with.
struct CaptureInput {
    std::span<const uint16_t> words;  // frames of `stride` words, oldest first
    int32_t stride = 0;
    int32_t channel = 0;
    int32_t points = 10;        // N; the last N frames (all frames held when fewer)
    int32_t kind = 1;           // from the grid's column 3
    double zeroCode = 2048.0;   // Z
    double fullScaleCode = 4095.0;  // S
    double channelFrq = 1000.0;
    int32_t ampGain = 1;
};

struct CaptureValue {
    double value = 0.0;   // the value for column 5 or 7
    double dcOffset = 0.0;  // AC rows: the mean voltage (the lower capture keeps it)
    int32_t points = 0;   // frames actually averaged (0: nothing captured)
};

/// The averaged value of one row for one snapshot: an AC row the RMS voltage
/// of the component with one cycle per N frames, a count row the rate, a raw
/// row the mean code, any other row the mean voltage.
CaptureValue captureValue(const CaptureInput& in);

/// One row's inputs to the computation: the four cells as typed or measured
/// (empty or unreadable cells as they are), the kind, the DC offset of an AC
/// row, and the ambient temperature for the compensated thermocouples.
struct CalibrationRow {
    int32_t kind = 1;
    std::string lowVolts, lowTarget, highVolts, highTarget;
    double dcOffset = 0.0;
    double ambient = 20.0;
};

struct Coefficients {
    bool skipped = false;  // no lower target (or, but for AC, no upper target)
    bool failed = false;   // equal lower and upper voltages
    double A = 0.0, B = 1.0;
    /// Cells replaced because they could not be read ("0.0" or "5.0").
    std::optional<std::string> lowVolts, lowTarget, highVolts, highTarget;
};

Coefficients computeCoefficients(const CalibrationRow& row);

/// A coefficient as the grid shows and stores it: general format with 9
/// significant digits, so that a small B does not read as 0.
std::string coefficientText(double v);

/// The text of an averaged value in column 5 or 7: 4 decimals.
std::string captureText(double v);

}  // namespace movanta::recording
