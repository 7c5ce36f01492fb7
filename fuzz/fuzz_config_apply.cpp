// Applying a configuration record from untrusted bytes (files, peers).
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/config_record.h"

using namespace movanta::config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Configuration base = [] {
        Configuration c;
        c.setDefaults(CardCapacity{}, Instance{});
        return c;
    }();
    // Let most inputs past the check by laying them over a valid record.
    ConfigRecord rec = packConfigRecord(base, 0);
    const std::span<const uint8_t> in(data, size);
    for (std::size_t i = 0; i < in.size() && i < rec.size(); ++i) rec[(i * 131) % rec.size()] ^= in[i];
    Configuration cfg = base;
    if (applyConfigRecord(rec, cfg)) {
        (void)packConfigRecord(cfg, 0);
        describeConfigRecord(rec, [](const std::string&, const std::string&) {});
    }
    Configuration raw = base;
    (void)applyConfigRecord(in, raw);
    (void)summarizeConfigRecord(in);
    return 0;
}
