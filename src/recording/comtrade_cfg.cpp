#include "recording/comtrade_cfg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/gbk.h"
#include "base/ole_date.h"
#include "recording/comtrade_text.h"

namespace movanta::recording::comtrade {

// ---------------------------------------------------------------- names

const char* dataFormatName(DataFormat f) {
    switch (f) {
        case DataFormat::Ascii: return "ASCII";
        case DataFormat::Binary: return "BINARY";
        case DataFormat::Binary32: return "BINARY32";
        case DataFormat::Float32: return "FLOAT32";
    }
    return "BINARY";
}

std::optional<DataFormat> dataFormatFromName(std::string_view name) {
    const std::string n = upper(trim(name));
    for (DataFormat f : {DataFormat::Ascii, DataFormat::Binary, DataFormat::Binary32,
                         DataFormat::Float32})
        if (n == dataFormatName(f)) return f;
    return std::nullopt;
}

int analogValueBytes(DataFormat f) { return f == DataFormat::Binary ? 2 : 4; }

const char* encodingName(TextEncoding e) {
    switch (e) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Gbk: return "GBK";
        case TextEncoding::Latin1: return "Latin-1";
    }
    return "UTF-8";
}

double Config::timeStampUnit() const {
    const double base = std::max(first.fractionDigits, trigger.fractionDigits) > 6 ? 1e-9 : 1e-6;
    return base * timeMultiplier;
}

// ---------------------------------------------------------------- encodings

TextEncoding detectEncoding(std::string_view bytes) {
    if (base::validUtf8(bytes)) return TextEncoding::Utf8;
    bool asciiTrail = false;  // a double-byte character ending in an ASCII byte
    bool latinLetters = true;  // every high byte is a Latin-1 letter
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) continue;
        if (b < 0xC0) latinLetters = false;
        if (b == 0x80 || b == 0xFF || i + 1 == bytes.size()) return TextEncoding::Latin1;
        const auto t = static_cast<uint8_t>(bytes[i + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return TextEncoding::Latin1;
        if (t < 0x80) asciiTrail = true;
        else if (t < 0xC0) latinLetters = false;
        ++i;
    }
    return asciiTrail && latinLetters ? TextEncoding::Latin1 : TextEncoding::Gbk;
}

std::string decodeText(std::string_view bytes, TextEncoding e) {
    switch (e) {
        case TextEncoding::Gbk: return base::gbkToUtf8(bytes);
        case TextEncoding::Latin1: {
            std::string out;
            out.reserve(bytes.size() * 2);
            for (char c : bytes) {
                const auto b = static_cast<uint8_t>(c);
                if (b < 0x80) {
                    out.push_back(c);
                } else {
                    out.push_back(static_cast<char>(0xC0 | (b >> 6)));
                    out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
                }
            }
            return out;
        }
        case TextEncoding::Utf8:
            if (base::validUtf8(bytes)) return std::string(bytes);
            // Invalid bytes are replaced one by one, as for GBK.
            return base::gbkToUtf8(base::utf8ToGbk(bytes));
    }
    return std::string(bytes);
}

std::string encodeText(std::string_view utf8, TextEncoding e) {
    if (e == TextEncoding::Gbk) return base::utf8ToGbk(utf8);
    return std::string(utf8);
}

// ---------------------------------------------------------------- date-times

namespace {

constexpr int64_t kUsPerDay = 86'400'000'000;
constexpr int64_t kUsPerSecond = 1'000'000;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Digits only, no sign; empty or anything else fails.
std::optional<int64_t> digits(std::string_view s) {
    if (s.empty() || s.size() > 12) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

std::string formatDateTime(int64_t us) {
    const int64_t day = floorDiv(us, kUsPerDay);
    const int64_t inDay = us - day * kUsPerDay;
    int y = 0, m = 0, d = 0;
    base::dateOfDay(day, y, m, d);
    const int64_t s = inDay / kUsPerSecond;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d,%02d:%02d:%02d.%06lld", d, m, y,
                  static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60), static_cast<long long>(inDay % kUsPerSecond));
    return buf;
}

