#include "recording/comtrade_dat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "recording/comtrade_text.h"

namespace movanta::recording::comtrade {

namespace {

constexpr uint64_t kChunkBytes = 1 << 20;
/// The longest ASCII data line read: a sample of 999999 channels still fits.
constexpr std::size_t kMaxLineBytes = 64u << 20;
constexpr int kAsciiBatch = 4096;
constexpr uint32_t kMissingStamp = 0xFFFFFFFFu;
constexpr double kAsciiMissing = 99999.0;

}  // namespace

uint64_t SampleLayout::binaryBytes() const {
    return 8 + static_cast<uint64_t>(analog) * static_cast<uint64_t>(analogValueBytes(format)) +
           static_cast<uint64_t>(digitalWords()) * 2;
}

// ---------------------------------------------------------------- reading

DatScanner::DatScanner(const RecordSource& src, DatRange range, SampleLayout layout,
                       int keepAnalog, int keepWords, bool timestamps, int64_t maxSamples,
                       int64_t firstLine)
    : m_src(src),
      m_range(range),
      m_layout(layout),
      m_keepAnalog(static_cast<int>(std::clamp<int64_t>(keepAnalog, 0, layout.analog))),
      m_keepWords(static_cast<int>(std::clamp<int64_t>(keepWords, 0, layout.digitalWords()))),
      m_timestamps(timestamps),
      m_maxSamples(maxSamples < 0 ? std::numeric_limits<int64_t>::max() : maxSamples),
      m_line(firstLine) {
    // A range beyond the file is cut to the file.
    const uint64_t size = src.size();
    if (m_range.offset > size) m_range.offset = size;
    m_range.length = std::min(m_range.length, size - m_range.offset);
}

bool DatScanner::fail(std::string what) {
    m_error = std::move(what);
    m_done = true;
    return false;
}

void DatScanner::prepare(SampleBatch& b, int capacity) const {
    b.count = 0;
    b.analog = m_keepAnalog;
    b.digitalWords = m_keepWords;
    b.integer = m_layout.format == DataFormat::Binary || m_layout.format == DataFormat::Binary32;
    const auto values = static_cast<std::size_t>(capacity) * static_cast<std::size_t>(m_keepAnalog);
    if (b.integer) b.ints.resize(values);
    else b.reals.resize(values);
    b.digital.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(m_keepWords));
    if (m_timestamps) b.timestamps.resize(static_cast<std::size_t>(capacity));
}

bool DatScanner::next(SampleBatch& b) {
    b.count = 0;
    if (m_done) return false;
    return m_layout.format == DataFormat::Ascii ? nextAscii(b) : nextBinary(b);
}

