// How long analysis work reports its progress and learns that it should stop.
#pragma once

#include <cstdint>
#include <functional>

namespace movanta::analysis {

/// Called now and then with the units done so far and the units in all;
/// returns false to stop the work early. May be called from a worker
/// thread; an empty function lets the work run to its end.
using ProgressFn = std::function<bool(int64_t done, int64_t total)>;

}  // namespace movanta::analysis
