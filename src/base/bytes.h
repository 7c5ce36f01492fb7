// Little-endian field access over byte spans. Every stored or sent layout goes
// through these helpers; structures are never copied to or from bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace movanta::base {

inline void putU16le(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putU64le(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t getU16le(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t getU64le(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void putF32le(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putU32le(p, u);
}
inline void putF64le(uint8_t* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    putU64le(p, u);
}
inline float getF32le(const uint8_t* p) {
    uint32_t u = getU32le(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double getF64le(const uint8_t* p) {
    uint64_t u = getU64le(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

/// Writes little-endian fields into a fixed span. Writing past the end sets
/// the overflow flag and writes nothing, so a layout error shows up in tests
/// instead of corrupting memory.
class ByteWriter {
public:
    explicit ByteWriter(std::span<uint8_t> out) : m_out(out) {}

    void u8(uint8_t v) { if (room(1)) m_out[m_pos++] = v; }
    void u16(uint16_t v) { if (room(2)) { putU16le(&m_out[m_pos], v); m_pos += 2; } }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) { if (room(4)) { putU32le(&m_out[m_pos], v); m_pos += 4; } }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) { if (room(4)) { putF32le(&m_out[m_pos], v); m_pos += 4; } }
    void f64(double v) { if (room(8)) { putF64le(&m_out[m_pos], v); m_pos += 8; } }
    void bytes(std::span<const uint8_t> b) {
        if (room(b.size())) { std::memcpy(&m_out[m_pos], b.data(), b.size()); m_pos += b.size(); }
    }
    void zeros(std::size_t n) {
        if (room(n)) { std::memset(&m_out[m_pos], 0, n); m_pos += n; }
    }
    /// Moves to an absolute offset (for layouts with gaps); beyond the end sets overflow.
    void seek(std::size_t pos) { if (pos <= m_out.size()) m_pos = pos; else m_overflow = true; }

    std::size_t pos() const { return m_pos; }
    bool overflow() const { return m_overflow; }

private:
    bool room(std::size_t n) {
        if (m_overflow || n > m_out.size() - m_pos) { m_overflow = true; return false; }
        return true;
    }
    std::span<uint8_t> m_out;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};

/// Reads little-endian fields from untrusted bytes. A read past the end
/// returns zero and sets the failed flag; check `ok()` once after a group of reads.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> in) : m_in(in) {}

    uint8_t u8() { return room(1) ? m_in[m_pos++] : 0; }
    uint16_t u16() { if (!room(2)) return 0; auto v = getU16le(&m_in[m_pos]); m_pos += 2; return v; }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() { if (!room(4)) return 0; auto v = getU32le(&m_in[m_pos]); m_pos += 4; return v; }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { if (!room(4)) return 0.0f; auto v = getF32le(&m_in[m_pos]); m_pos += 4; return v; }
    double f64() { if (!room(8)) return 0.0; auto v = getF64le(&m_in[m_pos]); m_pos += 8; return v; }
    /// A view of the next n bytes (empty, and failed, when fewer remain).
    std::span<const uint8_t> bytes(std::size_t n) {
        if (!room(n)) return {};
        auto s = m_in.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    void skip(std::size_t n) { if (room(n)) m_pos += n; }
    void seek(std::size_t pos) { if (pos <= m_in.size()) m_pos = pos; else m_failed = true; }

    std::size_t pos() const { return m_pos; }
    std::size_t remaining() const { return m_in.size() - m_pos; }
    bool ok() const { return !m_failed; }

private:
    bool room(std::size_t n) {
        if (m_failed || n > m_in.size() - m_pos) { m_failed = true; return false; }
        return true;
    }
    std::span<const uint8_t> m_in;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

}  // namespace movanta::base