bool DatScanner::nextBinary(SampleBatch& b) {
    const uint64_t rec = m_layout.binaryBytes();
    const uint64_t whole = m_range.length / rec;
    const uint64_t at = m_pos / rec;  // samples consumed
    const uint64_t left = std::min<uint64_t>(whole - at, static_cast<uint64_t>(m_maxSamples - m_samples));
    if (left == 0) {
        m_done = true;
        m_more = whole > at;
        // Bytes after the last whole sample: a DOS end-of-file mark is
        // padding, anything else is a cut sample.
        const uint64_t restAt = whole * rec;
        const uint64_t rest = m_range.length - restAt;
        if (!m_more && rest > 0) {
            std::vector<uint8_t> tail(static_cast<std::size_t>(std::min<uint64_t>(rest, 4096)));
            const bool read = m_src.readAt(m_range.offset + restAt, tail);
            if (!read || rest > tail.size() ||
                std::any_of(tail.begin(), tail.end(), [](uint8_t c) { return c != 0x1A; }))
                m_warnings.push_back("byte " + std::to_string(m_range.offset + restAt) + ": " +
                                     std::to_string(rest) + " bytes after the last whole sample left out");
        }
        return false;
    }
    const uint64_t n = std::min<uint64_t>(left, std::max<uint64_t>(1, kChunkBytes / rec));
    m_chunk.resize(static_cast<std::size_t>(n * rec));
    if (!m_src.readAt(m_range.offset + m_pos, m_chunk))
        return fail("byte " + std::to_string(m_range.offset + m_pos) + ": the data cannot be read");
    prepare(b, static_cast<int>(n));
    const int A = m_keepAnalog;
    const int W = m_keepWords;
    const std::size_t valueBytes = static_cast<std::size_t>(analogValueBytes(m_layout.format));
    const std::size_t digitalAt = 8 + static_cast<std::size_t>(m_layout.analog) * valueBytes;
    const uint8_t* p = m_chunk.data();
    for (uint64_t s = 0; s < n; ++s, p += rec) {
        if (m_timestamps) {
            const uint32_t ts = base::getU32le(p + 4);
            b.timestamps[s] = ts == kMissingStamp ? NAN : static_cast<double>(ts);
        }
        const uint8_t* v = p + 8;
        switch (m_layout.format) {
            case DataFormat::Binary: {
                int32_t* out = b.ints.data() + s * static_cast<uint64_t>(A);
                for (int c = 0; c < A; ++c) {
                    const auto x = static_cast<int16_t>(base::getU16le(v + 2 * c));
                    out[c] = x == INT16_MIN ? kMissingInt : x;
                }
                break;
            }
            case DataFormat::Binary32: {
                int32_t* out = b.ints.data() + s * static_cast<uint64_t>(A);
                for (int c = 0; c < A; ++c) out[c] = static_cast<int32_t>(base::getU32le(v + 4 * c));
                break;
            }
            default: {
                double* out = b.reals.data() + s * static_cast<uint64_t>(A);
                for (int c = 0; c < A; ++c) {
                    const float x = base::getF32le(v + 4 * c);
                    out[c] = std::isfinite(x) ? x : NAN;
                }
                break;
            }
        }
        uint16_t* d = b.digital.data() + s * static_cast<uint64_t>(W);
        for (int w = 0; w < W; ++w) d[w] = base::getU16le(p + digitalAt + 2 * w);
    }
    b.count = static_cast<int>(n);
    m_pos += n * rec;
    m_samples += static_cast<int64_t>(n);
    return true;
}

bool DatScanner::asciiLine(std::string_view line, SampleBatch& b) {
    auto at = [this] { return "line " + std::to_string(m_line) + ": "; };
    std::vector<std::string_view>& f = m_fields;
    f.clear();
    // Fields are short: a plain walk beats a search call per field.
    const char* p = line.data();
    const char* const end = p + line.size();
    for (const char* start = p;; ++p) {
        if (p == end || *p == ',') {
            f.emplace_back(start, static_cast<std::size_t>(p - start));
            if (p == end) break;
            start = p + 1;
        }
    }
    const std::size_t need = 2 + static_cast<std::size_t>(m_layout.analog + m_layout.digital);
    if (f.size() < need)
        return fail(at() + std::to_string(f.size()) + " fields, " + std::to_string(need) +
                    " expected (sample number, time stamp, " + std::to_string(m_layout.analog) +
                    " analog, " + std::to_string(m_layout.digital) + " digital)");
    for (std::size_t i = need; i < f.size(); ++i)
        if (!trim(f[i]).empty()) return fail(at() + std::to_string(f.size()) + " fields, " +
                                             std::to_string(need) + " expected");
    const auto s = static_cast<std::size_t>(b.count);
    if (m_timestamps) {
        const std::string_view t = trim(f[1]);
        const auto v = t.empty() ? std::optional<double>(NAN) : parseReal(t);
        if (!v) return fail(at() + "time stamp " + quoted(t) + " is not a number");
        b.timestamps[s] = *v;
    }
    double* out = b.reals.data() + s * static_cast<std::size_t>(m_keepAnalog);
    for (int c = 0; c < m_keepAnalog; ++c) {
        const std::string_view t = trim(f[2 + static_cast<std::size_t>(c)]);
        if (t.empty()) {
            out[c] = NAN;
            continue;
        }
        const auto v = parseReal(t);
        if (!v) return fail(at() + "analog value " + std::to_string(c + 1) + " " + quoted(t) + " is not a number");
        out[c] = *v == kAsciiMissing ? NAN : *v;
    }
    uint16_t* d = b.digital.data() + s * static_cast<std::size_t>(m_keepWords);
    std::fill(d, d + m_keepWords, uint16_t{0});
    const int64_t keepBits = std::min<int64_t>(m_layout.digital, int64_t{m_keepWords} * 16);
    for (int64_t k = 0; k < m_layout.digital; ++k) {
        const std::string_view t = trim(f[2 + static_cast<std::size_t>(m_layout.analog + k)]);
        if (!(t.empty() || t == "0" || t == "1"))
            return fail(at() + "digital value " + std::to_string(k + 1) + " " + quoted(t) + " is not 0 or 1");
        if (t == "1" && k < keepBits) d[k / 16] = static_cast<uint16_t>(d[k / 16] | (1u << (k % 16)));
    }
    ++b.count;
    return true;
}

