// Small record files laid out in memory, independently of the writer, for
// the tests of the record readers and the history files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/record_file.h"

namespace movanta::recording::fixture {

using Bytes = std::vector<uint8_t>;

/// `analog` analog and `switches` switch channels, `frames` frames per
/// block, the card's channel count matching the frame.
inline config::Configuration makeConfig(int analog, int switches, int frames) {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.channels.Analog_Num = analog;
    cfg.channels.SW_Num = switches;
    cfg.card.NumChn = static_cast<int16_t>(cfg.channels.numChn());
    cfg.card.NumSamp = frames;
    return cfg;
}

/// A consistent header for `cfg`: trigger in block 1 at frame 2, 1000 Hz.
inline RecordHeader headerFor(const config::Configuration& cfg, int totalBlocks) {
    RecordHeader h;
    h.FrameWords = static_cast<int16_t>(cfg.channels.numChn());
    h.Total_Line = cfg.channels.Total_Line;
    h.Analog_Num = cfg.channels.Analog_Num;
    h.SW_Num = cfg.channels.SW_Num;
    h.NumSamp = cfg.card.NumSamp;
    h.SampleRate = 1000.0f;
    h.ADBit = cfg.card.ADBit;
    h.TriggerTime = 38180.5;
    h.PreBlocks = 1;
    h.TriggerOffset = 2;
    h.TotalBlocks = totalBlocks;
    h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
    return h;
}

/// Sample bytes that differ from block to block.
inline Bytes patternData(std::size_t n) {
    Bytes d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + 3);
    return d;
}

/// Header, data, configuration record, then the length field and the text;
/// a missing `length` leaves out the length field.
inline Bytes assemble(const RecordHeader& h, const Bytes& data, std::span<const uint8_t> rec,
                      std::optional<int32_t> length, const std::string& gbkText) {
    Bytes out;
    const auto head = packRecordHeader(h);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), rec.begin(), rec.end());
    if (length) {
        uint8_t l[4];
        base::putU32le(l, static_cast<uint32_t>(*length));
        out.insert(out.end(), l, l + 4);
        out.insert(out.end(), gbkText.begin(), gbkText.end());
    }
    return out;
}

inline Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace movanta::recording::fixture
