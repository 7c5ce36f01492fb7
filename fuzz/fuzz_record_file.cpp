// Checking and reading a record file from untrusted bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "recording/record_file.h"

using namespace movanta::recording;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> in(data, size);
    (void)checkRecordBytes(in);
    (void)recogniseRecordBytes(in);
    const BufferSource src(in);
    if (const auto h = readHeader(src)) {
        (void)readData(src, *h, 0, 1);
        const int64_t last = static_cast<int64_t>(h->TotalBlocks) - 1;
        (void)readData(src, *h, last, last);
        (void)readConfiguration(src, *h);
        (void)readUserText(src, *h);
    }
    return 0;
}
