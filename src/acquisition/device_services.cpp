/*
 * Converts the card's device-specific data, PID settings and port values to and from the texts of
 * their edit fields, and calls the driver entries that use them. The byte-cell helpers turn hex,
 * decimal and character cells into bytes. sendDeviceData passes the collected bytes to IOCtl and
 * returns a status, an optional warning and the reply. Caption and property texts from the driver
 * are taken as UTF-8 or converted from GBK. numberToBytes and bytesToNumber move a typed value to
 * and from up to eight little-endian hex cells, and PortAccess reads and writes ports through the
 * bound in/out entries.
 */
#include "acquisition/device_services.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/gbk.h"
#include "base/numbers.h"

namespace movanta::acquisition {

using base::formatFixed;
using base::formatHex;
using base::parseDouble;
using base::parseHex;
using base::parseInt;

// ---------------------------------------------------------------- device data

int32_t deviceDataCount(std::string_view text) {
    // Unparsable text counts as 0 bytes.
    const int32_t n = parseInt(text).value_or(0);
    return std::clamp(n, 0, kMaxDeviceDataBytes);
}

ByteRow byteRow(int index, uint8_t b) {
    ByteRow r;
    r.label = "字节" + std::to_string(index);
    r.hex = formatHex(b, 2);
    r.dec = std::to_string(b);
    // Latin-1 as UTF-8 for the printable bytes; control bytes show nothing.
    if ((b >= 0x20 && b < 0x7F) || b >= 0xA0) {
        if (b < 0x80) {
            r.character = std::string(1, static_cast<char>(b));
        } else {
            r.character = {static_cast<char>(0xC0 | (b >> 6)),
                           static_cast<char>(0x80 | (b & 0x3F))};
        }
    }
    return r;
}

uint8_t byteFromHexCell(std::string_view text) {
    const uint32_t v = parseHex(text).value_or(0);
    // Unparsable text gives 0 and anything above 255 saturates, so "1FF" yields 255.
    return static_cast<uint8_t>(std::min<uint32_t>(v, 255));
}

uint8_t byteFromDecCell(std::string_view text) {
    // Both ends are clamped: "-5" gives 0 and "300" gives 255.
    return static_cast<uint8_t>(std::clamp(parseInt(text).value_or(0), 0, 255));
}

uint8_t byteFromCharCell(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return lead;
    // One UTF-8 character: Latin-1 ones are their code, others their first GBK byte.
    if ((lead & 0xE0) == 0xC0 && text.size() >= 2) {
        const uint32_t code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[1]) & 0x3Fu);
        if (code < 0x100) return static_cast<uint8_t>(code);
    }
    // At most four bytes, the longest UTF-8 character, are converted; a failed conversion yields
    // 0.
    const std::string gbk = base::utf8ToGbk(text.substr(0, std::min<std::size_t>(text.size(), 4)));
    return gbk.empty() ? 0 : static_cast<uint8_t>(gbk[0]);
}

uint8_t collectedByte(std::string_view hex, std::string_view dec) {
    // A hex cell with any non-blank character wins over the decimal one; both are masked to 8 bits
    // rather than clamped, so hex "100" gives 0 and decimal "-1" gives 0xFF.
    const bool hexEmpty = hex.find_first_not_of(" \t") == std::string_view::npos;
    if (!hexEmpty) return static_cast<uint8_t>(parseHex(hex).value_or(0) & 0xFF);
    return static_cast<uint8_t>(static_cast<uint32_t>(parseInt(dec).value_or(0)) & 0xFF);
}

