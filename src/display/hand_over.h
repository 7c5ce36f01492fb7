// The range between the two marks of one waveform window handed to the
// other: X start s + min(p, q) − 1 and width |q − p| + 1, or from the mark
// to the right edge when both marks stand on one position. Plain C++.
#pragma once

#include <cstdint>

namespace movanta::display {

struct XRange {
    int32_t xStart = 0;
    int32_t width = 0;
    bool operator==(const XRange&) const = default;
};

/// The narrowest range a hand-over gives.
inline constexpr int32_t kMinHandOverWidth = 10;

/// The range between marks `p` and `q` (screen positions from 1) of a view
/// at X start `s` showing `displayWidth` frames of `frames`. Never narrower
/// than 10 frames (or the data, when shorter) and never past the data.
XRange handOverRange(int32_t s, int32_t displayWidth, int32_t p, int32_t q, int32_t frames);

}  // namespace movanta::display
