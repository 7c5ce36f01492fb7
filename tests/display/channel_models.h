// Channel models the display tests build their views on.
#pragma once

#include "config/channel_model.h"

namespace movanta::testing {

/// `analog` analog and `binary` switch channels with their defaults, one
/// analog channel per line.
inline config::ChannelModel oneChannelPerLine(int analog, int binary) {
    config::ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = analog;
    m.SW_Num = binary;
    m.applyOneChannelPerLine();
    return m;
}

}  // namespace movanta::testing
