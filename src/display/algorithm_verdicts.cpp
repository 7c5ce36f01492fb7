#include "display/algorithm_verdicts.h"

namespace movanta::display {

recording::EvaluationFrames evaluationFrames(const ViewBuffer& b) {
    return {b.words, b.stride, b.frames, b.sampleRate};
}

recording::HarmonicMethod harmonicMethod(const ViewState& s) {
    return s.exactHarmonics ? recording::HarmonicMethod::Exact : recording::HarmonicMethod::Fourier;
}

AlgorithmVerdicts offlineVerdicts(const config::Configuration& cfg, const ViewModel& view) {
    return [&cfg, &view](int32_t algorithm, int64_t frame) -> AlgorithmVerdict {
        if (!view.valid()) return {};
        const recording::AlgorithmEvaluation e = recording::EvaluateAlgorithmAt(
            cfg, evaluationFrames(view.buffer()), harmonicMethod(view.state()), algorithm, frame);
        return {e.report, e.fires};
    };
}

}  // namespace movanta::display