DeviceDataOutcome sendDeviceData(const CardDriver& driver, bool simulated,
                                 std::span<const uint8_t> bytes, int32_t replySize) {
    DeviceDataOutcome out;
    // Negative reply sizes become 0; with nothing to send and no reply expected, IOCtl is not
    // called and called stays false.
    replySize = std::clamp(replySize, 0, kMaxDeviceDataBytes);
    if (bytes.empty() && replySize == 0) {
        out.status = "没有设备数据!";
        return out;
    }
    // The warning is set before the driver checks, so it also accompanies a failure status.
    if (simulated) out.warning = "警告：模拟AD板可能不支持设备数据!";
    const CardDriverEntries& e = driver.entries();
    if (!driver.bound() || !e.IOCtl) {
        out.status = "不能使用此接口,低层驱动程序不存在!";
        return out;
    }
    // One byte more than asked for, as the driver may end a text with NUL.
    std::vector<uint8_t> reply(static_cast<std::size_t>(replySize) + 1, 0);
    // The sent size is capped at kMaxDeviceDataBytes even when the span is longer.
    const auto size =
        static_cast<int32_t>(std::min<std::size_t>(bytes.size(), kMaxDeviceDataBytes));
    out.called = true;
    // Only a result of exactly 1 counts as success; the extra trailing byte is then dropped from
    // the reply.
    if (e.IOCtl(size, bytes.data(), replySize, reply.data()) == 1) {
        out.ok = true;
        out.status = "发送设备数据成功!";
        reply.resize(static_cast<std::size_t>(replySize));
        out.reply = std::move(reply);
    } else {
        out.status = e.GetLastADError ? "发送设备数据失败,原因:" + driver.lastErrorText()
                                      : "发送设备数据失败!";
    }
    return out;
}

namespace {

/// A text from the driver: UTF-8 as it is, anything else read as GBK.
std::string driverText(const char* text, std::size_t max) {
    // strnlen stops at max, so a text without a NUL is cut there.
    const std::string raw(text, strnlen(text, max));
    return base::validUtf8(raw) ? raw : base::gbkToUtf8(raw);
}

/// Property texts longer than this are not asked for.
constexpr int32_t kMaxPropertyText = 1 << 20;

}  // namespace

std::string cardSettingCaption(const CardDriver& driver, const std::string& cardName) {
    const CardDriverEntries& e = driver.entries();
    // An empty caption tells the caller the driver offers no card-specific setting.
    if (!driver.bound() || !e.CardSpecSetting) return {};
    if (e.GetCardSpecSettingName) {
        // Room for any caption a driver sensibly gives, and a NUL that
        // always ends it.
        std::array<char, 256> buffer{};
        // The zero-filled buffer is read for at most 255 characters, so its last byte always ends
        // the text; a zero result or empty caption falls back to the card name plus a fixed
        // suffix.
        if (e.GetCardSpecSettingName(buffer.data()) != 0 && buffer[0] != '\0')
            return driverText(buffer.data(), buffer.size() - 1);
    }
    return cardName + "专用配置面板";
}

PropertyMessage propertyMessage(const CardDriver& driver, const std::string& cardName) {
    PropertyMessage m;
    m.caption = cardName + "属性说明";
    const CardDriverEntries& e = driver.entries();
    // Only the two property entries are required here, not a bound driver.
    if (!e.GetADPropStrSize || !e.GetADPropString) {
        m.text = "提示：无属性！";
        return m;
    }
    const int32_t n = e.GetADPropStrSize();
    // Sizes outside 0..kMaxPropertyText are refused before any allocation.
    if (n < 0 || n > kMaxPropertyText) {
        m.text = "提示：取属性失败！";
        return m;
    }
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
    e.GetADPropString(buffer.data());
    // The last of the n+1 bytes is forced to NUL after the call, so a driver writing n characters
    // without a terminator still yields a bounded text.
    buffer.back() = '\0';
    m.text = driverText(buffer.data(), buffer.size() - 1);
    return m;
}

int numberKindBytes(NumberKind k) {
    switch (k) {
        case NumberKind::Byte:
            return 1;
        case NumberKind::Int16:
            return 2;
        case NumberKind::Int32:
        case NumberKind::Float32:
            return 4;
        case NumberKind::Float64:
            return 8;
    }
    // Reached only for a value outside the enum.
    return 1;
}

namespace {

std::array<std::string, 8> hexBytes(uint64_t bits, int count) {
    std::array<std::string, 8> out;
    // Byte i is bits >> 8i, so cells run least significant first: 0x1234 with count 2 gives "34",
    // "12"; cells past count stay empty.
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = formatHex((bits >> (8 * i)) & 0xFF, 2);
    return out;
}

}  // namespace

