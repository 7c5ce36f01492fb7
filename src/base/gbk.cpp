#include "base/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace movanta::base {

namespace {

// One conversion descriptor per direction and thread: opening one costs far
// more than converting a short name, and iconv descriptors are not shareable
// between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    /// Converts one complete unit; false when iconv refuses it (or is unavailable).
    bool convert(std::string_view in, std::string& out) {
        if (!valid() || in.empty()) return false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // reset any shift state
        char buf[16];
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
            srcLeft != 0)
            return false;
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return true;
    }

private:
    iconv_t m_cd;
};

Converter& toGbk() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

Converter& fromGbk() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

bool isGbkLead(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
bool isGbkTrail(uint8_t b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

/// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when
/// the first byte does not begin one (overlong forms, surrogates and values
/// beyond U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view s) {
    const auto b0 = static_cast<uint8_t>(s[0]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    const auto b1 = static_cast<uint8_t>(s[1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return len;
}

/// Walks `utf8` one character at a time (an invalid byte counts as one
/// character) and hands each character's GBK form to `sink`.
template <typename Sink>
void encodeEach(std::string_view utf8, Sink&& sink) {
    std::string unit;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = utf8SequenceLength(utf8.substr(i));
        unit.clear();
        if (len == 1) {
            unit.push_back(utf8[i]);
        } else if (len == 0 || !toGbk().convert(utf8.substr(i, len), unit)) {
            unit.assign(1, '?');
        }
        const std::size_t step = len == 0 ? 1 : len;
        if (!sink(utf8.substr(i, step), std::string_view(unit))) return;
        i += step;
    }
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    encodeEach(utf8, [&](std::string_view, std::string_view gbk) {
        out.append(gbk);
        return true;
    });
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<uint8_t>(gbk[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (isGbkLead(b) && i + 1 < gbk.size() && isGbkTrail(static_cast<uint8_t>(gbk[i + 1]))) {
            // A well-formed pair that has no character still takes both bytes,
            // so the text after it stays in step.
            if (!fromGbk().convert(gbk.substr(i, 2), out)) out.append(kReplacement);
            i += 2;
            continue;
        }
        // A stray byte, or a lead byte without a usable trail byte: only the
        // lead byte is lost, the next byte is read afresh.
        out.append(kReplacement);
        ++i;
    }
    return out;
}

bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = utf8SequenceLength(text.substr(i));
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::size_t gbkCutLength(std::string_view gbk, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < gbk.size()) {
        std::size_t len = 1;
        if (isGbkLead(static_cast<uint8_t>(gbk[i])) && i + 1 < gbk.size()) len = 2;
        if (len > maxBytes - i) break;  // i <= maxBytes always holds here
        i += len;
    }
    return i;
}

std::string cutToGbkBytes(std::string_view utf8, std::size_t maxBytes) {
    std::size_t gbkLength = 0;
    std::size_t utf8Length = 0;
    encodeEach(utf8, [&](std::string_view source, std::string_view gbk) {
        if (gbk.size() > maxBytes - gbkLength) return false;
        gbkLength += gbk.size();
        utf8Length += source.size();
        return true;
    });
    return std::string(utf8.substr(0, utf8Length));
}

void putGbkField(std::span<uint8_t> field, std::string_view utf8) {
    if (field.empty()) return;
    const std::string gbk = utf8ToGbk(utf8);
    const std::size_t n = gbkCutLength(gbk, field.size() - 1);
    std::memcpy(field.data(), gbk.data(), n);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), uint8_t{0});
}

std::string getGbkField(std::span<const uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    const auto n = static_cast<std::size_t>(end - field.begin());
    return gbkToUtf8(std::string_view(reinterpret_cast<const char*>(field.data()), n));
}

}  // namespace movanta::base
