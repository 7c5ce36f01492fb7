// The trigger algorithms evaluated on stored frames: at one frame of a shown
// record (or of the live ring as the view shows it), in engineering units
// and floating point, with a readable report of the quantities, the set
// points and whether each condition holds, and the verdict whether the
// algorithm fires there. The marks' algorithm texts and the trigger-point
// search read the same verdicts.
//
// Plain C++. The frames and the algorithm records are untrusted: an
// algorithm naming a channel outside the frame, a buffer too short for a
// cycle, a degenerate card setting or an absurd cycle length all end in a
// report text and "does not fire", never in a read outside the words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "config/settings.h"

namespace movanta::recording {

/// How the cycle quantities are computed: a discrete Fourier transform over
/// the P frames of the cycle ("精确算法", the default), or the recorder's
/// 12-point integer Fourier on samples P/12 apart ("Fourier整数算法").
enum class HarmonicMethod { Exact, Fourier };

/// The frames the evaluation reads: `frames` frames of `stride` words, frame
/// f at words[f × stride]; frames beyond what `words` holds are not read.
struct EvaluationFrames {
    std::span<const uint16_t> words;
    int32_t stride = 0;
    int64_t frames = 0;
    double sampleRate = 0.0;  // per-channel frames per second
};

struct AlgorithmEvaluation {
    std::string report;  // "算法类型: …" and the lines that follow, LF CR between lines
    bool fires = false;
};

inline constexpr const char* kNoAlgorithmText = "未选中有效算法!";
inline constexpr const char* kIllegalChannelText = "\n\r 错误： 使用通道非法！";
inline constexpr const char* kCannotComputeText = "\n\r不能计算";
inline constexpr const char* kNoFrequencyText = "\n\r不能计算频率";
inline constexpr const char* kNoFrequencyRateText = "\n\r不能计算频率变化率";
inline constexpr const char* kNoMemoryText = "\n\r计算时内存分配失败!";

/// Algorithm `m` of `cfg`'s trigger list at frame `f` of `data`: the report
/// and whether it fires. The channel table, the card's zero and full-scale
/// codes and `ACFrq` come from `cfg`; the points per cycle P from the data's
/// sample rate. Never throws.
AlgorithmEvaluation EvaluateAlgorithmAt(const config::Configuration& cfg, const EvaluationFrames& data,
                                        HarmonicMethod method, int32_t m, int64_t f);

/// The frames a trigger algorithm type needs before frame f before it can
/// be computed at f with `method` (the report reads "不能计算" before it), or
/// −1 when it cannot be computed at all with P points per cycle.
int64_t firstComputableFrame(int32_t type, int32_t pointsPerCycle, HarmonicMethod method);

}  // namespace movanta::recording
