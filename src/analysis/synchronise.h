// Channel synchronisation: the card scans the channels of a frame one after
// another, so channel k is sampled k channel delays after channel 0. The
// shown record's analog channels after the first are moved to the instants
// of channel 0 by quadratic interpolation through three neighbouring
// samples. Plain logic on the record's words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace movanta::analysis {

inline constexpr const char* kSyncRefusedCaption = "不能进行同步化处理";
inline constexpr const char* kSyncNoRecord = "提示:未选中历史数据!";
inline constexpr const char* kSyncAlreadyDone = "提示:已进行过同步化处理!";
inline constexpr const char* kSyncInputTitle = "通道同步化参数";
inline constexpr const char* kSyncInputPrompt = "请输入通道间时间延迟(微秒)    ";

/// The input box's default: the frame period (µs) shared evenly among the
/// frame's `stride` words, with 2 decimals ("6.25" for 16 words at 10 kHz).
std::string defaultDelayText(double sampleRate, int32_t stride);

/// The delay the typed text stands for; a text that is not a number counts
/// as the default the box showed.
double typedDelay(const std::string& typed, const std::string& defaultText);

struct SyncParams {
    int32_t analog = 0;       // analog channels: words 0 … analog − 1 of a frame
    double sampleRate = 0.0;  // frames per second
    double delayUs = 0.0;     // delay between neighbouring channels, µs
    int32_t fullScale = 0;    // new values are held within 0 … full-scale code
};

/// Re-samples analog channels 1 … analog − 1 of `frames` frames of `stride`
/// words in place. The windows are read from the values as they were before;
/// switch words (beyond the analog ones) are never touched. Nothing changes
/// with fewer than 3 frames, a rate that is not positive or a frame layout
/// the words do not hold.
void synchroniseChannels(std::span<uint16_t> words, int32_t stride, int32_t frames,
                         const SyncParams& p);

/// The new value of one sample: the quadratic through (a, b, c) at times 0,
/// T and 2T, evaluated at t, truncated toward zero and held within
/// 0 … full-scale. Exact for whole-microsecond T and t.
int32_t interpolateAt(int32_t a, int32_t b, int32_t c, double T, double t, int32_t fullScale);

}  // namespace movanta::analysis
