// The readers of configuration (.FCG), display-order (.grd) and VPage (.vpc) files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/config_files.h"

using namespace movanta::config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> in(data, size);
    // A record is applied only when the whole file passes the check, and it is applied over a
    // configuration with its defaults already set.
    if (checkConfigFile(in) == ConfigFileError::None) {
        Configuration cfg;
        cfg.setDefaults(CardCapacity{}, Instance{});
        (void)applyConfigRecord(configFileRecord(in), cfg);
    }
    DialogMessage error;
    // The second argument to normalisation is the size modulo 300, so it runs from 0 to 299 and
    // changes with the input.
    if (auto order = parseGridOrderFile(in, &error)) normaliseGridOrder(*order, static_cast<int>(size % 300));
    if (auto vpc = parseVpcText(std::string_view(reinterpret_cast<const char*>(data), size))) {
        ChannelModel m;
        m.setDefaults(2048.0f);
        // Analog_Num (0 to 100) and SW_Num (0 to 192) also come from the size, so each page is
        // applied to varied channel models.
        m.Analog_Num = static_cast<int32_t>(size % 101);
        m.SW_Num = static_cast<int32_t>(size % 193);
        (void)applyVpc(*vpc, m, VPageRows{});
    }
    return 0;
}