namespace {

// "dd/mm/yyyy" and "hh:mm:ss.ffffff" (1991: "mm/dd/yy"). A day above 12 in
// the month's place is taken as a swapped date. Empty fields: absent.
std::optional<DateTime> parseDateTime(std::string_view date, std::string_view time, int revision,
                                      std::string& why, bool& swapped) {
    swapped = false;
    date = trim(date);
    time = trim(time);
    if (date.empty() && time.empty()) return DateTime{};
    const auto dp = split(date, '/');
    const auto tp = split(time, ':');
    if (dp.size() != 3 || tp.size() != 3) {
        why = "not a date and time: '" + std::string(date) + "," + std::string(time) + "'";
        return std::nullopt;
    }
    auto d1 = digits(trim(dp[0]));
    auto d2 = digits(trim(dp[1]));
    auto yr = digits(trim(dp[2]));
    const std::string_view secText = trim(tp[2]);
    const auto dot = secText.find('.');
    const auto hh = digits(trim(tp[0]));
    const auto mm = digits(trim(tp[1]));
    const auto ss = digits(secText.substr(0, dot));
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : secText.substr(dot + 1);
    const bool fracOk = frac.empty() || digits(frac.substr(0, std::min<std::size_t>(frac.size(), 12)));
    if (!d1 || !d2 || !yr || !hh || !mm || !ss || !fracOk) {
        why = "not a date and time: '" + std::string(date) + "," + std::string(time) + "'";
        return std::nullopt;
    }
    int64_t day = *d1, month = *d2, year = *yr;
    if (revision == 1991) std::swap(day, month);
    if (month > 12 && day <= 12) {
        std::swap(day, month);
        swapped = true;
    }
    if (trim(dp[2]).size() <= 2) year += year >= 70 ? 1900 : 2000;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(static_cast<int>(year), static_cast<int>(month)) || *hh > 23 ||
        *mm > 59 || *ss > 60) {
        why = "no such date and time: '" + std::string(date) + "," + std::string(time) + "'";
        return std::nullopt;
    }
    DateTime dt;
    dt.present = true;
    dt.fractionDigits = static_cast<int>(frac.size());
    int64_t fracUs = 0;  // the fraction cut to microseconds
    for (std::size_t i = 0; i < 6; ++i) fracUs = fracUs * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    dt.us = base::dayNumber(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)) *
                kUsPerDay +
            ((*hh * 60 + *mm) * 60 + *ss) * kUsPerSecond + fracUs;
    return dt;
}

}  // namespace

// ---------------------------------------------------------------- writing

namespace {

std::string num(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A text made safe for one field: no comma, no line break or other control
// character, at most `maxChars` characters, in the file's encoding.
std::string field(std::string_view utf8, std::size_t maxChars, TextEncoding e) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size() && chars < maxChars; ++chars) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        len = std::min(len, utf8.size() - i);
        if (b == ',') out += "\xEF\xBC\x8C";  // the full-width comma "，"
        else if (b < 0x20 || b == 0x7F) out += ' ';
        else out.append(utf8.substr(i, len));
        i += len;
    }
    return encodeText(out, e);
}

}  // namespace

