// The trigger-point search. One pass over the frames serves every algorithm:
// each channel or series an algorithm reads gets one set of cycle sums,
// updated per frame by adding the newest value and taking away the one a
// cycle old (the sums are integers, so nothing drifts), and each channel
// whose frequency is needed gets one list of its zero crossings. At each
// frame the algorithms that have not fired yet are judged on these, by the
// same code that judges the evaluation at a frame.
#include "recording/trigger_search.h"

#include <algorithm>
#include <array>

#include "base/numbers.h"
#include "recording/offline_evaluation_impl.h"

namespace movanta::recording {

using namespace offline;

namespace {

constexpr int64_t kProgressFrames = 1 << 16;

enum class Source : uint8_t { Channel, NegativeSequence, Increment };

/// Cycle sums of one channel or series.
struct CycleSums {
    Source source = Source::Channel;
    int32_t a = 0, b = 0, c = 0;
    bool third = false;    // the third harmonic is wanted as well
    int64_t lookback = 0;  // values before this frame do not exist (count as 0)
    int64_t re1 = 0, im1 = 0, re3 = 0, im3 = 0;
    // The 12-point components, computed once per frame when asked for.
    int64_t stamp1 = -1, stamp3 = -1;
    Phasor fourier1, fourier3;

    int32_t value(const Setup& s, int64_t n) const {
        if (n < lookback) return 0;
        switch (source) {
            case Source::Channel: return s.centred(n, a);
            case Source::NegativeSequence: return negativeSequence(s, a, b, c, n);
            case Source::Increment: return negativeSequenceIncrement(s, a, b, c, n);
        }
        return 0;
    }
    bool same(Source k, int32_t x, int32_t y, int32_t z) const {
        return source == k && a == x && (k == Source::Channel || (b == y && c == z));
    }
};

/// The rising zero crossings of one channel, each with the crossing the
/// backward search reaches next from it.
struct Tracker {
    int32_t channel = 0;
    std::vector<int64_t> at;         // frame n of each crossing, ascending
    std::vector<double> position;    // interpolated position
    std::vector<int32_t> previous;   // index of the next crossing back, −1 none
    std::size_t behind = 0;          // crossings at or before the newest − skip
    Measured interpolated, whole, rate;  // for the newest crossing
};

struct Candidate {
    int32_t m = 0;
    const config::TriggerAlgorithm* a = nullptr;
    Plan plan;
    std::array<int32_t, config::kMaxAlgorithmChannels> fund{};
    std::array<int32_t, 2> third{};
    std::array<int32_t, 2> series{};
    int32_t tracker = -1;
    Inputs in;  // filled anew at every frame with what the type reads
};

class Search {
public:
    Search(const config::Configuration& cfg, const EvaluationFrames& data, HarmonicMethod method)
        : m_s(cfg, data, method) {}

    SearchOutcome run(int64_t end, const SearchProgress& progress);

private:
    int32_t sums(Source k, int32_t a, int32_t b, int32_t c, bool third);
    int32_t tracker(int32_t channel);
    void add(int32_t m, const config::TriggerAlgorithm& a);
    void step(int64_t f);
    void track(Tracker& t, int64_t f);
    Phasor phasor(CycleSums& x, int64_t f, int h);
    void fill(Candidate& c, int64_t f);

