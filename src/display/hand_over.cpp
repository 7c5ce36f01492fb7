#include "display/hand_over.h"

#include <algorithm>
#include <cstdlib>

namespace movanta::display {

XRange handOverRange(int32_t s, int32_t displayWidth, int32_t p, int32_t q, int32_t frames) {
    const int64_t lo = std::min(p, q), hi = std::max(p, q);
    int64_t start = static_cast<int64_t>(s) + lo - 1;
    int64_t width = p == q ? static_cast<int64_t>(displayWidth) - p + 1 : hi - lo + 1;
    const int64_t all = std::max<int64_t>(frames, 1);
    width = std::clamp<int64_t>(width, std::min<int64_t>(kMinHandOverWidth, all), all);
    start = std::clamp<int64_t>(start, 0, all - width);
    return {static_cast<int32_t>(start), static_cast<int32_t>(width)};
}

}  // namespace movanta::display
