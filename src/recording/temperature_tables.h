// The two temperature tables of the thermocouple and resistance-thermometer
// channel kinds and the conversions through them. Plain C++.
#pragma once

#include <array>

namespace movanta::recording {

/// K-type thermocouple: thermoelectric voltage in mV at −50 °C, −40 °C, …
/// 1370 °C (entry k at (k − 5) × 10 °C).
inline constexpr int kKTableSize = 143;
inline constexpr double kKTableFirst = -50.0;  // °C of entry 0
inline constexpr double kKTableStep = 10.0;    // °C between entries
const std::array<double, kKTableSize>& kTypeTable();

/// Pt100 resistance thermometer: resistance in Ω at −110 °C, −109 °C, …
/// 249 °C (entry k at k − 110 °C).
inline constexpr int kPtTableSize = 360;
inline constexpr double kPtTableFirst = -110.0;
inline constexpr double kPtTableStep = 1.0;
const std::array<double, kPtTableSize>& ptTable();

/// J-type thermocouple: a straight 30000 °C per volt.
inline constexpr double kJDegreesPerVolt = 30000.0;

/// Temperature (°C) of a K-type voltage `volts` (V), interpolated in the
/// table; voltages beyond the table give −50 °C or 1370 °C.
double KToTemp(double volts);
/// K-type voltage (V) at `celsius`, clamped to −50 … 1370 °C.
double TempToK(double celsius);
/// Temperature (°C) of a Pt100 resistance `ohms`, clamped to −110 … 249 °C.
double PtToTemp(double ohms);
/// Pt100 resistance (Ω) at `celsius`, clamped to −110 … 249 °C.
double TempToPt(double celsius);

}  // namespace movanta::recording
