// What export and import agree on when a record meets COMTRADE: where a
// channel's kind travels, and where each frame lies in time.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "config/channel_model.h"

namespace movanta::recording::comtrade {

// The exported value is always the linear engineering value; a kind whose
// shown value is something else (a count, a temperature …) is named in the
// channel's ccbm field, so that a reader knows what it gets, and an import
// of the file restores the kind.

/// "" for a DC channel, "交流" for an AC channel, "线性工程值(K型热偶)" …
/// for the kinds with a conversion of their own.
inline std::string kindNote(int32_t kind) {
    if (kind == static_cast<int32_t>(config::ChannelKind::AC)) return config::channelKindText(kind);
    if (kind < 2 || kind > 9) return {};
    return std::string("线性工程值(") + config::channelKindText(kind) + ")";
}

/// The kind a ccbm field names, when it is one of kindNote()'s texts.
inline std::optional<int32_t> kindFromNote(const std::string& ccbm) {
    for (int32_t k = 0; k <= 9; ++k)
        if (k != static_cast<int32_t>(config::ChannelKind::DC) && ccbm == kindNote(k)) return k;
    return std::nullopt;
}

/// Seconds of frame i after frame 0 of a record: one frame per 1/rate
/// before the compressed tail; in the tail each frame stands for `ratio`
/// frames and comes one tail period after the frame before it, as a reader
/// of the rates counts them (a compressed frame then lies at the end of the
/// interval it stands for).
struct TimeAxis {
    double rate = 1.0;
    int64_t tailStart = INT64_MAX;  // first frame of the compressed tail
    int64_t ratio = 1;

    double seconds(int64_t i) const {
        if (i < tailStart || ratio <= 1) return static_cast<double>(i) / rate;
        if (tailStart == 0) return static_cast<double>(i * ratio) / rate;
        return static_cast<double>(tailStart - 1 + (i - tailStart + 1) * ratio) / rate;
    }
    /// The frame nearest to `s` seconds (not limited to the record).
    int64_t frameAt(double s) const {
        const double plain = s * rate;
        if (ratio <= 1 || plain < static_cast<double>(tailStart) - 0.5) return std::llround(plain);
        if (tailStart == 0) return std::llround(plain / static_cast<double>(ratio));
        return tailStart - 1 + std::llround((plain - static_cast<double>(tailStart - 1)) / static_cast<double>(ratio));
    }
};

}  // namespace movanta::recording::comtrade
