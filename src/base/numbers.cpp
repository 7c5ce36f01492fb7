#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace movanta::base {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<int32_t> parseInt(std::string_view text) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!isDigit(c)) return std::nullopt;
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    if (negative) {
        if (magnitude > uint64_t{1} << 31) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    }
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(magnitude);
}

std::optional<uint32_t> parseHex(std::string_view text) {
    text = trimBlanks(text);
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    else if (text.starts_with('$'))
        text.remove_prefix(1);
    if (text.empty() || text.size() > 8) return std::nullopt;
    for (char c : text)
        if (!isHexDigit(c)) return std::nullopt;
    uint32_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view text) {
    text = trimBlanks(text);
    // from_chars takes '-' but not '+'; the character after the sign must
    // start the number itself, which also keeps "inf", "nan" and "+-1" out.
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        text = body;
    } else if (!body.empty() && body.front() == '-') {
        body.remove_prefix(1);
    }
    if (body.empty() || !(isDigit(body.front()) || body.front() == '.')) return std::nullopt;
    if (body.front() == '.' && (body.size() < 2 || !isDigit(body[1]))) return std::nullopt;
    double v = 0.0;
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string formatFixed(double v, int decimals) {
    decimals = std::clamp(decimals, 0, 100);
    // The largest double has 309 integer digits.
    char buf[320 + 100 + 8];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) return {};
    return std::string(buf, r.ptr);
}

std::string formatGeneral(double v, int digits) {
    digits = std::clamp(digits, 1, 100);
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    if (r.ec != std::errc{}) return {};
    std::string s(buf, r.ptr);
    // The %g form already drops trailing zeros and writes at least two
    // exponent digits; the dialogs show the exponent marker in upper case.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string formatExponent(double v, int digits, int exponentDigits) {
    digits = std::clamp(digits, 1, 20);
    exponentDigits = std::clamp(exponentDigits, 1, 4);
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    if (r.ec != std::errc{}) return {};
    // to_chars writes "6.9087e-01": keep the mantissa, rewrite the exponent.
    const std::string_view text(buf, r.ptr);
    const std::size_t e = text.find('e');
    std::string out(text.substr(0, e));
    const std::string_view exponent = text.substr(e + 1);
    out += 'E';
    out += exponent.front() == '-' ? '-' : '+';
    std::string_view magnitude = exponent.substr(1);
    while (magnitude.size() > 1 && magnitude.front() == '0') magnitude.remove_prefix(1);
    if (magnitude.size() < static_cast<std::size_t>(exponentDigits))
        out.append(static_cast<std::size_t>(exponentDigits) - magnitude.size(), '0');
    out += magnitude;
    return out;
}

std::string formatHex(uint32_t v, int width) {
    char buf[8];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string digits(buf, r.ptr);
    for (char& c : digits)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    const auto w = static_cast<std::size_t>(std::clamp(width, 0, 64));
    if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
    return digits;
}

int32_t truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // in range: truncates toward zero
}

}  // namespace movanta::base