bool DatScanner::nextAscii(SampleBatch& b) {
    prepare(b, kAsciiBatch);
    for (;;) {
        std::size_t start = 0;
        while (b.count < kAsciiBatch && !m_done) {
            const bool last = m_pos >= m_range.length;  // every byte is in the carry
            std::size_t end = m_carry.find_first_of("\r\n", start);
            std::size_t after = 0;
            if (end == std::string::npos) {
                if (!last) break;  // the line goes on in the next chunk
                if (start == m_carry.size()) {
                    m_done = true;
                    break;
                }
                end = after = m_carry.size();
            } else if (m_carry[end] == '\r') {
                // CR LF is one line end, and its LF may open the next chunk.
                if (end + 1 == m_carry.size() && !last) break;
                after = end + 1 < m_carry.size() && m_carry[end + 1] == '\n' ? end + 2 : end + 1;
            } else {
                after = end + 1;
            }
            std::string_view line(m_carry.data() + start, end - start);
            // A DOS end-of-file mark ends the data.
            if (const auto sub = line.find('\x1A'); sub != std::string_view::npos) {
                line = line.substr(0, sub);
                m_done = true;
            }
            if (!trim(line).empty()) {
                if (m_samples >= m_maxSamples) {
                    m_more = true;
                    m_done = true;
                    break;
                }
                if (!asciiLine(line, b)) {
                    // The batch is not handed out: its samples do not count.
                    m_samples -= b.count;
                    b.count = 0;
                    return false;
                }
                ++m_samples;
            }
            start = after;
            ++m_line;
        }
        m_carry.erase(0, start);
        if (m_done || b.count == kAsciiBatch) return b.count > 0;
        if (m_carry.size() > kMaxLineBytes)
            return fail("line " + std::to_string(m_line) + ": longer than " +
                        std::to_string(kMaxLineBytes) + " bytes");
        const uint64_t n = std::min<uint64_t>(kChunkBytes, m_range.length - m_pos);
        m_chunk.resize(static_cast<std::size_t>(n));
        if (n > 0 && !m_src.readAt(m_range.offset + m_pos, m_chunk))
            return fail("byte " + std::to_string(m_range.offset + m_pos) + ": the data cannot be read");
        m_carry.append(reinterpret_cast<const char*>(m_chunk.data()), m_chunk.size());
        m_pos += n;
    }
}

// ---------------------------------------------------------------- writing


