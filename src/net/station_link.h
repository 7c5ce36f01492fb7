// The station's side of the data link on port 2000: building the messages it
// sends to its consoles. A message is a kind byte followed by a payload whose
// length follows from the kind; multi-byte integers are little-endian.
//
//   kind 0  raw block:              S bytes, the block as in memory
//   kind 1  packed block:           int32 L, then L bytes of LZSS data (L < S)
//   kind 2  station idle:           nothing
//   kind 3  station started:        the 39784-byte configuration record
//   kind 4  station stopped:        nothing
//   kind 5  predicted packed block: int32 L, then L bytes of LZSS data that
//                                   unpack to the predictive-coded block (L < S)
//
// S = (NumChn × NumSamp + 1) × 2: the block sequence word, then NumSamp frames
// of NumChn words. Everything here writes into buffers the caller owns and
// allocates nothing per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "config/config_record.h"
#include "net/lzss.h"
#include "net/predictive_coding.h"

namespace movanta::net {

inline constexpr uint16_t kStationPort = 2000;

enum class LinkKind : uint8_t {
    RawBlock = 0,
    PackedBlock = 1,
    StationIdle = 2,
    StationStarted = 3,
    StationStopped = 4,
    PredictedPackedBlock = 5,
};

/// Largest block either side of the link handles. A real card's block is far
/// smaller (112 words × 600 frames is about 131 KiB); the bound only keeps a
/// peer's configuration from making us allocate without limit.
inline constexpr std::size_t kMaxLinkBlockBytes = std::size_t{4} << 20;

/// Size of a kind 3 message: the kind byte and the record.
inline constexpr std::size_t kConfigurationMessageSize = 1 + config::kConfigRecordSize;

/// Largest block message for a block of `blockBytes` bytes: a packed block
/// is sent only when L < S, so kind byte + length + (S − 1) ≤ 1 + 4 + S.
constexpr std::size_t blockMessageCapacity(std::size_t blockBytes) {
    return 1 + 4 + blockBytes;
}

/// Writes kind 3 and the record into the front of `out` (at least
/// kConfigurationMessageSize bytes); returns the bytes written, 0 when `out`
/// is too small.
std::size_t writeConfigurationMessage(std::span<const uint8_t, config::kConfigRecordSize> record,
                                      std::span<uint8_t> out);

/// The one-byte messages.
inline constexpr uint8_t kStationIdleMessage[1] = {static_cast<uint8_t>(LinkKind::StationIdle)};
inline constexpr uint8_t kStationStoppedMessage[1] = {static_cast<uint8_t>(LinkKind::StationStopped)};

/// The station's compression settings (`ServerCompress`, `ServerDPCM`).
/// Predictive coding only counts while compression is on.
struct SendOptions {
    bool compress = false;
    bool predictive = true;
};

/// One block ready to go to every console.
struct BlockMessage {
    LinkKind kind = LinkKind::RawBlock;
    std::span<const uint8_t> bytes;  // the whole message, inside the caller's buffer
    /// The compression ratio to show: (S − L) × 100 / S when the block went
    /// out packed, 0 when packing did not pay; none when compression is off
    /// (the ratio display is then left as it is).
    std::optional<int> ratioPercent;
};

/// The per-block send decision. Holds the packer's window and tree (sized
/// once); encode() itself allocates nothing. Call it only while at least one
/// console is connected: with none, nothing is packed and the ratio display
/// is not touched.
class StationBlockEncoder {
public:
    /// Builds the message for `block` (exactly shape.bytes() bytes) into
    /// `out` (at least blockMessageCapacity(S) bytes). `coded` is the scratch
    /// for the predictive coding, at least S bytes, used only when
    /// compression and predictive coding are both on; it must not overlap
    /// `block` or `out`. Returns nothing when the shape is invalid or a
    /// buffer does not have the needed size.
    ///
    /// Compression off (or an oscilloscope block): kind 0 and the raw block.
    /// Compression on: the block, predictive-coded first when asked (kind 5,
    /// else kind 1), is packed; when the stream's length L is below S the
    /// message is the kind byte, int32 L and the stream, else kind 0 with
    /// the raw block and a ratio of 0.
    std::optional<BlockMessage> encode(const BlockShape& shape, std::span<const uint8_t> block,
                                       const SendOptions& options, std::span<uint8_t> out,
                                       std::span<uint8_t> coded);

private:
    LzssPacker packer_;
};

}  // namespace movanta::net