    Setup m_s;
    std::vector<CycleSums> m_sums;
    std::vector<Tracker> m_trackers;
    std::vector<Candidate> m_candidates;
    int32_t m_k1 = 0, m_k3 = 0;  // twiddle indices of the current frame
};

int32_t Search::sums(Source k, int32_t a, int32_t b, int32_t c, bool third) {
    for (std::size_t i = 0; i < m_sums.size(); ++i)
        if (m_sums[i].same(k, a, b, c)) {
            m_sums[i].third = m_sums[i].third || third;
            return static_cast<int32_t>(i);
        }
    CycleSums x;
    x.source = k;
    x.a = a;
    x.b = b;
    x.c = c;
    x.third = third;
    x.lookback = k == Source::Channel ? 0 : k == Source::NegativeSequence ? m_s.sixth : m_s.P + m_s.sixth;
    m_sums.push_back(x);
    return static_cast<int32_t>(m_sums.size() - 1);
}

int32_t Search::tracker(int32_t channel) {
    for (std::size_t i = 0; i < m_trackers.size(); ++i)
        if (m_trackers[i].channel == channel) return static_cast<int32_t>(i);
    m_trackers.emplace_back();
    m_trackers.back().channel = channel;
    return static_cast<int32_t>(m_trackers.size() - 1);
}

void Search::add(int32_t m, const config::TriggerAlgorithm& a) {
    Candidate c;
    c.m = m;
    c.a = &a;
    c.plan = planFor(m_s, a);
    // An algorithm that reads outside the frame, is of no type, or can
    // never be computed on this data never fires.
    if (!c.plan.legal || c.plan.need < 0 || a.Type < 1 || a.Type >= config::kAlgorithmTypeCount) return;
    const TypeNeeds& n = c.plan.needs;
    c.fund.fill(-1);
    c.third.fill(-1);
    c.series.fill(-1);
    for (int k = 0; k < config::kMaxAlgorithmChannels; ++k) {
        const uint8_t bit = static_cast<uint8_t>(1u << k);
        const bool third = k < 2 && (n.thirdRoles & bit);
        if ((n.fundRoles & bit) || third) {
            const int32_t i = sums(Source::Channel, c.plan.ch[k], 0, 0, third);
            if (n.fundRoles & bit) c.fund[k] = i;
            if (third) c.third[k] = i;
        }
    }
    const Source kind = n.series == SeriesKind::Increment ? Source::Increment : Source::NegativeSequence;
    for (int i = 0; i < n.seriesCount; ++i)
        c.series[i] = sums(kind, c.plan.ch[3 * i], c.plan.ch[3 * i + 1], c.plan.ch[3 * i + 2], false);
    if (n.frequency != FrequencyKind::None) c.tracker = tracker(c.plan.ch[0]);
    m_candidates.push_back(c);
}

void Search::track(Tracker& t, int64_t f) {
    if (f < 2 || !crossingAt(m_s, f, t.channel)) return;
    // The backward search goes on from the latest crossing at or before f − skip.
    while (t.behind < t.at.size() && t.at[t.behind] <= f - m_s.skip) ++t.behind;
    t.at.push_back(f);
    t.position.push_back(crossingPosition(m_s, f, t.channel, true));
    t.previous.push_back(static_cast<int32_t>(t.behind) - 1);
    double interpolated[kRateCrossings], whole[kRateCrossings];
    int count = 0;
    for (int32_t i = static_cast<int32_t>(t.at.size()) - 1; i >= 0 && count < kRateCrossings;
         i = t.previous[static_cast<std::size_t>(i)]) {
        interpolated[count] = t.position[static_cast<std::size_t>(i)];
        whole[count] = static_cast<double>(t.at[static_cast<std::size_t>(i)]);
        ++count;
    }
    const int nine = std::min(count, kFrequencyCrossings);
    t.interpolated = frequencyFrom(interpolated, nine, m_s.fs);
    t.whole = frequencyFrom(whole, nine, m_s.fs);
    t.rate = rateFrom(interpolated, count, m_s.fs);
}

void Search::step(int64_t f) {
    if (m_s.method == HarmonicMethod::Exact && !m_sums.empty()) {
        const int64_t* C = m_s.cosTable->data();
        const int64_t* S = m_s.sinTable->data();
        for (CycleSums& x : m_sums) {
            const int64_t d = int64_t{x.value(m_s, f)} - (f >= m_s.P ? x.value(m_s, f - m_s.P) : 0);
            if (d == 0) continue;
            x.re1 += d * C[m_k1];
            x.im1 -= d * S[m_k1];
            if (x.third) {
                x.re3 += d * C[m_k3];
                x.im3 -= d * S[m_k3];
            }
        }
    }
    for (Tracker& t : m_trackers) track(t, f);
}

Phasor Search::phasor(CycleSums& x, int64_t f, int h) {
    if (m_s.method == HarmonicMethod::Exact)
        return h == 1 ? exactPhasor(x.re1, x.im1, m_s.P) : exactPhasor(x.re3, x.im3, m_s.P);
    int64_t& stamp = h == 1 ? x.stamp1 : x.stamp3;
    Phasor& cached = h == 1 ? x.fourier1 : x.fourier3;
    if (stamp != f) {
        int32_t v[12];
        for (int k = 0; k < 12; ++k) v[k] = x.value(m_s, f - static_cast<int64_t>(k) * m_s.delta);
        cached = fourierPhasor(h == 1 ? fourier12Fundamental(v) : fourier12Third(v));
        stamp = f;
    }
    return cached;
}

void Search::fill(Candidate& c, int64_t f) {
    Inputs& in = c.in;
    const TypeNeeds& n = c.plan.needs;
    for (int k = 0; k < config::kMaxAlgorithmChannels; ++k) {
        const uint8_t bit = static_cast<uint8_t>(1u << k);
        const int32_t ch = c.plan.ch[k];
        if (n.codeRoles & bit) in.code[k] = m_s.code(f, ch);
        if (n.sumRoles & bit)
            in.sum4[k] = int64_t{m_s.code(f, ch)} + m_s.code(f - 1, ch) + m_s.code(f - 2, ch) + m_s.code(f - 3, ch);
        if (c.fund[k] >= 0) in.fund[k] = phasor(m_sums[static_cast<std::size_t>(c.fund[k])], f, 1);
    }
    for (int k = 0; k < 2; ++k) {
        if (c.third[k] >= 0) in.third[k] = phasor(m_sums[static_cast<std::size_t>(c.third[k])], f, 3);
        if (c.series[k] >= 0) in.series[k] = phasor(m_sums[static_cast<std::size_t>(c.series[k])], f, 1);
    }
    if (c.tracker >= 0) {
        const Tracker& t = m_trackers[static_cast<std::size_t>(c.tracker)];
        in.frequency = n.frequency == FrequencyKind::Whole  ? t.whole
                       : n.frequency == FrequencyKind::Rate ? t.rate
                                                            : t.interpolated;
    }
}

SearchOutcome Search::run(int64_t end, const SearchProgress& progress) {
    SearchOutcome o;
    const config::TriggerSettings& t = m_s.cfg.triggers;
    const int32_t count = std::clamp(t.Algorithm_Num, 0, config::kMaxAlgorithms);
    for (int32_t m = 0; m < count; ++m) add(m, t.algorithms[static_cast<std::size_t>(m)]);
    end = std::clamp<int64_t>(end, 0, m_s.frames);
    o.end = end;
    if (m_s.method == HarmonicMethod::Exact && !m_sums.empty()) twiddles(m_s.P, m_s.cosTable, m_s.sinTable);

    std::vector<TriggerPoint> found;
    int64_t f = 0;
    for (; f < end && !m_candidates.empty(); ++f) {
        if (progress && f % kProgressFrames == 0 && !progress(f, end)) {
            o.cancelled = true;
            break;
        }
        step(f);
        for (std::size_t i = 0; i < m_candidates.size();) {
            Candidate& c = m_candidates[i];
            if (f < c.plan.need) {
                ++i;
                continue;
            }
            fill(c, f);
            if (judge(m_s, *c.a, c.plan, c.in, nullptr)) {
                found.push_back({c.m, c.a->Type, f});
                m_candidates.erase(m_candidates.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        m_k1 = m_k1 + 1 == m_s.P ? 0 : m_k1 + 1;
        m_k3 = static_cast<int32_t>((m_k3 + 3) % m_s.P);
    }
    o.searchedFrames = m_candidates.empty() ? end : f;
    std::sort(found.begin(), found.end(),
              [](const TriggerPoint& x, const TriggerPoint& y) { return x.algorithm < y.algorithm; });
    o.points = std::move(found);
    if (progress && !o.cancelled) progress(end, end);
    return o;
}

}  // namespace

SearchOutcome searchTriggerPoints(const config::Configuration& cfg, const EvaluationFrames& data, int64_t end,
                                  HarmonicMethod method, const SearchProgress& progress) {
    Search search(cfg, data, method);
    return search.run(end, progress);
}

std::string searchStartLog(HarmonicMethod method) {
    return std::string("\r\n\r\n注：开始搜索所有算法的触发点，") +
           (method == HarmonicMethod::Exact ? "计算采用精确算法。" : "计算采用Fourier整数算法。");
}

std::string triggerPointLog(const config::TriggerAlgorithm& a, const TriggerPoint& p, int64_t triggerFrame,
                            double sampleRate) {
    const double ms = sampleRate > 0.0 ? static_cast<double>(p.frame - triggerFrame) / sampleRate * 1000.0 : 0.0;
    return "\r\n  算法" + std::to_string(p.algorithm) + ": " + a.name() + ",类型:" +
           config::algorithmType(a.Type).name + "\r\n   触发于点 " + std::to_string(p.frame) + "," +
           base::formatFixed(ms, 2) + " ms";
}

std::string searchTotalsLog(const SearchOutcome& o, int64_t frames) {
    // Where the search ended early: the start of a compressed tail (its
    // frames stand for several source samples, so the times would be
    // wrong), or the frame at which it was cancelled.
    std::string where;
    if (o.cancelled)
        where = "(搜索在点 " + std::to_string(o.searchedFrames) + " 处被取消)";
    else if (o.end < frames)
        where = "(搜索止于压缩段起点 " + std::to_string(o.end) + ",压缩段未搜索)";
    if (o.points.empty()) return std::string("\r\n ") + kSearchFoundNothing + where;
    return "\r\n 注：共搜索到 " + std::to_string(o.points.size()) + " 个触发点！" + where + "\r\n";
}

}  // namespace movanta::recording
