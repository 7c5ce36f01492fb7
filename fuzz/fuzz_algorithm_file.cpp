// The algorithm file reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "recording/algorithm_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto contents = movanta::recording::parseAlgorithmFile(std::span<const uint8_t>(data, size));
    // Each record's name and used channels are also read, so the fuzzer reaches these accessors
    // and not only the parser.
    for (const auto& a : contents.records) {
        (void)a.name();
        (void)a.usedChannels();
    }
    return 0;
}
