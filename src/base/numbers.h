// Locale-independent number parsing and formatting. Typed values are
// normalised rather than refused: callers take a default when parsing fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movanta::base {

/// A whole decimal number with optional sign and surrounding blanks.
/// Fails on anything else (empty, trailing garbage, out of 32-bit range).
std::optional<int32_t> parseInt(std::string_view text);

/// A hexadecimal number without prefix (an optional "0x"/"$" prefix is accepted),
/// up to 32 bits.
std::optional<uint32_t> parseHex(std::string_view text);

/// A decimal real number ("1.5", "-2", "1e3", " 3.25 "); '.' is the only
/// decimal separator. Fails on anything else, and on inf/nan.
std::optional<double> parseDouble(std::string_view text);

inline int32_t intOr(std::string_view text, int32_t def) { return parseInt(text).value_or(def); }
inline double doubleOr(std::string_view text, double def) {
    return parseDouble(text).value_or(def);
}

template <typename T>
constexpr T clampTo(T v, T lo, T hi) {
    return std::clamp(v, lo, hi);
}

/// Fixed-point text with `decimals` digits after the point ("50.00").
std::string formatFixed(double v, int decimals);

/// General format with at most `digits` significant digits, no trailing zeros
/// ("1", "0.5", "1.23457E+12") — the way the dialogs show coefficients.
std::string formatGeneral(double v, int digits);

/// Exponent format: `digits` significant digits as d.ddd, "E", the exponent's
/// sign always and its digits without leading zeros, padded to at least
/// `exponentDigits` (1 … 4): formatExponent(0.690871, 5, 1) is "6.9087E-1",
/// formatExponent(123.456, 3, 1) "1.23E+2", 0 "0.00E+0". Infinities and NaN
/// give "INF", "-INF" and "NAN".
std::string formatExponent(double v, int digits, int exponentDigits = 1);

/// Upper-case hexadecimal with `width` digits.
std::string formatHex(uint32_t v, int width);

/// Truncation toward zero of a real to int32, saturating at the type's range
/// (NaN gives 0), so that out-of-range values never invoke undefined behaviour.
int32_t truncToInt(double v);

}  // namespace movanta::base
