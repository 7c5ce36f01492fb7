// The composite definition file reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/composite_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto d = movanta::display::parseCompositeFile(std::span<const uint8_t>(data, size));
    if (d) {
        // Whatever was read writes back as a file that reads the same.
        const auto bytes = movanta::display::serializeCompositeFile(*d);
        const auto again = movanta::display::parseCompositeFile(bytes);
        if (!again || movanta::display::serializeCompositeFile(*again) != bytes) __builtin_trap();
    }
    return 0;
}
