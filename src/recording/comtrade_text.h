// Small text helpers the COMTRADE readers share: fields and lines of the
// .cfg and of ASCII data, taken as views into the bytes read.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movanta::recording::comtrade {

/// Without blanks and tabs at either end.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

inline std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

/// The fields between separators (n separators give n + 1 fields).
inline std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

/// Lines ended by CR LF, LF or a lone CR; a final line break adds no line.
inline std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n' && s[i] != '\r') continue;
        out.push_back(s.substr(start, i - start));
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

/// A finite decimal number ("12", "-3.5", "1e-3", "+7"), nothing else.
/// Whole numbers of a few digits, most of what data files hold, are read
/// without the general parser.
inline std::optional<double> parseReal(std::string_view s) {
    const bool sign = !s.empty() && (s[0] == '-' || s[0] == '+');
    if (sign && s[0] == '+') s.remove_prefix(1);
    const std::size_t from = !s.empty() && s[0] == '-' ? 1 : 0;
    if (from < s.size() && s.size() - from <= 15) {
        int64_t v = 0;
        std::size_t i = from;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
        if (i == s.size()) return static_cast<double>(from ? -v : v);
    }
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

/// A field as a message quotes it: trimmed, at most 40 bytes, control
/// characters as blanks.
inline std::string quoted(std::string_view raw) {
    std::string s(trim(raw).substr(0, 40));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return "'" + s + "'";
}

}  // namespace movanta::recording::comtrade
