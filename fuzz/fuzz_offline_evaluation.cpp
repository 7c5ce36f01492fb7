// The evaluation of trigger algorithms on stored frames and the trigger-point
// search, with algorithm records, card settings and frames as a record from
// a file or a peer may carry them: any type, any channel numbers and counts,
// any zero and full-scale codes, any rate. Whatever comes, an algorithm that
// names a channel outside the frame reports the illegal channel and never
// fires, the evaluation never reads outside the words, and the search fires
// exactly where the evaluation at a frame first fires.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/trigger_algorithm.h"
#include "recording/offline_evaluation.h"
#include "recording/trigger_search.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

struct Reader {
    const uint8_t* p;
    std::size_t n;
    template <typename T>
    T take() {
        T v{};
        const std::size_t k = std::min(sizeof(T), n);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

bool illegalChannel(const config::TriggerAlgorithm& a, int32_t analogLimit) {
    const bool known = a.Type >= 1 && a.Type < config::kAlgorithmTypeCount;
    const int reads = std::max(a.usedChannels(), known ? config::algorithmType(a.Type).channelCount : 0);
    for (int k = 0; k < reads; ++k)
        if (a.Channel[static_cast<std::size_t>(k)] < 0 || a.Channel[static_cast<std::size_t>(k)] >= analogLimit)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < config::kAlgorithmRecordSize) return 0;
    Reader in{data, size};
    config::Configuration cfg;
    const config::TriggerAlgorithm a =
        config::unpackAlgorithm(std::span<const uint8_t, config::kAlgorithmRecordSize>(in.p, config::kAlgorithmRecordSize));
    in.p += config::kAlgorithmRecordSize;
    in.n -= config::kAlgorithmRecordSize;
    cfg.triggers.Algorithm_Num = 2;
    cfg.triggers.algorithms[0] = a;
    // A second algorithm that is legal on any frame of one channel or more.
    cfg.triggers.algorithms[1].Type = 1;
    cfg.triggers.algorithms[1].UsedChn = 1;

    cfg.channels.Analog_Num = in.take<int8_t>();
    cfg.channels.ACFrq = static_cast<float>(in.take<uint8_t>());
    cfg.card.VZero = in.take<float>();
    cfg.card.VMax = in.take<float>();
    const int32_t stride = in.take<uint8_t>() % 24;
    const double rate = static_cast<double>(in.take<uint16_t>()) * (in.take<uint8_t>() % 4 == 0 ? 1000.0 : 1.0);
    const HarmonicMethod method = in.take<uint8_t>() % 2 ? HarmonicMethod::Fourier : HarmonicMethod::Exact;
    const int64_t claimedFrames = in.take<int32_t>();
    for (auto& ch : cfg.channels.analog) {
        ch.ChnCoeB = 1.0f;
        ch.ChnCoeA = 0.0f;
    }
    // The frames: the rest of the input, as many whole words as it holds.
    std::vector<uint16_t> words(in.n / 2);
    if (!words.empty()) std::memcpy(words.data(), in.p, words.size() * 2);
    const EvaluationFrames frames{words, stride, claimedFrames, rate};

    const int32_t analogLimit = std::min(std::clamp(cfg.channels.Analog_Num, 0, config::kMaxAnalog), stride);
    const bool illegal = illegalChannel(a, analogLimit);
    const int64_t held = stride > 0 ? static_cast<int64_t>(words.size()) / stride : 0;
    const int64_t end = std::clamp<int64_t>(claimedFrames, 0, std::min<int64_t>(held, 400));
    int64_t first = -1;
    for (int64_t f : {int64_t{-1}, int64_t{0}, int64_t{3}, end - 1, end, claimedFrames, held + 5})
        (void)EvaluateAlgorithmAt(cfg, frames, method, 0, f);
    for (int64_t f = 0; f < end; ++f) {
        const AlgorithmEvaluation e = EvaluateAlgorithmAt(cfg, frames, method, 0, f);
        if (illegal && (e.fires || e.report.find("错误： 使用通道非法！") == std::string::npos)) std::abort();
        if (e.fires && first < 0) first = f;
    }
    const SearchOutcome o = searchTriggerPoints(cfg, frames, end, method);
    const bool searchFound = !o.points.empty() && o.points.front().algorithm == 0;
    if (searchFound != (first >= 0) || (searchFound && o.points.front().frame != first)) std::abort();
    (void)searchTotalsLog(o, held);
    return 0;
}
