// The trigger-point search: the first frame of a stored record at which each
// configured trigger algorithm fires, as the offline evaluation judges it,
// with the event-log lines and notices that report it.
//
// The search reads every frame once for all algorithms together and carries
// the cycle sums, the DC sums and the zero crossings from frame to frame, so
// its cost grows with frames × algorithms and not with the cycle length. It
// fires at exactly the frames where `EvaluateAlgorithmAt` first fires.
// Plain C++; it may run on a worker thread (it reads only what it is given).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "recording/offline_evaluation.h"

namespace movanta::recording {

/// One trigger point: algorithm number, its type and the frame it first fires at.
struct TriggerPoint {
    int32_t algorithm = 0;
    int32_t type = 0;
    int64_t frame = 0;
};

/// Called now and then with the frames searched and the frames to search;
/// returns false to stop the search there.
using SearchProgress = std::function<bool(int64_t done, int64_t total)>;

struct SearchOutcome {
    std::vector<TriggerPoint> points;  // in algorithm order
    int64_t searchedFrames = 0;        // frames 0 … searchedFrames − 1 were searched
    int64_t end = 0;                   // the frames there were to search
    bool cancelled = false;
};

/// Searches frames 0 … end − 1 of `data` (`end` limited to the frames held)
/// for every algorithm 0 … `Algorithm_Num` − 1 of `cfg`. A cancelled search
/// returns the points found before it stopped: each of them is the
/// algorithm's first firing frame all the same.
SearchOutcome searchTriggerPoints(const config::Configuration& cfg, const EvaluationFrames& data, int64_t end,
                                  HarmonicMethod method, const SearchProgress& progress = {});

// ---------------------------------------------------------------- texts

inline constexpr const char* kSearchNeedsRecord = "错误：请先选中历史数据!";
inline constexpr const char* kSearchFoundNothing = "注：未搜索到触发点!";

/// "\r\n\r\n注：开始搜索所有算法的触发点，" + the method's sentence.
std::string searchStartLog(HarmonicMethod method);
/// "\r\n  算法" + m + ": " + name + ",类型:" + type name + "\r\n   触发于点 " + f
/// + "," + t + " ms", t = (f − trigger frame) / fs × 1000 with 2 decimals.
std::string triggerPointLog(const config::TriggerAlgorithm& a, const TriggerPoint& p, int64_t triggerFrame,
                            double sampleRate);
/// The totals: "\r\n 注：共搜索到 " + count + " 个触发点！\r\n", or
/// "\r\n 注：未搜索到触发点!"; a search that ended before the record's end
/// (its compressed tail, or a cancel) says where.
std::string searchTotalsLog(const SearchOutcome& o, int64_t frames);

}  // namespace movanta::recording
