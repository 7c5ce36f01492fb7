#include "net/station_link.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace movanta::net {

std::size_t writeConfigurationMessage(std::span<const uint8_t, config::kConfigRecordSize> record,
                                      std::span<uint8_t> out) {
    if (out.size() < kConfigurationMessageSize) return 0;
    out[0] = static_cast<uint8_t>(LinkKind::StationStarted);
    std::memcpy(out.data() + 1, record.data(), record.size());
    return kConfigurationMessageSize;
}

namespace {

BlockMessage writeRaw(std::span<const uint8_t> block, std::span<uint8_t> out) {
    out[0] = static_cast<uint8_t>(LinkKind::RawBlock);
    std::memcpy(out.data() + 1, block.data(), block.size());
    return BlockMessage{LinkKind::RawBlock, out.first(1 + block.size()), std::nullopt};
}

}  // namespace

std::optional<BlockMessage> StationBlockEncoder::encode(const BlockShape& shape,
                                                        std::span<const uint8_t> block,
                                                        const SendOptions& options,
                                                        std::span<uint8_t> out,
                                                        std::span<uint8_t> coded) {
    const std::size_t s = shape.bytes();
    if (s == 0 || s > kMaxLinkBlockBytes || block.size() != s ||
        out.size() < blockMessageCapacity(s))
        return std::nullopt;
    if (!options.compress) return writeRaw(block, out);

    std::span<const uint8_t> source = block;
    LinkKind kind = LinkKind::PackedBlock;
    if (options.predictive) {
        if (coded.size() < s || !predictiveEncode(shape, block, coded.first(s))) return std::nullopt;
        source = coded.first(s);
        kind = LinkKind::PredictedPackedBlock;
    }
    // Room for S − 1 bytes of stream: the packer gives up as soon as the
    // stream reaches S bytes, which is exactly when packing does not pay.
    const auto len = packer_.pack(source, out.subspan(5, s - 1));
    if (!len) {
        BlockMessage raw = writeRaw(block, out);
        raw.ratioPercent = 0;
        return raw;
    }
    out[0] = static_cast<uint8_t>(kind);
    base::putU32le(out.data() + 1, static_cast<uint32_t>(*len));
    const int ratio = static_cast<int>((s - *len) * 100 / s);
    return BlockMessage{kind, out.first(5 + *len), ratio};
}

}  // namespace movanta::net
