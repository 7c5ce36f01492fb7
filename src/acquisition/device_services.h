// The card's services besides acquisition: the device-specific data sent
// through IOCtl (with the byte grid's rules and the number conversion aid),
// the PID and D/A settings of the PID dialog, and port I/O by hand. Plain
// logic; the windows only show what these functions return.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/card_driver.h"
#include "config/settings.h"

namespace movanta::acquisition {

// ---------------------------------------------------------------- device data

/// More reply or send bytes than this are not asked for: a typed size must
/// not make the program allocate or the driver write without bound.
inline constexpr int32_t kMaxDeviceDataBytes = 64 * 1024;

/// A byte count typed into the dialog: unreadable or negative → 0, capped.
int32_t deviceDataCount(std::string_view text);

/// The four cells of one grid row: "字节" + index, two hexadecimal digits,
/// the decimal value, and the byte as a character (empty when it is not a
/// printable one).
struct ByteRow {
    std::string label, hex, dec, character;
};
ByteRow byteRow(int index, uint8_t b);

/// A typed cell: hexadecimal or decimal (unreadable → 0) clamped to 0 … 255;
/// a character cell gives the code of its first character (the first GBK
/// byte of one beyond Latin-1), an empty one 0.
uint8_t byteFromHexCell(std::string_view text);
uint8_t byteFromDecCell(std::string_view text);
uint8_t byteFromCharCell(std::string_view text);
/// Collecting a row: the hexadecimal cell, or the decimal one when the
/// hexadecimal cell is empty (unreadable → 0, the low 8 bits kept).
uint8_t collectedByte(std::string_view hex, std::string_view dec);

/// What sending the device-specific data gave.
struct DeviceDataOutcome {
    bool called = false;  // the driver's IOCtl was called
    bool ok = false;
    std::string warning;  // shown first: the simulated source may not take them
    std::string status;   // the status line's final text
    std::vector<uint8_t> reply;
};

/// "发送数据": sends `bytes` and asks for `replySize` bytes back.
DeviceDataOutcome sendDeviceData(const CardDriver& driver, bool simulated,
                                 std::span<const uint8_t> bytes, int32_t replySize);

/// The number conversion aid: a value and its little-endian bytes.
enum class NumberKind { Byte, Int16, Int32, Float32, Float64 };
/// Bytes of a kind (1, 2, 4, 4, 8).
int numberKindBytes(NumberKind k);
/// "->": the value typed as its bytes in hexadecimal ("E8", "03", "", …);
/// nothing when the text is not a number of that kind.
std::optional<std::array<std::string, 8>> numberToBytes(NumberKind k, std::string_view value);
/// "<-": the bytes (hexadecimal, an empty field counts as 0) as a value.
std::optional<std::string> bytesToNumber(NumberKind k, const std::array<std::string, 8>& bytes);

/// The caption of `menuCardSetting`: the driver's own, else the card name
/// + "专用配置面板"; empty when the driver offers no panel (the item stays hidden).
std::string cardSettingCaption(const CardDriver& driver, const std::string& cardName);
/// `menuADPropString`: the driver's property text and the caption
/// card name + "属性说明" ("提示：无属性！" without the entries).
struct PropertyMessage {
    std::string text, caption;
};
PropertyMessage propertyMessage(const CardDriver& driver, const std::string& cardName);

// ---------------------------------------------------------------- PID

/// The PID dialog's fields as typed, in the order the dialog applies them.
struct PidFields {
    std::string PIDMode, IOBaseDA, DABit, DANumChn, ADiChn, DAiChn, SV, M, Kp, Ti, Td;
    bool DAEnable = false;
    bool control = false;  // "PID控制器使能"
};
/// The fields for `pid`: `IOBaseDA` as three hexadecimal digits, floats with 4 decimals.
PidFields pidFields(const config::PidSettings& pid, bool control);
/// OK: every field by its rule (unreadable values take the rule's value,
/// `DAiChn` within 0 … `DANumChn` − 1); nothing is refused.
config::PidSettings applyPidFields(const PidFields& f, const config::PidSettings& current);
/// "采样间隔T (ms)": 1000 / per-channel frequency with 4 decimals.
std::string pidPeriodText(double channelFrequency);

/// Why a PID run cannot start; empty when it can (`DANumChn` within 1 … `Analog_Num` − 1).
std::string pidStartProblem(const config::PidSettings& pid, int32_t analogNum);

// ---------------------------------------------------------------- ports

/// A port address or value typed in hexadecimal, with or without one "0x";
/// nothing when it is not one (empty, "0x0x100", "12G", more than 32 bits).
std::optional<uint32_t> parsePortHex(std::string_view text);
/// A value read, in 2, 4 or 8 hexadecimal digits for 1, 2 or 4 bytes.
std::string portValueText(uint32_t value, int bytes);

/// Port access through the card driver's entries (or those of the port
/// library). Reads and writes of 1, 2 or 4 bytes.
class PortAccess {
public:
    explicit PortAccess(const CardDriverEntries& e) : m_e(e) {}
    /// The six entries exist and, where the library can tell, the process
    /// may use the port.
    bool available(uint32_t port, int bytes) const;
    /// Whether any port access is offered at all.
    bool offered() const;
    std::optional<uint32_t> read(uint32_t port, int bytes) const;
    bool write(uint32_t port, int bytes, uint32_t value) const;

private:
    const CardDriverEntries& m_e;
};

}  // namespace movanta::acquisition