std::string writeConfig(const Config& c, TextEncoding e) {
    const char* eol = "\r\n";
    std::string out;
    out += field(c.station, 64, e) + "," + field(c.device, 64, e) + "," +
           std::to_string(c.revision) + eol;
    out += std::to_string(c.analog.size() + c.digital.size()) + "," +
           std::to_string(c.analog.size()) + "A," + std::to_string(c.digital.size()) + "D" + eol;
    for (std::size_t i = 0; i < c.analog.size(); ++i) {
        const AnalogChannel& ch = c.analog[i];
        out += std::to_string(i + 1) + "," + field(ch.id, 64, e) + "," + field(ch.phase, 2, e) +
               "," + field(ch.ccbm, 64, e) + "," + field(ch.unit, 32, e) + "," + num(ch.a) + "," +
               num(ch.b) + "," + num(ch.skew) + "," + num(ch.min) + "," + num(ch.max) + "," +
               num(ch.primary) + "," + num(ch.secondary) + "," + std::string(1, ch.ps) + eol;
    }
    for (std::size_t i = 0; i < c.digital.size(); ++i) {
        const DigitalChannel& ch = c.digital[i];
        out += std::to_string(i + 1) + "," + field(ch.id, 64, e) + "," + field(ch.phase, 2, e) +
               "," + field(ch.ccbm, 64, e) + "," + std::to_string(ch.normal) + eol;
    }
    out += num(c.lineFrequency) + eol;
    out += std::to_string(c.rates.size()) + eol;
    if (c.rates.empty()) out += "0," + std::to_string(c.totalSamples) + eol;
    for (const RateSegment& r : c.rates) out += num(r.rate) + "," + std::to_string(r.endSample) + eol;
    out += formatDateTime(c.first.us) + eol;
    out += formatDateTime(c.trigger.us) + eol;
    out += std::string(dataFormatName(c.format)) + eol;
    out += num(c.timeMultiplier) + eol;
    if (c.revision >= 2013) {
        out += c.timeCode + "," + c.localCode + eol;
        out += c.tmqCode + "," + c.leapSecond + eol;
    }
    return out;
}

// ---------------------------------------------------------------- reading

namespace {

class Reader {
public:
    Reader(std::span<const uint8_t> bytes, std::optional<TextEncoding> force, int64_t firstLine)
        : m_firstLine(firstLine) {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (text.substr(0, 3) == "\xEF\xBB\xBF") {
            text.remove_prefix(3);
            if (!force) force = TextEncoding::Utf8;
        }
        // A DOS end-of-file mark ends the text; what follows it is padding.
        if (const auto sub = text.find('\x1A'); sub != std::string_view::npos) text = text.substr(0, sub);
        m_encoding = force ? *force : detectEncoding(text);
        m_lines = splitLines(text);
        // Blank lines at the end carry nothing.
        while (!m_lines.empty() && trim(m_lines.back()).empty()) m_lines.pop_back();
    }