int64_t encodeSamples(const FrameEncoding& e, std::span<const uint16_t> frames,
                      int64_t firstNumber, std::span<const int64_t> timestamps,
                      std::vector<uint8_t>& out) {
    const std::size_t words = static_cast<std::size_t>(e.frameWords);
    const std::size_t count = words == 0 ? 0 : std::min(frames.size() / words, timestamps.size());
    const int digitalWords = (e.digital + 15) / 16;
    // The bits above the last switch channel belong to no channel.
    const uint16_t lastMask =
        e.digital % 16 == 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>((1u << (e.digital % 16)) - 1);
    int64_t moved = 0;
    if (e.format == DataFormat::Ascii) {
        // Written in place: room for the longest line, cut to what was written.
        const std::size_t longest = 24 * (2 + static_cast<std::size_t>(e.analog)) +
                                    2 * static_cast<std::size_t>(e.digital) + 2;
        const std::size_t base = out.size();
        out.resize(base + count * longest);
        char* p = reinterpret_cast<char*>(out.data() + base);
        char* const end = reinterpret_cast<char*>(out.data() + out.size());
        for (std::size_t s = 0; s < count; ++s) {
            const uint16_t* f = frames.data() + s * words;
            p = std::to_chars(p, end, firstNumber + static_cast<int64_t>(s)).ptr;
            *p++ = ',';
            p = std::to_chars(p, end, timestamps[s]).ptr;
            for (int c = 0; c < e.analog; ++c) {
                *p++ = ',';
                p = std::to_chars(p, end, static_cast<int32_t>(f[c]) - e.codeOffset).ptr;
            }
            for (int k = 0; k < e.digital; ++k) {
                *p++ = ',';
                *p++ = (f[e.analog + k / 16] >> (k % 16)) & 1 ? '1' : '0';
            }
            *p++ = '\r';
            *p++ = '\n';
        }
        out.resize(static_cast<std::size_t>(p - reinterpret_cast<char*>(out.data())));
        return 0;
    }
    const std::size_t valueBytes = static_cast<std::size_t>(analogValueBytes(e.format));
    const std::size_t rec = 8 + static_cast<std::size_t>(e.analog) * valueBytes +
                            static_cast<std::size_t>(digitalWords) * 2;
    const std::size_t base = out.size();
    out.resize(base + count * rec);
    uint8_t* p = out.data() + base;
    for (std::size_t s = 0; s < count; ++s, p += rec) {
        const uint16_t* f = frames.data() + s * words;
        base::putU32le(p, static_cast<uint32_t>(firstNumber + static_cast<int64_t>(s)));
        base::putU32le(p + 4, static_cast<uint32_t>(timestamps[s]));
        uint8_t* v = p + 8;
        for (int c = 0; c < e.analog; ++c) {
            const int32_t x = static_cast<int32_t>(f[c]) - e.codeOffset;
            switch (e.format) {
                case DataFormat::Binary: {
                    int32_t y = x;
                    if (y <= INT16_MIN) {
                        y = INT16_MIN + 1;
                        ++moved;
                    }
                    base::putU16le(v + 2 * c, static_cast<uint16_t>(static_cast<int16_t>(y)));
                    break;
                }
                case DataFormat::Binary32:
                    base::putU32le(v + 4 * c, static_cast<uint32_t>(x));
                    break;
                default:
                    base::putF32le(v + 4 * c, static_cast<float>(x));
                    break;
            }
        }
        uint8_t* d = v + static_cast<std::size_t>(e.analog) * valueBytes;
        for (int w = 0; w < digitalWords; ++w) {
            uint16_t word = f[e.analog + w];
            if (w == digitalWords - 1) word &= lastMask;
            base::putU16le(d + 2 * w, word);
        }
    }
    return moved;
}

// ---------------------------------------------------------------- .cff

std::string cffHeading(const char* type, std::optional<DataFormat> dat,
                       std::optional<uint64_t> bytes) {
    std::string h = std::string("--- file type: ") + type;
    if (dat) h += std::string(" ") + dataFormatName(*dat);
    if (bytes) h += ": " + std::to_string(*bytes);
    return h + " ---";
}

namespace {

struct Heading {
    std::string type;  // CFG, INF, HDR, DAT
    std::optional<DataFormat> format;
    std::optional<uint64_t> bytes;
};

// "--- file type: DAT BINARY: 90 ---" and its variants in any case.
std::optional<Heading> heading(std::string_view line) {
    line = trim(line);
    if (line.size() < 8 || line.substr(0, 3) != "---" || line.substr(line.size() - 3) != "---")
        return std::nullopt;
    std::string body = upper(trim(line.substr(3, line.size() - 6)));
    if (body.rfind("FILE TYPE:", 0) != 0) return std::nullopt;
    std::string_view rest = trim(std::string_view(body).substr(10));
    Heading h;
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view n = trim(rest.substr(colon + 1));
        uint64_t v = 0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size()) return std::nullopt;
        h.bytes = v;
        rest = trim(rest.substr(0, colon));
    }
    const auto space = rest.find(' ');
    h.type = std::string(rest.substr(0, space));
    if (space != std::string_view::npos) {
        h.format = dataFormatFromName(rest.substr(space + 1));
        if (!h.format) return std::nullopt;
    }
    if (h.type != "CFG" && h.type != "INF" && h.type != "HDR" && h.type != "DAT")
        return std::nullopt;
    return h;
}

