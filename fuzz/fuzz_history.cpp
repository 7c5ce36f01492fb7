// The history dialog's check report, the acceptance check and loading on
// untrusted bytes: the raw input, and the input laid over a valid small
// record so that the fuzzer reaches the configuration and user-text parts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "config/config_record.h"
#include "recording/history.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

std::vector<uint8_t> validRecord() {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.card.NumChn = 2;
    cfg.card.NumSamp = 4;
    cfg.channels.Analog_Num = 2;
    cfg.channels.SW_Num = 0;
    const config::ConfigRecord rec = config::packConfigRecord(cfg, 0);
    RecordHeader h;
    h.FrameWords = 2;
    h.Analog_Num = 2;
    h.NumSamp = 4;
    h.ADBit = cfg.card.ADBit;
    h.PreBlocks = 1;
    h.TotalBlocks = 3;
    h.CompressedBlocks = 1;
    h.DataBytes = 3 * 4 * 2 * 2;
    const auto head = packRecordHeader(h);
    std::vector<uint8_t> file(head.begin(), head.end());
    file.resize(file.size() + static_cast<std::size_t>(h.DataBytes), 0x11);
    file.insert(file.end(), rec.begin(), rec.end());
    const uint8_t text[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    file.insert(file.end(), std::begin(text), std::end(text));
    return file;
}

void exercise(std::span<const uint8_t> in, uint8_t selector) {
    const BufferSource src(in);
    const HistoryCheck c = checkHistoryFile(&src, "F.DAT");
    std::array<uint8_t, kRecordConfigSize> cfg{};
    (void)acceptRecord(src, cfg);
    const int32_t count = c.blockCount.value_or(0);
    const BlockRange r =
        clampBlockRange(std::to_string(selector % 8), std::to_string(selector / 8), count);
    const LoadOutcome whole = loadHistoryRecord(src, true, 0, 0);
    const LoadOutcome range = loadHistoryRecord(src, false, r.first, r.last);
    if (whole.record) {
        (void)whole.record->eventLogLine();
        (void)whole.record->notice();
        // Nothing is handed to the view that its own fields do not describe.
        if (whole.record->words.size() != static_cast<std::size_t>(whole.record->blocks) *
                                              whole.record->framesPerBlock *
                                              whole.record->frameWords)
            __builtin_trap();
    }
    if (range.record &&
        (range.record->triggerBlock < 0 ||
         (range.record->blocks > 0 && range.record->triggerBlock >= range.record->blocks)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> valid = validRecord();
    const uint8_t selector = size ? data[0] : 0;
    exercise(std::span<const uint8_t>(data, size), selector);
    // Triples (position high, position low, value) overwrite the valid
    // record; the last byte of an input of size 3k + 1 cuts the file short.
    std::vector<uint8_t> file = valid;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const std::size_t pos =
            (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % file.size();
        file[(data[i] & 1) ? pos % 200 : pos] = data[i + 2];
    }
    if (size % 3 == 1) file.resize(file.size() - data[size - 1] % 64);
    exercise(file, selector);
    return 0;
}