    TextEncoding encoding() const { return m_encoding; }
    std::size_t remaining() const { return m_lines.size() - m_next; }
    /// 1-based number of the line next() returns.
    int64_t number() const { return static_cast<int64_t>(m_next) + m_firstLine; }
    bool atEnd() const { return m_next >= m_lines.size(); }
    std::string_view peek() const { return atEnd() ? std::string_view() : m_lines[m_next]; }
    std::string_view next() { return m_lines[m_next++]; }
    std::string text(std::string_view raw) const { return decodeText(trim(raw), m_encoding); }

private:
    std::vector<std::string_view> m_lines;
    std::size_t m_next = 0;
    int64_t m_firstLine = 1;
    TextEncoding m_encoding = TextEncoding::Utf8;
};

std::optional<double> real(std::string_view s) { return parseReal(trim(s)); }

std::optional<int64_t> integer(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// "12A" → 12; the letter in either case.
std::optional<int64_t> count(std::string_view s, char letter) {
    s = trim(s);
    if (s.empty() || (s.back() != letter && s.back() != letter - 'A' + 'a')) return std::nullopt;
    return integer(s.substr(0, s.size() - 1));
}

constexpr int64_t kMaxChannels = 999999;
constexpr int64_t kMaxRates = 999;
constexpr int64_t kMaxSample = 9999999999;  // endsamp has at most ten digits

class ConfigReader {
public:
    ConfigReader(std::span<const uint8_t> bytes, std::optional<TextEncoding> force, int64_t firstLine)
        : m_in(bytes, force, firstLine) {}

    ConfigParse run() {
        ConfigParse out;
        Config c;
        c.encoding = m_in.encoding();
        if (!header(c) || !counts(c) || !channels(c) || !frequency(c) || !rates(c) ||
            !dates(c) || !format(c)) {
            out.error = m_error;
            out.warnings = std::move(m_warnings);
            return out;
        }
        tail(c);
        out.config = std::move(c);
        out.warnings = std::move(m_warnings);
        return out;
    }

private:
    bool fail(int64_t line, const std::string& what) {
        m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    void warn(int64_t line, const std::string& what) {
        m_warnings.push_back("line " + std::to_string(line) + ": " + what);
    }
    // The next line, or a refusal naming what the file ends before.
    bool need(const char* what, std::string_view& line, int64_t& number) {
        number = m_in.number();
        if (m_in.atEnd()) return fail(number, std::string("the file ends before ") + what);
        line = m_in.next();
        return true;
    }

    bool header(Config& c) {
        std::string_view line;
        int64_t n = 0;
        if (!need("the station line", line, n)) return false;
        auto f = split(line, ',');
        // The last field is the year when it is one; a station name may
        // itself hold commas, so the device is the field before it and the
        // station all that precedes.
        std::string_view year;
        if (f.size() >= 3) {
            const std::string_view last = trim(f.back());
            if (last.empty() || digits(last)) {
                year = last;
                f.pop_back();
            }
        }
        std::string_view device = f.size() >= 2 ? f.back() : std::string_view();
        if (f.size() >= 2) f.pop_back();
        std::string station;
        for (std::size_t i = 0; i < f.size(); ++i) station += (i ? "," : "") + std::string(f[i]);
        c.station = m_in.text(station);
        c.device = m_in.text(device);
        c.revisionText = std::string(year);
        if (year.empty()) {
            c.revision = 1991;
        } else {
            const int64_t y = *digits(year);
            if (y == 1991 || y == 1999 || y == 2001 || y == 2013) {
                c.revision = y == 2001 ? 1999 : static_cast<int>(y);
            } else {
                c.revision = y >= 2013 ? 2013 : y >= 1999 ? 1999 : 1991;
                warn(n, "unknown revision year " + std::string(year) + ", read as " +
                            std::to_string(c.revision));
            }
        }
        return true;
    }

    bool counts(Config& c) {
        std::string_view line;
        int64_t n = 0;
        if (!need("the channel counts", line, n)) return false;
        const auto f = split(line, ',');
        if (f.size() < 3) return fail(n, "channel counts 'TT,##A,##D' expected, found " + quoted(line));
        const auto tt = integer(f[0]);
        const auto a = count(f[1], 'A');
        const auto d = count(f[2], 'D');
        if (!tt || !a || !d) return fail(n, "channel counts 'TT,##A,##D' expected, found " + quoted(line));
        if (*a < 0 || *d < 0 || *a > kMaxChannels || *d > kMaxChannels)
            return fail(n, "channel counts outside 0.." + std::to_string(kMaxChannels));
        if (*a + *d == 0) return fail(n, "no channels");
        if (*tt != *a + *d)
            warn(n, "total " + std::to_string(*tt) + " is not " + std::to_string(*a) + "A + " +
                        std::to_string(*d) + "D; the channel counts are used");
        // Sized only once the lines are known to be there.
        if (static_cast<int64_t>(m_in.remaining()) < *a + *d)
            return fail(n, std::to_string(*a) + " analog and " + std::to_string(*d) +
                               " digital channels announced, but the file ends after " +
                               std::to_string(m_in.remaining()) + " more lines");
        c.analog.resize(static_cast<std::size_t>(*a));
        c.digital.resize(static_cast<std::size_t>(*d));
        return true;
    }

    bool channels(Config& c) {
        for (std::size_t i = 0; i < c.analog.size(); ++i) {
            const int64_t n = m_in.number();
            const auto f = split(m_in.next(), ',');
            const std::string what = "analog channel " + std::to_string(i + 1) + ": ";
            if (f.size() < 10)
                return fail(n, what + std::to_string(f.size()) + " fields, 10 or 13 expected");
            AnalogChannel& ch = c.analog[i];
            ch.id = m_in.text(f[1]);
            ch.phase = m_in.text(f[2]);
            ch.ccbm = m_in.text(f[3]);
            ch.unit = m_in.text(f[4]);
            const auto a = real(f[5]);
            if (!a) return fail(n, what + "multiplier a is not a number: " + quoted(f[5]));
            ch.a = *a;
            const auto b = trim(f[6]).empty() ? std::optional<double>(0.0) : real(f[6]);
            if (!b) return fail(n, what + "offset b is not a number: " + quoted(f[6]));
            ch.b = *b;
            ch.skew = real(f[7]).value_or(0.0);
            ch.min = real(f[8]).value_or(NAN);
            ch.max = real(f[9]).value_or(NAN);
            if (f.size() >= 13) {
                ch.primary = real(f[10]).value_or(1.0);
                ch.secondary = real(f[11]).value_or(1.0);
                const std::string ps = upper(trim(f[12]));
                ch.ps = ps == "S" ? 'S' : 'P';
            }
        }
        for (std::size_t i = 0; i < c.digital.size(); ++i) {
            const int64_t n = m_in.number();
            const auto f = split(m_in.next(), ',');
            if (f.size() < 2)
                return fail(n, "digital channel " + std::to_string(i + 1) + ": " +
                                   std::to_string(f.size()) + " fields, 3 or 5 expected");
            DigitalChannel& ch = c.digital[i];
            ch.id = m_in.text(f[1]);
            if (f.size() >= 5) {
                ch.phase = m_in.text(f[2]);
                ch.ccbm = m_in.text(f[3]);
            }
            ch.normal = integer(f.back()).value_or(0) != 0 ? 1 : 0;
        }
        return true;
    }

    bool frequency(Config& c) {
        std::string_view line;
        int64_t n = 0;
        if (!need("the line frequency", line, n)) return false;
        if (trim(line).empty()) {
            c.lineFrequency = 0.0;
        } else if (const auto f = real(line); f && *f >= 0) {
            c.lineFrequency = *f;
        } else {
            warn(n, "line frequency " + quoted(line) + " is not a number");
            c.lineFrequency = 0.0;
        }
        return true;
    }

    bool rates(Config& c) {
        std::string_view line;
        int64_t n = 0;
        if (!need("the number of sampling rates", line, n)) return false;
        const auto nrates = integer(line);
        if (!nrates || *nrates < 0 || *nrates > kMaxRates)
            return fail(n, "number of sampling rates " + quoted(line) + " not in 0.." +
                               std::to_string(kMaxRates));
        if (*nrates == 0) {
            // "0,endsamp" follows, though some writers leave it out and go on
            // with the first date.
            const auto f = split(m_in.peek(), ',');
            if (!m_in.atEnd() && f.size() == 2 && m_in.peek().find('/') == std::string_view::npos) {
                const int64_t ln = m_in.number();
                m_in.next();
                const auto end = integer(f[1]);
                if (!end || *end < 0 || *end > kMaxSample)
                    return fail(ln, "last sample number " + quoted(f[1]) + " is not a count");
                c.totalSamples = *end;
            }
            return true;
        }
        if (static_cast<int64_t>(m_in.remaining()) < *nrates)
            return fail(n, std::to_string(*nrates) + " sampling rates announced, but the file ends first");
        bool increasing = true;
        for (int64_t i = 0; i < *nrates; ++i) {
            const int64_t ln = m_in.number();
            const auto f = split(m_in.next(), ',');
            const auto samp = f.size() == 2 ? real(f[0]) : std::nullopt;
            const auto end = f.size() == 2 ? integer(f[1]) : std::nullopt;
            if (!samp || !end)
                return fail(ln, "sampling rate 'samp,endsamp' expected");
            if (*samp < 0) return fail(ln, "negative sampling rate");
            if (*end < 1 || *end > kMaxSample)
                return fail(ln, "last sample number " + std::to_string(*end) + " outside 1.." +
                                    std::to_string(kMaxSample));
            if (!c.rates.empty() && *end <= c.rates.back().endSample) increasing = false;
            c.rates.push_back({*samp, *end});
        }
        // A rate of 0: the time stamps time the samples.
        if (c.rates.size() == 1 && c.rates[0].rate == 0.0) {
            c.totalSamples = c.rates[0].endSample;
            c.rates.clear();
            return true;
        }
        for (std::size_t i = 0; i < c.rates.size(); ++i)
            if (c.rates[i].rate == 0.0)
                return fail(n + 1 + static_cast<int64_t>(i), "sampling rate 0 beside other rates");
        if (!increasing) {
            warn(n + 1, "the last sample numbers do not increase; read as sample counts per rate");
            int64_t sum = 0;
            for (RateSegment& r : c.rates) {
                sum += r.endSample;
                r.endSample = sum;
            }
            if (sum > kMaxSample) return fail(n + 1, "more samples than a file can number");
        }
        c.totalSamples = c.rates.back().endSample;
        return true;
    }

    bool date(Config& c, DateTime& out, const char* what) {
        std::string_view line;
        int64_t n = 0;
        if (!need(what, line, n)) return false;
        const auto f = split(line, ',');
        std::string why;
        bool swapped = false;
        const auto dt = f.size() == 2 ? parseDateTime(f[0], f[1], c.revision, why, swapped)
                        : trim(line).empty() ? std::optional<DateTime>(DateTime{})
                                             : std::nullopt;
        if (!dt) {
            warn(n, (why.empty() ? "not a date and time: " + quoted(line) : why) +
                        "; taken as unknown");
            out = DateTime{};
            return true;
        }
        if (swapped) warn(n, "day and month read the other way round");
        out = *dt;
        return true;
    }

    bool dates(Config& c) {
        return date(c, c.first, "the date of the first sample") &&
               date(c, c.trigger, "the date of the trigger point");
    }

    bool format(Config& c) {
        std::string_view line;
        int64_t n = 0;
        if (!need("the data file type", line, n)) return false;
        const auto f = dataFormatFromName(line);
        if (!f) return fail(n, "data file type " + quoted(line) + " is not ASCII, BINARY, BINARY32 or FLOAT32");
        c.format = *f;
        return true;
    }

    // Lines that later revisions added and older files lack.
    void tail(Config& c) {
        if (c.revision >= 1999 && !m_in.atEnd()) {
            const int64_t n = m_in.number();
            const auto line = m_in.next();
            const auto m = real(line);
            if (m && *m > 0) {
                c.timeMultiplier = *m;
            } else if (!trim(line).empty()) {
                warn(n, "time multiplier " + quoted(line) + " is not a positive number; 1 is used");
            }
        }
        if (c.revision >= 2013) {
            for (auto [first, second] : {std::pair{&c.timeCode, &c.localCode},
                                         std::pair{&c.tmqCode, &c.leapSecond}}) {
                if (m_in.atEnd()) break;
                const auto f = split(m_in.next(), ',');
                *first = std::string(trim(f[0]).substr(0, 16));
                if (f.size() > 1) *second = std::string(trim(f[1]).substr(0, 16));
            }
        }
    }

    Reader m_in;
    std::string m_error;
    std::vector<std::string> m_warnings;
};

}  // namespace

ConfigParse parseConfig(std::span<const uint8_t> bytes, std::optional<TextEncoding> force,
                        int64_t firstLine) {
    return ConfigReader(bytes, force, firstLine).run();
}

}  // namespace movanta::recording::comtrade
