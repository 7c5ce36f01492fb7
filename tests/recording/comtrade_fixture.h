// Records and folders for the COMTRADE tests: a record described by its
// configuration, header, frames and text, written without the exporter's
// help, and a temporary folder that goes away with the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "record_fixture.h"
#include "recording/record_file.h"

namespace movanta::recording::comtrade::test {

namespace fs = std::filesystem;
using fixture::Bytes;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "comtrade_test_XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

/// A record as its parts: frames are rows of `words` codes.
struct TestRecord {
    config::Configuration cfg;
    RecordHeader header;
    std::vector<uint16_t> frames;  // TotalBlocks × NumSamp × FrameWords
    std::string text;

    int words() const { return header.FrameWords; }
    int64_t frameCount() const { return int64_t{header.TotalBlocks} * header.NumSamp; }
    uint16_t code(int64_t frame, int channel) const {
        return frames[static_cast<std::size_t>(frame * words() + channel)];
    }
    bool bit(int64_t frame, int k) const {
        return (code(frame, header.Analog_Num + k / 16) >> (k % 16)) & 1;
    }
    /// The engineering value of a code, as the recorder computes it.
    double value(int channel, uint16_t c) const {
        return config::engineeringValue(cfg.channels.analog[static_cast<std::size_t>(channel)], c,
                                        cfg.card.VZero, cfg.card.VMax);
    }

    void write(const std::string& path) const {
        const auto rec = config::packConfigRecord(cfg, 0);
        Bytes data(frames.size() * 2);
        for (std::size_t i = 0; i < frames.size(); ++i) base::putU16le(&data[2 * i], frames[i]);
        fixture::writeFile(path, fixture::assemble(header, data, rec, static_cast<int32_t>(base::utf8ToGbk(text).size()),
                                                   base::utf8ToGbk(text)));
    }
};

/// `analog` and `switches` channels of a `bits`-bit converter, `blocks`
/// blocks of `frames` frames, the last `compressed` of them a tail of
/// `ratio`; codes drawn from `seed`, switch words with every bit used.
inline TestRecord makeRecord(int analog, int switches, int bits, int frames, int blocks,
                             int compressed, int ratio, uint32_t seed) {
    TestRecord r;
    r.cfg = fixture::makeConfig(analog, switches, frames);
    r.cfg.card.ADBit = bits;
    r.cfg.card.VZero = config::zeroCodeFromAdBit(bits);
    r.cfg.card.VMax = config::fullScaleFromAdBit(bits);
    r.cfg.channels.applyOneChannelPerLine();
    r.cfg.channels.CompressRatio = ratio;
    std::mt19937 rng(seed);
    for (int c = 0; c < analog; ++c) {
        auto& ch = r.cfg.channels.analog[static_cast<std::size_t>(c)];
        ch.ChnName = "通道" + std::to_string(c);
        ch.ChnUnits = c % 2 ? "kV" : "A";
        ch.ChnCoeA = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 8.0f;
        ch.ChnCoeB = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 16.0f + 0.03125f;
    }
    for (int k = 0; k < switches; ++k) r.cfg.channels.sw[static_cast<std::size_t>(k)].SWName = "开关" + std::to_string(k);
    r.header = fixture::headerFor(r.cfg, blocks);
    r.header.ADBit = bits;
    r.header.Total_Line = analog;
    r.header.SampleRate = 2500.0f;
    r.header.TriggerTime = base::toOleDate({2023, 11, 5, 8, 30, 15, 250});
    r.header.PreBlocks = std::min(1, blocks - 1);
    r.header.TriggerOffset = frames / 3;
    r.header.CompressedBlocks = compressed;
    r.header.CompressRatio = ratio;
    const uint32_t top = (1u << bits) - 1;
    r.frames.resize(static_cast<std::size_t>(blocks) * frames * r.header.FrameWords);
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const int w = static_cast<int>(i % static_cast<std::size_t>(r.header.FrameWords));
        r.frames[i] = static_cast<uint16_t>(w < analog ? rng() % (top + 1) : rng() & 0xFFFF);
    }
    // The converter's extremes, which the formats must hold too.
    if (analog > 0 && r.frames.size() >= 2 * static_cast<std::size_t>(r.header.FrameWords)) {
        r.frames[0] = 0;
        r.frames[static_cast<std::size_t>(r.header.FrameWords)] = static_cast<uint16_t>(top);
    }
    r.text = "故障录波\r\n第二行 \\ 完";
    return r;
}

inline std::string readText(const std::string& path) {
    const Bytes b = fixture::readFile(path);
    return std::string(b.begin(), b.end());
}

}  // namespace movanta::recording::comtrade::test
