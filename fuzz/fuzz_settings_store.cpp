// The settings-file parser: hand-edited or damaged files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    movanta::base::SettingsStore store("/nonexistent", "\\SOFTWARE\\MovantaFuzz");
    store.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = store.serialize();
    movanta::base::SettingsStore again("/nonexistent", "\\SOFTWARE\\MovantaFuzz");
    // What we write must read back without a skipped line and unchanged.
    if (again.parse(text) != 0 || again.serialize() != text) __builtin_trap();
    return 0;
}
