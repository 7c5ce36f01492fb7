// Checking and reading a record file from untrusted bytes: the raw input, and
// the input laid over a valid small record so that the fuzzer reaches the
// configuration and user-text parts too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "config/config_record.h"
#include "recording/record_file.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

std::vector<uint8_t> validRecord() {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.card.NumChn = 2;
    cfg.card.NumSamp = 4;
    cfg.channels.Analog_Num = 2;
    const config::ConfigRecord rec = config::packConfigRecord(cfg, 0);
    std::vector<uint8_t> file(kRecordHeaderSize);
    RecordHeader h;
    h.FrameWords = 2;
    h.Analog_Num = 2;
    h.NumSamp = 4;
    h.ADBit = cfg.card.ADBit;
    h.TotalBlocks = 2;
    h.DataBytes = 2 * 4 * 2 * 2;
    const auto head = packRecordHeader(h);
    std::copy(head.begin(), head.end(), file.begin());
    file.resize(file.size() + static_cast<std::size_t>(h.DataBytes), 0x11);
    file.insert(file.end(), rec.begin(), rec.end());
    const uint8_t text[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    file.insert(file.end(), std::begin(text), std::end(text));
    return file;
}

void exercise(std::span<const uint8_t> in) {
    const RecordCheck check = checkRecordBytes(in);
    (void)recogniseRecordBytes(in);
    const BufferSource src(in);
    const auto header = readHeader(src);
    // The header reader and the check agree on what is a record, and every
    // block the check calls whole can be read.
    if (header.has_value() != (check.damage != RecordDamage::NotARecord)) __builtin_trap();
    if (header) {
        if (headerProblem(*header)) __builtin_trap();
        if (check.wholeBlocks < 0 || check.wholeBlocks > header->TotalBlocks) __builtin_trap();
        if (check.wholeBlocks > 0 && !readData(src, *header, 0, check.wholeBlocks - 1))
            __builtin_trap();
        if (check.damage != RecordDamage::Blocks && check.wholeBlocks != header->TotalBlocks)
            __builtin_trap();
    }
    if (const auto& h = header) {
        const int64_t last = static_cast<int64_t>(h->TotalBlocks) - 1;
        (void)readData(src, *h, 0, 1);
        (void)readData(src, *h, last, last);
        (void)readConfiguration(src, *h);
        (void)readUserText(src, *h);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> valid = validRecord();
    exercise(std::span<const uint8_t>(data, size));
    // Pairs of (position, value) overwrite the valid record; the last byte
    // of an odd input cuts the file short.
    std::vector<uint8_t> file = valid;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const std::size_t pos = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % file.size();
        // Half the edits go to the header and the record's first fields.
        file[(data[i] & 1) ? pos % 200 : pos] = data[i + 2];
    }
    if (size % 3 == 1) file.resize(file.size() - data[size - 1] % 64);
    exercise(file);
    return 0;
}