std::optional<std::array<std::string, 8>> numberToBytes(NumberKind k, std::string_view value) {
    const int n = numberKindBytes(k);
    uint64_t bits = 0;
    if (k == NumberKind::Float32 || k == NumberKind::Float64) {
        const auto v = parseDouble(value);
        if (!v) return std::nullopt;
        if (k == NumberKind::Float32) {
            // Values beyond float range are refused instead of becoming infinity.
            if (std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
            bits = std::bit_cast<uint32_t>(static_cast<float>(*v));
        } else {
            bits = std::bit_cast<uint64_t>(*v);
        }
    } else {
        // Integers take their signed or unsigned range alike (-1 and 255 are
        // both the byte FF), as a user typing a register value expects.
        const auto v = parseDouble(value);
        if (!v || *v != std::floor(*v)) return std::nullopt;
        // For n bytes the range is -2^(8n-1) to 2^(8n)-1, so Int16 takes -32768 through 65535.
        const double lo = -std::ldexp(1.0, 8 * n - 1), hi = std::ldexp(1.0, 8 * n) - 1;
        if (*v < lo || *v > hi) return std::nullopt;
        // Passing through int64_t keeps the two's-complement pattern, so Int16 "-2" gives FE, FF.
        bits = static_cast<uint64_t>(static_cast<int64_t>(*v));
    }
    return hexBytes(bits, n);
}

std::optional<std::string> bytesToNumber(NumberKind k, const std::array<std::string, 8>& bytes) {
    const int n = numberKindBytes(k);
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) {
        const std::string& text = bytes[static_cast<std::size_t>(i)];
        uint32_t b = 0;
        // Blank cells count as 0; a cell that is not hex or exceeds FF rejects the whole value.
        if (text.find_first_not_of(" \t") != std::string::npos) {
            const auto v = parseHex(text);
            if (!v || *v > 0xFF) return std::nullopt;
            b = *v;
        }
        bits |= static_cast<uint64_t>(b) << (8 * i);
    }
    switch (k) {
        case NumberKind::Byte:
            return std::to_string(bits);
        case NumberKind::Int16:
            // Int16 and Int32 reinterpret the low bytes as signed, so FF FF as Int16 reads -1,
            // while Byte stays unsigned.
            return std::to_string(static_cast<int16_t>(bits));
        case NumberKind::Int32:
            return std::to_string(static_cast<int32_t>(bits));
        case NumberKind::Float32:
            return base::formatGeneral(std::bit_cast<float>(static_cast<uint32_t>(bits)), 9);
        case NumberKind::Float64:
            return base::formatGeneral(std::bit_cast<double>(bits), 17);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- PID

PidFields pidFields(const config::PidSettings& pid, bool control) {
    PidFields f;
    f.PIDMode = std::to_string(pid.PIDMode);
    // IOBaseDA is shown as three hex digits and the reals with four decimals.
    f.IOBaseDA = formatHex(pid.IOBaseDA, 3);
    f.DABit = std::to_string(pid.DABit);
    f.DANumChn = std::to_string(pid.DANumChn);
    f.ADiChn = std::to_string(pid.ADiChn);
    f.DAiChn = std::to_string(pid.DAiChn);
    f.SV = formatFixed(pid.SV, 4);
    f.M = formatFixed(pid.M, 4);
    f.Kp = formatFixed(pid.Kp, 4);
    f.Ti = formatFixed(pid.Ti, 4);
    f.Td = formatFixed(pid.Td, 4);
    f.DAEnable = pid.DAEnable != 0;
    f.control = control;
    return f;
}

config::PidSettings applyPidFields(const PidFields& f, const config::PidSettings& current) {
    // The fields below are reassigned from the texts; an unparsable text takes a fixed default,
    // not its current value, e.g. PIDMode 1 and DABit 8.
    config::PidSettings p = current;
    auto real = [](const std::string& text, float def) {
        const auto v = parseDouble(text);
        // Unparsable or out-of-float-range reals take the given default.
        if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return def;
        return static_cast<float>(*v);
    };
    p.PIDMode = parseInt(f.PIDMode).value_or(1);
    const uint32_t base = parseHex(f.IOBaseDA).value_or(272);
    // A base above 0xFFFF falls back to the same default as unparsable text.
    p.IOBaseDA = static_cast<uint16_t>(base <= 0xFFFF ? base : 272);
    const int32_t bits = parseInt(f.DABit).value_or(8);
    p.DABit = static_cast<uint16_t>(bits >= 0 && bits <= 0xFFFF ? bits : 8);
    p.DANumChn = parseInt(f.DANumChn).value_or(1);
    // DANumChn is at least 1, and DAiChn is then held in 0..DANumChn-1: DANumChn "2" with DAiChn
    // "5" gives 1.
    if (p.DANumChn <= 0) p.DANumChn = 1;
    p.ADiChn = parseInt(f.ADiChn).value_or(0);
    p.DAiChn = std::max(0, parseInt(f.DAiChn).value_or(0));
    if (p.DAiChn >= p.DANumChn) p.DAiChn = p.DANumChn - 1;
    p.SV = real(f.SV, 1.0f);
    p.M = real(f.M, 0.0f);
    p.Kp = real(f.Kp, 1.0f);
    p.Ti = real(f.Ti, 1.0f);
    p.Td = real(f.Td, 1.0f);
    p.DAEnable = f.DAEnable ? 1 : 0;
    return p;
}

std::string pidPeriodText(double channelFrequency) {
    // 1000 divided by the channel frequency, so 500 gives "2.0000"; a non-positive frequency uses
    // 1000.0.
    return formatFixed(channelFrequency > 0.0 ? 1000.0 / channelFrequency : 1000.0, 4);
}

std::string pidStartProblem(const config::PidSettings& pid, int32_t analogNum) {
    // DANumChn must lie in 1..analogNum-1, e.g. 1..7 with eight analog channels; an empty string
    // means no problem.
    if (pid.DANumChn < 1 || pid.DANumChn >= analogNum)
        return "\r\n错误：PID控制方式DA通道数设置错误!";
    return {};
}

// ---------------------------------------------------------------- ports

std::optional<uint32_t> parsePortHex(std::string_view text) {
    // The "$" form of the hexadecimal reader is not offered here.
    if (text.find('$') != std::string_view::npos) return std::nullopt;
    return parseHex(text);
}

std::string portValueText(uint32_t value, int bytes) {
    if (bytes == 1) return formatHex(value & 0xFF, 2);
    if (bytes == 2) return formatHex(value & 0xFFFF, 4);
    // Widths other than 1 and 2 show all eight hex digits.
    return formatHex(value, 8);
}

bool PortAccess::offered() const {
    // All six in/out entries must exist; PortAvailable is not required.
    return m_e.inportb && m_e.inport && m_e.inportdw && m_e.outportb && m_e.outport &&
           m_e.outportdw;
}

bool PortAccess::available(uint32_t port, int bytes) const {
    if (!offered() || port > 0xFFFF) return false;
    // Without PortAvailable any port up to 0xFFFF is accepted; with it, only a result of exactly 1
    // grants access.
    return !m_e.PortAvailable || m_e.PortAvailable(static_cast<int32_t>(port), bytes) == 1;
}

std::optional<uint32_t> PortAccess::read(uint32_t port, int bytes) const {
    if (!available(port, bytes)) return std::nullopt;
    const auto p = static_cast<int32_t>(port);
    if (bytes == 1) return static_cast<uint32_t>(m_e.inportb(p)) & 0xFF;
    if (bytes == 2) return static_cast<uint32_t>(m_e.inport(p)) & 0xFFFF;
    // Widths other than 1 or 2 use the dword entry; the narrow reads are masked to their width.
    return static_cast<uint32_t>(m_e.inportdw(p));
}

bool PortAccess::write(uint32_t port, int bytes, uint32_t value) const {
    if (!available(port, bytes)) return false;
    const auto p = static_cast<int32_t>(port);
    const auto v = static_cast<int32_t>(value);
    if (bytes == 1)
        m_e.outportb(p, v & 0xFF);
    else if (bytes == 2)
        m_e.outport(p, v & 0xFFFF);
    else
        m_e.outportdw(p, v);
    // The out entries' results are ignored, so true only means the port was available and the
    // write was issued.
    return true;
}

}  // namespace movanta::acquisition