/// The text parts of a .cff together may not exceed this.
constexpr uint64_t kMaxTextParts = 64u << 20;

}  // namespace

CffParts splitCff(const RecordSource& src) {
    CffParts out;
    std::vector<uint8_t>* part = nullptr;
    bool sawCfg = false;
    uint64_t pos = 0;     // start of the next line
    int64_t line = 1;
    std::string buf;      // bytes read from `bufAt` on
    uint64_t bufAt = 0;
    const uint64_t size = src.size();
    for (;;) {
        // The next whole line, reading on as needed.
        std::size_t end = buf.find('\n', static_cast<std::size_t>(pos - bufAt));
        while (end == std::string::npos && bufAt + buf.size() < size) {
            if (buf.size() > kMaxTextParts) {
                out.error = "line " + std::to_string(line) + ": the text parts exceed " +
                            std::to_string(kMaxTextParts) + " bytes";
                return out;
            }
            std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<uint64_t>(kChunkBytes, size - bufAt - buf.size())));
            if (!src.readAt(bufAt + buf.size(), chunk)) {
                out.error = "byte " + std::to_string(bufAt + buf.size()) + ": the file cannot be read";
                return out;
            }
            buf.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            end = buf.find('\n', static_cast<std::size_t>(pos - bufAt));
        }
        const bool atEnd = end == std::string::npos;
        const std::size_t from = static_cast<std::size_t>(pos - bufAt);
        std::string_view text(buf.data() + from, (atEnd ? buf.size() : end) - from);
        const uint64_t next = atEnd ? bufAt + buf.size() : bufAt + end + 1;
        std::string_view bare = text;
        if (line == 1 && bare.substr(0, 3) == "\xEF\xBB\xBF") bare.remove_prefix(3);
        if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
        if (const auto h = heading(bare)) {
            if (h->type == "DAT") {
                if (!sawCfg) break;
                out.datFormat = h->format;
                out.dat.offset = next;
                out.dat.length = size - next;
                out.datFirstLine = line + 1;
                if (h->format && *h->format != DataFormat::Ascii) {
                    if (!h->bytes) {
                        out.warnings.push_back("line " + std::to_string(line) +
                                               ": the binary data part does not give its size");
                    } else if (*h->bytes > out.dat.length) {
                        out.warnings.push_back("line " + std::to_string(line) + ": " +
                                               std::to_string(*h->bytes) + " data bytes announced, " +
                                               std::to_string(out.dat.length) + " present");
                    } else {
                        out.dat.length = *h->bytes;
                    }
                }
                return out;
            }
            part = h->type == "CFG" ? &out.cfg : h->type == "INF" ? &out.inf : &out.hdr;
            if (h->type == "CFG") sawCfg = true;
        } else if (part) {
            part->insert(part->end(), text.begin(), text.end());
            if (!atEnd) part->push_back('\n');
        } else if (!trim(bare).empty()) {
            out.error = "line " + std::to_string(line) +
                        ": not a .cff: it does not begin with '--- file type: CFG ---'";
            return out;
        }
        if (atEnd) break;
        pos = next;
        ++line;
        // Keep the buffer to the lines not yet taken.
        if (pos - bufAt > kChunkBytes) {
            buf.erase(0, static_cast<std::size_t>(pos - bufAt));
            bufAt = pos;
        }
    }
    out.error = sawCfg ? "the .cff has no DAT part" : "the .cff has no CFG part";
    return out;
}

}  // namespace movanta::recording::comtrade
