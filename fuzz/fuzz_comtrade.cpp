// COMTRADE files from untrusted bytes: the .cfg reader, the data readers of
// all four formats, the .cff splitter and the whole import (mapped and
// checked, written nowhere). The input is taken raw, and as edits laid over
// small valid files so that the fuzzer reaches the data and the mapping.
//
// Raw input: byte 0 chooses the data format and the text encoding, bytes
// 1–2 give the length of the configuration part, the rest is the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/comtrade.h"

using namespace movanta::recording;
using namespace movanta::recording::comtrade;

namespace {

const std::string kCfg =
    "S,D,1999\r\n3,2A,1D\r\n1,Ua,,,kV,0.5,1,0,-32767,32767,1,1,P\r\n2,Ib,,,A,0.25,-3,0,-32767,32767,1,1,S\r\n"
    "1,Trip,,,0\r\n50\r\n2\r\n4000,8\r\n2000,12\r\n01/02/2020,10:00:00.000000\r\n"
    "01/02/2020,10:00:00.002000\r\nBINARY\r\n1\r\n";

std::vector<uint8_t> binaryData() {
    std::vector<uint8_t> d;
    for (uint32_t n = 1; n <= 12; ++n) {
        const uint8_t s[] = {static_cast<uint8_t>(n), 0, 0, 0, static_cast<uint8_t>(n * 5), 1, 0, 0,
                             static_cast<uint8_t>(n * 37), static_cast<uint8_t>(n), 0x00, 0x80,
                             static_cast<uint8_t>(n & 1), 0};
        d.insert(d.end(), s, s + sizeof s);
    }
    return d;
}

void scanAll(std::span<const uint8_t> dat, DataFormat f, int analog, int digital, bool stamps,
             int64_t max) {
    const BufferSource src(dat);
    DatScanner scan(src, {0, dat.size()}, {f, analog, digital}, analog, (digital + 15) / 16, stamps, max);
    SampleBatch b;
    int64_t seen = 0;
    while (scan.next(b)) {
        seen += b.count;
        // A binary value is a 16-bit value or the missing mark.
        if (f == DataFormat::Binary)
            for (int i = 0; i < b.count * b.analog; ++i)
                if (b.ints[static_cast<std::size_t>(i)] != kMissingInt &&
                    (b.ints[static_cast<std::size_t>(i)] < -32767 || b.ints[static_cast<std::size_t>(i)] > 32767))
                    __builtin_trap();
    }
    if (seen != scan.samples() || (max >= 0 && seen > max)) __builtin_trap();
}

void importParts(std::span<const uint8_t> cfg, std::span<const uint8_t> dat,
                 std::optional<TextEncoding> e) {
    const BufferSource src(dat);
    ImportInput in;
    in.cfg = cfg;
    in.dat = &src;
    in.datRange = {0, dat.size()};
    in.hdr = cfg.first(std::min<std::size_t>(cfg.size(), 40));
    ImportOptions o;
    o.encoding = e;
    const ImportResult r = importComtradeParts(in, "", o);
    if (r.ok && (headerProblem(r.header) || r.header.TotalBlocks <= 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> validDat = binaryData();
    if (size < 3) return 0;
    const std::span<const uint8_t> in(data, size);
    const uint8_t sel = in[0];
    const auto format = static_cast<DataFormat>(sel % 4);
    std::optional<TextEncoding> enc;
    if ((sel >> 2) % 4 != 3) enc = static_cast<TextEncoding>((sel >> 2) % 4);
    const std::size_t cfgLen = std::min<std::size_t>(size - 3, in[1] | (in[2] << 8));
    const auto cfg = in.subspan(3, cfgLen);
    const auto dat = in.subspan(3 + cfgLen);

    // Raw: each reader on its own, then the whole import and the .cff.
    (void)parseConfig(cfg, enc);
    scanAll(dat, format, 1 + (sel >> 4) % 3, (sel >> 6) * 9, sel & 0x10, (sel & 0x20) ? 5 : -1);
    importParts(cfg, dat, enc);
    const BufferSource whole(in.subspan(3));
    const CffParts parts = splitCff(whole);
    if (parts.error.empty()) {
        if (parts.dat.offset + parts.dat.length > in.size() - 3) __builtin_trap();
        ImportInput cffIn;
        cffIn.cfg = parts.cfg;
        cffIn.dat = &whole;
        cffIn.datRange = parts.dat;
        (void)importComtradeParts(cffIn, "", {});
    }

    // Edits over a valid configuration and its data: (position, value)
    // pairs, half of them into the configuration.
    std::string text = kCfg;
    std::vector<uint8_t> bytes = validDat;
    for (std::size_t i = 3; i + 2 < size; i += 3) {
        const std::size_t pos = static_cast<std::size_t>(in[i]) << 8 | in[i + 1];
        if (in[i] & 1) text[pos % text.size()] = static_cast<char>(in[i + 2]);
        else bytes[pos % bytes.size()] = in[i + 2];
    }
    if (size % 3 == 1) bytes.resize(bytes.size() - in[size - 1] % 20);
    // The same configuration also reads ASCII data: the edited bytes as text.
    const std::span<const uint8_t> cfgBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    importParts(cfgBytes, bytes, enc);
    std::string ascii = text;
    const auto at = ascii.find("BINARY");
    if (at != std::string::npos) ascii.replace(at, 6, "ASCII");
    std::string lines = "1,0,5,-7,1\r\n2,250,6,-8,0\r\n3,500,,-9,1\r\n4,750,99999,1e3,0\r\n";
    for (std::size_t i = 0; i + 1 < bytes.size() && i < 64; i += 2) lines[(bytes[i] * 7u) % lines.size()] = static_cast<char>(bytes[i + 1]);
    importParts({reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()},
                {reinterpret_cast<const uint8_t*>(lines.data()), lines.size()}, enc);
    return 0;
}
